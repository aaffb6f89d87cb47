// The alarm end to end, offscreen: a scripted simulated camera, the camera
// manager and its pipeline, the live view painting every frame it takes, the
// output manager writing alarm JPEGs and switching the camera's digital
// outputs. ALARM on, bounds 38.0 / 37.5, threshold, delay and interval 1000 ms.
#include "tests/camera/camera_manager_support.h"
#include "tests/view/camera_configs.h"
// After the camera's: the live view's support brings Qt in last.
#include "tests/view/live_view_support.h"

#include "camera/DetectFace.h"
#include "platform/kit/application.h"
#include "sim/scene_script.h"
#include "tests/platform/media/media_test_util.h"
#include "tests/support/wait.h"

#include <locale>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using viewtest::CameraConfig;
using viewtest::CameraConfigs;

// ThreadSanitizer's build processes far fewer frames a second, so the detector
// takes longer to learn the empty room before the first person comes: there
// the scripts start later by this many seconds, and the test's clock with them.
#if defined(__SANITIZE_THREAD__)
constexpr int kLeadS = 10;
#else
constexpr int kLeadS = 0;
#endif

// The script with its length and every person's times moved by kLeadS.
std::string Delayed(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out;
    out.imbue(std::locale::classic());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "length") {
            double length = 0;
            words >> length;
            out << "length " << length + kLeadS << "\n";
        } else if (key == "person") {
            double v[7] = {};
            for (double& x : v)
                words >> x;
            out << "person " << v[0] << ' ' << v[1] << ' ' << v[2] << ' ' << v[3] << ' ' << v[4]
                << ' ' << v[5] + kLeadS << ' ' << v[6] + kLeadS << "\n";
        } else {
            out << line << "\n";
        }
    }
    return out.str();
}

// When the live view saw what, in ms of the test's clock.
struct Timeline {
    std::vector<uint32_t> faceOn, faceOff, alarmOn, alarmOff;
};

class LiveViewAlarmTest : public cmtest::CameraFixture {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        m_config->m_fFixBaseTemp = 0.0f;  // no list shift: faces read what the scene paints
        m_output = (Folder() /
                    ("Output_" +
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                       .string() +
                   "/";
        fs::remove_all(m_output);
        m_record.env.OUTPUT_PATH = m_output;
        m_record.env.strFacePath = m_output + "FaceDetection/";
        m_record.env.strAlarmPath = m_output + "Alarm/";
        m_record.env.ALARM_TEMP1 = 38.0f;
        m_record.env.ALARM_TEMP2 = 37.5f;
        m_record.env.DIGITAL1_ENABLE = 1;
        m_record.env.DIGITAL2_ENABLE = 1;
        m_record.env.NORMAL_FACE_SAVE = 0;
        m_record.imageConfig.ALARM = 1;
        m_record.nDisplayType = DISPLAY_THERMAL_ONLY;
    }
    void TearDown() override {
        if (m_view)
            m_view->DestroyWindow();
        if (m_outputs)
            m_outputs->StopAll();
        CameraFixture::TearDown();
        m_view.reset();
        m_outputs.reset();
        m_roi.reset();
    }

    void Start(const std::string& script) {
        camsim::SceneScript s;
        std::string error;
        ASSERT_TRUE(camsim::ParseSceneScript(Delayed(script), &s, &error)) << error;
        camsim::Settings settings;
        settings.scene = camsim::MakeScriptScene(s, settings.frameRate);
        StartCamera(settings);
        ASSERT_TRUE(CAppContext::GetInstance().GetDetectFace()->SetImageSize(640, 480, 1920, 1080,
                                                                             &m_record));
        m_observer.SetOnFrame([this](const STRUCT_IR_FRAME*) {
            if (m_view)
                m_view->m_dwFeverFrameTick = pv::GetTickCount();
        });
        STRUCT_OUTPUT_MANAGER_ENV oenv;
        oenv.pPool = &m_pool;
        oenv.pCameraManager = m_manager.get();
        m_outputs = std::make_unique<COutputManager>(oenv);
        m_roi = std::make_unique<CROIManager>(m_manager.get(), nullptr);
        m_roi->SetCameraRecord(&m_record);
        STRUCT_LIVE_VIEW_ENV env;
        env.pPool = &m_pool;
        env.pCamera = m_manager.get();
        env.pOutput = m_outputs.get();
        env.pRoi = m_roi.get();
        env.pConfig = m_config.get();
        m_view = std::make_unique<CDrawEx>(env);
        ASSERT_TRUE(m_view->Create(nullptr, {0, 0, 960, 720}, pv::kit::kStylePopup));
        ASSERT_TRUE(Connect());
        m_t0 = pv::GetTickCount();
        // What the main window does once connected.
        m_view->Init(nullptr, nullptr, &m_record, nullptr);
        m_view->m_nFeverState = FEVER_STATE_DELIVERING;
        m_view->m_nRealState = REAL_STATE_DELIVERING;
        m_view->m_nViewState = VIEW_STATE_RUNNING;
        m_view->UpdateLayout();
        m_outputs->SetViews(&m_record, nullptr, nullptr);
        m_probe = std::make_unique<CDrawExProbe>(*m_view);
        // The lead: the empty room only, painted as the frames come.
        while (pv::GetTickCount() - m_t0 < static_cast<uint32_t>(kLeadS) * 1000) {
            pv::kit::Application::ProcessEvents();
            m_probe->Paint();
            pv::SleepMs(5);
        }
        m_t0 += static_cast<uint32_t>(kLeadS) * 1000;
    }

    // Paints as the frames come (the main window invalidates per frame) until
    // ms of the stream have passed, noting when faces and alarms came and went.
    void RunUntil(uint32_t ms) {
        while (pv::GetTickCount() - m_t0 < ms) {
            pv::kit::Application::ProcessEvents();
            m_probe->Paint();
            const uint32_t t = pv::GetTickCount() - m_t0;
            const STRUCT_IR_FRAME* f = m_probe->CurFrame();
            const bool face = f != nullptr && f->nTargetCount > 0;
            if (face != m_face)
                (face ? m_timeline.faceOn : m_timeline.faceOff).push_back(t);
            m_face = face;
            const bool alarm = m_probe->Alarm().m_bAlarm != 0;
            if (alarm != m_alarm)
                (alarm ? m_timeline.alarmOn : m_timeline.alarmOff).push_back(t);
            m_alarm = alarm;
            pv::SleepMs(5);
        }
    }
    std::vector<std::string> AlarmJpegs() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(m_output + "Alarm/", ec))
            if (e.is_regular_file() && e.path().extension() == ".jpg")
                out.push_back(e.path().string());
        return out;
    }
    int LogCount(const std::string& part) const { return m_lines.CountContaining(part); }

    std::string m_output;
    std::unique_ptr<COutputManager> m_outputs;
    std::unique_ptr<CROIManager> m_roi;
    std::unique_ptr<CDrawEx> m_view;
    std::unique_ptr<CDrawExProbe> m_probe;
    uint32_t m_t0 = 0;
    Timeline m_timeline;
    bool m_face = false;
    bool m_alarm = false;
};

TEST_F(LiveViewAlarmTest, AFaceInTheBandForFiveSecondsRaisesOneAlarmAndAShortOneNone) {
    Start(
        "room 24.5\n"
        "length 60\n"
        "person 320 150 40 50 37.8 9 14\n"     // five seconds in the band
        "person 320 150 40 50 37.8 19 19.5\n"  // half a second
        "person 200 150 40 50 37.7 23 27\n"    // two faces in the band
        "person 440 150 40 50 37.9 23 27\n");
    RunUntil(16000);
    ASSERT_GE(m_timeline.faceOn.size(), 1u) << "the detector found no face";
    ASSERT_EQ(m_timeline.alarmOn.size(), 1u);
    ASSERT_EQ(m_timeline.alarmOff.size(), 1u);
    const int delayOn = static_cast<int>(m_timeline.alarmOn[0] - m_timeline.faceOn[0]);
    EXPECT_GE(delayOn, 900);
    EXPECT_LE(delayOn, 1600);
    ASSERT_GE(m_timeline.faceOff.size(), 1u);
    const int delayOff = static_cast<int>(m_timeline.alarmOff[0] - m_timeline.faceOff.back());
    EXPECT_GE(delayOff, 900);
    EXPECT_LE(delayOff, 1600);
    EXPECT_EQ(LogCount("[ PVT ] Alarm Occurence! JPEG Save Start. OutputSeq[ 0 ], OccurTemp[ 37."),
              1);
    EXPECT_EQ(LogCount("OccurCount[ 1 ]"), 1);
    // About one JPEG a second from the alarm's start to its end, in the dated folder.
    pv::SleepMs(1500);
    const auto jpegs = AlarmJpegs();
    const int seconds = static_cast<int>(m_timeline.alarmOff[0] - m_timeline.alarmOn[0]) / 1000;
    EXPECT_GE(static_cast<int>(jpegs.size()), seconds - 1);
    EXPECT_LE(static_cast<int>(jpegs.size()), seconds + 2);
    for (const auto& j : jpegs)
        EXPECT_EQ(fs::path(j).parent_path().parent_path().string() + "/", m_output + "Alarm/");
    // Outputs 1 and 2 on with value 1, later off with value 0.
    std::vector<CameraConfig> configs = CameraConfigs(*m_sim);
    std::vector<std::pair<int, int>> digital;
    for (const CameraConfig& c : configs)
        if (c.item == 0x401 || c.item == 0x404)
            digital.push_back({c.item, static_cast<int>(c.value)});
    const std::vector<std::pair<int, int>> expected = {{0x401, 0}, {0x404, 0}, {0x401, 1},
                                                       {0x404, 1}, {0x401, 0}, {0x404, 0}};
    EXPECT_EQ(digital, expected);  // the first two: the connect's set-up

    // The half-second face raises nothing; two band faces count 2 with the
    // first face's temperature.
    RunUntil(30000);
    EXPECT_EQ(m_timeline.alarmOn.size(), 2u);
    EXPECT_EQ(LogCount("OccurTemp[ 37.7 ], OccurCount[ 2 ]"), 1) << m_lines.All();
}

TEST_F(LiveViewAlarmTest, AStreamThatStopsMidAlarmEndsTheAlarmItsSoundAndOutputs) {
    // With the sound on: it plays from the alarm's start and is closed at its end.
    pv::media::test::UseFakeAudioSink();
    m_record.env.SOUND_ENABLE = 1;
    m_record.env.SOUND_FILEPATH = std::string(PYROVANT_PROGRAM_DIR) + "warning_sound.wav";
    Start("room 24.5\nlength 60\nperson 320 150 40 50 37.8 9 40\n");
    RunUntil(12000);
    ASSERT_EQ(m_timeline.alarmOn.size(), 1u) << "no alarm to stop";
    EXPECT_EQ(LogCount("[ PVT ] Alarm Occurence! SoundEffect Start. OutputSeq[ 0 ]"), 1);
    EXPECT_NE(m_outputs->GetAlarmSoundId(), 0u);
    camsim::Faults faults;
    faults.stallAt = 0;
    m_sim->SetFaults(faults);
    const uint32_t stopped = pv::GetTickCount() - m_t0;
    RunUntil(stopped + 3500);
    ASSERT_EQ(m_timeline.alarmOff.size(), 1u);
    const int took = static_cast<int>(m_timeline.alarmOff[0] - stopped);
    // The slack is the paint loop's lag, longer in sanitized builds.
    EXPECT_LE(took, static_cast<int>(CDrawEx::kStaleFrameMs) + 1000 + 600 * pv::test::kWaitScale);
    EXPECT_EQ(m_record.env.bDigital1On, 0);
    EXPECT_EQ(m_outputs->GetAlarmSoundId(), 0u);
    const std::vector<CameraConfig> configs = CameraConfigs(*m_sim);
    ASSERT_GE(configs.size(), 2u);
    EXPECT_EQ(configs.back().item, 0x404);
    EXPECT_EQ(configs.back().value, 0u);
    // No JPEG of the stale frame after the end.
    pv::SleepMs(1200);
    const size_t after = AlarmJpegs().size();
    RunUntil(pv::GetTickCount() - m_t0 + 2500);
    EXPECT_EQ(AlarmJpegs().size(), after);
}

}  // namespace
