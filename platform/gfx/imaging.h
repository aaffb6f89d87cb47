// The drawing layer's imaging interfaces: memory streams, PNG (and other)
// decoders, format conversion to premultiplied BGRA, and image bitmaps that
// any thread can draw on through an image target. The factory needs the
// calling thread to be initialised (InitializeThread) while it is created.
#pragma once

#include <cstdint>

#include "platform/gfx/result.h"
#include "platform/gfx/types.h"
#include "platform/gfx/unknown.h"

namespace pv::gfx {

enum class PixelFormat {
    kUnknown = 0,
    kBgra32Premultiplied = 1,  // 32bppPBGRA
    kBgra32 = 2,               // 32bppBGRA, straight alpha
};

enum class LockFlags { kRead = 1, kWrite = 2, kReadWrite = 3 };

class ImageSource : public Unknown {
public:
    virtual Result GetSize(uint32_t* width, uint32_t* height) const = 0;
    virtual Result GetPixelFormat(PixelFormat* format) const = 0;
    // Copies the rectangle (null: all) into the buffer, rows stride bytes apart.
    virtual Result CopyPixels(const RectU* rect, uint32_t stride, uint32_t bufferSize,
                              uint8_t* buffer) const = 0;
};

// Direct access to a locked rectangle of an image bitmap.
class BitmapLock : public Unknown {
public:
    virtual Result GetStride(uint32_t* stride) const = 0;
    virtual Result GetDataPointer(uint32_t* size, uint8_t** data) = 0;
};

class ImageBitmap : public ImageSource {
public:
    // rect null: the whole bitmap. kWrongState while a target draws on it.
    virtual Result Lock(const RectU* rect, LockFlags flags, BitmapLock** lock) = 0;
};

// A growing memory stream that owns its bytes.
class Stream : public Unknown {
public:
    virtual Result Write(const void* data, uint32_t size, uint32_t* written) = 0;
};

class Decoder : public Unknown {
public:
    virtual Result GetFrameCount(uint32_t* count) const = 0;
    virtual Result GetFrame(uint32_t index, ImageSource** frame) = 0;
};

class FormatConverter : public ImageSource {
public:
    // Once: the converted image of source in the given format.
    virtual Result Initialize(ImageSource* source, PixelFormat format) = 0;
};

class ImagingFactory : public Unknown {
public:
    virtual Result CreateStream(Stream** stream) = 0;
    // kBadImage when the bytes are no image the layer can read.
    virtual Result CreateDecoderFromStream(Stream* stream, Decoder** decoder) = 0;
    virtual Result CreateFormatConverter(FormatConverter** converter) = 0;
    virtual Result CreateBitmap(uint32_t width, uint32_t height, PixelFormat format,
                                ImageBitmap** bitmap) = 0;
};

// Per-thread initialisation around imaging-factory creation, counted: kOk the
// first time on a thread, kFalse when already initialised; each success is
// balanced by one UninitializeThread.
Result InitializeThread();
void UninitializeThread();

// kNotInitialized when the calling thread is not initialised.
Result CreateImagingFactory(ImagingFactory** factory);

}  // namespace pv::gfx
