/*
 * Takes a small PNG from bytes through stream, decoder, frame and format converter to a bitmap
 * drawn on a canvas, and checks the pixels along the way. Other tests cover damaged input, the
 * per-thread initialisation that creating a factory needs, and the lookup of embedded resources.
 * Objects are handed out through pointer arguments and given back with Release.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <thread>

#include "platform/gfx/imaging.h"
#include "platform/gfx/resource.h"
#include "tests/support/gfx_canvas.h"

namespace pv::gfx {
namespace {

// A 2 x 1 PNG: opaque red, then green at half alpha.
QByteArray TwoPixelPng() {
    // This format keeps colour and alpha apart, so the green stays 255 in the file and the later
    // conversion has something to multiply.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 255, 0, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ImagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeThread(), kOk);
        ASSERT_EQ(CreateImagingFactory(&m_wic), kOk);
        // The thread must be initialised only while the factory is created; the tests go on using
        // the factory after this.
        UninitializeThread();
    }
    void TearDown() override { SafeRelease(m_wic); }

    // Returns the decoder's own result so that tests can expect failures. On success the caller
    // owns the decoder, which has to work on after the stream is released here.
    Result Decode(const QByteArray& bytes, Decoder** decoder) {
        Stream* stream = nullptr;
        EXPECT_EQ(m_wic->CreateStream(&stream), kOk);
        uint32_t written = 0;
        EXPECT_EQ(stream->Write(bytes.constData(), static_cast<uint32_t>(bytes.size()), &written),
                  kOk);
        EXPECT_EQ(written, static_cast<uint32_t>(bytes.size()));
        const Result r = m_wic->CreateDecoderFromStream(stream, decoder);
        stream->Release();
        return r;
    }

    ImagingFactory* m_wic = nullptr;
};

TEST_F(ImagingTest, PngDecodesToPremultipliedBgra) {
    Decoder* decoder = nullptr;
    ASSERT_EQ(Decode(TwoPixelPng(), &decoder), kOk);
    ImageSource* frame = nullptr;
    ASSERT_EQ(decoder->GetFrame(0, &frame), kOk);
    ImageSource* none = nullptr;
    // A PNG has one frame, so index 1 is already past the end.
    EXPECT_EQ(decoder->GetFrame(1, &none), kFrameMissing);
    FormatConverter* converter = nullptr;
    ASSERT_EQ(m_wic->CreateFormatConverter(&converter), kOk);
    ASSERT_EQ(converter->Initialize(frame, PixelFormat::kBgra32Premultiplied), kOk);
    // A converter can be initialised once only, even with the same arguments.
    EXPECT_EQ(converter->Initialize(frame, PixelFormat::kBgra32Premultiplied), kWrongState);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(converter->GetSize(&w, &h), kOk);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 1u);
    uint8_t px[8] = {};
    // A row is 2 pixels * 4 bytes = 8 bytes, and no rectangle means the whole image. The stride of
    // 4 tried below is too short for a row and is refused.
    ASSERT_EQ(converter->CopyPixels(nullptr, 8, sizeof px, px), kOk);
    EXPECT_EQ(px[0], 0);  // B G R A
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 255);
    EXPECT_NEAR(px[5], 128, 1);  // green premultiplied by half alpha
    EXPECT_EQ(px[7], 128);
    EXPECT_EQ(converter->CopyPixels(nullptr, 4, sizeof px, px), kInvalidArg);

    // The converted image becomes a bitmap of a target.
    test::Canvas c(2, 1);
    Bitmap* bitmap = nullptr;
    ASSERT_EQ(c.target()->CreateBitmapFromImage(converter, nullptr, &bitmap), kOk);
    EXPECT_EQ(bitmap->GetPixelSize().width, 2u);
    c.target()->BeginDraw();
    c.target()->Clear({0, 0, 0, 1});
    c.target()->DrawBitmap(bitmap);
    ASSERT_EQ(c.target()->EndDraw(), kOk);
    EXPECT_EQ(c.Pixel(0, 0), 0xFFFF0000u);
    // Premultiplied green of 128 over opaque black stays 128; multiplying by alpha a second time
    // would give about 64.
    EXPECT_NEAR(test::G(c.Pixel(1, 0)), 128, 1);
    bitmap->Release();
    converter->Release();
    frame->Release();
    decoder->Release();
}

TEST_F(ImagingTest, BytesThatAreNoImageAreRefused) {
    Decoder* decoder = nullptr;
    EXPECT_EQ(Decode(QByteArray("not a picture at all"), &decoder), kBadImage);
    EXPECT_EQ(decoder, nullptr);
    QByteArray cut = TwoPixelPng();
    // The PNG signature takes 8 bytes and the header chunk's length and type 8 more, so the cut
    // falls right after the 4 bytes of width.
    cut.truncate(20);  // signature and part of the header only
    const Result r = Decode(cut, &decoder);
    // The damage may be noticed when the decoder is created or only when the frame is read; both
    // are accepted, with the same error.
    if (Succeeded(r)) {
        ImageSource* frame = nullptr;
        EXPECT_EQ(decoder->GetFrame(0, &frame), kBadImage);
        decoder->Release();
    } else {
        EXPECT_EQ(r, kBadImage);
    }
}

TEST(ImagingInitTest, FactoryNeedsAnInitialisedThreadAndCountsBalance) {
    // A new thread starts without any initialisation, whatever the test thread has done before.
    std::thread([] {
        ImagingFactory* wic = nullptr;
        EXPECT_EQ(CreateImagingFactory(&wic), kNotInitialized);
        EXPECT_EQ(InitializeThread(), kOk);
        // A repeated call reports kFalse but still counts, so two calls to UninitializeThread are
        // needed to undo both.
        EXPECT_EQ(InitializeThread(), kFalse);
        UninitializeThread();
        ASSERT_EQ(CreateImagingFactory(&wic), kOk);  // still once initialised
        UninitializeThread();
        ImagingFactory* second = nullptr;
        EXPECT_EQ(CreateImagingFactory(&second), kNotInitialized);
        wic->Release();
    }).join();
}

TEST(ResourceTest, FoundByIdAndType) {
    // Static storage keeps the bytes and the table valid after the test returns, since
    // registration outlasts it.
    static const uint8_t kBytes[] = {1, 2, 3};
    static const ResourceEntry kTable[] = {{7001, "PNG", kBytes, 3}, {7002, "SVG", kBytes, 2}};
    ASSERT_TRUE(RegisterResources(kTable, 2));
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(FindResource(7001, "PNG", &data, &size), kOk);
    EXPECT_EQ(data, kBytes);
    EXPECT_EQ(size, 3u);
    // The two errors differ: PNG is a known type without an entry 7002, while no entry at all has
    // the type BMP.
    EXPECT_EQ(FindResource(7002, "PNG", &data, &size), kResourceNotFound);
    EXPECT_EQ(FindResource(7001, "BMP", &data, &size), kResourceTypeNotFound);
}

}  // namespace
}  // namespace pv::gfx
