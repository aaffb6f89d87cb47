// The alarm's digital outputs against the simulated camera: switched on at the
// alarm's start and off by StopAll, each a configuration message 0x27.
#include <gtest/gtest.h>

#include "tests/camera/camera_manager_support.h"
#include "tests/view/camera_configs.h"
#include "view/OutputManager.h"

namespace {

using viewtest::CameraConfig;
using viewtest::CameraConfigs;

class OutputDigitalTest : public cmtest::CameraFixture {};

TEST_F(OutputDigitalTest, AlarmSwitchesTheOutputsOnAndStopAllOff) {
    StartCamera();
    ASSERT_TRUE(Connect());
    STRUCT_OUTPUT_MANAGER_ENV env;
    env.pPool = &m_pool;
    env.pCameraManager = m_manager.get();
    COutputManager output(env);
    m_record.env.DIGITAL1_ENABLE = 1;
    m_record.env.DIGITAL2_ENABLE = 1;
    m_sim->ClearMessages();

    output.StartAlarmOutputs(&m_record, 38.2f, 1);
    ASSERT_TRUE(m_sim->WaitForMessages(camsim::kTypeCameraConfig, 2, cmtest::kWaitMs));
    EXPECT_EQ(CameraConfigs(*m_sim), (std::vector<CameraConfig>{{0x401, 1}, {0x404, 1}}));
    EXPECT_EQ(m_manager->m_bDigitalOut1On, 1);
    EXPECT_EQ(m_manager->m_bDigitalOut2On, 1);
    EXPECT_TRUE(m_lines.Contains("[ S ] Alarm Digital Port[1], Enable[1]"));

    m_sim->ClearMessages();
    output.SetViews(&m_record, nullptr, nullptr);
    EXPECT_EQ(output.StopAll(), 1);
    ASSERT_TRUE(m_sim->WaitForMessages(camsim::kTypeCameraConfig, 2, cmtest::kWaitMs));
    EXPECT_EQ(CameraConfigs(*m_sim), (std::vector<CameraConfig>{{0x401, 0}, {0x404, 0}}));
    EXPECT_EQ(m_manager->m_bDigitalOut1On, 0);
    EXPECT_EQ(m_record.env.bDigital2On, 0);
    EXPECT_TRUE(m_lines.Contains("[ PVT ] Alarm Finish! Digital2 OFF. "));
}

// After the link is gone the record's flags and the log lines still follow
// the alarm, but no output is noted on in the camera manager.
TEST_F(OutputDigitalTest, WithoutALinkOnlyTheRecordFollowsTheAlarm) {
    StartCamera();
    ASSERT_TRUE(Connect());
    m_manager->Disconnect();
    STRUCT_OUTPUT_MANAGER_ENV env;
    env.pPool = &m_pool;
    env.pCameraManager = m_manager.get();
    COutputManager output(env);
    m_record.env.DIGITAL1_ENABLE = 1;
    m_lines.Clear();
    output.StartAlarmOutputs(&m_record, 38.2f, 1);
    EXPECT_EQ(m_record.env.bDigital1On, 1);
    EXPECT_EQ(m_manager->m_bDigitalOut1On, 0);
    EXPECT_FALSE(m_lines.Contains("[ S ] Alarm Digital Port[0], Enable[1]"));
    EXPECT_TRUE(m_lines.Contains("[ PVT ] Alarm Occurence! Digital1 ON. "));
    output.SetViews(&m_record, nullptr, nullptr);
    output.StopAll();
    EXPECT_EQ(m_record.env.bDigital1On, 0);
}

}  // namespace
