/*
 * Checks the drawing helpers by what they leave behind: result codes, pixels read back from a
 * small canvas, and the lines traced on failure. Text goes through the fixture's Draw, which
 * clears to opaque black first, so that ink is whatever differs from 0xFF000000. The objects the
 * helpers hand out are reference counted, and the tests release them. Traces are captured only
 * while a TraceCapture lives, so it is created before the call that should fail.
 */
#include "view/D2DHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/recording_surface.h"
#include "platform/os/debug.h"
#include "tests/support/gfx_canvas.h"
#include "tests/support/trace_capture.h"

namespace {

using namespace pv::gfx;
using test::Canvas;
using test::G;
using test::R;

using pv::test::TraceCapture;

// Each test gets its own text factory. Tests that draw labels share it between their draws, and
// the last one also between threads.
class D2DHelperTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateWriteFactory(&m_write), kOk); }
    void TearDown() override { SafeRelease(m_write); }

    // Hands back the helper's result instead of checking it, so a test can expect a failure.
    // EndDraw has to succeed either way: a failed text draw must not spoil the target's drawing
    // pass.
    Result Draw(Canvas& c, STRUCT_OUTLINE_TEXT& text) {
        c.target()->BeginDraw();
        c.target()->Clear({0, 0, 0, 1});
        const Result r = D2DDrawText(c.factory(), c.target(), m_write, &text);
        EXPECT_EQ(c.target()->EndDraw(), kOk);
        return r;
    }

    WriteFactory* m_write = nullptr;
};

// A colour value is laid out as 0x00BBGGRR, so 0x00FF0000 is pure blue. Channels are scaled by
// 255: 0x50 is 80 and becomes 80 / 255. Alpha comes only from the separate argument.
TEST(ColorRefToD2DTest, LowByteIsRed) {
    struct Case {
        uint32_t colorRef;
        float alpha;
        ColorF expected;
    } cases[] = {
        {0x00FF0000, 1.0f, {0, 0, 1, 1}},
        {0x000000FF, 1.0f, {1, 0, 0, 1}},
        {0x0000FF00, 0.5f, {0, 1, 0, 0.5f}},
        {0x00505050, 1.0f, {80 / 255.0f, 80 / 255.0f, 80 / 255.0f, 1}},
        {0xFF000000, 0.0f, {0, 0, 0, 0}},  // the high byte is no colour
    };
    for (const Case& k : cases) {
        // Starting from 9, a channel the helper failed to write would show, even where 0 is
        // expected.
        ColorF out{9, 9, 9, 9};
        EXPECT_EQ(ColorRefToD2D(&out, k.colorRef, k.alpha), &out);
        EXPECT_FLOAT_EQ(out.r, k.expected.r) << std::hex << k.colorRef;
        EXPECT_FLOAT_EQ(out.g, k.expected.g) << std::hex << k.colorRef;
        EXPECT_FLOAT_EQ(out.b, k.expected.b) << std::hex << k.colorRef;
        EXPECT_FLOAT_EQ(out.a, k.expected.a) << std::hex << k.colorRef;
    }
}

TEST_F(D2DHelperTest, TextFormatIsCentredAndFailuresTraced) {
    TextFormat* format = nullptr;
    ASSERT_EQ(
        D2DSetTextFormat(m_write, "Microsoft Sans Serif", &format, 400, FontStyle::kNormal, 15),
        kOk);
    EXPECT_EQ(format->GetTextAlignment(), TextAlignment::kCenter);
    EXPECT_EQ(format->GetParagraphAlignment(), ParagraphAlignment::kCenter);
    EXPECT_EQ(format->GetFontStretch(), FontStretch::kNormal);
    EXPECT_FLOAT_EQ(format->GetFontSize(), 15.0f);
    format->Release();

    // The capture starts after the successful call, so the single line expected below belongs to
    // the request with font size 0.
    TraceCapture trace;
    TextFormat* none = nullptr;
    EXPECT_EQ(D2DSetTextFormat(m_write, "Arial", &none, 400, FontStyle::kNormal, 0.0f),
              kInvalidArg);
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0],
              ">> [ E ] D2DSetTextFormat CreateTextFormat Fail. [ 0x80070057 : The parameter is "
              "incorrect. ]");
}

TEST_F(D2DHelperTest, PngResourceBecomesAPremultipliedBitmap) {
    Canvas c(8, 6);
    Bitmap* bitmap = nullptr;
    ASSERT_EQ(D2DGetBitmapFromPNG(c.wic(), c.target(), 900, "PNG", &bitmap), kOk);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelSize().width, 8u);
    EXPECT_EQ(bitmap->GetPixelSize().height, 6u);
    c.target()->BeginDraw();
    c.target()->Clear({0, 0, 1, 1});
    c.target()->DrawBitmap(bitmap);
    ASSERT_EQ(c.target()->EndDraw(), kOk);
    EXPECT_EQ(c.Pixel(1, 1), 0xFFFF0000u);
    // With premultiplied alpha the stored green is already about 128. Over blue this gives green
    // 128 and blue 255 * (1 - 128 / 255) = 127. Colour left unmultiplied would come out near 255
    // green.
    const uint32_t half = c.Pixel(6, 1);  // half green over blue
    EXPECT_NEAR(G(half), 128, 1);
    EXPECT_NEAR(test::B(half), 127, 1);
    EXPECT_EQ(c.Pixel(6, 5), 0xFF0000FFu);  // transparent: blue stays
    bitmap->Release();
}

TEST_F(D2DHelperTest, MissingPngFailsWithoutABitmap) {
    Canvas c(4, 4);
    struct Case {
        uint32_t id;
        const char* type;
        Result expected;
    } cases[] = {{901, "PNG", kResourceNotFound}, {900, "JPG", kResourceTypeNotFound}};
    for (const Case& k : cases) {
        TraceCapture trace;
        Bitmap* bitmap = nullptr;
        EXPECT_EQ(D2DGetBitmapFromPNG(c.wic(), c.target(), k.id, k.type, &bitmap), k.expected);
        EXPECT_EQ(bitmap, nullptr);
        // The text stops before the last digit of the code because the two cases differ there.
        EXPECT_TRUE(trace.Contains(">> [ E ] D2DGetBitmapFromPNG FindResource Fail. [ 0x8007071"));
    }
}

TEST_F(D2DHelperTest, LongTextStaysOnOneLineEndingInAnEllipsis) {
    Canvas c(140, 50);
    // Twenty capitals at size 20 are far wider than the 100-pixel box from 10 to 110, so the text
    // must be cut short.
    STRUCT_OUTLINE_TEXT text("HHHHHHHHHHHHHHHHHHHH", "Arial", 20, pv::Rect{10, 10, 110, 40},
                             TextAlignment::kLeading, {1, 1, 1, 1}, {1, 1, 1, 1}, 1.0f, 400);
    ASSERT_EQ(Draw(c, text), kOk);
    const std::vector<uint32_t> px = c.Pixels();
    const test::Ink ink = test::FindInk(px, c.width(), 0xFF000000u);
    ASSERT_TRUE(ink.any());
    // One pixel of slack left of the box, for the outline and smoothing around the first letter.
    EXPECT_GE(ink.left, 9);
    EXPECT_LE(ink.right, 110);
    EXPECT_LE(ink.bottom - ink.top, 24);  // one line
    // Height of the ink in a column: tall for an H, small for the dots.
    auto columnHeight = [&](int x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < static_cast<int>(c.height()); ++y)
            if (px[y * c.width() + x] != 0xFF000000u) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        // The span from the first to the last inked row, gaps included: ink in rows 15 to 29 gives
        // 15. A column without ink gives 0.
        return top < 0 ? 0 : bottom - top + 1;
    };
    // Both probes sit one column inside the ink, since the outermost column may be only faintly
    // covered.
    EXPECT_GT(columnHeight(ink.left + 1), 10);
    EXPECT_LE(columnHeight(ink.right - 1), 5);
}

TEST_F(D2DHelperTest, EmptyTextDrawsNothingAndSucceeds) {
    Canvas c(60, 30);
    STRUCT_OUTLINE_TEXT text("", "Arial", 20, pv::Rect{0, 0, 60, 30}, TextAlignment::kCenter,
                             {1, 0, 0, 1}, {1, 1, 1, 1}, 1.5f, 950);
    EXPECT_EQ(Draw(c, text), kOk);
    EXPECT_FALSE(test::FindInk(c.Pixels(), c.width(), 0xFF000000u).any());
}

TEST_F(D2DHelperTest, TargetIsAliasedAfterADrawOnly) {
    Canvas c(60, 30);
    // Starts from the other mode, so that aliased afterwards can only have been set by the draw.
    c.target()->SetAntialiasMode(AntialiasMode::kPerPrimitive);
    STRUCT_OUTLINE_TEXT text("36.5", "Arial", 20, pv::Rect{0, 0, 60, 30}, TextAlignment::kCenter,
                             {1, 0, 0, 1}, {1, 1, 1, 1}, 1.5f, 950);
    ASSERT_EQ(Draw(c, text), kOk);
    EXPECT_EQ(c.target()->GetAntialiasMode(), AntialiasMode::kAliased);

    // A failed draw leaves the text mode set.
    TraceCapture trace;
    // Font size 0 makes the helper fail when it creates the text format.
    STRUCT_OUTLINE_TEXT bad("36.5", "Arial", 0.0f, pv::Rect{0, 0, 60, 30}, TextAlignment::kCenter,
                            {1, 0, 0, 1}, {1, 1, 1, 1}, 1.5f, 950);
    EXPECT_EQ(Draw(c, bad), kInvalidArg);
    // The draw before left the target aliased. Per-primitive now means that the failing call had
    // switched the mode and returned without switching it back, so a caller can't count on aliased
    // after an error.
    EXPECT_EQ(c.target()->GetAntialiasMode(), AntialiasMode::kPerPrimitive);
    EXPECT_TRUE(trace.Contains(">> [ E ] D2DDrawText CreateTextFormat Fail. [ 0x80070057"));
}

// The middle row across the stem of a big "I": outline pixels at its edges,
// fill pixels inside.
struct Stem {
    int whiteEdge = 0;
    int redInside = 0;
    int blackInside = 0;
};

// Finds the stem from the bounds of the ink, so it doesn't depend on where the font places the
// letter. Without ink the counts stay 0, and the minimums the tests ask for fail.
Stem ScanStem(const Canvas& c) {
    const std::vector<uint32_t> px = c.Pixels();
    const test::Ink ink = test::FindInk(px, c.width(), 0xFF000000u);
    Stem s;
    if (!ink.any())
        return s;
    const int y = (ink.top + ink.bottom) / 2;
    const int mid = (ink.left + ink.right) / 2;
    // Looks at the three leftmost ink columns. High green tells the white outline from the red
    // fill. The tests ask for two of the three, because the first may be blended with the
    // background.
    for (int x = ink.left; x <= ink.left + 2; ++x) {
        const uint32_t p = px[y * c.width() + x];
        s.whiteEdge += (R(p) > 150 && G(p) > 150) ? 1 : 0;
    }
    // Three columns around the middle, away from the outline: half of a 4-pixel stroke reaches
    // inwards from the edge, which is 2 pixels.
    for (int x = mid - 1; x <= mid + 1; ++x) {
        const uint32_t p = px[y * c.width() + x];
        s.redInside += (R(p) > 200 && G(p) < 40) ? 1 : 0;
        s.blackInside += p == 0xFF000000u ? 1 : 0;
    }
    return s;
}

TEST_F(D2DHelperTest, OutlinedTextIsFilledThenStrokedOnTheEdges) {
    Canvas c(120, 140);
    STRUCT_OUTLINE_TEXT text("I", "Arial", 120, pv::Rect{0, 0, 120, 140}, TextAlignment::kCenter,
                             {1, 0, 0, 1}, {1, 1, 1, 1}, 4.0f, 400);
    ASSERT_EQ(Draw(c, text), kOk);
    Stem s = ScanStem(c);
    EXPECT_GE(s.whiteEdge, 2);
    EXPECT_EQ(s.redInside, 3);

    // The same text object is drawn again. Draw clears the target first, so no red is left from
    // the fill before.
    text.bFill = 0;  // the outline alone leaves the inside empty
    ASSERT_EQ(Draw(c, text), kOk);
    s = ScanStem(c);
    EXPECT_GE(s.whiteEdge, 2);
    EXPECT_EQ(s.blackInside, 3);
}

TEST_F(D2DHelperTest, UseEnableD2DCreatesWhatItIsAskedFor) {
    RecordingSurface window(320, 200);
    const pv::Rect client{0, 0, 320, 200};
    Factory* factory = nullptr;
    WindowTarget* target = nullptr;
    ImagingFactory* wic = nullptr;
    WriteFactory* write = nullptr;
    BitmapTarget* back = nullptr;
    ASSERT_EQ(UseEnableD2D(&window, &client, &factory, &target, &wic, &write, &back), kOk);
    ASSERT_NE(wic, nullptr);
    ASSERT_NE(write, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(target->GetPixelSize().width, 320u);
    EXPECT_EQ(back->GetPixelSize().height, 200u);
    // The thread initialisation was undone before the return.
    ImagingFactory* again = nullptr;
    // Creating an imaging factory on this thread needs that initialisation, so its refusal shows
    // that the helper did not leave it in force for its caller.
    EXPECT_EQ(CreateImagingFactory(&again), kNotInitialized);
    // The list type is spelled out because the pointers have different types and meet only in
    // their base.
    for (Unknown* u : std::initializer_list<Unknown*>{back, write, wic, target, factory})
        u->Release();

    Factory* f2 = nullptr;
    WindowTarget* t2 = nullptr;
    // The imaging factory, text factory and bitmap target are optional and may be left off.
    ASSERT_EQ(UseEnableD2D(&window, &client, &f2, &t2), kOk);
    EXPECT_NE(t2, nullptr);
    t2->Release();
    f2->Release();
}

TEST_F(D2DHelperTest, UseEnableD2DKeepsWhatWasCreatedBeforeAFailure) {
    TraceCapture trace;
    RecordingSurface window;
    // Left is 100 and right is 0, so the width is -100 and the window target can't be created.
    const pv::Rect reversed{100, 0, 0, 10};
    Factory* factory = nullptr;
    WindowTarget* target = nullptr;
    EXPECT_EQ(UseEnableD2D(&window, &reversed, &factory, &target), kInvalidArg);
    // The factory is made before the target and is not taken back on failure. The caller owns it
    // and must release it even after an error result.
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(target, nullptr);
    EXPECT_TRUE(trace.Contains(">> [ E ] UseEnableD2D CreateHwndRenderTarget Fail. [ 0x80070057"));
    factory->Release();
}

// Snapshot threads draw labels with the live view's factories while the UI
// thread paints: each on its own target.
TEST_F(D2DHelperTest, LabelsAreDrawnOnSeveralThreadsAtOnce) {
    // The canvas is local to the call, so the threads share only the text factory. The checks in
    // here and in Draw are EXPECT ones, as a fatal ASSERT can't be used in a function that returns
    // a value.
    auto paint = [this](float size, const char* text) {
        Canvas c(200, 60);
        for (int i = 0; i < 20; ++i) {
            STRUCT_OUTLINE_TEXT label(text, "Arial", size, pv::Rect{0, 0, 200, 60},
                                      TextAlignment::kCenter, {0, 1, 0, 1}, {1, 1, 1, 1}, 1.0f,
                                      950);
            EXPECT_EQ(Draw(c, label), kOk);
        }
        return test::FindInk(c.Pixels(), c.width(), 0xFF000000u).any();
    };
    bool inkA = false, inkB = false;
    std::thread a([&] { inkA = paint(20, "36.5"); });
    std::thread b([&] { inkB = paint(25, "37.8"); });
    const bool inkMain = paint(30, "38.1");
    // Each flag is written by one thread and read only after the joins, so the flags need no lock.
    a.join();
    b.join();
    EXPECT_TRUE(inkA && inkB && inkMain);
}

}  // namespace
