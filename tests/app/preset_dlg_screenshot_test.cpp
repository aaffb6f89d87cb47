// The preset and isotherm dialogs drawn offscreen in the dark theme (saved as
// PNG files for a look), checked by regions: the texts from the library fit
// their controls, the information edit shows its lines, a greyed control
// draws dimmer than an enabled one.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "app/IsothermPropDlg.h"
#include "app/QDXEnvDlg.h"
#include "app/TCEnvDlg.h"
#include "app/TSEnvDlg.h"
#include "core/config/CameraRecord.h"
#include "tests/app/app_test_support.h"
#include "tests/platform/kit/kit_test_util.h"

namespace {

std::filesystem::path OutputFile(const std::string& name) {
    const char* dir = std::getenv("TEST_OUTPUT_DIR");
    return std::filesystem::path(dir != nullptr ? dir
                                                : std::filesystem::temp_directory_path().string()) /
           name;
}

// Bright pixels (text) inside a control, in the dialog's picture.
int BrightPixels(const QImage& shot, const pv::kit::Dialog& dlg, uint32_t id) {
    const pv::Rect r = dlg.GetDlgItem(id)->GetWindowRect();
    const pv::Point o = dlg.ClientToScreen({0, 0});
    int n = 0;
    for (int y = r.top - o.y; y < r.bottom - o.y; ++y)
        for (int x = r.left - o.x; x < r.right - o.x; ++x)
            n += shot.pixelColor(x, y).lightness() > 150 ? 1 : 0;
    return n;
}

QImage Shoot(pv::kit::Dialog& dlg, const std::string& name) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.Widget()));
    const QImage shot = dlg.Widget()->grab().toImage();
    shot.save(QString::fromStdString(OutputFile(name).string()));
    return shot;
}

TEST(PresetDlgScreenshot, DialogsShowTheirTextsInTheDarkTheme) {
    pv::test::AppTestFolder("app_preset_dlg_screenshot_test");
    STRUCT_CAMERA_RECORD record;
    for (int i = 0; i < 6; ++i) {
        record.qdx.ts[i].MAX_TEMP = 37.5f + static_cast<float>(i);
        record.qdx.ts[i].MIN_TEMP = 30.0f + static_cast<float>(i);
    }
    record.qdx.tc[1].OFFSET1 = 0.25f;
    record.qdx.tc[1].PIXEL_COUNT1 = 900;
    record.imageConfig.QDX_TC_SELECT = 1;
    record.imageConfig.USE_QDX = 0;  // the preset buttons grey

    CQDXEnvDlg qdx(&record, nullptr);
    ASSERT_TRUE(qdx.CreateModeless(nullptr));
    QImage shot = Shoot(qdx, "preset_dlg_qdx.png");
    EXPECT_GT(BrightPixels(shot, qdx, 1091), 300);  // the information lines
    EXPECT_GT(BrightPixels(shot, qdx, 1076), 20);   // Apply stays enabled
    EXPECT_EQ(BrightPixels(shot, qdx, 1074), 0);    // TS Config greyed
    qdx.DestroyWindow();

    CTSEnvDlg ts(&record, nullptr);
    ASSERT_TRUE(ts.CreateModeless(nullptr));
    shot = Shoot(ts, "preset_dlg_ts.png");
    for (uint32_t id : {1002u, CTSEnvDlg::MaxEditId(5) + 1, 1075u})
        EXPECT_GT(BrightPixels(shot, ts, id), 10) << id;
    ts.DestroyWindow();

    CTCEnvDlg tc(&record, nullptr);
    ASSERT_TRUE(tc.CreateModeless(nullptr));
    shot = Shoot(tc, "preset_dlg_tc.png");
    for (uint32_t id : {1002u + 14 * 3 + 12, CTCEnvDlg::OffsetEditId(3, 6), 1076u})
        EXPECT_GT(BrightPixels(shot, tc, id), 10) << id;
    tc.DestroyWindow();

    STRUCT_ISOTHERM iso;
    iso.Init(2);
    iso.m_nTrackBy = 1;
    iso.m_fMinTemp = 37.5f;
    iso.m_fMaxTemp = 120.0f;
    iso.m_nType = 2;
    CIsothermPropDlg isoDlg(nullptr);
    isoDlg.m_pCameraRecord = &record;
    isoDlg.m_pIsotherm = &iso;
    ASSERT_TRUE(isoDlg.CreateModeless(nullptr));
    shot = Shoot(isoDlg, "isotherm_prop_dlg.png");
    EXPECT_GT(BrightPixels(shot, isoDlg, 1093), 10);  // the lower bound
    EXPECT_GT(BrightPixels(shot, isoDlg, 1061), 10);  // "Above"
    isoDlg.DestroyWindow();
}

}  // namespace
