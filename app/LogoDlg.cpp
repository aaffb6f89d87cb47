/*
 * Shows a picture file in a window of the picture's own size and closes it when a timer fires.
 * OnInitDialog decodes the file into m_picture, centres the window on its monitor's work area and
 * starts the timer; OnPaint then presents the stored pixels. The timer posts a close message, and
 * OnClose stops the timer and drops the pixels. A file that can't be decoded is logged and ends
 * the dialog at once.
 */
#include "app/LogoDlg.h"

#include <fstream>
#include <iterator>

#include "app/res/LogoDlgTemplate.h"
#include "core/log/LoggerEx.h"
#include "platform/gfx/imaging.h"
#include "platform/kit/monitors.h"

CLogoDlg::CLogoDlg(std::string path) : Dialog(LogoDlgTemplate()), m_strPath(std::move(path)) {}

bool CLogoDlg::LoadPicture() {
    std::ifstream file(m_strPath, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    // A missing file and an empty one both end here, before any imaging object exists.
    if (bytes.empty())
        return false;
    // Remembered so that the thread is uninitialised below only if this call succeeded.
    const bool initialised = pv::gfx::InitializeThread() == pv::gfx::kOk;
    pv::gfx::ImagingFactory* factory = nullptr;
    pv::gfx::Stream* stream = nullptr;
    pv::gfx::Decoder* decoder = nullptr;
    pv::gfx::ImageSource* frame = nullptr;
    pv::gfx::FormatConverter* converter = nullptr;
    uint32_t width = 0, height = 0;
    // The chain stops at the first failure, leaving the later pointers null, so one cleanup block
    // serves every outcome.
    bool ok = pv::gfx::Succeeded(pv::gfx::CreateImagingFactory(&factory)) &&
              pv::gfx::Succeeded(factory->CreateStream(&stream)) &&
              pv::gfx::Succeeded(
                  stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr)) &&
              pv::gfx::Succeeded(factory->CreateDecoderFromStream(stream, &decoder)) &&
              pv::gfx::Succeeded(decoder->GetFrame(0, &frame)) &&
              pv::gfx::Succeeded(factory->CreateFormatConverter(&converter)) &&
              pv::gfx::Succeeded(
                  converter->Initialize(frame, pv::gfx::PixelFormat::kBgra32Premultiplied)) &&
              pv::gfx::Succeeded(converter->GetSize(&width, &height)) && width > 0 && height > 0;
    if (ok) {
        // Four bytes per pixel: a picture of 200 by 100 needs rows of 800 bytes and 80000 bytes in
        // all. The cast to size_t comes first so that the product isn't computed in 32 bits.
        m_picture.assign(static_cast<size_t>(width) * height * 4, 0);
        ok = pv::gfx::Succeeded(converter->CopyPixels(
            nullptr, width * 4, static_cast<uint32_t>(m_picture.size()), m_picture.data()));
    }
    // Released in reverse order of creation, and before the thread is uninitialised, while the
    // imaging library is still available.
    pv::gfx::SafeRelease(converter);
    pv::gfx::SafeRelease(frame);
    pv::gfx::SafeRelease(decoder);
    pv::gfx::SafeRelease(stream);
    pv::gfx::SafeRelease(factory);
    if (initialised)
        pv::gfx::UninitializeThread();
    if (!ok) {
        // CopyPixels may fail after the buffer was allocated. Emptying it keeps OnPaint, which
        // tests for an empty buffer, from presenting such pixels.
        m_picture.clear();
        return false;
    }
    m_nWidth = static_cast<int>(width);
    m_nHeight = static_cast<int>(height);
    return true;
}

bool CLogoDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    const pv::Rect work = pv::kit::MonitorFromRect(GetWindowRect()).work;
    if (!LoadPicture()) {
        DebugPrint("[ %s ] [E] %s is no readable picture.", "CLogoDlg::OnInitDialog",
                   m_strPath.c_str());
        EndDialog(pv::kit::kIdCancel);
        return false;
    }
    // Centred even when larger than the work area: it then reaches past it on both sides.
    const int32_t left = (work.left + work.right) / 2 - m_nWidth / 2;
    // With a work area from 0 to 1040 and a height of 300, the top is 520 - 150 = 370 and the
    // bottom 670.
    const int32_t top = (work.top + work.bottom) / 2 - m_nHeight / 2;
    MoveWindow(pv::Rect{left, top, left + m_nWidth, top + m_nHeight});
    SetTimer(kCloseTimer, kShowMs);
    return true;
}

void CLogoDlg::OnPaint() {
    if (m_picture.empty())
        return;
    pv::gfx::PixelView view;
    view.data = m_picture.data();
    view.width = static_cast<uint32_t>(m_nWidth);
    view.height = static_cast<uint32_t>(m_nHeight);
    view.stride = static_cast<uint32_t>(m_nWidth) * 4;
    Present(view);
}

// The close message is posted, not handled on the spot, so this handler and the base class finish
// before the dialog closes.
void CLogoDlg::OnTimer(uint32_t id) {
    if (id == kCloseTimer)
        PostMessage(pv::kit::kWmClose, 0, 0);
    Dialog::OnTimer(id);
}

void CLogoDlg::OnClose() {
    // Stopped first, so that no further tick posts another close message.
    KillTimer(kCloseTimer);
    m_picture.clear();
    Dialog::OnClose();
}
