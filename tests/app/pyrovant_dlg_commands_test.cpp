// The main window's commands on the offscreen platform against a fake camera
// manager, a settings database and an output manager of the test's own: the
// alarm panel's Apply and Cancel with the rows they leave, the edits'
// cleaning, the menus, Photo, the Alarm tool, the sound loop and the private
// messages.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AlarmPanel.h"
#include "app/FeverConnect.h"
#include "app/MessageBox.h"
#include "app/PyrovantDlg.h"
#include "app/res/PyrovantDlgTemplate.h"
#include "camera/FrameBufferPool.h"
#include "core/db/QueryManager.h"
#include "core/thread/ThreadPoolEx.h"
#include "platform/kit/application.h"
#include "platform/kit/menu.h"
#include "platform/media/sound.h"
#include "tests/app/app_test_support.h"
#include "tests/app/main_window_support.h"
#include "tests/core/db/db_support.h"
#include "tests/platform/kit/kit_test_util.h"
#include "tests/platform/media/media_test_util.h"
#include "view/ImageButtonStrip.h"
#include "view/OutputManager.h"

// Qt after the program's headers.
#include <QLineEdit>

// The window's wait thread, whose last step posts the output manager's set-up.
class CPyrovantDlgProbe {
public:
    static bool WaitEnded(const CPyrovantDlg& dlg) { return !dlg.m_hWaitConnectThread.IsRunning(); }
};

namespace {

namespace fs = std::filesystem;
using pv::kit::test::WaitFor;
using pv::test::MainWindowFixture;

constexpr int kModelBlackbodyOnly = 1;

// Counts the sound notices the window receives.
class SoundCountingDlg : public CPyrovantDlg {
public:
    using CPyrovantDlg::CPyrovantDlg;
    int notices = 0;

protected:
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == pv::media::kSoundNotifyMessage)
            ++notices;
        return CPyrovantDlg::OnMessage(message, wParam, lParam);
    }
};

// A connected window (the fake camera) over a new database whose camera is
// the fixture's, an output manager with a grey frame on show, and message
// boxes answered from a queue (Yes when it is empty).
class PyrovantDlgCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pv::test::AppTestFolder("app_pyrovant_dlg_commands_test");
        pv::media::test::UseFakeAudioSink();
        m_db = std::make_unique<CDBManager>();
        m_query = std::make_unique<CQueryManager>(*m_db);
        ASSERT_TRUE(m_query->OpenDatabase(m_dir.File("Group.db")));
        STRUCT_CAMERA_INFO info;
        info.ip = "127.0.0.1";
        ASSERT_EQ(m_query->RegisterCamera(info), f.entry.id);
        ASSERT_TRUE(dbtest::WaitIdle(*m_db));

        STRUCT_OUTPUT_MANAGER_ENV out;
        out.pPool = &m_pool;
        out.pThreadPool = &m_threads;
        out.pCameraManager = &m_cameraManager;
        out.pAppContext = &f.context;
        m_output = std::make_unique<COutputManager>(out);

        f.env.pQuery = m_query.get();
        f.env.pOutput = m_output.get();
        f.env.pPool = &m_pool;
        f.camera.script = [](pv::test::FakeFeverCamera& cam) {
            cam.connected = true;
            cam.Raise(CAMERA_NOTIFY_CONNECTED);
            return true;
        };
        m_oldSeam = SetMessageBoxSeam(
            [this](pv::kit::Window*, const std::string& text, const std::string&, uint32_t style) {
                m_boxes.push_back(text);
                m_styles.push_back(style);
                if (m_answers.empty())
                    return IDYES;
                const int answer = m_answers.front();
                m_answers.erase(m_answers.begin());
                return answer;
            });
    }
    void TearDown() override {
        if (m_dlg && m_dlg->IsWindow())
            m_dlg->DestroyWindow();
        m_dlg.reset();
        // The caption bar deletes itself once its last messages are handled.
        pv::kit::Application::ProcessEvents();
        SetMessageBoxSeam(m_oldSeam);
        m_output.reset();
        m_query.reset();
        m_db.reset();
    }

    // The window once the wait for the camera is over; the record holds the
    // database's settings as the connect would have loaded them.
    template <typename Dlg = CPyrovantDlg>
    Dlg& Open() {
        auto dlg = std::make_unique<Dlg>(nullptr, f.env);
        Dlg& ref = *dlg;
        m_dlg = std::move(dlg);
        STRUCT_CAMERA_RECORD& record = ref.GetCameraRecord();
        record.viewFever.nImageWidth = 640;
        record.viewFever.nImageHeight = 480;
        EXPECT_TRUE(ref.CreateModeless(nullptr));
        EXPECT_TRUE(WaitFor([&] { return CPyrovantDlgProbe::WaitEnded(ref); }, 8000));
        pv::kit::Application::ProcessEvents();  // the steps it posted last
        EXPECT_TRUE(ref.IsWindowEnabled());
        m_query->LoadCameraSettings(&record);
        const std::string output = (m_dir.Path() / "Output").string() + "/";
        fs::create_directories(output);  // the program's folder has it
        record.env.OUTPUT_PATH = output;
        record.env.strFacePath = output + "FaceDetection/";
        record.env.strAlarmPath = output + "Alarm/";
        ref.EnableAlarmControls(false);
        return ref;
    }

    std::string Text(uint32_t id) const {
        pv::kit::Window* w = m_dlg->GetDlgItem(id);
        return w ? w->GetWindowText() : "<none>";
    }
    void SetText(uint32_t id, const std::string& text) {
        m_dlg->GetDlgItem(id)->SetWindowText(text);
    }
    std::string T(uint32_t id) { return f.context.LoadText(id); }
    std::string Column(const std::string& table, const std::string& column) {
        EXPECT_TRUE(dbtest::WaitIdle(*m_db));
        const auto rows =
            dbtest::Rows(m_dir.File("Group.db"), "SELECT " + column + " FROM " + table +
                                                     " WHERE CAMERA_ID = '" + f.entry.id + "'");
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "<no row>";
    }
    void ShowFrame() {
        STRUCT_IR_FRAME* frame = m_pool.GetFeverWriteBuffer();
        ASSERT_NE(frame, nullptr);
        std::fill(frame->pPaletted, frame->pPaletted + kIrFrameElements, 0xFF404040u);
        frame->bIsotherm = 0;
        frame->nTargetCount = 0;
        m_pool.SetCurrentFever(frame);
    }
    // A slot's idle event is set by its job thread's last touch (the busy flag
    // belongs to the manager's lock).
    bool AllSlotsFree() {
        for (int i = 0; i < kOutputJobCount; ++i)
            if (!m_output->GetJob(i)->m_hIdleEvent.IsSet())
                return false;
        return true;
    }
    static std::vector<std::string> Files(const fs::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(folder, ec))
            if (e.is_regular_file())
                names.push_back(e.path().string());
        return names;
    }

    pv::test::TraceCapture m_trace;
    pv::test::LogEcho m_echo;
    MainWindowFixture f{kModelBlackbodyOnly};
    dbtest::TempFolder m_dir{"pyrovant_dlg_commands_test"};
    std::unique_ptr<CDBManager> m_db;
    std::unique_ptr<CQueryManager> m_query;
    CFrameBufferPool m_pool;
    CThreadPoolEx m_threads;
    CCameraManager m_cameraManager;
    std::unique_ptr<COutputManager> m_output;
    std::unique_ptr<CPyrovantDlg> m_dlg;
    MessageBoxSeam m_oldSeam;
    std::vector<std::string> m_boxes;
    std::vector<uint32_t> m_styles;
    std::vector<int> m_answers;
};

// Apply with each kind of input: a rejection warns, keeps edit mode and
// leaves the rows; an accepted one stores both tables and leaves edit mode.
TEST_F(PyrovantDlgCommandsTest, AlarmApplyValidatesThenStoresTheRows) {
    CPyrovantDlg& dlg = Open();
    dlg.GetCameraRecord().env.TEMPERATURE_FORMAT = 0;  // a new row shows °F
    struct Case {
        const char *upper, *lower, *offset;
        uint32_t warning;
        const char *temp1, *temp2, *zeroOffset;  // rows afterwards
    } cases[] = {
        {"40.0", "", "0.0", kAlarmOrderText, "40.0", "37.0", "0"},
        {"40.0", "40.0", "0.0", kAlarmOrderText, "40.0", "37.0", "0"},
        {"40.0", "41.0", "0.0", kAlarmOrderText, "40.0", "37.0", "0"},
        {"40.0", "37.5", "20.1", kAlarmOffsetText, "40.0", "37.0", "0"},
        {"40.0", "37.5", "-20.5", kAlarmOffsetText, "40.0", "37.0", "0"},
        {"40.0", "37.5", "20.0", 0, "40.0", "37.5", "20.0"},
        {"39.0", "36.5", "-20.0", 0, "39.0", "36.5", "-20.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.upper) + " / " + c.lower + " / " + c.offset);
        dlg.OnBnClickedButtonModify();
        ASSERT_EQ(Text(IDC_BUTTON_MODIFY), T(50010));
        SetText(IDC_EDIT_TEMP1, c.upper);
        SetText(IDC_EDIT_TEMP2, c.lower);
        SetText(IDC_EDIT_OFFSET, c.offset);
        m_boxes.clear();
        m_styles.clear();
        dlg.OnBnClickedButtonAlarmApply();
        EXPECT_EQ(m_boxes.front(), T(50148));  // the question first
        if (c.warning) {
            ASSERT_EQ(m_boxes.size(), 2u);
            EXPECT_EQ(m_boxes[1], T(c.warning));
            EXPECT_EQ(m_styles[1], MB_ICONWARNING);
            EXPECT_EQ(Text(IDC_BUTTON_MODIFY), T(50010));
            dlg.OnBnClickedButtonModify();  // cancel
        } else {
            EXPECT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(Text(IDC_BUTTON_MODIFY), T(50011));
            EXPECT_FALSE(dlg.GetDlgItem(IDC_BUTTON_ALARM_APPLY)->IsWindowEnabled());
        }
        EXPECT_EQ(Column("ENVIRONMENT_INFO", "ALARM_TEMP1"), c.temp1);
        EXPECT_EQ(Column("ENVIRONMENT_INFO", "ALARM_TEMP2"), c.temp2);
        EXPECT_EQ(Column("CONFIG_INFO", "ZERO_OFFSET"), c.zeroOffset);
    }
    EXPECT_TRUE(m_trace.Has("[ PVT ] AlarmModify Apply."));
    EXPECT_TRUE(m_trace.Contains("  * OffsetValue         : -20.0\r\n"));

    // A question answered No changes nothing.
    dlg.OnBnClickedButtonModify();
    SetText(IDC_EDIT_TEMP2, "30.0");
    m_answers = {IDNO};
    dlg.OnBnClickedButtonAlarmApply();
    EXPECT_EQ(Column("ENVIRONMENT_INFO", "ALARM_TEMP2"), "36.5");
}

// Each connect shows the record's alarm settings, and with the alarm tool on
// gives the camera its alarm isotherm again, listed once however often.
TEST_F(PyrovantDlgCommandsTest, AConnectFillsTheAlarmPanelAndRecreatesTheAlarmIsotherm) {
    CPyrovantDlg& dlg = Open();
    STRUCT_CAMERA_RECORD& record = dlg.GetCameraRecord();
    record.env.TEMPERATURE_FORMAT = 0;
    record.env.ALARM_TEMP1 = 39.5f;
    record.env.ALARM_TEMP2 = 37.5f;
    record.imageConfig.ALARM = 1;
    SetText(IDC_EDIT_TEMP1, "");
    SetText(IDC_EDIT_TEMP2, "");
    for (intptr_t reconnect : {0, 1})
        dlg.SendMessage(UM_FEVER_ACTION, FEVER_UI_CONNECTED, reconnect);
    EXPECT_EQ(Text(IDC_EDIT_TEMP1), "39.5");
    EXPECT_EQ(Text(IDC_EDIT_TEMP2), "37.5");
    const CIsothermBar& bar = dlg.GetIsothermBar();
    EXPECT_EQ(bar.m_aIsotherm[0].m_bEnable, 1);
    EXPECT_FLOAT_EQ(bar.m_aIsotherm[0].m_fMinTemp, 37.5f);
    EXPECT_FLOAT_EQ(bar.m_aIsotherm[0].m_fMaxTemp, 39.5f);
    EXPECT_EQ(std::count(bar.m_lstActive.begin(), bar.m_lstActive.end(), 0), 1);
}

// Modify, edits, Cancel: the panel shows the record as it was, nothing is
// stored, and an output an alarm switched on meanwhile stays on.
TEST_F(PyrovantDlgCommandsTest, ModifyThenCancelKeepsTheRecordAndTheOutputsOnState) {
    CPyrovantDlg& dlg = Open();
    STRUCT_CAMERA_RECORD& record = dlg.GetCameraRecord();
    record.env.SOUND_ENABLE = 1;
    record.env.SOUND_FILEPATH = "/sounds/alarm.wav";
    dlg.UpdateAlarmControls();
    const std::string lower = Text(IDC_EDIT_TEMP2);

    dlg.OnBnClickedButtonModify();
    EXPECT_TRUE(dlg.GetDlgItem(IDC_EDIT_TEMP2)->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_EDIT_SOUND_FILE)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_EDIT_TEMP1)->IsWindowEnabled());
    SetText(IDC_EDIT_TEMP2, "30.0");
    SetText(IDC_EDIT_SOUND_FILE, "/sounds/other.wav");
    SetText(IDC_EDIT_OFFSET, "5.0");
    record.env.bDigital1On = 1;  // an alarm starts meanwhile
    record.env.DELAY_TIME = 3000;

    dlg.OnBnClickedButtonModify();
    EXPECT_EQ(Text(IDC_BUTTON_MODIFY), T(50011));
    EXPECT_FALSE(dlg.GetDlgItem(IDC_EDIT_TEMP2)->IsWindowEnabled());
    EXPECT_EQ(Text(IDC_EDIT_TEMP2), lower);
    EXPECT_EQ(Text(IDC_EDIT_SOUND_FILE), "/sounds/alarm.wav");
    EXPECT_EQ(Text(IDC_EDIT_OFFSET), "0.0");
    EXPECT_EQ(Text(IDC_CHECK_SOUND), T(50123));
    EXPECT_EQ(record.env.SOUND_FILEPATH, "/sounds/alarm.wav");
    EXPECT_EQ(record.env.bDigital1On, 1);
    EXPECT_EQ(record.env.DELAY_TIME, 3000);
    EXPECT_EQ(Column("ENVIRONMENT_INFO", "ALARM_TEMP2"), "37.0");
    EXPECT_TRUE(m_trace.Has("[ PVT ] AlarmModify Start."));
    EXPECT_TRUE(m_trace.Has("[ PVT ] AlarmModify Cancel."));
}

// A temperature edit that loses the focus is cleaned, held in the camera's
// range and selected when it was held; in °F it is read and shown in °F.
TEST_F(PyrovantDlgCommandsTest, TemperatureEditsAreCleanedAndHeldInTheRange) {
    CPyrovantDlg& dlg = Open();
    f.camera.range = {-20.0f, 120.0f, 0, 0};
    auto* lineEdit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_EDIT_TEMP2)->Widget());
    ASSERT_NE(lineEdit, nullptr);
    struct Case {
        bool fahrenheit;
        const char *typed, *shown;
        bool selected;
    } cases[] = {{false, "12.34", "12.3", false},  {false, "-5a.7", "-5.7", false},
                 {false, "--3", "-3.0", false},    {false, "150", "120.0", true},
                 {true, "100.04", "100.0", false}, {true, "400", "248.0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dlg.GetCameraRecord().env.TEMPERATURE_FORMAT = c.fahrenheit ? 1 : 0;
        lineEdit->deselect();
        SetText(IDC_EDIT_TEMP2, c.typed);
        dlg.OnEnKillfocusEditTemp2();
        EXPECT_EQ(Text(IDC_EDIT_TEMP2), c.shown);
        EXPECT_EQ(lineEdit->hasSelectedText(), c.selected);
    }

    // The spin: a tenth per step, never beyond 20.0.
    SetText(IDC_EDIT_OFFSET, "19.9");
    pv::kit::SpinDelta up{0, 1};
    EXPECT_EQ(dlg.OnDeltaposSpinOffset(&up), 1);
    EXPECT_EQ(Text(IDC_EDIT_OFFSET), "20.0");
    EXPECT_EQ(dlg.OnDeltaposSpinOffset(&up), 1);
    EXPECT_EQ(Text(IDC_EDIT_OFFSET), "20.0");
}

// The layout and palette menus as they show and what their entries do.
TEST_F(PyrovantDlgCommandsTest, LayoutAndPaletteMenus) {
    CPyrovantDlg& dlg = Open();
    STRUCT_CAMERA_RECORD& record = dlg.GetCameraRecord();
    std::vector<pv::kit::MenuItem> shown;
    uint32_t choose = 0;
    auto old = pv::kit::SetMenuChooser([&](const std::vector<pv::kit::MenuItem>& items, pv::Point) {
        shown = items;
        return choose;
    });
    const std::pair<uint32_t, int> layouts[] = {
        {40022, 7}, {40023, 6}, {40019, 3}, {40020, 4}, {40021, 5}};
    for (const auto& [id, type] : layouts) {
        SCOPED_TRACE(id);
        const int before = record.nDisplayType;
        choose = id;
        dlg.OnBnClickedButtonLayout();
        ASSERT_TRUE(WaitFor([&] { return record.nDisplayType == type; }, 2000));
        // The entry of the type shown before carries the radio mark.
        int marked = 0;
        for (const auto& item : shown)
            if (item.checked) {
                ++marked;
                EXPECT_TRUE(item.radio);
                EXPECT_EQ(LayoutDisplayType(item.id), before);
            }
        EXPECT_EQ(marked, 1);
    }

    record.imageConfig.PALETTE = 2;
    choose = 40008;
    dlg.OnBnClickedButtonPalette();
    ASSERT_TRUE(WaitFor([&] { return f.camera.lastPalette == 5; }, 2000));
    for (const auto& item : shown)
        EXPECT_EQ(item.checked, item.id == 40005) << item.id;
    pv::kit::SetMenuChooser(old);
}

// Photo: one export file and one history row, announced once the file exists.
TEST_F(PyrovantDlgCommandsTest, PhotoWritesOneFileAndOneHistoryRow) {
    CPyrovantDlg& dlg = Open();
    ShowFrame();
    const size_t events = f.context.GetEventCount();
    dlg.OnBnClickedButtonPhoto();
    ASSERT_TRUE(
        WaitFor([&] { return f.context.GetEventCount() > events && AllSlotsFree(); }, 5000));
    const std::vector<std::string> files = Files(m_dir.Path() / "Output");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(f.context.GetEventCount(), events + 1);
    STRUCT_EVENT_INFO row;
    ASSERT_TRUE(f.context.GetEvent(events, row));
    EXPECT_EQ(row.strText, T(50182));
    EXPECT_EQ(row.nKind, 1);
    EXPECT_EQ(row.strImagePath, files[0]);
    EXPECT_TRUE(m_trace.Has("[ PVT ] ExportJPEG! Path : " + files[0]));
}

// The Alarm tool: on adds isotherm 0 from the bounds and stores ALARM; off
// stops every job and switches both outputs off.
TEST_F(PyrovantDlgCommandsTest, AlarmToolOffStopsEveryJobAndTheOutputs) {
    CPyrovantDlg& dlg = Open();
    STRUCT_CAMERA_RECORD& record = dlg.GetCameraRecord();
    ShowFrame();
    dlg.OnBnClickedButtonAlarm();
    EXPECT_EQ(record.imageConfig.ALARM, 1);
    EXPECT_EQ(Column("CONFIG_INFO", "ALARM"), "1");
    EXPECT_EQ(Text(IDC_BUTTON_ALARM), T(50153) + " " + T(50045));
    const STRUCT_ISOTHERM& iso = dlg.GetIsothermBar().m_aIsotherm[0];
    EXPECT_EQ(iso.m_bEnable, 1);
    EXPECT_FLOAT_EQ(iso.m_fMinTemp, 37.0f);
    EXPECT_FLOAT_EQ(iso.m_fMaxTemp, 40.0f);
    EXPECT_EQ(iso.m_nType, 1);

    ASSERT_GE(m_output->StartJob(OUTPUT_FACE_DETECTION_JPEG, 60000, false), 0);
    ASSERT_GE(m_output->StartJob(OUTPUT_ALARM_JPEG, 60000, false), 0);
    record.env.bDigital1On = 1;  // as the alarm left them
    record.env.bDigital2On = 1;
    dlg.OnBnClickedButtonAlarm();
    EXPECT_TRUE(AllSlotsFree());
    EXPECT_EQ(record.env.bDigital1On, 0);
    EXPECT_EQ(record.env.bDigital2On, 0);
    EXPECT_EQ(Column("CONFIG_INFO", "ALARM"), "0");
    EXPECT_EQ(Text(IDC_BUTTON_ALARM), T(50153) + " " + T(50046));
    EXPECT_TRUE(m_trace.Has("[ PVT ] AlarmTool Off!"));
    EXPECT_TRUE(m_trace.Has("[ PVT ] Alarm Tool Off. All Output Stop!"));
    EXPECT_TRUE(m_trace.Has("[ PVT ] Alarm Finish! Digital1 OFF. "));
}

// The test sound plays again each time it ends until Play is pressed again.
TEST_F(PyrovantDlgCommandsTest, TestSoundLoopsUntilStopped) {
    auto& dlg = Open<SoundCountingDlg>();
    dlg.GetCameraRecord().env.SOUND_ENABLE = 1;
    dlg.OnBnClickedButtonModify();
    SetText(IDC_EDIT_SOUND_FILE, (m_dir.Path() / "none.wav").string());
    dlg.OnBnClickedButtonTestPlay();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], T(50044));

    SetText(IDC_EDIT_SOUND_FILE, std::string(PYROVANT_PROGRAM_DIR) + "warning_sound.wav");
    dlg.OnBnClickedButtonTestPlay();
    EXPECT_EQ(Text(IDC_BUTTON_TEST_PLAY), "■ " + T(50093));
    // The file lasts 0.6 s: three ends mean it was played from the start again twice.
    ASSERT_TRUE(WaitFor([&] { return dlg.notices >= 3; }, 6000));
    dlg.OnBnClickedButtonTestPlay();
    EXPECT_EQ(Text(IDC_BUTTON_TEST_PLAY), "▶ " + T(50092));
    const int heard = dlg.notices;
    WaitFor([] { return false; }, 1000);
    EXPECT_EQ(dlg.notices, heard);
}

// The private messages and the questions behind the buttons.
TEST_F(PyrovantDlgCommandsTest, MessagesAndQuestions) {
    CPyrovantDlg& dlg = Open();
    STRUCT_CAMERA_RECORD& record = dlg.GetCameraRecord();
    CDrawStaticEx* panel = dynamic_cast<CDrawStaticEx*>(dlg.GetDlgItem(IDC_VALUE_PANEL));
    ASSERT_NE(panel, nullptr);
    dlg.SendMessage(UM_VALUE_PANEL, 36500, 0x00FF00);
    EXPECT_FLOAT_EQ(panel->m_fValue, 36.5f);
    EXPECT_EQ(panel->m_clrValue, 0x00FF00u);
    dlg.SendMessage(UM_VALUE_PANEL, 0, 0x00FF00);
    EXPECT_FLOAT_EQ(panel->m_fValue, 0.0f);
    EXPECT_EQ(panel->m_clrValue, 0xFF0000u);

    record.env.TEMPERATURE_FORMAT = 1;
    record.env.ALARM_TEMP2 = 37.0f;
    dlg.SendMessage(UM_UPDATE_UI, UI_UPDATE_ALARM_LOWER, 0);
    EXPECT_EQ(Text(IDC_EDIT_TEMP2), "98.6");
    record.env.SOUND_ENABLE = 0;
    record.env.DIGITAL1_ENABLE = 1;
    dlg.SendMessage(UM_UPDATE_UI, UI_UPDATE_CHECK_TEXTS, 0);
    EXPECT_EQ(Text(IDC_CHECK_SOUND), T(50212));
    EXPECT_EQ(Text(IDC_CHECK_DIGITAL1), T(50123));

    // Research restarts the search only on Yes.
    m_answers = {IDNO, IDYES};
    dlg.OnBnClickedButtonResearch();
    EXPECT_EQ(f.camera.restarts, 0);
    dlg.OnBnClickedButtonResearch();
    EXPECT_EQ(f.camera.restarts, 1);
    EXPECT_EQ(m_boxes.back(), T(50150));

    // The blackbody temperature is taken in the unit shown and stored in °C.
    SetText(IDC_EDIT_BB_TEMP, "104.0");
    dlg.OnBnClickedButtonBBApply();
    EXPECT_EQ(Column("ENVIRONMENT_INFO", "BLACKBODY_TEMP"), "40.0");

    // Exit: No keeps the window, Yes closes it.
    m_answers = {IDNO};
    dlg.SendMessage(UM_CAPTION_COMMAND, CAPTION_COMMAND_EXIT, 0);
    EXPECT_EQ(m_boxes.back(), T(50005));
    WaitFor([] { return false; }, 200);
    EXPECT_TRUE(dlg.IsWindow());
    dlg.SendMessage(UM_CAPTION_COMMAND, CAPTION_COMMAND_EXIT, 0);
    EXPECT_TRUE(WaitFor([&] { return !dlg.IsWindow(); }, 3000));
}

// Each command sets the menu font before it acts: the small font, the large
// one for the palette and layout menus and the caption menu. The window
// carries the program's icon.
TEST_F(PyrovantDlgCommandsTest, MenusOpenInTheFontTheirCommandAsks) {
    f.context.m_lfSmall.lfFaceName = "Liberation Sans";
    f.context.m_lfSmall.lfHeight = -15;
    f.context.m_lfLarge.lfFaceName = "Liberation Sans";
    f.context.m_lfLarge.lfHeight = -30;
    std::vector<int> shownIn;
    const pv::kit::MenuChooser old =
        pv::kit::SetMenuChooser([&](const std::vector<pv::kit::MenuItem>&, pv::Point) {
            shownIn.push_back(pv::kit::GetMenuFont().height);
            return 0u;
        });
    CPyrovantDlg& dlg = Open();
    EXPECT_FALSE(dlg.Widget()->windowIcon().isNull());
    const auto click = [&](uint32_t id) {
        dlg.SendMessage(pv::kit::kWmCommand, id | (uintptr_t{pv::kit::kBnClicked} << 16), 0);
    };
    click(IDC_BUTTON_PALETTE);
    click(IDC_CHECK_DIGITAL1);
    EXPECT_EQ(pv::kit::GetMenuFont().height, 15);
    click(IDC_BUTTON_LAYOUT);
    STRUCT_STRIP_BUTTON caption;
    caption.m_menu = {pv::kit::MenuItem{50000, "Monitor 1"}};
    dlg.SendMessage(UM_CAPTION_COMMAND, CAPTION_COMMAND_MENU, reinterpret_cast<intptr_t>(&caption));
    pv::kit::SetMenuChooser(old);
    EXPECT_EQ(shownIn, (std::vector<int>{30, 30, 30}));
}

}  // namespace

// The monitor menu moves the window to the chosen monitor and stores it; an
// entry past the last monitor does nothing. The isotherm menu arms an add
// only while fewer than four isotherms are on.
TEST_F(PyrovantDlgCommandsTest, MonitorAndIsothermMenus) {
    const pv::Rect second{1920, 0, 3200, 720};
    f.screens.monitors = {pv::test::Monitor(1, true, {0, 0, 1920, 1080}),
                          pv::test::Monitor(2, false, second)};
    CPyrovantDlg& dlg = Open();
    dlg.OnSelectMonitor(50001);
    EXPECT_EQ(f.context.m_nMonitorSeq, 1);
    EXPECT_EQ(f.writtenMonitor, 1);
    ASSERT_TRUE(WaitFor([&] { return dlg.GetWindowRect().Width() == second.Width(); }, 2000));
    EXPECT_EQ(dlg.GetWindowRect().Height(), second.Height());
    dlg.OnSelectMonitor(50002);
    EXPECT_EQ(f.context.m_nMonitorSeq, 1);

    CIsothermBar& bar = dlg.GetIsothermBar();
    pv::kit::CommandUI state;
    state.id = 40017;
    dlg.OnIsothermAdd(2);
    dlg.OnUpdateIsothermAdd(state);
    EXPECT_EQ(bar.m_nAddMode, 2);
    EXPECT_TRUE(state.enabled);
    bar.m_nAddMode = 0;
    bar.m_lstActive = {0, 1, 2, 3};
    dlg.OnIsothermAdd(3);
    dlg.OnUpdateIsothermAdd(state);
    EXPECT_EQ(bar.m_nAddMode, 0);
    EXPECT_FALSE(state.enabled);
    bar.m_lstActive.clear();
}
