/*
 * Drives a block of Direct2D-style drawing objects against recording window surfaces whose pixels
 * can be read back. InitD2D fills the block step by step and a failing step leaves the earlier
 * objects in place, while the dash stroke is made by a separate call on the record that holds the
 * block. A frame travels from the off-screen target, through its bitmap, to the window target and
 * so to the surface. The off-screen target does not follow a resize by itself:
 * RecreateCompatibleTarget has to be called after the window target changes size. Debug sinks
 * capture what the failing step and the destructor trace.
 */
#include <gtest/gtest.h>

#include "core/config/CameraRecord.h"
#include "platform/gfx/recording_surface.h"
#include "platform/os/debug.h"
#include "tests/support/gfx_canvas.h"

namespace {

using namespace pv::gfx;

TEST(ScreenDirect2DTest, InitCreatesTheBlockForTheClientSize) {
    RecordingSurface window(640, 480);
    STRUCT_CAMERA_RECORD record;
    // The block is a member of the record, so the stroke that record.CreateDashStrokeStyle makes
    // shows up here through the reference.
    _screen_direct2d_& d2d = record.d2d;
    ASSERT_EQ(d2d.InitD2D(&window, pv::Rect{0, 0, 640, 480}), kOk);
    ASSERT_NE(d2d.m_pFactory, nullptr);
    ASSERT_NE(d2d.m_pHwndTarget, nullptr);
    ASSERT_NE(d2d.m_pWICFactory, nullptr);
    ASSERT_NE(d2d.m_pDWriteFactory, nullptr);
    ASSERT_NE(d2d.m_pBitmapTarget, nullptr);
    ASSERT_NE(d2d.m_pBrush, nullptr);
    // InitD2D leaves the dash stroke null; it exists only after CreateDashStrokeStyle has run.
    EXPECT_EQ(d2d.m_pDashStroke, nullptr);
    EXPECT_EQ(d2d.m_pBitmapTarget->GetPixelSize().width, 640u);
    EXPECT_EQ(d2d.m_pBitmapTarget->GetPixelSize().height, 480u);
    const ColorF black = d2d.m_pBrush->GetColor();
    EXPECT_EQ(black.r + black.g + black.b, 0.0f);
    EXPECT_EQ(black.a, 1.0f);
    // The thread's initialisation lasted for the call only.
    ImagingFactory* wic = nullptr;
    EXPECT_EQ(CreateImagingFactory(&wic), kNotInitialized);

    ASSERT_EQ(record.CreateDashStrokeStyle(), kOk);
    const StrokeStyleProperties p = d2d.m_pDashStroke->GetProperties();
    EXPECT_EQ(p.startCap, CapStyle::kFlat);
    EXPECT_EQ(p.endCap, CapStyle::kFlat);
    EXPECT_EQ(p.dashCap, CapStyle::kRound);
    EXPECT_EQ(p.lineJoin, LineJoin::kBevel);
    EXPECT_EQ(p.dashStyle, DashStyle::kCustom);
    EXPECT_FLOAT_EQ(p.miterLimit, 10.0f);
    // A custom dash style takes its pattern from this array: a dash of 4, then a gap of 4, in
    // units of the stroke width.
    ASSERT_EQ(d2d.m_pDashStroke->GetDashesCount(), 2u);
    EXPECT_FLOAT_EQ(d2d.m_pDashStroke->GetDash(0), 4.0f);
    EXPECT_FLOAT_EQ(d2d.m_pDashStroke->GetDash(1), 4.0f);
}

TEST(ScreenDirect2DTest, ZeroSizedClientStillYieldsTargets) {
    RecordingSurface window;
    _screen_direct2d_ d2d;
    // The target size is the rectangle's extent, not its right and bottom edges: 10 - 10 gives
    // width 0 and 300 - 10 gives height 290. An empty width is not an error.
    ASSERT_EQ(d2d.InitD2D(&window, pv::Rect{10, 10, 10, 300}), kOk);
    EXPECT_EQ(d2d.m_pHwndTarget->GetPixelSize().width, 0u);
    EXPECT_EQ(d2d.m_pBitmapTarget->GetPixelSize().width, 0u);
    EXPECT_EQ(d2d.m_pBitmapTarget->GetPixelSize().height, 290u);
}

TEST(ScreenDirect2DTest, FailedStepIsTracedAndEarlierObjectsStay) {
    std::vector<std::string> lines;
    pv::DebugSink previous = pv::SetDebugSink([&](const std::string& l) { lines.push_back(l); });
    _screen_direct2d_ d2d;
    // The null window passes the factory step and fails at the window target, so the factory stays
    // set and the target stays null.
    EXPECT_EQ(d2d.InitD2D(nullptr, pv::Rect{0, 0, 10, 10}), kPointer);
    // Restored before the checks because the sink writes to a local vector and an ASSERT may leave
    // the test early.
    pv::SetDebugSink(previous);
    EXPECT_NE(d2d.m_pFactory, nullptr);
    EXPECT_EQ(d2d.m_pHwndTarget, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              ">> [ E ] InitD2D CreateHwndRenderTarget Fail. [ 0x80004003 : Invalid pointer ]");
}

TEST(ScreenDirect2DTest, RecreateFollowsTheWindowTarget) {
    _screen_direct2d_ empty;
    // With no window target to follow, the call succeeds and creates nothing.
    EXPECT_EQ(empty.RecreateCompatibleTarget(), kOk);
    EXPECT_EQ(empty.m_pBitmapTarget, nullptr);

    RecordingSurface window(320, 240);
    _screen_direct2d_ d2d;
    ASSERT_EQ(d2d.InitD2D(&window, pv::Rect{0, 0, 320, 240}), kOk);
    // Resizing touches the window target alone; the next call carries 400 x 300 over to the
    // off-screen target.
    ASSERT_EQ(d2d.m_pHwndTarget->Resize({400, 300}), kOk);
    ASSERT_EQ(d2d.RecreateCompatibleTarget(), kOk);
    EXPECT_EQ(d2d.m_pBitmapTarget->GetPixelSize().width, 400u);
    EXPECT_EQ(d2d.m_pBitmapTarget->GetPixelSize().height, 300u);

    // Without an off-screen target nothing is created.
    SafeRelease(d2d.m_pBitmapTarget);
    EXPECT_EQ(d2d.RecreateCompatibleTarget(), kOk);
    EXPECT_EQ(d2d.m_pBitmapTarget, nullptr);
}

TEST(ScreenDirect2DTest, AFramePaintedOffScreenReachesTheWindow) {
    RecordingSurface window(64, 48);
    _screen_direct2d_ d2d;
    ASSERT_EQ(d2d.InitD2D(&window, pv::Rect{0, 0, 64, 48}), kOk);
    BitmapTarget* back = d2d.m_pBitmapTarget;
    back->SetAntialiasMode(AntialiasMode::kAliased);
    back->BeginDraw();
    back->Clear({0, 0, 0, 1});
    d2d.m_pBrush->SetColor({0, 0, 1, 1});
    // The rectangle is left, top, right, bottom, so blue covers x from 32 to 64. Pixel 10
    // therefore stays black and pixel 50 turns blue in the ARGB values checked below.
    back->FillRectangle({32, 0, 64, 48}, d2d.m_pBrush);
    ASSERT_EQ(back->EndDraw(), kOk);

    Bitmap* frame = nullptr;
    ASSERT_EQ(back->GetBitmap(&frame), kOk);
    WindowTarget* wt = d2d.m_pHwndTarget;
    wt->BeginDraw();
    wt->Clear({0, 0, 0, 1});
    wt->SetTransform(Matrix3x2F::Identity());
    const RectF client{0, 0, 64, 48};
    wt->DrawBitmap(frame, &client, 1.0f, InterpolationMode::kLinear);
    ASSERT_EQ(wt->EndDraw(), kOk);
    // GetBitmap handed out a reference of its own, which the caller has to give back.
    frame->Release();
    EXPECT_EQ(window.Pixel(10, 20), 0xFF000000u);
    EXPECT_EQ(window.Pixel(50, 20), 0xFF0000FFu);
}

TEST(ScreenDirect2DTest, DestructorTracesAndReleasesEverything) {
    RecordingSurface window(32, 32);
    std::vector<std::string> lines;
    std::vector<Unknown*> held;
    {
        STRUCT_CAMERA_RECORD record;
        _screen_direct2d_& d2d = record.d2d;
        ASSERT_EQ(d2d.InitD2D(&window, pv::Rect{0, 0, 32, 32}), kOk);
        ASSERT_EQ(record.CreateDashStrokeStyle(), kOk);
        held = {d2d.m_pFactory,       d2d.m_pHwndTarget, d2d.m_pBitmapTarget, d2d.m_pWICFactory,
                d2d.m_pDWriteFactory, d2d.m_pDashStroke, d2d.m_pBrush};
        // The extra references keep the objects alive past the block's destructor, so their counts
        // can still be read afterwards.
        for (Unknown* u : held)
            u->AddRef();
        // Installed after the setup, so that the two destructor lines are all it can collect when
        // the scope closes.
        pv::SetDebugSink([&](const std::string& l) { lines.push_back(l); });
    }
    pv::SetDebugSink({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[ _screen_direct2d_::~_screen_direct2d_ ] Start.");
    EXPECT_EQ(lines[1], "[ _screen_direct2d_::~_screen_direct2d_ ] End.");
    // The factory is released first, so its 0 also shows that none of the objects still held keeps
    // a reference to it.
    for (Unknown* u : held)
        EXPECT_EQ(u->Release(), 0u);  // the block had given its own reference back
}

}  // namespace
