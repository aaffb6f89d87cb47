// The render block's creation, beside its record.
#include "core/config/CameraRecord.h"
#include "platform/gfx/result.h"

using namespace pv::gfx;

namespace {

const char kCompatibleStep[] = "InitD2d CreateCompatibleRenderTarget";

}  // namespace

// Builds the drawing objects in order of dependence: the factory makes the window target, which
// makes the bitmap target, which makes the brush. The first failed step that is checked is traced
// and its code returned; objects made before it stay in their members until the next call releases
// them.
Result _screen_direct2d_::InitD2D(WindowSurface* window, pv::Rect client) {
    // A new set replaces whatever an earlier run left.
    SafeRelease(m_pBrush);
    SafeRelease(m_pBitmapTarget);
    SafeRelease(m_pDWriteFactory);
    SafeRelease(m_pWICFactory);
    SafeRelease(m_pHwndTarget);
    SafeRelease(m_pFactory);

    Result hr = CreateFactory(FactoryType::kMultiThreaded, &m_pFactory);
    if (Failed(hr)) {
        TraceD2DFail("InitD2D D2D1CreateFactory", hr);
        return hr;
    }
    // The subtraction is done in 64 bits so that extreme coordinates cannot overflow. Left 100 and
    // right 740 give 640; left 100 and right 50 give -50, which becomes 0xFFFFFFFF below.
    const int64_t width = static_cast<int64_t>(client.right) - client.left;
    const int64_t height = static_cast<int64_t>(client.bottom) - client.top;
    const SizeU size{width < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(width),
                     height < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(height)};
    hr = m_pFactory->CreateWindowTarget(window, size, &m_pHwndTarget);
    if (Failed(hr)) {
        TraceD2DFail("InitD2D CreateHwndRenderTarget", hr);
        return hr;
    }
    hr = InitializeThread();
    if (Failed(hr)) {
        TraceD2DFail("InitD2D CoInitialize", hr);
        return hr;
    }
    // Runs once; break serves as the jump to UninitializeThread, which has to match the successful
    // InitializeThread on success and failure alike.
    do {
        hr = CreateImagingFactory(&m_pWICFactory);
        if (Failed(hr)) {
            TraceD2DFail("InitD2D CoCreateInstance", hr);
            break;
        }
        hr = CreateWriteFactory(&m_pDWriteFactory);
        if (Failed(hr)) {
            TraceD2DFail("InitD2D DWriteCreateFactory", hr);
            break;
        }
        hr = m_pHwndTarget->CreateCompatibleRenderTarget(nullptr, &m_pBitmapTarget);
        if (Failed(hr)) {
            TraceD2DFail(kCompatibleStep, hr);
            break;
        }
        m_pBitmapTarget->CreateSolidColorBrush({0.0f, 0.0f, 0.0f, 1.0f}, &m_pBrush);
    } while (false);
    UninitializeThread();
    return hr;
}

Result _screen_direct2d_::RecreateCompatibleTarget() {
    // With no window target or no bitmap target there is nothing to replace, and that counts as
    // success.
    if (m_pHwndTarget == nullptr || m_pBitmapTarget == nullptr)
        return kOk;
    // Released before the call below stores a new pointer in the same member, which would
    // otherwise lose the old reference.
    SafeRelease(m_pBitmapTarget);
    const Result hr = m_pHwndTarget->CreateCompatibleRenderTarget(nullptr, &m_pBitmapTarget);
    if (Failed(hr))
        TraceD2DFail(kCompatibleStep, hr);
    return hr;
}
