/*
 * Checks the base text renderer and the outline renderer in two ways: by calling their callbacks
 * directly, and by drawing a big "I" through a text layout that calls the renderer back, then
 * reading pixels. Both renderers are reference counted. They start with one reference on new and
 * are given up with Release, never with delete. The pixel tests clear to opaque black and take
 * whatever differs from it as ink.
 */
#include "view/D2DTextRender.h"

#include <gtest/gtest.h>

#include "tests/support/gfx_canvas.h"

namespace {

using namespace pv::gfx;
using test::Canvas;

// A base renderer that says when it is deleted.
class Probe : public CD2DTextCustomRender {
public:
    Probe(RenderTarget* t, bool* deleted) : CD2DTextCustomRender(t), m_deleted(deleted) {}
    ~Probe() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

TEST(D2DTextCustomRenderTest, CountsAndDefaults) {
    Canvas c(4, 4);
    bool deleted = false;
    auto* r = new Probe(c.target(), &deleted);
    // A new renderer already holds one reference for its creator, so the first AddRef gives 2.
    EXPECT_EQ(r->AddRef(), 2u);
    EXPECT_EQ(r->Release(), 1u);

    // Set to the opposite of the expected answer, so that a call that writes nothing is noticed.
    bool disabled = true;
    EXPECT_EQ(r->IsPixelSnappingDisabled(nullptr, &disabled), kOk);
    EXPECT_FALSE(disabled);
    float ppd = 0.0f;
    EXPECT_EQ(r->GetPixelsPerDip(nullptr, &ppd), kOk);
    EXPECT_FLOAT_EQ(ppd, 1.0f);
    // The renderer keeps no transform of its own to report: a change made on the target after
    // construction must show in its answer.
    c.target()->SetTransform(Matrix3x2F::Translation(3, 4));
    Matrix3x2F m;
    EXPECT_EQ(r->GetCurrentTransform(nullptr, &m), kOk);
    EXPECT_EQ(m, Matrix3x2F::Translation(3, 4));
    // The base class answers the four drawing callbacks with 120 instead of kOk, and must bear
    // null for the run, the brushes and the other pointers.
    EXPECT_EQ(r->DrawGlyphRun(nullptr, 0, 0, MeasuringMode::kNatural, nullptr, nullptr, nullptr),
              120);
    EXPECT_EQ(r->DrawUnderline(nullptr, 0, 0, nullptr, nullptr), 120);
    EXPECT_EQ(r->DrawStrikethrough(nullptr, 0, 0, nullptr, nullptr), 120);
    EXPECT_EQ(r->DrawInlineObject(nullptr, 0, 0, nullptr, false, false, nullptr), 120);

    EXPECT_FALSE(deleted);
    EXPECT_EQ(r->Release(), 0u);
    EXPECT_TRUE(deleted);
}

TEST(D2DTextCustomRenderTest, BothRenderersAnswerNoInterface) {
    Canvas c(4, 4);
    auto* base = new CD2DTextCustomRender(c.target());
    auto* outline = new CD2DOutlineRender(c.target(), 1.0f, nullptr, nullptr, c.factory(), 1, 1);
    for (TextRenderer* r :
         {static_cast<TextRenderer*>(base), static_cast<TextRenderer*>(outline)}) {
        for (InterfaceId id :
             {InterfaceId::kUnknown, InterfaceId::kTextRenderer, InterfaceId::kSolidColorBrush}) {
            // A marker that is never dereferenced. A refused query leaves the out pointer as it
            // was rather than setting it to null, so callers have to go by the result code. Even
            // kUnknown is refused.
            void* out = reinterpret_cast<void*>(0x5);
            EXPECT_EQ(r->QueryInterface(id, &out), kNoInterface);
            EXPECT_EQ(out, reinterpret_cast<void*>(0x5));
        }
        r->Release();
    }
}

TEST(D2DOutlineRenderTest, HoldsItsBrushesUntilDestroyed) {
    Canvas c(4, 4);
    SolidColorBrush* fill = nullptr;
    SolidColorBrush* line = nullptr;
    ASSERT_EQ(c.target()->CreateSolidColorBrush({1, 0, 0, 1}, &fill), kOk);
    ASSERT_EQ(c.target()->CreateSolidColorBrush({1, 1, 1, 1}, &line), kOk);
    auto* r = new CD2DOutlineRender(c.target(), 2.0f, line, fill, c.factory(), 1, 1);
    // Three references: the creator's, the renderer's and the one this AddRef takes to read the
    // count. The next line gives that one back.
    EXPECT_EQ(fill->AddRef(), 3u);
    fill->Release();
    r->Release();
    // Reaches 0 only if the renderer dropped its own reference when it was destroyed.
    EXPECT_EQ(fill->Release(), 0u);
    EXPECT_EQ(line->Release(), 0u);
}

class OutlineDrawTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateWriteFactory(&m_write), kOk); }
    void TearDown() override { SafeRelease(m_write); }

    // Draws a big "I" through the renderer, optionally with an effect on it.
    std::vector<uint32_t> DrawI(Canvas& c, CD2DOutlineRender* r, Unknown* effect) {
        TextFormat* format = nullptr;
        EXPECT_EQ(m_write->CreateTextFormat("Arial", 400, FontStyle::kNormal, FontStretch::kNormal,
                                            100, "", &format),
                  kOk);
        TextLayout* layout = nullptr;
        EXPECT_EQ(m_write->CreateTextLayout("I", 1, format, 100, 120, &layout), kOk);
        layout->SetTextAlignment(TextAlignment::kCenter);
        if (effect != nullptr)
            layout->SetDrawingEffect(effect, {0, 1});
        c.target()->BeginDraw();
        c.target()->Clear({0, 0, 0, 1});
        // The layout calls r back during Draw, so r must be alive here. The caller keeps its
        // references to r and the effect; only the layout and the format are released below.
        EXPECT_EQ(layout->Draw(nullptr, r, 0, 0), kOk);
        EXPECT_EQ(c.target()->EndDraw(), kOk);
        layout->Release();
        format->Release();
        return c.Pixels();
    }

    WriteFactory* m_write = nullptr;
};

// The pixel in the middle of the ink.
uint32_t Centre(const std::vector<uint32_t>& px, uint32_t width) {
    const test::Ink ink = test::FindInk(px, width, 0xFF000000u);
    if (!ink.any())
        return 0xFF000000u;
    return px[((ink.top + ink.bottom) / 2) * width + (ink.left + ink.right) / 2];
}

TEST_F(OutlineDrawTest, MissingFillBrushIsCreatedWhite) {
    Canvas c(100, 120);
    auto* r = new CD2DOutlineRender(c.target(), 1.0f, nullptr, nullptr, c.factory(), 1, 0);
    EXPECT_EQ(Centre(DrawI(c, r, nullptr), c.width()), 0xFFFFFFFFu);
    r->Release();
}

TEST_F(OutlineDrawTest, SolidBrushEffectFillsWithItsColour) {
    Canvas c(100, 120);
    SolidColorBrush* green = nullptr;
    SolidColorBrush* red = nullptr;
    ASSERT_EQ(c.target()->CreateSolidColorBrush({0, 1, 0, 1}, &green), kOk);
    ASSERT_EQ(c.target()->CreateSolidColorBrush({1, 0, 0, 1}, &red), kOk);
    // The renderer's own fill is red, so a green centre shows that the effect takes its place.
    auto* r = new CD2DOutlineRender(c.target(), 3.0f, nullptr, red, c.factory(), 1, 1);
    const std::vector<uint32_t> px = DrawI(c, r, green);
    EXPECT_EQ(Centre(px, c.width()), 0xFF00FF00u);
    // The outline of an effect run is white.
    const test::Ink ink = test::FindInk(px, c.width(), 0xFF000000u);
    // One column in from the left edge of the ink, past the column that may be blended. Red and
    // blue are both missing from the green fill, so high values there mean white.
    const uint32_t edge = px[((ink.top + ink.bottom) / 2) * c.width() + ink.left + 1];
    EXPECT_GT(test::R(edge), 150);
    EXPECT_GT(test::B(edge), 150);

    // An effect that is no solid brush draws nothing.
    StrokeStyle* style = nullptr;
    StrokeStyleProperties props;
    ASSERT_EQ(c.factory()->CreateStrokeStyle(props, nullptr, 0, &style), kOk);
    // The run is skipped altogether and does not fall back to the red fill. DrawI clears first, so
    // the green letter from before can't be mistaken for ink.
    EXPECT_FALSE(test::FindInk(DrawI(c, r, style), c.width(), 0xFF000000u).any());
    style->Release();
    r->Release();
    green->Release();
    red->Release();
}

}  // namespace
