/*
 * Drives the drawing interface through real draws and checks pixels, return codes, sizes and
 * reference counts. A typical test takes a target from a Canvas, creates a brush, path or bitmap,
 * draws between BeginDraw and EndDraw, and then reads back pixels as 0xAARRGGBB values. Drawing
 * calls give no result of their own, so EndDraw is where a failed draw shows. Tests about
 * presenting build a factory and a window target on a RecordingSurface by hand instead. Objects
 * are reference counted, and a test releases what it created before the Canvas or factory behind
 * it goes away.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/gfx/recording_surface.h"
#include "platform/gfx/render.h"
#include "tests/support/gfx_canvas.h"

namespace pv::gfx {
namespace {

using test::A;
using test::B;
using test::Canvas;
using test::G;
using test::R;

// Components are red, green, blue, alpha from 0 to 1, so opaque kRed reads back as 0xFFFF0000.
const ColorF kBlack{0, 0, 0, 1};
const ColorF kRed{1, 0, 0, 1};
const ColorF kBlue{0, 0, 1, 1};

// A fill has to take the brush's colour and opacity at the moment of the call. If they were read
// at EndDraw, the left square would come out in the later half-strength blue.
TEST(RenderTest, OneSolidBrushIsRecolouredPerPrimitive) {
    Canvas c(40, 20);
    RenderTarget* t = c.target();
    SolidColorBrush* brush = nullptr;
    ASSERT_EQ(t->CreateSolidColorBrush(kBlack, &brush), kOk);
    t->BeginDraw();
    t->SetAntialiasMode(AntialiasMode::kAliased);
    t->Clear(kBlack);
    brush->SetColor(kRed);
    t->FillRectangle({0, 0, 20, 20}, brush);
    brush->SetColor(kBlue);
    brush->SetOpacity(0.5f);
    t->FillRectangle({20, 0, 40, 20}, brush);
    ASSERT_EQ(t->EndDraw(), kOk);
    EXPECT_EQ(c.Pixel(10, 10), 0xFFFF0000u);
    // Blue at opacity 0.5 over black gives 0.5 * 255 = 127.5, so 127 and 128 both have to pass.
    // The target's alpha stays 255 because the background was opaque.
    const uint32_t half = c.Pixel(30, 10);
    EXPECT_EQ(A(half), 255);
    EXPECT_NEAR(B(half), 128, 1);
    EXPECT_EQ(R(half) + G(half), 0);
    brush->Release();
}

TEST(RenderTest, GradientStopsAreClampedAndSorted) {
    Canvas c(100, 4);
    RenderTarget* t = c.target();
    // The sweep of the value panel near its left end: stops below 0 and out of order.
    const ColorF back{0, 0, 0, 1}, high{0, 1, 0, 1};
    // Clamping turns -0.03 into 0 and 1.4 into 1, so the sorted positions are 0, 0, 0.02, 0.07, 1,
    // 1.
    const GradientStop stops[] = {{1.0f, back},  {0.02f - 0.05f, back}, {0.0f, back},
                                  {0.02f, high}, {0.07f, back},         {1.4f, kRed}};
    LinearGradientBrush* brush = nullptr;
    ASSERT_EQ(t->CreateLinearGradientBrush({0, 0}, {100, 0}, stops, 6, &brush), kOk);
    ASSERT_EQ(brush->GetStopCount(), 6u);
    // Starts below the valid range so that a first stop at 0 passes the ordering check.
    float previous = -1.0f;
    for (uint32_t i = 0; i < brush->GetStopCount(); ++i) {
        const float p = brush->GetStop(i).position;
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, 1.0f);
        EXPECT_GE(p, previous);
        previous = p;
    }
    // Equal positions keep their given order: the clamped 1.4 red comes last.
    EXPECT_EQ(brush->GetStop(5).color.r, 1.0f);
    t->BeginDraw();
    t->FillRoundedRectangle({{0, 0, 100, 4}, 4, 4}, brush);
    ASSERT_EQ(t->EndDraw(), kOk);
    // The axis is 100 pixels long, so stop 0.02 sits at x = 2 and stop 0.07 at x = 7. Pixel 2 has
    // its centre at 2.5, a tenth of the way from green to black, which leaves green near 230.
    // Pixel 10 lies past the highlight, between two black stops.
    EXPECT_GT(G(c.Pixel(2, 2)), 200);  // the highlight at 2 %
    EXPECT_LT(G(c.Pixel(10, 2)), 20);
    brush->Release();
}

TEST(RenderTest, TransformsRotateAboutAPivot) {
    // The point lies 10 to the right of the pivot. With y growing downwards, a positive quarter
    // turn puts it 10 below the pivot, at (10, 20).
    const Matrix3x2F m = Matrix3x2F::Rotation(90.0f, {10, 10});
    const PointF p = m.TransformPoint({20, 10});
    EXPECT_NEAR(p.x, 10.0f, 1e-4);
    EXPECT_NEAR(p.y, 20.0f, 1e-4);  // clockwise on screen

    Canvas c(40, 40);
    RenderTarget* t = c.target();
    SolidColorBrush* brush = nullptr;
    ASSERT_EQ(t->CreateSolidColorBrush(kRed, &brush), kOk);
    t->BeginDraw();
    t->Clear(kBlack);
    t->SetAntialiasMode(AntialiasMode::kAliased);
    t->SetTransform(Matrix3x2F::Rotation(90.0f, {20, 20}));
    // Relative to the pivot the rectangle spans 10 to 18 across and -2 to 2 down. Turned, it
    // covers x 18 to 22 and y 30 to 38, so (20, 34) is red and (34, 20), inside the unrotated
    // shape, stays black.
    t->FillRectangle({30, 18, 38, 22}, brush);  // right of the pivot, lands below it
    // The fill keeps the transform that was set when it was issued; going back to identity before
    // EndDraw must not move it.
    t->SetTransform(Matrix3x2F::Identity());
    EXPECT_EQ(t->GetTransform(), Matrix3x2F::Identity());
    ASSERT_EQ(t->EndDraw(), kOk);
    EXPECT_EQ(c.Pixel(20, 34), 0xFFFF0000u);
    EXPECT_EQ(c.Pixel(34, 20), 0xFF000000u);
    brush->Release();
}

TEST(RenderTest, AliasedEdgesHaveNoPartialPixels) {
    for (const AntialiasMode mode : {AntialiasMode::kAliased, AntialiasMode::kPerPrimitive}) {
        Canvas c(40, 40);
        RenderTarget* t = c.target();
        SolidColorBrush* brush = nullptr;
        ASSERT_EQ(t->CreateSolidColorBrush({1, 1, 1, 1}, &brush), kOk);
        t->BeginDraw();
        t->Clear(kBlack);
        t->SetAntialiasMode(mode);
        EXPECT_EQ(t->GetAntialiasMode(), mode);
        // The fractional radii make the outline cut through pixels, which gives antialiasing
        // partial coverage to show.
        t->FillEllipse({{20, 20}, 15.3f, 11.7f}, brush);
        ASSERT_EQ(t->EndDraw(), kOk);
        std::set<int> levels;
        // White over black makes the red channel a direct measure of coverage: 0 is outside, 255
        // is fully inside, and values between are partial pixels. More than three distinct levels
        // therefore means at least two partial ones.
        for (uint32_t p : c.Pixels())
            levels.insert(R(p));
        if (mode == AntialiasMode::kAliased)
            EXPECT_EQ(levels, (std::set<int>{0, 255}));
        else
            EXPECT_GT(levels.size(), 3u);
        brush->Release();
    }
}

// Two overlapping squares drawn the same way round, as one path.
PathGeometry* TwoSquares(Factory* f, FillMode mode) {
    // The squares span (0,0) to (20,20) and (10,10) to (30,30), so they overlap from (10,10) to
    // (20,20). The caller owns the returned path.
    PathGeometry* path = nullptr;
    // Fatal gtest assertions can be used only in functions returning void, so this helper checks
    // with EXPECT_EQ.
    EXPECT_EQ(f->CreatePathGeometry(&path), kOk);
    GeometrySink* sink = nullptr;
    EXPECT_EQ(path->Open(&sink), kOk);
    sink->SetFillMode(mode);
    for (float o : {0.0f, 10.0f}) {
        // BeginFigure supplies the first corner and these points the other three; closing the
        // figure adds the last edge.
        const PointF pts[] = {{o + 20, o}, {o + 20, o + 20}, {o, o + 20}};
        sink->BeginFigure({o, o}, FigureBegin::kFilled);
        sink->AddLines(pts, 3);
        sink->EndFigure(FigureEnd::kClosed);
    }
    EXPECT_EQ(sink->Close(), kOk);
    // A sink can be closed once. The second call reports the wrong state, and the reference still
    // has to be released.
    EXPECT_EQ(sink->Close(), kWrongState);
    sink->Release();
    return path;
}

TEST(RenderTest, PathFillModesAndTranslation) {
    struct Case {
        FillMode mode;
        // A point in the overlap is enclosed twice. The alternate rule counts two crossings, an
        // even number, and leaves a hole; the winding rule adds two turns in the same direction,
        // gets a non-zero sum and fills it.
        bool overlapFilled;
    } cases[] = {{FillMode::kAlternate, false}, {FillMode::kWinding, true}};
    for (const Case& k : cases) {
        Canvas c(60, 60);
        RenderTarget* t = c.target();
        PathGeometry* path = TwoSquares(c.factory(), k.mode);
        uint32_t figures = 0;
        ASSERT_EQ(path->GetFigureCount(&figures), kOk);
        EXPECT_EQ(figures, 2u);
        Geometry* moved = nullptr;
        ASSERT_EQ(
            c.factory()->CreateTransformedGeometry(path, Matrix3x2F::Translation(20, 20), &moved),
            kOk);
        RectF bounds;
        // The source path spans 0 to 30 on both axes, so after the move by 20 the bounds run from
        // 20 to 50.
        ASSERT_EQ(moved->GetBounds(nullptr, &bounds), kOk);
        EXPECT_FLOAT_EQ(bounds.left, 20.0f);
        EXPECT_FLOAT_EQ(bounds.bottom, 50.0f);
        SolidColorBrush* brush = nullptr;
        ASSERT_EQ(t->CreateSolidColorBrush(kRed, &brush), kOk);
        t->BeginDraw();
        t->Clear(kBlack);
        t->SetAntialiasMode(AntialiasMode::kAliased);
        t->FillGeometry(moved, brush);
        ASSERT_EQ(t->EndDraw(), kOk);
        // Undoing the move by 20 maps (25, 25) to (5, 5), in the first square alone, and (35, 35)
        // to (15, 15), in the overlap. (10, 10) would be filled if the translation were lost.
        EXPECT_EQ(c.Pixel(25, 25), 0xFFFF0000u);                     // first square only
        EXPECT_EQ(c.Pixel(35, 35) == 0xFFFF0000u, k.overlapFilled);  // both squares
        EXPECT_EQ(c.Pixel(10, 10), 0xFF000000u);                     // before the move
        brush->Release();
        moved->Release();
        path->Release();
    }
}

TEST(RenderTest, CustomDashStrokeLeavesGaps) {
    Canvas c(64, 10);
    RenderTarget* t = c.target();
    StrokeStyleProperties props;
    props.dashCap = CapStyle::kRound;
    props.lineJoin = LineJoin::kBevel;
    props.dashStyle = DashStyle::kCustom;
    const float dashes[] = {4.0f, 4.0f};
    StrokeStyle* style = nullptr;
    ASSERT_EQ(c.factory()->CreateStrokeStyle(props, dashes, 2, &style), kOk);
    EXPECT_EQ(style->GetDashesCount(), 2u);
    EXPECT_EQ(style->GetProperties().dashCap, CapStyle::kRound);
    // A custom dash style needs dashes. The test goes on using style afterwards, so the rejected
    // call must leave the pointer as it was.
    EXPECT_EQ(c.factory()->CreateStrokeStyle(props, nullptr, 0, &style), kInvalidArg);

    SolidColorBrush* brush = nullptr;
    ASSERT_EQ(t->CreateSolidColorBrush({1, 1, 1, 1}, &brush), kOk);
    t->BeginDraw();
    t->Clear(kBlack);
    t->SetAntialiasMode(AntialiasMode::kAliased);
    // A width of 2 around y = 5 covers y 4 to 6, so pixel row 5 lies within the stroke.
    t->DrawLine({0, 5}, {64, 5}, brush, 2.0f, style);
    ASSERT_EQ(t->EndDraw(), kOk);
    int on = 0, off = 0;
    for (uint32_t x = 0; x < 64; ++x)
        (c.Pixel(x, 5) == 0xFFFFFFFFu ? on : off)++;
    // The limits are well below half of the 64 pixels because round caps lengthen the dashes into
    // the gaps.
    EXPECT_GT(on, 16);
    EXPECT_GT(off, 8);
    brush->Release();
    style->Release();
}

TEST(RenderTest, BitmapsFromMemoryAreStretchedWithOpacity) {
    Canvas c(100, 100);
    RenderTarget* t = c.target();
    // 2 x 2 BGRA with a pitch wider than the row and alpha bytes of 0, which
    // an alpha-ignoring bitmap draws opaque.
    const uint8_t pixels[] = {0,   0, 255, 0, 0,   255, 0,   0, 9, 9,  //
                              255, 0, 0,   0, 255, 255, 255, 0, 9, 9};
    BitmapProperties props;
    props.alphaMode = AlphaMode::kIgnore;
    Bitmap* bitmap = nullptr;
    // The pitch of 10 is two 4-byte pixels plus two filler bytes, the 9s. The rows are red, green
    // and blue, white; reading them as tightly packed would take the filler for the start of the
    // second row.
    ASSERT_EQ(t->CreateBitmap({2, 2}, pixels, 10, props, &bitmap), kOk);
    EXPECT_EQ(bitmap->GetPixelSize().width, 2u);
    t->BeginDraw();
    t->Clear(kBlack);
    const RectF dst{0, 0, 100, 100};
    t->DrawBitmap(bitmap, &dst, 1.0f, InterpolationMode::kLinear);
    ASSERT_EQ(t->EndDraw(), kOk);
    EXPECT_EQ(c.Pixel(1, 1), 0xFFFF0000u);    // red corner
    EXPECT_EQ(c.Pixel(98, 98), 0xFFFFFFFFu);  // white corner
    // The source pixels are stretched 50 times, with centres at x = 25 and x = 75. Column 50 lies
    // about midway, so red and green are both near half strength, well above the limit of 60.
    const uint32_t mid = c.Pixel(50, 1);      // red fading into green
    EXPECT_GT(R(mid), 60);
    EXPECT_GT(G(mid), 60);

    // Half opacity over black, and a copy of new pixels into one corner.
    const uint8_t blue[] = {255, 0, 0, 0};
    // Covers one source pixel, the top left one that was red.
    const RectU corner{0, 0, 1, 1};
    ASSERT_EQ(bitmap->CopyFromMemory(&corner, blue, 4), kOk);
    // One BGRA pixel takes 4 bytes, so a pitch of 2 is too short for the row.
    EXPECT_EQ(bitmap->CopyFromMemory(&corner, blue, 2), kInvalidArg);
    t->BeginDraw();
    t->Clear(kBlack);
    t->DrawBitmap(bitmap, &dst, 0.5f, InterpolationMode::kNearestNeighbor);
    ASSERT_EQ(t->EndDraw(), kOk);
    // The first check finds the copied blue at half strength. The second finds the old white at
    // half strength, showing that the copy stayed inside its rectangle.
    EXPECT_NEAR(B(c.Pixel(10, 10)), 128, 1);
    EXPECT_NEAR(R(c.Pixel(90, 90)), 128, 1);
    bitmap->Release();
}

TEST(RenderTest, OffScreenTargetIsCopiedToTheWindowTarget) {
    Factory* f = nullptr;
    ASSERT_EQ(CreateFactory(FactoryType::kMultiThreaded, &f), kOk);
    RecordingSurface window(64, 48);
    WindowTarget* wt = nullptr;
    ASSERT_EQ(f->CreateWindowTarget(&window, {64, 48}, &wt), kOk);
    BitmapTarget* back = nullptr;
    // Passing no size makes the new target take the window target's size.
    ASSERT_EQ(wt->CreateCompatibleRenderTarget(nullptr, &back), kOk);
    EXPECT_EQ(back->GetPixelSize().width, 64u);
    EXPECT_EQ(back->GetPixelSize().height, 48u);

    SolidColorBrush* brush = nullptr;
    ASSERT_EQ(back->CreateSolidColorBrush(kRed, &brush), kOk);
    back->BeginDraw();
    back->Clear(kBlack);
    back->SetAntialiasMode(AntialiasMode::kAliased);
    back->FillRectangle({0, 0, 32, 48}, brush);
    ASSERT_EQ(back->EndDraw(), kOk);

    // GetBitmap hands out a reference, which is released separately from the target.
    Bitmap* frame = nullptr;
    ASSERT_EQ(back->GetBitmap(&frame), kOk);
    wt->BeginDraw();
    wt->Clear(kBlack);
    wt->SetTransform(Matrix3x2F::Identity());
    const RectF client{0, 0, 64, 48};
    // Source and destination are both 64 x 48, so linear filtering has nothing to blend and the
    // edge at x = 32 stays sharp.
    wt->DrawBitmap(frame, &client, 1.0f, InterpolationMode::kLinear);
    ASSERT_EQ(wt->EndDraw(), kOk);
    // The off-screen draw must not present; the one present comes from the window target's
    // EndDraw. The pixel checks below need that presented frame.
    ASSERT_EQ(window.PresentCount(), 1);
    EXPECT_EQ(window.Width(), 64u);
    EXPECT_EQ(window.Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(window.Pixel(50, 10), 0xFF000000u);
    frame->Release();

    // A resized window target no longer matches; a new compatible target does.
    ASSERT_EQ(wt->Resize({80, 60}), kOk);
    EXPECT_EQ(wt->GetPixelSize().width, 80u);
    BitmapTarget* back2 = nullptr;
    ASSERT_EQ(wt->CreateCompatibleRenderTarget(nullptr, &back2), kOk);
    EXPECT_EQ(back2->GetPixelSize().height, 60u);

    brush->Release();
    back2->Release();
    back->Release();
    wt->Release();
    f->Release();
}

TEST(RenderTest, ZeroSizedWindowTargetStillDraws) {
    Factory* f = nullptr;
    ASSERT_EQ(CreateFactory(FactoryType::kMultiThreaded, &f), kOk);
    RecordingSurface window;
    WindowTarget* wt = nullptr;
    ASSERT_EQ(f->CreateWindowTarget(&window, {0, 0}, &wt), kOk);
    BitmapTarget* back = nullptr;
    ASSERT_EQ(wt->CreateCompatibleRenderTarget(nullptr, &back), kOk);
    EXPECT_EQ(back->GetPixelSize().width, 0u);
    back->BeginDraw();
    back->Clear(kBlack);
    EXPECT_EQ(back->EndDraw(), kOk);
    wt->BeginDraw();
    EXPECT_EQ(wt->EndDraw(), kOk);
    // A draw without any pixels still counts as a present.
    EXPECT_EQ(window.PresentCount(), 1);
    // The oversized width is refused. The earlier target is still released through wt, so the
    // failing call must not overwrite it.
    EXPECT_EQ(f->CreateWindowTarget(&window, {0xFFFFFFFFu, 10}, &wt), kInvalidArg);
    back->Release();
    wt->Release();
    f->Release();
}

TEST(RenderTest, DrawingErrorsAreReportedByEndDraw) {
    Canvas c(10, 10);
    RenderTarget* t = c.target();
    EXPECT_EQ(t->EndDraw(), kWrongState);
    t->BeginDraw();
    // The missing brush cannot be reported here, so the target holds the error until EndDraw.
    t->FillRectangle({0, 0, 5, 5}, nullptr);
    EXPECT_EQ(t->EndDraw(), kPointer);
    t->BeginDraw();  // a new draw starts without the old error
    EXPECT_EQ(t->EndDraw(), kOk);
}

TEST(RenderTest, ImageTargetAndLockExcludeEachOther) {
    Canvas c(8, 4);
    ImageBitmap* image = nullptr;
    InitializeThread();
    ImagingFactory* wic = nullptr;
    ASSERT_EQ(CreateImagingFactory(&wic), kOk);
    // The factory is used after this call, so it must not depend on the thread staying
    // initialized.
    UninitializeThread();
    ASSERT_EQ(wic->CreateBitmap(8, 4, PixelFormat::kBgra32Premultiplied, &image), kOk);
    RenderTarget* t = nullptr;
    ASSERT_EQ(c.factory()->CreateImageTarget(image, &t), kOk);
    // The target has its bitmap's size outside a draw too.
    EXPECT_EQ(t->GetPixelSize().width, 8u);
    EXPECT_EQ(t->GetPixelSize().height, 4u);
    EXPECT_FLOAT_EQ(t->GetSize().width, 8.0f);
    t->BeginDraw();
    t->Clear(kRed);
    BitmapLock* lock = nullptr;
    // Between BeginDraw and EndDraw the target has the bitmap to itself, so even a read lock is
    // refused.
    EXPECT_EQ(image->Lock(nullptr, LockFlags::kRead, &lock), kWrongState);
    ASSERT_EQ(t->EndDraw(), kOk);
    ASSERT_EQ(image->Lock(nullptr, LockFlags::kRead, &lock), kOk);
    uint32_t stride = 0, size = 0;
    uint8_t* data = nullptr;
    ASSERT_EQ(lock->GetStride(&stride), kOk);
    ASSERT_EQ(lock->GetDataPointer(&size, &data), kOk);
    // 8 pixels by 4 rows by 4 bytes, 128 in total.
    EXPECT_EQ(size, 8u * 4u * 4u);
    EXPECT_EQ(data[2], 255);  // BGRA: red
    EXPECT_EQ(data[3], 255);
    // The exclusion works the other way round too: BeginDraw returns nothing, so the conflict with
    // the lock appears at EndDraw. That failed draw is then over, and a new one succeeds after the
    // lock is released.
    t->BeginDraw();
    EXPECT_EQ(t->EndDraw(), kWrongState);  // still locked
    lock->Release();
    t->BeginDraw();
    EXPECT_EQ(t->EndDraw(), kOk);
    t->Release();
    image->Release();
    wic->Release();
}

TEST(RenderTest, ObjectsAnswerTheirInterfacesOnly) {
    Canvas c(4, 4);
    SolidColorBrush* brush = nullptr;
    ASSERT_EQ(c.target()->CreateSolidColorBrush(kRed, &brush), kOk);
    Brush* base = nullptr;
    ASSERT_EQ(brush->QueryInterface(InterfaceId::kBrush, reinterpret_cast<void**>(&base)), kOk);
    // QueryInterface added a reference to the brush, making two, so this release leaves one.
    EXPECT_EQ(base->Release(), 1u);
    // A marker that is neither null nor a real object, so any write to the output by the failing
    // query would be noticed.
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(brush->QueryInterface(InterfaceId::kBitmap, &none), kNoInterface);
    EXPECT_EQ(none, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(brush->AddRef(), 2u);
    EXPECT_EQ(brush->Release(), 1u);
    EXPECT_EQ(brush->Release(), 0u);
}

TEST(ResultTest, CodesHaveMessageTexts) {
    EXPECT_EQ(ResultText(kInvalidArg), "The parameter is incorrect.");
    EXPECT_EQ(ResultText(kOk), "The operation completed successfully.");
    // An unknown code gives an empty text rather than an error.
    EXPECT_EQ(ResultText(0x12345678), "");
    EXPECT_TRUE(Failed(kWrongState));
    // Success is not limited to kOk; a positive code such as 120 counts as well.
    EXPECT_TRUE(Succeeded(120));
}

}  // namespace
}  // namespace pv::gfx
