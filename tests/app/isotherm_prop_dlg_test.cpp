// The isotherm properties dialog over a camera manager without a camera whose
// current range spans -20..150 degrees Celsius: every change reaches its
// image-processing object at once; bounds are clamped when an edit loses the
// focus; above and below fix one bound and give it back; value and colour
// modes convert through the isotherm bar; OK checks the order and stores the
// row; Cancel and the close box put back exactly what was there.
#include "app/IsothermPropDlg.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/MessageBox.h"
#include "camera/CameraManager.h"
#include "core/config/ConfigIni.h"
#include "core/db/DBManager.h"
#include "core/db/QueryManager.h"
#include "platform/kit/controls.h"
#include "platform/os/format.h"
#include "tests/app/app_test_support.h"
#include "tests/camera/camera_manager_probe.h"
#include "tests/core/db/db_support.h"
#include "tests/platform/kit/kit_test_util.h"
#include "view/IsothermBar.h"

// Qt last: its keywords clash with the camera manager's names.
#include <QLineEdit>

#include "tests/app/dialog_driver.h"

namespace {

using pv::kit::Dialog;
using pv::test::DialogDriver;

constexpr uint32_t kAbove = 1061, kBelow = 1062, kValue = 1063, kColor = 1065;
constexpr uint32_t kColorButton = 1074, kOk = 1075, kCancel = 1076;
constexpr uint32_t kName = 1091, kUpper = 1092, kLower = 1093;
constexpr float kSpanLow = -20.0f, kSpanHigh = 150.0f;

std::string TextOf(const Dialog& dlg, uint32_t id) {
    return dlg.GetDlgItem(id)->GetWindowText();
}

// Types the text into a bound edit and lets it lose the focus.
void Enter(Dialog& dlg, uint32_t id, const std::string& text) {
    dlg.GetDlgItem(id)->SetWindowText(text);
    pv::kit::Dispatch(dlg, pv::kit::kWmCommand, id | (uintptr_t{pv::kit::kEnKillFocus} << 16), 0);
}

bool IsSelectedWhole(const Dialog& dlg, uint32_t id) {
    auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(id)->Widget());
    return edit != nullptr && edit->hasSelectedText() && edit->selectedText() == edit->text();
}

bool Checked(const Dialog& dlg, uint32_t id) {
    if (auto* box = dlg.Control<pv::kit::CheckBox>(id))
        return box->GetCheck();
    return dlg.Control<pv::kit::RadioButton>(id)->GetCheck();
}

// The fields the dialog edits, for whole-record comparisons.
std::string Describe(const STRUCT_ISOTHERM& i) {
    return pv::StrFormat("idx %d on %d by %d T %.3f..%.3f L %d..%d c %06X type %d", i.m_nIndex,
                         i.m_bEnable, i.m_nTrackBy, static_cast<double>(i.m_fMinTemp),
                         static_cast<double>(i.m_fMaxTemp), i.m_nMinVal, i.m_nMaxVal, i.m_clrColor,
                         i.m_nType);
}

class IsothermPropDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        pv::test::AppTestFolder("app_isotherm_prop_dlg_test");
        m_config = std::make_unique<CConfigIni>(pv::ProgramFolder() + "Config.ini");
        STRUCT_CAMERA_MANAGER_ENV env;
        env.pConfig = m_config.get();
        m_camera = std::make_unique<CCameraManager>(env);
        m_offline = std::make_unique<OfflinePipeline>(*m_camera, m_record);
        m_offline->probe.SetRange(0, {kSpanLow, kSpanHigh, 2000, 14000});
        m_record.viewFever.strCameraID = "CA0000000001";
        // A strip 256 pixels high over a level table of one degree per level.
        for (int i = 0; i < CIsothermBar::kLevels; ++i)
            m_levels[i] = static_cast<float>(i);
        m_bar.m_rcBar = {600, 0, 610, 256};
        m_bar.m_pLevelTable = m_levels;
        STRUCT_ISOTHERM& iso = m_bar.m_aIsotherm[1];
        iso.Init(1);
        iso.m_bEnable = 1;
        iso.m_fMinTemp = 30.0f;
        iso.m_fMaxTemp = 40.0f;
        iso.m_nMinVal = 77;
        iso.m_nMaxVal = 102;
        iso.m_nType = 1;
        ASSERT_TRUE(m_camera->SetIsoTherm(&iso));
    }
    void TearDown() override {
        m_offline.reset();
        m_camera.reset();
    }

    STRUCT_ISOTHERM& Iso() { return m_bar.m_aIsotherm[1]; }
    void Prepare(CIsothermPropDlg& dlg) {
        dlg.m_pCameraRecord = &m_record;
        dlg.m_pIsothermBar = &m_bar;
        dlg.m_pIsotherm = &Iso();
    }
    std::unique_ptr<CIsothermPropDlg> Open(CQueryManager* query = nullptr) {
        auto dlg = std::make_unique<CIsothermPropDlg>(nullptr, m_camera.get(), query);
        Prepare(*dlg);
        EXPECT_TRUE(dlg->CreateModeless(nullptr));
        return dlg;
    }
    // What the image-processing object holds for the isotherm, as a record.
    STRUCT_ISOTHERM AtCamera() {
        __thermal_camera_isp_sdk_isotherm_config_param__ c{};
        EXPECT_EQ(DIDER_GetIsotherm(m_offline->probe.IspObject(), &c, 1), ISP_SUCCESS);
        STRUCT_ISOTHERM out = Iso();
        out.m_bEnable = c.bEnable;
        out.m_nTrackBy = c.nTrackBy;
        out.m_fMinTemp = c.fLowestTemp;
        out.m_fMaxTemp = c.fHighestTemp;
        out.m_nMinVal = c.nLowestLevel;
        out.m_nMaxVal = c.nHighestLevel;
        out.m_clrColor = c.nColor;
        return out;
    }

    std::unique_ptr<CConfigIni> m_config;
    std::unique_ptr<CCameraManager> m_camera;
    STRUCT_CAMERA_RECORD m_record;
    std::unique_ptr<OfflinePipeline> m_offline;
    float m_levels[CIsothermBar::kLevels] = {};
    CIsothermBar m_bar;
};

TEST_F(IsothermPropDlgTest, OpensWithTheIsothermsTextsAndMode) {
    auto dlg = Open();
    EXPECT_EQ(dlg->GetWindowText(), CAppContext::GetInstance().LoadText(50030));
    EXPECT_EQ(TextOf(*dlg, kName), "Isotherm 2");
    EXPECT_TRUE(dlg->Control<pv::kit::Edit>(kName)->IsReadOnly());
    EXPECT_EQ(TextOf(*dlg, kUpper), "40.0");
    EXPECT_EQ(TextOf(*dlg, kLower), "30.0");
    EXPECT_TRUE(Checked(*dlg, kValue));
    EXPECT_EQ(dlg->Control<pv::kit::ColorButton>(kColorButton)->GetColor(), 0x00FFFFu);
    dlg->DestroyWindow();

    // An isotherm that tracks levels, open upwards.
    Iso().m_nTrackBy = 0;
    Iso().m_nType = 2;
    dlg = Open();
    EXPECT_TRUE(Checked(*dlg, kColor));
    EXPECT_FALSE(Checked(*dlg, kValue));
    EXPECT_EQ(TextOf(*dlg, kUpper), "102");
    EXPECT_EQ(TextOf(*dlg, kLower), "77");
    EXPECT_TRUE(Checked(*dlg, kAbove));
    EXPECT_FALSE(dlg->GetDlgItem(kUpper)->IsWindowEnabled());
    EXPECT_TRUE(dlg->GetDlgItem(kLower)->IsWindowEnabled());
}

TEST_F(IsothermPropDlgTest, LeavingABoundEditClampsItAndTheCameraGetsItAtOnce) {
    struct Case {
        int unit;     // TEMPERATURE_FORMAT
        int trackBy;  // 1 value mode, 0 colour mode
        uint32_t edit;
        const char* typed;
        const char* shown;
        bool selected;
        float temp;  // the bound afterwards (value mode)
        int level;   // the bound afterwards (colour mode)
    };
    const Case cases[] = {
        {0, 1, kUpper, "500", "150.0", true, 150.0f, 0},
        {0, 1, kLower, "-50", "-20.0", true, -20.0f, 0},
        {0, 1, kUpper, "36.5", "36.5", false, 36.5f, 0},
        {0, 1, kLower, "abc", "0.0", false, 0.0f, 0},
        {1, 1, kUpper, "500", "302.0", true, 150.0f, 0},  // 150 degrees C shown in F
        {1, 1, kLower, "50", "50.0", false, 10.0f, 0},
        {0, 0, kUpper, "300", "255", true, 0, 255},
        {0, 0, kUpper, "-3", "0", true, 0, 0},
        {0, 0, kLower, "-3", "0", true, 0, 0},
        {0, 0, kLower, "-0.5", "0", true, 0, 0},      // the lower bound tests its real number
        {0, 0, kUpper, "-0.5", "-0.5", false, 0, 0},  // the upper one its integer
        {0, 0, kLower, "120", "120", false, 0, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.edit == kUpper ? " upper" : " lower") +
                     (c.trackBy ? " value F" + std::to_string(c.unit) : " colour"));
        m_record.env.TEMPERATURE_FORMAT = c.unit;
        Iso().m_nTrackBy = c.trackBy;
        // Levels over the whole palette, so no case inverts the band (the
        // image processing refuses an inverted band and keeps the last one).
        Iso().m_nMinVal = 0;
        Iso().m_nMaxVal = 255;
        ASSERT_TRUE(m_camera->SetIsoTherm(&Iso()));
        auto dlg = Open();
        Enter(*dlg, c.edit, c.typed);
        EXPECT_EQ(TextOf(*dlg, c.edit), c.shown);
        EXPECT_EQ(IsSelectedWhole(*dlg, c.edit), c.selected);
        if (c.trackBy == 1)
            EXPECT_FLOAT_EQ(c.edit == kUpper ? Iso().m_fMaxTemp : Iso().m_fMinTemp, c.temp);
        else
            EXPECT_EQ(c.edit == kUpper ? Iso().m_nMaxVal : Iso().m_nMinVal, c.level);
        EXPECT_EQ(Describe(AtCamera()), Describe(Iso()));
        dlg->GetDlgItem(kCancel)->Widget()->setFocus();
        DialogDriver::Click(*dlg, kCancel);
        EXPECT_FALSE(dlg->IsWindow());
    }
    // An emptied edit changes nothing.
    auto dlg = Open();
    Enter(*dlg, kUpper, "");
    EXPECT_EQ(TextOf(*dlg, kUpper), "");
    EXPECT_EQ(Iso().m_fMaxTemp, 40.0f);
}

TEST_F(IsothermPropDlgTest, AboveAndBelowFixOneBoundAtTheSpanAndGiveItBack) {
    auto dlg = Open();
    DialogDriver::Click(*dlg, kAbove);
    EXPECT_EQ(Iso().m_nType, 2);
    EXPECT_EQ(Iso().m_fMaxTemp, kSpanHigh);
    EXPECT_EQ(Iso().m_nMaxVal, 255);
    EXPECT_EQ(TextOf(*dlg, kUpper), "150.0");
    EXPECT_FALSE(dlg->GetDlgItem(kUpper)->IsWindowEnabled());
    EXPECT_EQ(Describe(AtCamera()), Describe(Iso()));

    DialogDriver::Click(*dlg, kAbove);  // cleared: the previous upper bound comes back
    EXPECT_EQ(Iso().m_nType, 1);
    EXPECT_EQ(Iso().m_fMaxTemp, 40.0f);
    EXPECT_EQ(Iso().m_nMaxVal, 102);
    EXPECT_EQ(TextOf(*dlg, kUpper), "40.0");
    EXPECT_TRUE(dlg->GetDlgItem(kUpper)->IsWindowEnabled());

    DialogDriver::Click(*dlg, kAbove);
    DialogDriver::Click(*dlg, kBelow);  // clears above and restores the upper bound
    EXPECT_FALSE(Checked(*dlg, kAbove));
    EXPECT_TRUE(dlg->GetDlgItem(kUpper)->IsWindowEnabled());
    EXPECT_FALSE(dlg->GetDlgItem(kLower)->IsWindowEnabled());
    EXPECT_EQ(Iso().m_nType, 3);
    EXPECT_EQ(Iso().m_fMaxTemp, 40.0f);
    EXPECT_EQ(Iso().m_nMaxVal, 102);
    EXPECT_EQ(Iso().m_fMinTemp, kSpanLow);
    EXPECT_EQ(Iso().m_nMinVal, 0);
    EXPECT_EQ(TextOf(*dlg, kLower), "-20.0");
    EXPECT_EQ(Describe(AtCamera()), Describe(Iso()));
}

TEST_F(IsothermPropDlgTest, ModesConvertThroughTheBarAndTheSpanEndsNeedNoMapping) {
    Iso().m_fMinTemp = 100.0f;
    Iso().m_fMaxTemp = kSpanHigh;
    auto dlg = Open();
    DialogDriver::Click(*dlg, kColor);
    // 150 is the span's top: 255 without the mapping (the table ends at 256
    // degrees); 100 degrees lies at level 100 of the strip.
    EXPECT_EQ(Iso().m_nTrackBy, 0);
    EXPECT_EQ(Iso().m_nMaxVal, 255);
    EXPECT_EQ(Iso().m_nMinVal, 100);
    EXPECT_EQ(TextOf(*dlg, kUpper), "255");
    EXPECT_EQ(TextOf(*dlg, kLower), "100");
    EXPECT_EQ(Describe(AtCamera()), Describe(Iso()));
    DialogDriver::Click(*dlg, kColor);  // already colour: nothing
    EXPECT_EQ(TextOf(*dlg, kLower), "100");

    DialogDriver::Click(*dlg, kValue);
    EXPECT_EQ(Iso().m_nTrackBy, 1);
    EXPECT_EQ(Iso().m_fMaxTemp, kSpanHigh);  // level 255 is the span's top
    EXPECT_EQ(TextOf(*dlg, kUpper), "150.0");
    EXPECT_EQ(TextOf(*dlg, kLower), "100.4");  // level 100 of 255 on 256 levels
    Enter(*dlg, kLower, "-20");
    DialogDriver::Click(*dlg, kColor);
    EXPECT_EQ(Iso().m_nMinVal, 0);  // the span's bottom
    dlg->DestroyWindow();

    // Without a level table the mapping gives the strip's bottom: the span's
    // top still becomes 255.
    m_bar.m_pLevelTable = nullptr;
    Iso().m_nTrackBy = 1;
    Iso().m_fMaxTemp = kSpanHigh;
    dlg = Open();
    DialogDriver::Click(*dlg, kColor);
    EXPECT_EQ(Iso().m_nMaxVal, 255);
}

TEST_F(IsothermPropDlgTest, CancelAndTheCloseBoxPutBackExactlyWhatWasThere) {
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        const std::string before = Describe(Iso());
        CIsothermPropDlg dlg(nullptr, m_camera.get());
        Prepare(dlg);
        DialogDriver driver;
        const int result =
            driver.Run(dlg, {[this](Dialog& d) {
                                 d.Control<pv::kit::ColorButton>(kColorButton)->Choose(0x123456);
                                 DialogDriver::Click(d, kAbove);
                                 DialogDriver::Click(d, kBelow);
                                 Enter(d, kUpper, "45.5");
                                 DialogDriver::Click(d, kColor);
                                 Enter(d, kLower, "3");
                                 // Every step reached the camera.
                                 EXPECT_EQ(Describe(AtCamera()), Describe(Iso()));
                                 EXPECT_EQ(Iso().m_clrColor, 0x123456u);
                                 EXPECT_EQ(Iso().m_nType, 3);
                                 EXPECT_EQ(Iso().m_nMinVal, 3);
                             },
                             [closeBox](Dialog& d) {
                                 if (closeBox)
                                     d.Widget()->close();
                                 else
                                     DialogDriver::Click(d, kCancel);
                             }});
        EXPECT_EQ(result, pv::kit::kIdCancel);
        EXPECT_EQ(Describe(Iso()), before);
        EXPECT_EQ(Describe(AtCamera()), before);  // handed over once more
    }
}

TEST_F(IsothermPropDlgTest, OkRefusesALowerBoundNotBelowTheUpperOneThenStoresTheRow) {
    dbtest::TempFolder dir("isotherm_prop_dlg_test");
    const std::string path = dir.File("Group.db");
    CDBManager db;
    CQueryManager query(db);
    ASSERT_TRUE(query.OpenDatabase(path));
    // The program never inserts isotherm rows; an older database may hold them.
    ASSERT_TRUE(dbtest::Exec(path,
                             "INSERT INTO ISOTHERM_INFO (CAMERA_ID, ISO_INDEX) VALUES "
                             "('CA0000000001', 1), ('CA0000000001', 2)"));
    std::vector<std::string> boxes;
    SetMessageBoxSeam([&](pv::kit::Window* owner, const std::string& text,
                          const std::string& caption, uint32_t style) {
        boxes.push_back(caption + "|" + text + "|" + std::to_string(style) + "|" +
                        std::to_string(owner != nullptr));
        return IDOK;
    });
    const auto row = [&] {
        EXPECT_TRUE(dbtest::WaitIdle(db));
        return dbtest::Rows(path,
                            "SELECT ISO_INDEX, ISO_COLOR, ISO_TRACKBY, ISO_TYPE, ISO_MIN_TEMP, "
                            "ISO_MAX_TEMP, ISO_MIN_VAL, ISO_MAX_VAL FROM ISOTHERM_INFO "
                            "ORDER BY ISO_INDEX");
    };
    const auto untouched = row();
    CIsothermPropDlg dlg(nullptr, m_camera.get(), &query);
    Prepare(dlg);
    DialogDriver driver;
    const int result =
        driver.Run(dlg, {[](Dialog& d) {
                             Enter(d, kLower, "40");  // equal bounds
                             DialogDriver::Click(d, kOk);
                         },
                         [&](Dialog& d) {
                             EXPECT_TRUE(d.IsWindowVisible());
                             EXPECT_EQ(row(), untouched);
                             DialogDriver::Click(d, kColor);  // 40 and 40 degrees: levels 40 and 40
                             EXPECT_EQ(TextOf(d, kLower), TextOf(d, kUpper));
                             DialogDriver::Click(d, kOk);
                         },
                         [](Dialog& d) {
                             EXPECT_TRUE(d.IsWindowVisible());
                             // Typed, then OK: the edit loses the focus to the button first.
                             d.GetDlgItem(kLower)->SetFocus();
                             auto* edit = qobject_cast<QLineEdit*>(d.GetDlgItem(kLower)->Widget());
                             edit->selectAll();
                             QTest::keyClicks(edit, "-7");
                             DialogDriver::Click(d, kOk);
                         }});
    SetMessageBoxSeam(nullptr);
    EXPECT_EQ(result, pv::kit::kIdOk);
    const std::string refusal = CAppContext::GetInstance().LoadText(50030) + "|" +
                                CAppContext::GetInstance().LoadText(50039) + "|" +
                                std::to_string(MB_OK | MB_ICONEXCLAMATION) + "|1";
    EXPECT_EQ(boxes, (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(Iso().m_nMinVal, 0);
    EXPECT_EQ(row(), (std::vector<std::vector<std::string>>{
                         {"1", std::to_string(0x00FFFF), "0", "1", "40.0", "40.0", "0", "40"},
                         {"2", "0", "0", "1", "0", "0", "0", "0"}}));
}

}  // namespace
