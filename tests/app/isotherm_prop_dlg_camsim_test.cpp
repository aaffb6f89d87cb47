// A change in the isotherm properties dialog reaches the image processing of
// a camera manager that streams from the simulated camera: the next frames
// are painted in the new colour, and Cancel brings the old one back.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "app/IsothermPropDlg.h"
#include "platform/kit/controls.h"
#include "tests/camera/camera_manager_support.h"
#include "tests/platform/kit/kit_test_util.h"
#include "view/IsothermBar.h"

namespace {

constexpr uint32_t kYellow = 0x00FFFF, kBlue = 0xFF0000;  // 0x00BBGGRR

// The 32-bit pixel the image processing paints for a colour.
uint32_t Painted(uint32_t bgr) {
    return 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

class IsothermPropDlgCamsimTest : public cmtest::CameraFixture {
protected:
    // Share of the last processed frame's isotherm image painted in the colour.
    bool WaitForShare(uint32_t bgr, double share) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_colour = Painted(bgr);
            m_share = 0.0;
        }
        return pv::kit::test::WaitFor(
            [&] {
                std::lock_guard<std::mutex> guard(m_lock);
                return m_share >= share;
            },
            cmtest::kWaitMs);
    }
    // Processing thread: counts the frame's pixels of the colour asked for.
    void Count(const STRUCT_IR_FRAME* frame) {
        if (!frame->bIsotherm)
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        const int n = kIrFrameMaxWidth * kIrFrameMaxHeight;
        m_share =
            static_cast<double>(std::count(frame->pIsotherm, frame->pIsotherm + n, m_colour)) / n;
    }

    std::mutex m_lock;
    uint32_t m_colour = 0;  // guarded by m_lock
    double m_share = 0.0;   // guarded by m_lock
};

TEST_F(IsothermPropDlgCamsimTest, ColourChangeReachesTheStreamAndCancelTakesItBack) {
    StartCamera();
    ASSERT_TRUE(Connect());
    m_observer.SetOnFrame([this](const STRUCT_IR_FRAME* frame) { Count(frame); });
    CIsothermBar bar;
    STRUCT_ISOTHERM& iso = bar.m_aIsotherm[1];
    iso.Init(1);
    iso.m_bEnable = 1;
    iso.m_fMinTemp = -20.0f;  // the whole normal range: every pixel
    iso.m_fMaxTemp = 120.0f;
    iso.m_nType = 1;
    ASSERT_TRUE(m_manager->SetIsoTherm(&iso));
    ASSERT_TRUE(WaitForShare(kYellow, 0.99));

    CIsothermPropDlg dlg(nullptr, m_manager.get());
    dlg.m_pCameraRecord = &m_record;
    dlg.m_pIsothermBar = &bar;
    dlg.m_pIsotherm = &iso;
    ASSERT_TRUE(dlg.CreateModeless(nullptr));
    dlg.Control<pv::kit::ColorButton>(1074)->Choose(kBlue);
    EXPECT_EQ(iso.m_clrColor, kBlue);
    EXPECT_TRUE(WaitForShare(kBlue, 0.99));

    pv::kit::Dispatch(dlg, pv::kit::kWmCommand, 1076, 0);  // Cancel
    EXPECT_FALSE(dlg.IsWindow());
    EXPECT_EQ(iso.m_clrColor, kYellow);
    EXPECT_TRUE(WaitForShare(kYellow, 0.99));
}

}  // namespace
