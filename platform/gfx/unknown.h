// The reference-counted base of every drawing-layer object: AddRef/Release as
// COM counts them, and QueryInterface by interface id.
#pragma once

#include <cstdint>

#include "platform/gfx/result.h"

namespace pv::gfx {

enum class InterfaceId {
    kUnknown,
    kFactory,
    kRenderTarget,
    kWindowTarget,
    kBitmapTarget,
    kBitmap,
    kBrush,
    kSolidColorBrush,
    kLinearGradientBrush,
    kStrokeStyle,
    kGeometry,
    kPathGeometry,
    kGeometrySink,
    kImagingFactory,
    kImageSource,
    kImageBitmap,
    kBitmapLock,
    kStream,
    kDecoder,
    kFormatConverter,
    kWriteFactory,
    kTextFormat,
    kTextLayout,
    kInlineObject,
    kFontFace,
    kTextRenderer,
};

class Unknown {
public:
    // On success *out holds a new reference; on failure it is left alone.
    virtual Result QueryInterface(InterfaceId id, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    // Deletes the object when the count reaches 0; returns the new count.
    virtual uint32_t Release() = 0;

protected:
    virtual ~Unknown() = default;
};

// Releases *p when set and clears it.
template <typename T>
inline void SafeRelease(T*& p) {
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

}  // namespace pv::gfx
