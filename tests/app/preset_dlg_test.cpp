// The temperature-preset dialogs against a real settings database file: the
// TS editor's save rule, the TC editor's two decimals and unchecked numbers,
// the preset dialog's Apply, OK and Cancel with the database read back, its
// information text, the numeric key filter, and Enter and Escape.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>

#include "app/EditValue.h"
#include "app/MessageBox.h"
#include "app/QDXEnvDlg.h"
#include "app/TCEnvDlg.h"
#include "app/TSEnvDlg.h"
#include "core/config/CameraInfo.h"
#include "core/db/DBManager.h"
#include "core/db/QueryManager.h"
#include "platform/kit/controls.h"
#include "tests/app/app_test_support.h"
#include "tests/app/dialog_driver.h"
#include "tests/core/db/db_support.h"
#include "tests/platform/kit/kit_test_util.h"

namespace {

using pv::kit::Dialog;
using pv::test::DialogDriver;
using Table = std::vector<std::vector<std::string>>;

constexpr uint32_t kUse = 1061, kShow = 1062, kTsConfig = 1074, kTcConfig = 1075;
constexpr uint32_t kApply = 1076, kOk = 1077, kCancel = 1078, kInfo = 1091;
// The editors reuse numbers of the preset dialog: 1074 is TS Config there but Apply in an editor.
// An id therefore has meaning only together with the dialog that is on top.
constexpr uint32_t kEditorApply = 1074, kEditorOk = 1075, kEditorCancel = 1076;
// These names count from one while the stored selections count from zero: clicking them stores TC
// 2 and TS 3.
constexpr uint32_t kTc3 = 1072, kTs4 = 1067;

std::string TextOf(const Dialog& dlg, uint32_t id) {
    return dlg.GetDlgItem(id)->GetWindowText();
}
void SetText(Dialog& dlg, uint32_t id, const std::string& text) {
    dlg.GetDlgItem(id)->SetWindowText(text);
}

// Message boxes answered OK and recorded as caption|text|style.
struct BoxRecorder {
    std::vector<std::string> boxes;
    BoxRecorder() {
        SetMessageBoxSeam([this](pv::kit::Window*, const std::string& text,
                                 const std::string& caption, uint32_t style) {
            boxes.push_back(caption + "|" + text + "|" + std::to_string(style));
            return IDOK;
        });
    }
    // The seam's lambda holds this object's address, so it has to be removed before the recorder
    // goes away.
    ~BoxRecorder() { SetMessageBoxSeam(nullptr); }
};

// Gives the tests a settings database with one registered camera and a record loaded from it. The
// dialogs receive both the record and the query manager, so a test can tell a value changed in
// memory from one that reached the file.
class PresetDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        pv::test::AppTestFolder("app_preset_dlg_test");
        CAppContext::GetInstance().SetModelType(0);
        m_path = m_dir.File("Group.db");
        m_db = std::make_unique<CDBManager>();
        m_query = std::make_unique<CQueryManager>(*m_db);
        ASSERT_TRUE(m_query->OpenDatabase(m_path));
        STRUCT_CAMERA_INFO info;
        info.ip = "127.0.0.1";
        info.name = "Gate";
        m_record.viewFever.strCameraID = m_query->RegisterCamera(info);
        // The registration has to be in the file before the settings are loaded for the new camera
        // id.
        ASSERT_TRUE(Flush());
        m_query->LoadCameraSettings(&m_record);
        // The default rows hold 0 / 0, which the TS editor refuses: six valid presets.
        for (int i = 0; i < 6; ++i) {
            m_record.qdx.ts[i].MAX_TEMP = 37.5f + static_cast<float>(i);
            m_record.qdx.ts[i].MIN_TEMP = 30.0f + static_cast<float>(i);
        }
    }
    void TearDown() override {
        // The query manager was built on a reference to the database manager, so it goes first.
        m_query.reset();
        m_db.reset();
    }
    bool Flush() { return dbtest::WaitIdle(*m_db); }
    // Waits for pending writes and then reads the file by its path, so the result shows what was
    // stored and not what a manager still holds in memory.
    Table Rows(const std::string& sql) {
        EXPECT_TRUE(Flush());
        return dbtest::Rows(m_path, sql);
    }
    Table ConfigRow() {
        return Rows("SELECT USE_QDX, SHOW_QDX, QDX_TS_SELECT, QDX_TC_SELECT FROM CONFIG_INFO");
    }
    Table TsRows() {
        return Rows("SELECT TS_ID, MAX_TEMP, MIN_TEMP FROM QDX_TS_DATA ORDER BY TS_ID");
    }

    // Declared first and so destroyed last: the folder outlives the objects that work with the
    // database file in it.
    dbtest::TempFolder m_dir{"preset_dlg_test"};
    std::string m_path;
    std::unique_ptr<CDBManager> m_db;
    std::unique_ptr<CQueryManager> m_query;
    STRUCT_CAMERA_RECORD m_record;
};

// Both parsers read the longest number at the start and ignore the rest; no number gives 0. They
// differ on exponents: "1e2x" is 100 as a float but 1 as an integer. Values too large are clamped,
// so "1e39" becomes FLT_MAX and "99999999999" becomes INT_MAX. Hex, "inf" and "nan" are not
// accepted as such, so "0x1A" yields just its leading 0.
TEST(EditValue, NumberAtTheStartOfTheText) {
    struct Case {
        const char* text;
        float real;
        int integer;
    };
    for (const Case& c :
         {Case{"36.5", 36.5f, 36}, Case{"  -2.25abc", -2.25f, -2}, Case{".5", 0.5f, 0},
          Case{"7.", 7.0f, 7}, Case{"1e2x", 100.0f, 1}, Case{"1e", 1.0f, 1}, Case{"abc", 0.0f, 0},
          Case{"", 0.0f, 0}, Case{"-", 0.0f, 0}, Case{"-.", 0.0f, 0}, Case{"0x1A", 0.0f, 0},
          Case{"inf", 0.0f, 0}, Case{"nan", 0.0f, 0}, Case{"+3", 3.0f, 3}, Case{"1e39", FLT_MAX, 1},
          Case{"99999999999", 1e11f, INT_MAX}}) {
        EXPECT_EQ(ParseEditFloat(c.text), c.real) << c.text;
        EXPECT_EQ(ParseEditInt(c.text), c.integer) << c.text;
    }
}

TEST_F(PresetDlgTest, TsSaveStoresAllSixOnlyWhenEveryMaximumIsAboveItsMinimum) {
    // The stored texts carry one decimal, so "-5.04" is expected back as "-5.0". They stay empty
    // for refused input. "abc" over an empty minimum is refused because both read as 0 and equal
    // values do not pass.
    struct Case {
        const char* max;
        const char* min;
        bool saved;
        const char* storedMax;
        const char* storedMin;
    };
    // Preset 3 (TS-3) is edited; the other five stay valid.
    for (const Case& c :
         {Case{"36.0", "36.0", false, "", ""}, Case{"36.1", "36.0", true, "36.1", "36.0"},
          Case{"abc", "36.0", false, "", ""}, Case{"abc", "", false, "", ""},
          Case{"37x", "-5.04", true, "37.0", "-5.0"},
          Case{"  36.5 C", "36.4", true, "36.5", "36.4"}}) {
        SCOPED_TRACE(std::string(c.max) + " / " + c.min);
        // The database and record start from one known state.
        m_query->UpdateQdxTs(m_record.qdx.ts);
        const Table before = TsRows();
        CTSEnvDlg dlg(&m_record, nullptr, m_query.get());
        ASSERT_TRUE(dlg.CreateModeless(nullptr));
        EXPECT_EQ(TextOf(dlg, CTSEnvDlg::MaxEditId(0)), "37.5");
        SetText(dlg, CTSEnvDlg::MaxEditId(2), c.max);
        // The minimum's edit id directly follows its maximum's.
        SetText(dlg, CTSEnvDlg::MaxEditId(2) + 1, c.min);
        EXPECT_EQ(dlg.SaveValues(), c.saved);
        const Table after = TsRows();
        if (!c.saved) {
            EXPECT_EQ(after, before);
            // 39.5 is the starting maximum of index 2, 37.5 + 2: a refused save must leave the
            // record alone as well as the file.
            EXPECT_EQ(m_record.qdx.ts[2].MAX_TEMP.Get(), 39.5f);
        } else {
            ASSERT_EQ(after.size(), 6u);
            EXPECT_EQ(after[2], (std::vector<std::string>{"2", c.storedMax, c.storedMin}));
            // The last row, 37.5 + 5 over 30.0 + 5, shows that saving one edited preset does not
            // disturb the others.
            EXPECT_EQ(after[5], (std::vector<std::string>{"5", "42.5", "35.0"}));
        }
        dlg.DestroyWindow();
        // A successful save also changed the record, so it is put back before the next case writes
        // it to the database.
        for (int i = 0; i < 6; ++i) {
            m_record.qdx.ts[i].MAX_TEMP = 37.5f + static_cast<float>(i);
            m_record.qdx.ts[i].MIN_TEMP = 30.0f + static_cast<float>(i);
        }
    }
}

TEST_F(PresetDlgTest, TsApplyAndOkRefuseWithTheWarningAndKeepTheEditorOpen) {
    BoxRecorder boxes;
    DialogDriver driver;
    CTSEnvDlg dlg(&m_record, nullptr, m_query.get());
    const int result =
        driver.Run(dlg, {[](Dialog& d) {
                             // The minimum of index 1 is 30.0 + 1, so 31.0 makes the two equal,
                             // the closest input that is still refused.
                             SetText(d, CTSEnvDlg::MaxEditId(1), "31.0");  // TS-2: 31.0 over 31.0
                             DialogDriver::Click(d, kEditorApply);
                             DialogDriver::Click(d, kEditorOk);
                         },
                         [](Dialog& d) {
                             EXPECT_TRUE(d.IsWindowVisible());
                             SetText(d, CTSEnvDlg::MaxEditId(1), "31.1");
                             DialogDriver::Click(d, kEditorOk);
                         }});
    EXPECT_EQ(result, pv::kit::kIdOk);
    const std::string warning = "Pyrovant|" + CAppContext::GetInstance().LoadText(50132) + "|" +
                                std::to_string(MB_OK | MB_ICONEXCLAMATION);
    // One warning comes from Apply and one from the first OK. The final OK, with 31.1 over 31.0,
    // adds none.
    EXPECT_EQ(boxes.boxes, (std::vector<std::string>{warning, warning}));
    EXPECT_EQ(TsRows()[1], (std::vector<std::string>{"1", "31.1", "31.0"}));
}

TEST_F(PresetDlgTest, TcEditorShowsAndStoresTwoDecimalsWithoutChecks) {
    // The fields count from one and the edit id helpers from zero, so OFFSET7 of preset index 3 is
    // shown by OffsetEditId(3, 6).
    m_record.qdx.tc[3].OFFSET7 = 0.16f;
    m_record.qdx.tc[3].PIXEL_COUNT6 = 1500;
    DialogDriver driver;
    CTCEnvDlg dlg(&m_record, nullptr, m_query.get());
    const int result = driver.Run(dlg, {[](Dialog& d) {
                                      EXPECT_EQ(TextOf(d, CTCEnvDlg::OffsetEditId(3, 6)), "0.16");
                                      EXPECT_EQ(TextOf(d, CTCEnvDlg::CountEditId(3, 5)), "1500");
                                      EXPECT_EQ(TextOf(d, 1043 + 13), "Offset7 : ");
                                      // Three kinds of loose input: a third decimal that gets
                                      // rounded to -0.26, a number with text around it that reads
                                      // as 120, and a word that reads as 0. None of them stops OK.
                                      SetText(d, CTCEnvDlg::OffsetEditId(0, 0), "-0.256");
                                      SetText(d, CTCEnvDlg::CountEditId(0, 0), " 120 px");
                                      SetText(d, CTCEnvDlg::CountEditId(0, 1), "many");
                                      DialogDriver::Click(d, kEditorOk);
                                  }});
    EXPECT_EQ(result, pv::kit::kIdOk);
    EXPECT_EQ(m_record.qdx.tc[0].PIXEL_COUNT1.Get(), 120);
    EXPECT_EQ(m_record.qdx.tc[0].PIXEL_COUNT2.Get(), 0);
    EXPECT_EQ(Rows("SELECT PIXEL_COUNT1, PIXEL_COUNT2, OFFSET1 FROM QDX_TC_DATA WHERE TC_ID = 0"),
              (Table{{"120", "0", "-0.26"}}));
    // These two values were set only in the record and never typed, so finding them in the file
    // shows that OK stores the untouched presets too.
    EXPECT_EQ(Rows("SELECT PIXEL_COUNT6, OFFSET7 FROM QDX_TC_DATA WHERE TC_ID = 3"),
              (Table{{"1500", "0.16"}}));
}

TEST_F(PresetDlgTest, OffsetAndTemperatureEditsTakeOnlyNumericKeysAndEnterEscapeDoNothing) {
    DialogDriver driver;
    CTCEnvDlg tc(&m_record, nullptr, m_query.get());
    driver.Run(
        tc, {[](Dialog& d) {
                 // The same keys go to both kinds of edit. The offset edit drops the letters and
                 // keeps "-1.5", while the count edit has no filter and keeps "-1a.5b".
                 for (uint32_t id : {CTCEnvDlg::OffsetEditId(1, 2), CTCEnvDlg::CountEditId(1, 2)}) {
                     SetText(d, id, "");
                     d.GetDlgItem(id)->SetFocus();
                     QTest::keyClicks(d.GetDlgItem(id)->Widget(), "-1a.5b");
                     DialogDriver::Key(d, Qt::Key_Return);
                     DialogDriver::Key(d, Qt::Key_Escape);
                 }
                 EXPECT_EQ(TextOf(d, CTCEnvDlg::OffsetEditId(1, 2)), "-1.5");
                 EXPECT_EQ(TextOf(d, CTCEnvDlg::CountEditId(1, 2)), "-1a.5b");
             },
             [](Dialog& d) {
                 EXPECT_TRUE(d.IsWindowVisible());
                 DialogDriver::Click(d, kEditorCancel);
             }});
    CTSEnvDlg ts(&m_record, nullptr, m_query.get());
    driver.Run(ts, {[](Dialog& d) {
                        const uint32_t id = CTSEnvDlg::MaxEditId(5) + 1;
                        SetText(d, id, "");
                        d.GetDlgItem(id)->SetFocus();
                        QTest::keyClicks(d.GetDlgItem(id)->Widget(), "3x6,.9 ");
                        // The letter, the comma and the space are dropped. The point is the one
                        // decimal mark that gets through.
                        EXPECT_EQ(TextOf(d, id), "36.9");
                        DialogDriver::Key(d, Qt::Key_Escape);
                        DialogDriver::Key(d, Qt::Key_Return);
                    },
                    [](Dialog& d) {
                        EXPECT_TRUE(d.IsWindowVisible());
                        d.Widget()->close();  // the close box
                    }});
    CQDXEnvDlg qdx(&m_record, nullptr, m_query.get());
    EXPECT_EQ(driver.Run(qdx, {[](Dialog& d) {
                                   DialogDriver::Key(d, Qt::Key_Escape);
                                   DialogDriver::Key(d, Qt::Key_Return);
                               },
                               [](Dialog& d) {
                                   EXPECT_TRUE(d.IsWindowVisible());
                                   DialogDriver::Click(d, kCancel);
                               }}),
              pv::kit::kIdCancel);
    // These are the values the camera was registered with: using presets is on, and both
    // selections are at the first preset.
    EXPECT_EQ(ConfigRow(), (Table{{"1", "0", "0", "0"}}));  // nothing stored
}

TEST_F(PresetDlgTest, ApplyStoresTheChoiceCancelKeepsItAndOkStoresUseOff) {
    m_record.qdx.tc[2].OFFSET1 = 0.5f;
    m_record.qdx.tc[2].OFFSET2 = 0.75f;
    m_record.qdx.tc[2].PIXEL_COUNT1 = 400;
    // The file still holds 0 here, so a 1 found after Apply can only have come from the record.
    m_record.imageConfig.SHOW_QDX = 1;  // hidden box: written back unchanged
    DialogDriver driver;
    {
        CQDXEnvDlg dlg(&m_record, nullptr, m_query.get());
        const int result = driver.Run(
            dlg,
            {[](Dialog& d) {
                 EXPECT_FALSE(d.GetDlgItem(kShow)->IsWindowVisible());
                 DialogDriver::Click(d, kTc3);
                 DialogDriver::Click(d, kTs4);
             },
             [this](Dialog& d) {
                 // The information text follows the click at once.
                 const std::string info = TextOf(d, kInfo);
                 // TS index 3 has the maximum 37.5 + 3 = 40.5. The edit gives its lines back with
                 // a bare newline, unlike the CR LF that BuildInfoText produces.
                 EXPECT_NE(info.find("Max : 40.5\n"), std::string::npos) << info;
                 EXPECT_NE(info.find("\t\tOffset1 : 0.50\n"), std::string::npos) << info;
                 EXPECT_NE(info.find("Pixel count1 : 400\tOffset2 : 0.75\n"), std::string::npos)
                     << info;
                 // A click changes the dialog's own choice and its text; the record follows when
                 // Apply is pressed.
                 EXPECT_EQ(m_record.imageConfig.QDX_TC_SELECT.Get(), 0);  // not yet
                 DialogDriver::Click(d, kApply);
             },
             [this](Dialog& d) {
                 // In column order: use on, show as the record had it, TS index 3, TC index 2.
                 EXPECT_EQ(ConfigRow(), (Table{{"1", "1", "3", "2"}}));
                 DialogDriver::Click(d, kUse);  // off, then Cancel
                 DialogDriver::Click(d, kCancel);
             }});
        EXPECT_EQ(result, pv::kit::kIdCancel);
        EXPECT_EQ(ConfigRow(), (Table{{"1", "1", "3", "2"}}));
        // Switching use off lived in the dialog alone, so Cancel drops it, while the selections
        // applied earlier stay.
        EXPECT_EQ(m_record.imageConfig.USE_QDX.Get(), 1);
    }
    CQDXEnvDlg dlg(&m_record, nullptr, m_query.get());
    const int result =
        driver.Run(dlg, {[](Dialog& d) {
                       auto* tc3 = d.Control<pv::kit::RadioButton>(kTc3);
                       // A newly opened dialog takes its selection from the record, where Apply
                       // left TC index 2.
                       EXPECT_TRUE(tc3->GetCheck());
                       DialogDriver::Click(d, kUse);
                       // Thirteen controls grey; Apply, OK and Cancel stay.
                       for (uint32_t id : {kShow, kTsConfig, kTcConfig, 1063u, 1065u, 1066u, 1067u,
                                           1068u, 1069u, 1070u, 1071u, 1072u, 1073u})
                           EXPECT_FALSE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
                       for (uint32_t id : {kApply, kOk, kCancel})
                           EXPECT_TRUE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
                       DialogDriver::Click(d, kOk);
                   }});
    EXPECT_EQ(result, pv::kit::kIdOk);
    // Only the use flag differs from the row after Apply: greyed preset buttons still keep their
    // selection, so it is there when use is switched on again.
    EXPECT_EQ(ConfigRow(), (Table{{"0", "1", "3", "2"}}));
}

TEST_F(PresetDlgTest, EditorAppliedThenCancelledKeepsItsValuesButNotTheInformationText) {
    DialogDriver driver;
    CQDXEnvDlg dlg(&m_record, nullptr, m_query.get());
    const int result = driver.Run(
        dlg, {[](Dialog& d) {
                  EXPECT_NE(TextOf(d, kInfo).find("Max : 37.5\n"), std::string::npos);
                  // Queued because this click opens a nested modal editor. A direct click would
                  // hold this step until the editor closed, and it is the next step that closes
                  // it.
                  DialogDriver::ClickQueued(d, kTsConfig);
              },
              [](Dialog& ts) {  // the TS editor, nested
                  // Steps go to whichever dialog is on top, so the template id confirms that the
                  // editor, and not its parent, received this one.
                  EXPECT_EQ(ts.Template().id, 135u);
                  SetText(ts, CTSEnvDlg::MaxEditId(0), "38.8");
                  DialogDriver::Click(ts, kEditorApply);
                  // Cancel does not take back what Apply has saved; it only tells the parent that
                  // the editor was not confirmed.
                  DialogDriver::Click(ts, kEditorCancel);
              },
              [this](Dialog& d) {
                  EXPECT_EQ(d.Template().id, 134u);
                  EXPECT_EQ(m_record.qdx.ts[0].MAX_TEMP.Get(), 38.8f);
                  EXPECT_EQ(TsRows()[0], (std::vector<std::string>{"0", "38.8", "30.0"}));
                  // The record already holds 38.8, but the parent rebuilds its text after an
                  // editor's OK, not after its Cancel, so the old maximum is still shown.
                  EXPECT_NE(TextOf(d, kInfo).find("Max : 37.5\n"), std::string::npos);
                  DialogDriver::Click(d, 1063);  // a preset button refreshes it
                  EXPECT_NE(TextOf(d, kInfo).find("Max : 38.8\n"), std::string::npos);
                  DialogDriver::ClickQueued(d, kTcConfig);
              },
              [](Dialog& tc) {
                  EXPECT_EQ(tc.Template().id, 136u);
                  SetText(tc, CTCEnvDlg::OffsetEditId(0, 0), "1.25");
                  DialogDriver::Click(tc, kEditorOk);
              },
              [](Dialog& d) {
                  // OK of an editor refreshes at once.
                  EXPECT_NE(TextOf(d, kInfo).find("Offset1 : 1.25\n"), std::string::npos);
                  DialogDriver::Click(d, kCancel);
              }});
    EXPECT_EQ(result, pv::kit::kIdCancel);
    // The editor's OK wrote to the database itself, so cancelling the preset dialog afterwards
    // does not undo it.
    EXPECT_EQ(Rows("SELECT OFFSET1 FROM QDX_TC_DATA WHERE TC_ID = 0"), (Table{{"1.25"}}));
}

// Pins the exact layout, tabs and the space after the second heading included. There are seven
// offsets but six counts, so Offset1 stands alone and each count shares a line with the next
// offset: count 1 with Offset2, up to count 6 with Offset7.
TEST(PresetInfoText, LinesAsTheDialogShowsThem) {
    pv::test::AppTestFolder("app_preset_dlg_test");
    STRUCT_QDX_DATA qdx;
    qdx.ts[1].MAX_TEMP = 38.0f;
    qdx.ts[1].MIN_TEMP = 30.0f;
    // Every field gets its own value, offsets 0.10 to 0.70 and counts 100 to 600, so two swapped
    // fields would show in the text.
    for (int k = 0; k < 7; ++k)
        qdx.tc[3].*kTcOffsets[k] = 0.1f * static_cast<float>(k + 1);
    for (int k = 0; k < 6; ++k)
        qdx.tc[3].*kTcPixelCounts[k] = 100 * (k + 1);
    EXPECT_EQ(CQDXEnvDlg::BuildInfoText(qdx, 1, 3),
              "[ Temperature Selection ]\r\nMax : 38.0\r\nMin : 30.0\r\n\r\n"
              "[ Pixel-Count Compensation ] \r\n\t\tOffset1 : 0.10\r\n"
              "Pixel count1 : 100\tOffset2 : 0.20\r\nPixel count2 : 200\tOffset3 : 0.30\r\n"
              "Pixel count3 : 300\tOffset4 : 0.40\r\nPixel count4 : 400\tOffset5 : 0.50\r\n"
              "Pixel count5 : 500\tOffset6 : 0.60\r\nPixel count6 : 600\tOffset7 : 0.70\r\n");
    // A selection outside the presets shows zeros instead of reading past them.
    const std::string none = CQDXEnvDlg::BuildInfoText(qdx, 6, -1);
    EXPECT_NE(none.find("Max : 0.0\r\n"), std::string::npos);
    EXPECT_NE(none.find("Pixel count6 : 0\tOffset7 : 0.00\r\n"), std::string::npos);
}

}  // namespace
