/*
 * Checks text formats, layout metrics, wrapping, trimming and the glyph runs a layout produces.
 * The fixture makes one factory for formats and layouts and another for the paths that hold glyph
 * outlines. Tests either read a layout's metrics or pass a RecordingRenderer to its Draw, which
 * calls back with runs that the renderer stores for later checks. Metrics are read again after a
 * setting changes, since the same layout object is reused. The last test skips the renderer and
 * looks for drawn pixels on a Canvas.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/text.h"
#include "tests/support/gfx_canvas.h"

namespace pv::gfx {
namespace {

using test::Canvas;

// Records every glyph run a layout hands out, with its outline's bounds.
class RecordingRenderer : public TextRenderer {
public:
    // The origin x, y is where the run's baseline starts, and outline is in the same coordinates
    // as that origin. The effect pointer is stored without a reference, so it is good for
    // comparing while its owner still holds the object.
    struct Run {
        float x, y;
        std::u16string text;
        uint32_t position;
        Unknown* effect;
        RectF outline;
    };

    explicit RecordingRenderer(Factory* factory) : m_factory(factory) {}

    Result QueryInterface(InterfaceId, void**) override { return kNoInterface; }
    // The renderer lives on the stack of a test, so the counts are constants and no release can
    // delete it. It has to outlive the Draw call it is passed to.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // Together with the identity transform and one pixel per DIP below, this lets the tests treat
    // layout coordinates as pixels.
    Result IsPixelSnappingDisabled(void*, bool* d) override {
        *d = false;
        return kOk;
    }
    Result GetCurrentTransform(void*, Matrix3x2F* m) override {
        *m = Matrix3x2F::Identity();
        return kOk;
    }
    Result GetPixelsPerDip(void*, float* p) override {
        *p = 1.0f;
        return kOk;
    }
    // Turns the run into a path to measure it. The glyph outline is relative to the run's origin,
    // so the bounds are taken through a translation by x and y; an outline reaching from -20 to 0
    // with y = 50 is recorded as 30 to 50.
    Result DrawGlyphRun(void*, float x, float y, MeasuringMode, const GlyphRun* run,
                        const GlyphRunDescription* d, Unknown* effect) override {
        PathGeometry* path = nullptr;
        GeometrySink* sink = nullptr;
        EXPECT_EQ(m_factory->CreatePathGeometry(&path), kOk);
        EXPECT_EQ(path->Open(&sink), kOk);
        EXPECT_EQ(run->fontFace->GetGlyphRunOutline(run->fontEmSize, run->glyphIndices,
                                                    run->glyphAdvances, run->glyphOffsets,
                                                    run->glyphCount, run->isSideways, false, sink),
                  kOk);
        // Closing the sink completes the path, so it comes before GetBounds.
        EXPECT_EQ(sink->Close(), kOk);
        const Matrix3x2F at = Matrix3x2F::Translation(x, y);
        // The text is copied by its explicit length, so the run stays usable after the callback
        // and needs no terminator.
        Run r{x, y, std::u16string(d->string, d->stringLength), d->textPosition, effect, {}};
        path->GetBounds(&at, &r.outline);
        sink->Release();
        path->Release();
        // The run is stored before the result is returned, so a renderer set to fail still shows
        // the run it failed on.
        runs.push_back(r);
        return m_result;
    }
    Result DrawUnderline(void*, float, float, const Underline*, Unknown*) override { return kOk; }
    Result DrawStrikethrough(void*, float, float, const Underline*, Unknown*) override {
        return kOk;
    }
    Result DrawInlineObject(void*, float, float, InlineObject*, bool, bool, Unknown*) override {
        // Counted so that a test can tell a trimming sign delivered as an object from one
        // delivered as glyphs.
        ++inlineObjects;
        return kOk;
    }

    // Joins the runs in the order they were delivered.
    std::u16string Text() const {
        std::u16string all;
        for (const Run& r : runs)
            all += r.text;
        return all;
    }
    void FailWith(Result r) { m_result = r; }

    std::vector<Run> runs;
    int inlineObjects = 0;

private:
    // Borrowed from the fixture, which releases it in TearDown after the test body has ended.
    Factory* m_factory;
    Result m_result = kOk;
};

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so tests can use both factories
        // without checking them.
        ASSERT_EQ(CreateWriteFactory(&m_write), kOk);
        ASSERT_EQ(CreateFactory(FactoryType::kMultiThreaded, &m_factory), kOk);
    }
    void TearDown() override {
        SafeRelease(m_write);
        SafeRelease(m_factory);
    }

    // Builds a layout at weight 400 in a box of w by h; the caller releases it. Failures are
    // non-fatal because a function with a return value cannot use the ASSERT macros.
    TextLayout* Layout(const std::string& text, float w, float h, float size = 20.0f,
                       const std::string& family = "Arial") {
        TextFormat* format = nullptr;
        EXPECT_EQ(m_write->CreateTextFormat(family, 400, FontStyle::kNormal, FontStretch::kNormal,
                                            size, "", &format),
                  kOk);
        TextLayout* layout = nullptr;
        EXPECT_EQ(m_write->CreateTextLayout(text.data(), static_cast<uint32_t>(text.size()), format,
                                            w, h, &layout),
                  kOk);
        // The layout goes on working without this reference, so callers have one object to release
        // instead of two.
        format->Release();
        return layout;
    }
    TextMetrics Metrics(TextLayout* layout) {
        TextMetrics m;
        EXPECT_EQ(layout->GetMetrics(&m), kOk);
        return m;
    }

    // Null from the start because gtest runs TearDown even when SetUp stopped before creating both
    // factories.
    WriteFactory* m_write = nullptr;
    Factory* m_factory = nullptr;
};

TEST_F(TextTest, FormatsCheckTheirArgumentsAndKeepChanges) {
    // Probes the limits: weights 0 and 1000 are refused while 100 and 950 pass, and a size has to
    // be above zero.
    struct Case {
        FontWeight weight;
        float size;
        Result expected;
    } cases[] = {{100, 10, kOk},          {950, 70, kOk},        {0, 10, kInvalidArg},
                 {1000, 10, kInvalidArg}, {400, 0, kInvalidArg}, {400, -3, kInvalidArg}};
    for (const Case& c : cases) {
        TextFormat* format = nullptr;
        EXPECT_EQ(m_write->CreateTextFormat("Arial", c.weight, FontStyle::kNormal,
                                            FontStretch::kNormal, c.size, "", &format),
                  c.expected)
            << c.weight << " " << c.size;
        // The rejected cases leave the pointer null and have no format to examine or release.
        if (format == nullptr)
            continue;
        EXPECT_EQ(format->GetFontFamilyName(), "Arial");
        EXPECT_EQ(format->SetTextAlignment(TextAlignment::kTrailing), kOk);
        EXPECT_EQ(format->SetParagraphAlignment(ParagraphAlignment::kFar), kOk);
        EXPECT_EQ(format->GetTextAlignment(), TextAlignment::kTrailing);
        EXPECT_EQ(format->GetParagraphAlignment(), ParagraphAlignment::kFar);
        format->Release();
    }
}

TEST_F(TextTest, MissingWindowsFacesMeasureAsLiberationSans) {
    TextLayout* arial = Layout("Temperature 36.5", 500, 50, 25, "Arial");
    TextLayout* sans = Layout("Temperature 36.5", 500, 50, 25, "Microsoft Sans Serif");
    TextLayout* liberation = Layout("Temperature 36.5", 500, 50, 25, "Liberation Sans");
    // Equal widths for the same text and size show that the three names resolve to the same
    // advances.
    EXPECT_FLOAT_EQ(Metrics(arial).width, Metrics(liberation).width);
    EXPECT_FLOAT_EQ(Metrics(sans).width, Metrics(liberation).width);
    // A 25 px line of Arial metrics is about 1.15 em high.
    EXPECT_NEAR(Metrics(arial).height, 25 * 1.15, 1.5);
    arial->Release();
    sans->Release();
    liberation->Release();
}

TEST_F(TextTest, WrappingAndAlignment) {
    const std::string text = "one two three four five six seven";
    TextLayout* layout = Layout(text, 80, 200);
    const TextMetrics wrapped = Metrics(layout);
    EXPECT_GT(wrapped.lineCount, 2u);
    EXPECT_LE(wrapped.width, 80.0f);

    // Changes the layout that was just measured, so the next metrics must reflect the new setting
    // rather than the earlier wrapped result.
    ASSERT_EQ(layout->SetWordWrapping(WordWrapping::kNoWrap), kOk);
    const TextMetrics single = Metrics(layout);
    EXPECT_EQ(single.lineCount, 1u);
    // Without wrapping the line may run past the 80 pixel box, and the width reports its full
    // length.
    EXPECT_GT(single.width, 80.0f);
    EXPECT_FLOAT_EQ(single.left, 0.0f);  // leading

    ASSERT_EQ(layout->SetTextAlignment(TextAlignment::kCenter), kOk);
    ASSERT_EQ(layout->SetParagraphAlignment(ParagraphAlignment::kCenter), kOk);
    const TextMetrics centred = Metrics(layout);
    // The line is wider than the box, so centring gives a negative left: a width of 300 would give
    // (80 - 300) / 2 = -110.
    EXPECT_NEAR(centred.left, (80.0f - single.width) / 2.0f, 0.01);
    EXPECT_NEAR(centred.top, (200.0f - single.height) / 2.0f, 0.01);
    layout->Release();
}

TEST_F(TextTest, CharacterTrimmingEndsInTheSign) {
    TextLayout* layout = Layout("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 120, 30);
    // A layout can stand in for a format, so the sign is created from the very layout it will
    // trim.
    TextFormat* format = layout;
    InlineObject* sign = nullptr;
    ASSERT_EQ(m_write->CreateEllipsisTrimmingSign(format, &sign), kOk);
    ASSERT_EQ(layout->SetWordWrapping(WordWrapping::kNoWrap), kOk);
    Trimming trimming;
    // The text is one long word without spaces, so the cut has to fall between characters.
    trimming.granularity = TrimmingGranularity::kCharacter;
    ASSERT_EQ(layout->SetTrimming(trimming, sign), kOk);
    const TextMetrics m = Metrics(layout);
    EXPECT_EQ(m.lineCount, 1u);
    EXPECT_LE(m.width, 120.0f);
    // The lower limit shows that the line fills much of its box and was not cut down to little
    // more than the sign.
    EXPECT_GT(m.width, 80.0f);

    RecordingRenderer renderer(m_factory);
    ASSERT_EQ(layout->Draw(nullptr, &renderer, 5, 7), kOk);
    const std::u16string shown = renderer.Text();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.back(), u'\u2026');
    EXPECT_EQ(shown.substr(0, 3), u"ABC");
    EXPECT_EQ(renderer.inlineObjects, 0);  // the sign comes as glyphs
    for (const auto& run : renderer.runs) {
        // The draw origin (5, 7) is added to the layout's box. One pixel of slack on the left
        // allows for a glyph outline that starts slightly before its origin.
        EXPECT_GE(run.outline.left, 5.0f - 1.0f);
        EXPECT_LE(run.outline.right, 5.0f + 120.0f);
        EXPECT_GE(run.outline.top, 7.0f);
        EXPECT_LE(run.outline.bottom, 7.0f + m.height);
    }

    // Without a sign the line is only cut.
    ASSERT_EQ(layout->SetTrimming(trimming, nullptr), kOk);
    RecordingRenderer plain(m_factory);
    ASSERT_EQ(layout->Draw(nullptr, &plain, 0, 0), kOk);
    EXPECT_NE(plain.Text().back(), u'\u2026');
    // Fewer than the 26 letters means that the line was still shortened.
    EXPECT_LT(plain.Text().size(), 26u);
    sign->Release();
    layout->Release();
}

TEST_F(TextTest, GlyphRunsCarryOutlinesAtTheBaseline) {
    TextLayout* layout = Layout("Hi", 200, 40, 30);
    RecordingRenderer renderer(m_factory);
    ASSERT_EQ(layout->Draw(nullptr, &renderer, 10, 20), kOk);
    // Uniform formatting without effects keeps both letters in a single run.
    ASSERT_EQ(renderer.runs.size(), 1u);
    const auto& run = renderer.runs[0];
    EXPECT_EQ(run.text, u"Hi");
    EXPECT_NEAR(run.x, 10.0f, 3.0f);
    // Caps stand on the baseline, which lies an ascent below the top.
    EXPECT_NEAR(run.outline.bottom, run.y, 0.5f);
    // With y growing downwards the baseline is the larger value. 30 * 0.716 is 21.48, so cap
    // heights from 19.48 to 23.48 pass.
    EXPECT_NEAR(run.y - run.outline.top, 30 * 0.716f, 2.0f);  // cap height of the face
    EXPECT_GT(run.outline.right - run.outline.left, 15.0f);
    layout->Release();
}

TEST_F(TextTest, DrawingEffectsSplitTheRuns) {
    TextLayout* layout = Layout("abcdef", 300, 40);
    Canvas c(4, 4);
    SolidColorBrush* brush = nullptr;
    ASSERT_EQ(c.target()->CreateSolidColorBrush({1, 0, 0, 1}, &brush), kOk);
    // The range starts at position 2 and is 2 long, which divides the text into "ab", "cd" and
    // "ef". The brush is carried along as an opaque object and handed to the renderer for the
    // middle run.
    ASSERT_EQ(layout->SetDrawingEffect(brush, {2, 2}), kOk);
    RecordingRenderer renderer(m_factory);
    ASSERT_EQ(layout->Draw(nullptr, &renderer, 0, 0), kOk);
    ASSERT_EQ(renderer.runs.size(), 3u);
    EXPECT_EQ(renderer.runs[0].effect, nullptr);
    EXPECT_EQ(renderer.runs[1].effect, brush);
    EXPECT_EQ(renderer.runs[1].position, 2u);
    EXPECT_EQ(renderer.runs[2].effect, nullptr);
    // The layout goes first, so that the brush's own release below can be the last one and return
    // 0.
    layout->Release();
    EXPECT_EQ(brush->Release(), 0u);  // the layout gave its reference back
}

TEST_F(TextTest, EmptyTextDrawsNothing) {
    TextLayout* layout = Layout("", 100, 30);
    RecordingRenderer renderer(m_factory);
    EXPECT_EQ(layout->Draw(nullptr, &renderer, 0, 0), kOk);
    EXPECT_TRUE(renderer.runs.empty());
    // An empty text still counts as one line, with zero width.
    EXPECT_EQ(Metrics(layout).lineCount, 1u);
    EXPECT_FLOAT_EQ(Metrics(layout).width, 0.0f);
    layout->Release();
}

TEST_F(TextTest, RendererFailureEndsTheDraw) {
    // The line break produces two lines and so at least two runs, which makes an early stop
    // visible.
    TextLayout* layout = Layout("a\nb", 100, 60);
    RecordingRenderer renderer(m_factory);
    renderer.FailWith(kFail);
    EXPECT_EQ(layout->Draw(nullptr, &renderer, 0, 0), kFail);
    // The second line was not delivered after the first callback failed, and Draw passed the
    // renderer's own code on. Measuring does not involve the renderer and still finds both lines.
    EXPECT_EQ(renderer.runs.size(), 1u);
    EXPECT_EQ(Metrics(layout).lineCount, 2u);
    layout->Release();
}

TEST_F(TextTest, PlainTextIsDrawnInsideItsBox) {
    Canvas c(200, 60);
    TextFormat* format = nullptr;
    ASSERT_EQ(m_write->CreateTextFormat("Arial", 700, FontStyle::kNormal, FontStretch::kNormal, 20,
                                        "", &format),
              kOk);
    format->SetTextAlignment(TextAlignment::kCenter);
    format->SetParagraphAlignment(ParagraphAlignment::kCenter);
    SolidColorBrush* white = nullptr;
    ASSERT_EQ(c.target()->CreateSolidColorBrush({1, 1, 1, 1}, &white), kOk);
    c.target()->BeginDraw();
    c.target()->Clear({0, 0, 0, 1});
    const std::string text = "Waiting";
    // The box is given as left, top, right, bottom, so its horizontal centre is at x = 100.
    c.target()->DrawText(text.data(), static_cast<uint32_t>(text.size()), format, {50, 10, 150, 50},
                         white);
    ASSERT_EQ(c.target()->EndDraw(), kOk);
    // The background passed here must equal the colour used in Clear, or the whole canvas would
    // count as ink.
    const test::Ink ink = test::FindInk(c.Pixels(), c.width(), 0xFF000000u);
    // Fatal, because the ink's edges mean nothing when no pixel was drawn.
    ASSERT_TRUE(ink.any());
    EXPECT_GE(ink.left, 50);
    EXPECT_LE(ink.right, 150);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.bottom, 50);
    // The tolerance covers the unequal blank space beside the first and last letters, since
    // centring works on advances and not on ink.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100.0, 3.0);
    white->Release();
    format->Release();
}

}  // namespace
}  // namespace pv::gfx
