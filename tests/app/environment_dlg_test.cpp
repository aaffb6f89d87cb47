/*
 * Opens the environment settings dialog modally over a camera record loaded from a fresh database
 * file, and checks what it shows, stores and sends. Run queues a callback before entering the
 * modal loop; the callback edits grid items through Enter and Slide and leaves through Click. The
 * tests then compare three places: the record in memory, the row read back from the file by
 * Column, and the messages the simulated camera received, decoded by Configs. Database writes must
 * be idle before the file is read, so the helpers wait for that first.
 */
#include "app/EnvironmentDlg.h"

#include <gtest/gtest.h>

#include "app/QDXEnvDlg.h"
#include "core/config/CameraInfo.h"
#include "core/db/QueryManager.h"
#include "platform/kit/host_qt.h"
#include "tests/app/app_test_util.h"
#include "tests/core/db/db_support.h"

// Qt after the program's headers.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

using apptest::Text;
using pv::kit::Property;
using pv::kit::PropValue;
using Dlg = CEnvironmentDlg;
using Table = std::vector<std::vector<std::string>>;

// Run returns this when the callback left the dialog open, for instance after a failed ASSERT
// inside it. The test then fails on its result check and does not hang in the modal loop.
constexpr int kStillOpen = -7;
// Ids of the dialog's buttons, looked up with GetDlgItem. The grid's items have ids of their own
// (4 to 28) and are found through FindItemByID.
constexpr uint32_t kQdx = 1074, kApply = 1075, kCancel = 1076;

// The camera of a new database, loaded into the record as the connect would.
class EnvironmentDlgTest : public cmtest::CameraFixture {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        apptest::BindTextLibrary();
        m_path = m_dir.File("Group.db");
        m_db = std::make_unique<CDBManager>();
        m_query = std::make_unique<CQueryManager>(*m_db);
        ASSERT_TRUE(m_query->OpenDatabase(m_path));
        STRUCT_CAMERA_INFO info;
        info.ip = "127.0.0.1";
        info.name = "Gate";
        info.model = "sim";
        m_id = m_query->RegisterCamera(info);
        // The load below reads what the registration stores, so the writes have to be finished
        // first.
        ASSERT_TRUE(dbtest::WaitIdle(*m_db));
        // LoadCameraSettings is given nothing but the record, so the id in it has to be set before
        // the call.
        m_record.viewFever.strCameraID = m_id;
        m_query->LoadCameraSettings(&m_record);
    }
    void TearDown() override {
        // The query manager was built on *m_db and so goes first; the base fixture is taken down
        // last, in the reverse order of SetUp.
        m_query.reset();
        m_db.reset();
        CameraFixture::TearDown();
    }

    // Runs the dialog modally; drive runs once it shows. A dialog that drive
    // left open is closed with kStillOpen.
    int Run(const std::function<void(Dlg&)>& drive) {
        Dlg dlg(&m_record, nullptr, {m_query.get(), m_manager.get(), m_config.get()});
        // Queued with a zero delay before DoModal, so it fires from the dialog's own event loop
        // once the window exists. The captured references stay valid because DoModal does not
        // return until the dialog has ended.
        QTimer::singleShot(0, [&] {
            drive(dlg);
            // A callback normally ends the dialog itself; IsWindow is asked first so that the
            // widget is touched only while there is one.
            if (dlg.IsWindow() && dlg.Widget()->isVisible())
                dlg.EndDialog(kStillOpen);
        });
        return dlg.DoModal();
    }
    // The item must exist, as its pointer is not checked. The click lands in the middle of the
    // widget, and it returns only after a handler that opens a nested dialog has finished.
    static void Click(Dlg& dlg, uint32_t id) {
        QTest::mouseClick(dlg.GetDlgItem(id)->Widget(), Qt::LeftButton);
    }
    // Types or chooses text in item id and ends the edit as Return does.
    static bool Enter(Dlg& dlg, uint32_t id, const std::string& text) {
        pv::kit::PropertyGrid& grid = dlg.GetPropList();
        // False here means that the item could not be edited at all; the false returned at the end
        // means that the grid refused the text.
        if (!grid.EditItem(grid.FindItemByID(id)))
            return false;
        grid.SetInPlaceText(text);
        const bool taken = grid.CommitEdit();
        // A refused text leaves the editor open with its error showing. Closing it keeps the old
        // value and lets the next edit start cleanly.
        grid.CancelEdit();
        return taken;
    }
    // A failed ASSERT leaves only this helper, not the test that called it. The result of the
    // commit is not reported, so callers check the stored value.
    static void Slide(Dlg& dlg, uint32_t id, int32_t pos) {
        pv::kit::PropertyGrid& grid = dlg.GetPropList();
        ASSERT_TRUE(grid.EditItem(grid.FindItemByID(id)));
        grid.SetInPlaceSliderPos(pos);
        grid.CommitEdit();
    }
    std::string Column(const std::string& table, const std::string& column) {
        EXPECT_TRUE(dbtest::WaitIdle(*m_db));
        // The column text goes into the statement as it is, so a caller can pass an expression,
        // such as several columns joined with ||. Anything but exactly one row with one value
        // gives "<no row>", which no expected value matches.
        const Table rows = dbtest::Rows(
            m_path, "SELECT " + column + " FROM " + table + " WHERE CAMERA_ID = '" + m_id + "'");
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<no row>";
    }

    // Declared before the database members, so it is destroyed after them and the folder outlives
    // the open file.
    dbtest::TempFolder m_dir{"environment_dlg_test"};
    std::string m_path;
    std::string m_id;
    std::unique_ptr<CDBManager> m_db;
    std::unique_ptr<CQueryManager> m_query;
};

// The grid's rows as (id, depth), groups with id 0.
using Shape = std::vector<std::pair<uint32_t, int>>;

// Walks depth first and writes a parent before its children. An output's items thus appear as {0,
// 0}, {0, 1}, {19, 2}: the top group, the group inside it, then the item.
void Flatten(const Property* p, int depth, Shape& out) {
    out.push_back({p->IsGroup() ? 0 : p->GetID(), depth});
    for (size_t i = 0; i < p->GetSubItemsCount(); ++i)
        Flatten(p->GetSubItem(i), depth + 1, out);
}

TEST_F(EnvironmentDlgTest, ShowsEveryGroupAndItemInOrderWithTheRecordsValues) {
    m_record.env.PRIVATE_ENABLE = 0;
    m_record.env.PRIVATE_LEVEL = 9;
    m_record.env.OUTPUT_PATH = "/srv/out/";
    m_record.env.DIGITAL2_MODE = 3;
    // Larger than the highest signed 32-bit number, 2147483647, so the check of item 28 fails if
    // the value passes through a signed type on its way to the grid.
    m_record.env.SAVE_SPACE_FACE_LIMIT = 4000000000u;
    const int result = Run([&](Dlg& dlg) {
        EXPECT_EQ(dlg.GetWindowText(), Text(50047));
        EXPECT_EQ(dlg.GetDlgItem(kApply)->GetWindowText(), Text(50009));
        EXPECT_EQ(dlg.GetDlgItem(kCancel)->GetWindowText(), Text(50010));
        EXPECT_FALSE(dlg.GetDlgItem(kQdx)->IsWindowVisible());  // ADMIN is 0
        EXPECT_EQ(dlg.GetDlgItem(1156), nullptr);               // the grid stands in its place

        pv::kit::PropertyGrid& grid = dlg.GetPropList();
        Shape shape;
        for (size_t i = 0; i < grid.GetPropertyCount(); ++i)
            Flatten(grid.GetProperty(i), 0, shape);
        // Four groups at depth 0; the third holds two nested groups, one with items 19 to 21 and
        // one with 23 to 25.
        const Shape expected = {{0, 0},  {4, 1},  {5, 1},  {6, 1},  {7, 1},  {8, 1},
                                {9, 1},  {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1},
                                {0, 0},  {15, 1}, {16, 1}, {17, 1}, {0, 0},  {0, 1},
                                {19, 2}, {20, 2}, {21, 2}, {0, 1},  {23, 2}, {24, 2},
                                {25, 2}, {0, 0},  {26, 1}, {27, 1}, {28, 1}};
        EXPECT_EQ(shape, expected);
        const uint32_t captions[] = {50050, 50067, 50094, 50114};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(grid.GetProperty(i)->GetName(), Text(captions[i]));
        EXPECT_EQ(grid.GetProperty(2)->GetSubItem(1)->GetName(), Text(50096));

        auto item = [&](uint32_t id) { return grid.FindItemByID(id); };
        EXPECT_EQ(item(4)->FormatValue(), "/srv/out/");
        // Items 5 and 6 show a placeholder text and a fixed subfolder, not the real path, and are
        // disabled: both folders follow from the output path.
        EXPECT_EQ(item(5)->FormatValue(), Text(50051) + "/FaceDetection/");
        EXPECT_EQ(item(6)->FormatValue(), Text(50051) + "/Alarm/");
        EXPECT_FALSE(item(5)->IsEnabled());
        EXPECT_FALSE(item(6)->IsEnabled());
        EXPECT_EQ(item(7)->FormatValue(), Text(50060));  // a new row is Fahrenheit
        EXPECT_EQ(item(9)->FormatValue(), Text(50045));
        EXPECT_EQ(item(12)->GetValue(), PropValue(int32_t{9}));
        EXPECT_EQ(item(16)->GetValue(), PropValue(int32_t{1000}));
        EXPECT_EQ(item(24)->GetSelectedOption(), 3);
        EXPECT_EQ(item(28)->GetValue(), PropValue(uint32_t{4000000000u}));

        // Smoothing off greys its type and level; switching it on enables both at once.
        EXPECT_FALSE(item(11)->IsEnabled());
        EXPECT_FALSE(item(12)->IsEnabled());
        EXPECT_TRUE(Enter(dlg, 10, Text(50045)));
        EXPECT_TRUE(item(11)->IsEnabled());
        EXPECT_TRUE(item(12)->IsEnabled());
        EXPECT_TRUE(Enter(dlg, 10, Text(50046)));
        EXPECT_FALSE(item(12)->IsEnabled());
        // No item has the id 99; an unknown id reads as a signed zero.
        EXPECT_EQ(dlg.GetPropValue(99), PropValue(int32_t{0}));
        Click(dlg, kCancel);
    });
    EXPECT_EQ(result, pv::kit::kIdCancel);
}

TEST_F(EnvironmentDlgTest, ApplyStoresTheRecordAndTheEnvironmentRow) {
    const int result = Run([&](Dlg& dlg) {
        EXPECT_TRUE(Enter(dlg, Dlg::kOutputPath, "/srv/pictures"));
        EXPECT_TRUE(Enter(dlg, Dlg::kDatetimeFormat, Text(50042)));
        EXPECT_TRUE(Enter(dlg, Dlg::kMirrorEnable, Text(50045)));
        EXPECT_TRUE(Enter(dlg, Dlg::kThresholdTime, "2500"));
        // Enter returning false is half of the check; the record and the row are compared with the
        // old 1000 below.
        EXPECT_FALSE(Enter(dlg, Dlg::kDelayTime, "99"));  // refused, stays 1000
        EXPECT_TRUE(Enter(dlg, Dlg::kPrivateEnable, Text(50045)));
        Slide(dlg, Dlg::kPrivateLevel, 7);
        Slide(dlg, Dlg::kDigital2Duration, 42);
        EXPECT_FALSE(Enter(dlg, Dlg::kSaveSpaceAlarmLimit, "0"));  // refused, stays 50
        EXPECT_TRUE(Enter(dlg, Dlg::kSaveSpaceFaceLimit, "12"));
        // Typed, and Apply pressed with the editor still open.
        pv::kit::PropertyGrid& grid = dlg.GetPropList();
        // Enter is not used here because it would commit and close the editor. Apply itself has to
        // take over the pending 1500, which is checked in INTERVAL_TIME.
        ASSERT_TRUE(grid.EditItem(grid.FindItemByID(Dlg::kIntervalTime)));
        grid.SetInPlaceText("1500");
        Click(dlg, kApply);
    });
    EXPECT_EQ(result, pv::kit::kIdOk);

    const STRUCT_ENVIRONMENT_INFO& env = m_record.env;
    // The path was typed without a closing slash. Apply adds it and builds the face and alarm
    // folders from the result.
    EXPECT_EQ(env.OUTPUT_PATH, "/srv/pictures/");
    EXPECT_EQ(env.strFacePath, "/srv/pictures/FaceDetection/");
    EXPECT_EQ(env.strAlarmPath, "/srv/pictures/Alarm/");
    EXPECT_EQ(env.DATETIME_FORMAT, 2);
    EXPECT_EQ(env.MIRROR_ENABLE, 1);
    EXPECT_EQ(env.THRESHOLD_TIME, 2500);
    EXPECT_EQ(env.DELAY_TIME, 1000);
    EXPECT_EQ(env.INTERVAL_TIME, 1500);
    EXPECT_EQ(env.PRIVATE_ENABLE, 1);
    EXPECT_EQ(env.PRIVATE_LEVEL, 7);
    EXPECT_EQ(env.DIGITAL2_DURATION, 42);
    EXPECT_EQ(env.SAVE_SPACE_ALARM_LIMIT, 50u);
    EXPECT_EQ(env.SAVE_SPACE_FACE_LIMIT, 12u);
    EXPECT_FLOAT_EQ(env.ALARM_TEMP1, 40.0f);  // shown by no item: as loaded

    // Twelve columns joined into one string, so a single read compares the whole row. A NULL in
    // one of them would make the joined value NULL and fail the check.
    EXPECT_EQ(
        Column("ENVIRONMENT_INFO",
               "OUTPUT_PATH || '|' || DATETIME_FORMAT || '|' || MIRROR_ENABLE || '|' || "
               "THRESHOLD_TIME || '|' || DELAY_TIME || '|' || PRIVATE_ENABLE || '|' || "
               "PRIVATE_LEVEL || '|' || DIGITAL2_DURATION || '|' || SAVE_SPACE_ALARM_LIMIT "
               "|| '|' || SAVE_SPACE_FACE_LIMIT || '|' || ALARM_TEMP1 || '|' || INTERVAL_TIME"),
        "/srv/pictures/|2|1|2500|1000|1|7|42|50|12|40.0|1500");
}

TEST_F(EnvironmentDlgTest, UnitChangeResetsTheZeroOffset) {
    struct Case {
        uint32_t unitText;
        float offset;
        std::string stored;
    };
    // The new row shows Fahrenheit (50060).
    for (const Case& c : {Case{50060, 2.5f, "2.5"}, Case{50059, 0.0f, "0.0"}}) {
        SCOPED_TRACE(c.unitText);
        // Both values are set anew for each pass, since the pass before has stored its own. Format
        // 1 is Fahrenheit, so choosing 50060 changes nothing and keeps 2.5, while 50059 is a real
        // change and sets the offset to 0.
        m_record.imageConfig.ZERO_OFFSET = 2.5f;
        m_record.env.TEMPERATURE_FORMAT = 1;
        Run([&](Dlg& dlg) {
            EXPECT_TRUE(Enter(dlg, Dlg::kTemperatureFormat, Text(c.unitText)));
            Click(dlg, kApply);
        });
        EXPECT_FLOAT_EQ(m_record.imageConfig.ZERO_OFFSET, c.offset);
        EXPECT_EQ(Column("CONFIG_INFO", "ZERO_OFFSET"), c.stored);
    }
}

TEST_F(EnvironmentDlgTest, StoredIndexesOutsideTheListsReadBackAsTheirShownText) {
    m_record.env.DATETIME_FORMAT = 7;  // starting text "yyyy / mm / dd", the first option's words
    m_record.env.DIGITAL1_MODE = 9;    // starting text: the first option
    m_record.env.PRIVATE_TYPE = -1;    // shown empty
    Run([&](Dlg& dlg) {
        EXPECT_EQ(dlg.GetPropList().FindItemByID(Dlg::kDatetimeFormat)->FormatValue(),
                  "yyyy / mm / dd");
        EXPECT_EQ(dlg.GetPropList().FindItemByID(Dlg::kPrivateType)->FormatValue(), "");
        Click(dlg, kApply);
    });
    // Apply finds the index from the text shown. The 7 and the 9 were shown with the first
    // option's words and become 0; the empty text matches no option, so -1 stays.
    EXPECT_EQ(m_record.env.DATETIME_FORMAT, 0);
    EXPECT_EQ(m_record.env.DIGITAL1_MODE, 0);
    EXPECT_EQ(m_record.env.PRIVATE_TYPE, -1);
}

TEST_F(EnvironmentDlgTest, CancelAndTheCloseBoxStoreNothing) {
    // A write still pending from the set-up would change the file after the snapshot and look like
    // something the dialog stored.
    ASSERT_TRUE(dbtest::WaitIdle(*m_db));
    const std::string fileBefore = dbtest::ReadBytes(m_path);
    // A copy, not a reference: the dialog works on m_record, and a reference would compare the
    // record with itself.
    const STRUCT_ENVIRONMENT_INFO envBefore(m_record.env);
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        const int result = Run([&](Dlg& dlg) {
            EXPECT_TRUE(Enter(dlg, Dlg::kThresholdTime, "3000"));
            EXPECT_TRUE(Enter(dlg, Dlg::kTemperatureFormat, Text(50059)));
            // Enter and Escape do not close the dialog.
            QTest::keyClick(dlg.Widget(), Qt::Key_Return);
            QTest::keyClick(dlg.Widget(), Qt::Key_Escape);
            EXPECT_TRUE(dlg.Widget()->isVisible());
            if (closeBox)
                dlg.Widget()->close();
            else
                Click(dlg, kCancel);
        });
        EXPECT_EQ(result, pv::kit::kIdCancel);
    }
    EXPECT_EQ(m_record.env.THRESHOLD_TIME, envBefore.THRESHOLD_TIME);
    EXPECT_EQ(m_record.env.TEMPERATURE_FORMAT, envBefore.TEMPERATURE_FORMAT);
    ASSERT_TRUE(dbtest::WaitIdle(*m_db));
    EXPECT_EQ(dbtest::ReadBytes(m_path), fileBefore);
}

// The configuration messages the camera received: item, index and value.
std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> Configs(const camsim::CameraSimulator& sim) {
    std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> out;
    for (const camsim::ReceivedMessage& m : sim.Messages(camsim::kTypeCameraConfig)) {
        const uint8_t* p = m.bytes.data() + 16;  // after the header
        // 16 header bytes and the 8 payload bytes read below; a shorter message is left out of the
        // result.
        if (m.bytes.size() < 24)
            continue;
        // Little-endian fields: the bytes 00 63 06 00 give 0x00066300. The top byte is widened to
        // unsigned before its shift, because a value of 0x80 or more shifted by 24 does not fit a
        // signed int.
        out.emplace_back(static_cast<uint16_t>(p[0] | p[1] << 8),
                         static_cast<uint16_t>(p[2] | p[3] << 8),
                         static_cast<uint32_t>(p[4] | p[5] << 8 | p[6] << 16) |
                             static_cast<uint32_t>(p[7]) << 24);
    }
    return out;
}

TEST_F(EnvironmentDlgTest, ApplySendsBothOutputConfigurationsOnlyWhileConnected) {
    StartCamera();
    auto edit = [&](Dlg& dlg) {
        EXPECT_TRUE(Enter(dlg, Dlg::kDigital1Type, Text(50102)));  // index 1
        EXPECT_TRUE(Enter(dlg, Dlg::kDigital1Mode, Text(50109)));  // index 4
        Slide(dlg, Dlg::kDigital1Duration, 5);
        EXPECT_TRUE(Enter(dlg, Dlg::kDigital2Mode, Text(50111)));  // index 6
        Slide(dlg, Dlg::kDigital2Duration, 99);
        Click(dlg, kApply);
    };
    Run(edit);  // not connected: stored, nothing sent
    EXPECT_EQ(m_record.env.DIGITAL1_MODE, 4);
    EXPECT_EQ(m_sim->GetStats().connections, 0u);

    // With both outputs off, the messages counted later can come only from Apply. Clearing the
    // list after Connect drops whatever the connect did send.
    m_record.env.DIGITAL1_ENABLE = 0;  // no configuration from the connect itself
    m_record.env.DIGITAL2_ENABLE = 0;
    ASSERT_TRUE(Connect());
    m_sim->ClearMessages();
    // The same edits as in the first run, so the messages do not depend on a value having changed.
    Run(edit);
    ASSERT_TRUE(m_sim->WaitForMessages(camsim::kTypeCameraConfig, 2, cmtest::kWaitMs));
    using Config = std::tuple<uint16_t, uint16_t, uint32_t>;
    // From the top byte down the value holds type, mode, duration and a zero. Output 0 has type 1,
    // mode 4 and duration 5, giving 0x01040500; output 1 has type 0, mode 6 and duration 99
    // (0x63), giving 0x00066300.
    EXPECT_EQ(Configs(*m_sim),
              (std::vector<Config>{{0x411, 0, 0x01040500u}, {0x411, 1, 0x00066300u}}));
}

// These three fields change in the record while the dialog is open. An Apply that wrote back a
// whole copy taken at opening would switch the outputs off again, so it may store only what its
// items edit.
TEST_F(EnvironmentDlgTest, OutputSwitchedOnWhileOpenStaysOnAfterApply) {
    Run([&](Dlg& dlg) {
        EXPECT_TRUE(Enter(dlg, Dlg::kDigital1Type, Text(50102)));
        // An alarm starts meanwhile: its outputs go on, its job runs at its own period.
        m_record.env.bDigital1On = 1;
        m_record.env.bDigital2On = 1;
        m_record.env.nJobRepeatMs = 250;
        Click(dlg, kApply);
    });
    EXPECT_EQ(m_record.env.DIGITAL1_TYPE, 1);
    EXPECT_EQ(m_record.env.bDigital1On, 1);
    EXPECT_EQ(m_record.env.bDigital2On, 1);
    EXPECT_EQ(m_record.env.nJobRepeatMs, 250);
}

TEST_F(EnvironmentDlgTest, AdministratorGetsThePresetButton) {
    m_config->m_nAdmin = 1;
    const int result = Run([&](Dlg& dlg) {
        pv::kit::Window* button = dlg.GetDlgItem(kQdx);
        ASSERT_TRUE(button->IsWindowVisible());
        EXPECT_EQ(button->GetWindowText(), Text(50121));
        // The preset dialog opens modally over this one: close it once it shows.
        bool presetShown = false;
        // Click on the preset button blocks until the nested dialog ends, so the closing has to
        // come from a timer that keeps firing inside the nested loop.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* preset =
                modal ? dynamic_cast<CQDXEnvDlg*>(pv::kit::detail::WindowOf(modal)) : nullptr;
            // While the outer dialog is still the modal one, the cast gives null and the timer
            // just tries again.
            if (preset != nullptr) {
                presetShown = true;
                preset->EndDialog(pv::kit::kIdCancel);
            }
        });
        poll.start(10);
        Click(dlg, kQdx);
        poll.stop();
        EXPECT_TRUE(presetShown);
        EXPECT_TRUE(dlg.Widget()->isVisible());
        Click(dlg, kCancel);
    });
    EXPECT_EQ(result, pv::kit::kIdCancel);
}

TEST_F(EnvironmentDlgTest, RendersItsGroupsInTheHighlightColour) {
    QImage shot;
    Run([&](Dlg& dlg) {
        // A refused number leaves its error mark and message showing.
        dlg.GetPropList().EditItem(dlg.GetPropList().FindItemByID(Dlg::kThresholdTime));
        dlg.GetPropList().SetInPlaceText("10001");
        dlg.GetPropList().CommitEdit();
        shot = dlg.Widget()->grab().toImage();
        Click(dlg, kCancel);
    });
    ASSERT_FALSE(shot.isNull());
    const std::string file =
        (std::filesystem::temp_directory_path() / "environment_dlg.png").string();
    EXPECT_TRUE(shot.save(QString::fromStdString(file)));
    std::printf("dialog picture: %s\n", file.c_str());

    const uint32_t h = m_config->m_clrHighlight;
    // The highlight colour keeps red in its lowest byte: 0x0080FF would be red 255, green 128,
    // blue 0.
    const QColor caption(h & 0xFF, (h >> 8) & 0xFF, (h >> 16) & 0xFF);
    int captionPixels = 0, redPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A pixel counts when each channel is less than 40 away from the highlight colour,
            // which lets in slightly blended letter edges.
            captionPixels += std::abs(c.red() - caption.red()) < 40 &&
                             std::abs(c.green() - caption.green()) < 40 &&
                             std::abs(c.blue() - caption.blue()) < 40;
            redPixels += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    // Low minimums rather than exact counts, since the number of pixels varies with the font.
    EXPECT_GT(captionPixels, 40);  // four captions' letters
    EXPECT_GT(redPixels, 3);       // the mark
    EXPECT_LT(shot.pixelColor(shot.width() / 2, shot.height() - 4).lightness(), 100);  // dark
}

}  // namespace
