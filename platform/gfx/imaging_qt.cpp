// The imaging interfaces over QImageReader and QImage.
#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/impl_qt.h"

namespace pv::gfx {
namespace qt {
namespace {

// Each thread has its own count, so initialising one thread does not let another create a factory.
thread_local int t_initCount = 0;

// Any format other than kBgra32 comes out as premultiplied, kUnknown included, so callers refuse
// kUnknown before they ask.
QImage::Format QtFormat(PixelFormat f) {
    return f == PixelFormat::kBgra32 ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied;
}

// The pixel size of an image, for every image source's GetSize.
Result SizeOf(const QImage& image, uint32_t* width, uint32_t* height) {
    if (width == nullptr || height == nullptr)
        return kPointer;
    *width = static_cast<uint32_t>(image.width());
    *height = static_cast<uint32_t>(image.height());
    return kOk;
}

// Copies a rectangle of a 32-bit image out, rows stride bytes apart.
Result CopyOut(const QImage& image, const RectU* rect, uint32_t stride, uint32_t bufferSize,
               uint8_t* buffer) {
    if (buffer == nullptr)
        return kPointer;
    const uint32_t w = static_cast<uint32_t>(image.width());
    const uint32_t h = static_cast<uint32_t>(image.height());
    const RectU r = rect != nullptr ? *rect : RectU{0, 0, w, h};
    // The order tests come first because the unsigned subtractions below would wrap for a reversed
    // rectangle. An empty rectangle passes and copies nothing.
    if (r.left > r.right || r.top > r.bottom || r.right > w || r.bottom > h)
        return kInvalidArg;
    const uint32_t rowBytes = (r.right - r.left) * 4;
    const uint32_t rows = r.bottom - r.top;
    if (rows == 0 || rowBytes == 0)
        return kOk;
    // The last row needs its pixels but not a full stride: 3 rows of 10 pixels at stride 64 need
    // 64 * 2 + 40 = 168 bytes. The product is taken in 64 bits so that a large stride cannot wrap
    // and pass the test.
    if (stride < rowBytes || static_cast<uint64_t>(stride) * (rows - 1) + rowBytes > bufferSize)
        return kInvalidArg;
    for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(buffer + static_cast<size_t>(y) * stride,
                    image.constScanLine(static_cast<int>(r.top + y)) + r.left * 4, rowBytes);
    return kOk;
}

// A decoded frame, held as Qt decoded it (converted only on copy).
class FrameQt final : public ComObject<ImageSource> {
public:
    explicit FrameQt(QImage image) : m_image(std::move(image)) {}

    Result GetSize(uint32_t* width, uint32_t* height) const override {
        return SizeOf(m_image, width, height);
    }
    Result GetPixelFormat(PixelFormat* format) const override {
        if (format == nullptr)
            return kPointer;
        *format = PixelFormat::kBgra32;  // handed out with straight alpha
        return kOk;
    }
    Result CopyPixels(const RectU* rect, uint32_t stride, uint32_t size,
                      uint8_t* buffer) const override {
        // The whole frame is converted on each call, even for a small rectangle, so that the bytes
        // match the format GetPixelFormat announces. A caller reading in strips pays for the
        // conversion once per strip.
        return CopyOut(m_image.convertToFormat(QImage::Format_ARGB32), rect, stride, size, buffer);
    }

protected:
    // QueryInterface hands the result out as void*, so the cast to the exact interface type has to
    // happen here, before the type is lost. Ids not known here go on to the base, which answers
    // kUnknown.
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kImageSource)
            return static_cast<ImageSource*>(this);
        return ComObject::Cast(id);
    }

private:
    QImage m_image;
};

// Does all its work in Initialize and keeps the converted pixels. The source is not referenced
// afterwards, so it may change or go away without affecting the result.
class ConverterQt final : public ComObject<FormatConverter> {
public:
    // Pulls the source's pixels over in the source's own format, then lets Qt convert them. The
    // object's fields are set only at the end, so after a failure Initialize can be called again.
    Result Initialize(ImageSource* source, PixelFormat format) override {
        if (source == nullptr)
            return kPointer;
        if (m_ready)
            return kWrongState;
        if (format == PixelFormat::kUnknown)
            return kInvalidArg;
        uint32_t w = 0, h = 0;
        PixelFormat from = PixelFormat::kUnknown;
        Result r = source->GetSize(&w, &h);
        if (Succeeded(r))
            r = source->GetPixelFormat(&from);
        if (Failed(r))
            return r;
        if (from == PixelFormat::kUnknown)
            return kInvalidArg;
        QImage image(static_cast<int>(w), static_cast<int>(h), QtFormat(from));
        // Qt makes a null image for a zero side as well as for a failed allocation, so null means
        // out of memory only when both sides are above zero.
        if (w > 0 && h > 0) {
            if (image.isNull())
                return kOutOfMemory;
            r = source->CopyPixels(nullptr, static_cast<uint32_t>(image.bytesPerLine()),
                                   static_cast<uint32_t>(image.sizeInBytes()), image.bits());
            if (Failed(r))
                return r;
        }
        m_image = image.convertToFormat(QtFormat(format));
        m_format = format;
        // From here on a second Initialize is refused and the getters answer instead of returning
        // kWrongState.
        m_ready = true;
        return kOk;
    }
    Result GetSize(uint32_t* width, uint32_t* height) const override {
        if (width == nullptr || height == nullptr)
            return kPointer;
        if (!m_ready)
            return kWrongState;
        return SizeOf(m_image, width, height);
    }
    Result GetPixelFormat(PixelFormat* format) const override {
        if (format == nullptr)
            return kPointer;
        if (!m_ready)
            return kWrongState;
        *format = m_format;
        return kOk;
    }
    Result CopyPixels(const RectU* rect, uint32_t stride, uint32_t size,
                      uint8_t* buffer) const override {
        if (!m_ready)
            return kWrongState;
        return CopyOut(m_image, rect, stride, size, buffer);
    }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kFormatConverter)
            return static_cast<FormatConverter*>(this);
        if (id == InterfaceId::kImageSource)
            return static_cast<ImageSource*>(this);
        return ComObject::Cast(id);
    }

private:
    QImage m_image;
    PixelFormat m_format = PixelFormat::kUnknown;
    bool m_ready = false;
};

class ImageBitmapImpl;

// The lock is a claim on the bitmap for as long as it lives: it holds a reference and the in-use
// flag, and gives both back when its last reference is released. The data pointer leads straight
// into the bitmap's pixels, so it must not be used after that.
class BitmapLockQt final : public ComObject<BitmapLock> {
public:
    BitmapLockQt(ImageBitmapImpl* owner, uint8_t* data, uint32_t size, uint32_t stride);
    ~BitmapLockQt() override;

    Result GetStride(uint32_t* stride) const override {
        if (stride == nullptr)
            return kPointer;
        *stride = m_stride;
        return kOk;
    }
    Result GetDataPointer(uint32_t* size, uint8_t** data) override {
        if (size == nullptr || data == nullptr)
            return kPointer;
        *size = m_size;
        *data = m_data;
        return kOk;
    }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kBitmapLock)
            return static_cast<BitmapLock*>(this);
        return ComObject::Cast(id);
    }

private:
    ImageBitmapImpl* m_owner;  // reference held
    uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_stride;
};

// One object with two faces: ImageBitmap for callers, and ImageBitmapQt, which the render side
// finds by dynamic_cast to draw into the same pixels. Locks and image targets take the same flag,
// so one holder at a time gets in.
class ImageBitmapImpl final : public ComObject<ImageBitmap>, public ImageBitmapQt {
public:
    ImageBitmapImpl(QImage image, PixelFormat format)
        : m_image(std::move(image)), m_format(format) {}

    Result GetSize(uint32_t* width, uint32_t* height) const override {
        return SizeOf(m_image, width, height);
    }
    Result GetPixelFormat(PixelFormat* format) const override {
        if (format == nullptr)
            return kPointer;
        *format = m_format;
        return kOk;
    }
    Result CopyPixels(const RectU* rect, uint32_t stride, uint32_t size,
                      uint8_t* buffer) const override {
        return CopyOut(m_image, rect, stride, size, buffer);
    }
    // The lock flags are not looked at: two read locks exclude each other just as two write locks
    // do.
    Result Lock(const RectU* rect, LockFlags, BitmapLock** lock) override {
        if (lock == nullptr)
            return kPointer;
        const uint32_t w = static_cast<uint32_t>(m_image.width());
        const uint32_t h = static_cast<uint32_t>(m_image.height());
        const RectU r = rect != nullptr ? *rect : RectU{0, 0, w, h};
        // Unlike CopyOut, an empty rectangle is refused here; the size formula below takes 1 from
        // the row count and would wrap at 0 rows.
        if (r.left >= r.right || r.top >= r.bottom || r.right > w || r.bottom > h)
            return kInvalidArg;
        // Claimed after the argument checks, so none of the refusals above has to give the flag
        // back. From here the lock object's destructor does that.
        if (!BeginUse())
            return kWrongState;
        const uint32_t stride = static_cast<uint32_t>(m_image.bytesPerLine());
        uint8_t* data = m_image.bits() + static_cast<size_t>(r.top) * stride + r.left * 4;
        // Counts from the first locked pixel to the last. For a 10 x 3 rectangle in a bitmap 100
        // pixels wide the stride is 400 and the size 400 * 2 + 40 = 840 bytes.
        const uint32_t size = stride * (r.bottom - r.top - 1) + (r.right - r.left) * 4;
        *lock = new BitmapLockQt(this, data, size, stride);
        return kOk;
    }

    QImage* Pixels() override { return &m_image; }
    bool BeginUse() override {
        // Test and set are one atomic step, so of two threads asking at once exactly one gets
        // true. The other fails at once and does not wait.
        bool expected = false;
        return m_inUse.compare_exchange_strong(expected, true);
    }
    void EndUse() override { m_inUse.store(false); }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kImageBitmap)
            return static_cast<ImageBitmap*>(this);
        if (id == InterfaceId::kImageSource)
            return static_cast<ImageSource*>(this);
        return ComObject::Cast(id);
    }

private:
    QImage m_image;
    PixelFormat m_format;
    std::atomic<bool> m_inUse{false};
};

BitmapLockQt::BitmapLockQt(ImageBitmapImpl* owner, uint8_t* data, uint32_t size, uint32_t stride)
    : m_owner(owner), m_data(data), m_size(size), m_stride(stride) {
    m_owner->AddRef();
}

BitmapLockQt::~BitmapLockQt() {
    // EndUse has to come before Release, since Release may delete the bitmap.
    m_owner->EndUse();
    m_owner->Release();
}

class StreamQt final : public ComObject<Stream> {
public:
    Result Write(const void* data, uint32_t size, uint32_t* written) override {
        // Null data is accepted with size 0, which appends nothing.
        if (data == nullptr && size > 0)
            return kPointer;
        const auto* p = static_cast<const char*>(data);
        m_bytes.append(p, static_cast<qsizetype>(size));
        if (written != nullptr)
            *written = size;
        return kOk;
    }
    const QByteArray& Bytes() const { return m_bytes; }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kStream)
            return static_cast<Stream*>(this);
        return ComObject::Cast(id);
    }

private:
    QByteArray m_bytes;
};

// Works on its own copy of the stream's bytes and starts a fresh reader for each frame, so frames
// can be asked for in any order and more than once.
class DecoderQt final : public ComObject<Decoder> {
public:
    DecoderQt(QByteArray bytes, int frames) : m_bytes(std::move(bytes)), m_frames(frames) {}

    Result GetFrameCount(uint32_t* count) const override {
        if (count == nullptr)
            return kPointer;
        *count = static_cast<uint32_t>(m_frames);
        return kOk;
    }
    Result GetFrame(uint32_t index, ImageSource** frame) override {
        if (frame == nullptr)
            return kPointer;
        if (index >= static_cast<uint32_t>(m_frames))
            return kFrameMissing;
        QBuffer buffer(&m_bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Frame 0 is where a new reader already stands, so no jump is made; formats that hold a
        // single image do not support jumping.
        if (index > 0 && !reader.jumpToImage(static_cast<int>(index)))
            return kFrameMissing;
        QImage image = reader.read();
        if (image.isNull())
            return kBadImage;
        *frame = new FrameQt(std::move(image));
        return kOk;
    }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kDecoder)
            return static_cast<Decoder*>(this);
        return ComObject::Cast(id);
    }

private:
    QByteArray m_bytes;
    int m_frames;
};

class ImagingFactoryQt final : public ComObject<ImagingFactory> {
public:
    Result CreateStream(Stream** stream) override {
        if (stream == nullptr)
            return kPointer;
        *stream = new StreamQt();
        return kOk;
    }
    Result CreateDecoderFromStream(Stream* stream, Decoder** decoder) override {
        if (stream == nullptr || decoder == nullptr)
            return kPointer;
        // The bytes can be reached only through StreamQt, so a Stream of another class is refused.
        auto* s = dynamic_cast<StreamQt*>(stream);
        if (s == nullptr)
            return kInvalidArg;
        // QByteArray shares its data until one side writes, so this is cheap, yet a later Write to
        // the stream leaves the decoder's bytes as they are.
        QByteArray bytes = s->Bytes();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // This recognises the format without decoding the picture. Damage further inside shows up
        // later, as kBadImage from GetFrame.
        if (!reader.canRead())
            return kBadImage;
        // Qt gives 0 or a negative count when the format cannot say how many images it holds; that
        // is taken as one frame.
        const int frames = std::max(reader.imageCount(), 1);
        *decoder = new DecoderQt(std::move(bytes), frames);
        return kOk;
    }
    Result CreateFormatConverter(FormatConverter** converter) override {
        if (converter == nullptr)
            return kPointer;
        *converter = new ConverterQt();
        return kOk;
    }
    Result CreateBitmap(uint32_t width, uint32_t height, PixelFormat format,
                        ImageBitmap** bitmap) override {
        if (bitmap == nullptr)
            return kPointer;
        if (format == PixelFormat::kUnknown || width == 0 || height == 0 || width > 32768 ||
            height > 32768)
            return kInvalidArg;
        QImage image(static_cast<int>(width), static_cast<int>(height), QtFormat(format));
        if (image.isNull())
            return kOutOfMemory;
        // QImage leaves new pixels uninitialised; 0 is fully transparent in both formats.
        image.fill(0u);
        *bitmap = new ImageBitmapImpl(std::move(image), format);
        return kOk;
    }

protected:
    void* Cast(InterfaceId id) override {
        if (id == InterfaceId::kImagingFactory)
            return static_cast<ImagingFactory*>(this);
        return ComObject::Cast(id);
    }
};

}  // namespace
}  // namespace qt

// The old count decides the answer: the first call sees 0 and returns kOk, the second sees 1 and
// returns kFalse. Both have raised the count, so both need an UninitializeThread.
Result InitializeThread() {
    return qt::t_initCount++ == 0 ? kOk : kFalse;
}

void UninitializeThread() {
    // An extra call is ignored. At -1 the next InitializeThread would return kFalse and bring the
    // count only to 0, and the factory would still be refused.
    if (qt::t_initCount > 0)
        --qt::t_initCount;
}

Result CreateImagingFactory(ImagingFactory** factory) {
    if (factory == nullptr)
        return kPointer;
    // The count is read at creation only; a factory already handed out does not look at it again.
    if (qt::t_initCount == 0)
        return kNotInitialized;
    *factory = new qt::ImagingFactoryQt();
    return kOk;
}

}  // namespace pv::gfx
