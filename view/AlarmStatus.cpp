/*
 * Moves four flags through threshold, alarm, delay and interval, one step per call of
 * CheckAlarmStatus. A call counts the faces inside the band and then acts on the one stage that is
 * active, so a time that has run out takes effect only at the next call. Each stage stores its
 * start tick, which Passed compares with the current one.
 */
#include "view/AlarmStatus.h"

#include "camera/FrameRecords.h"
#include "camlink/irvex.h"
#include "core/config/CameraRecord.h"
#include "core/log/LoggerEx.h"
#include "platform/os/clock.h"

namespace {

const char kName[] = "CDrawEx::CheckAlarmStatus";

}  // namespace

CAlarmStatus::CAlarmStatus(IAlarmOutputs* outputs, std::function<uint32_t()> tick)
    : m_pOutputs(outputs), m_tick(std::move(tick)) {
    m_dwThresholdTick = m_dwDelayTick = m_dwIntervalTick = Now();
}

uint32_t CAlarmStatus::Now() const {
    return m_tick ? m_tick() : pv::GetTickCount();
}

bool CAlarmStatus::Passed(uint32_t tick, int ms) const {
    // A negative time counts as 0, and the comparison is strict, so 0 still needs a later tick.
    // Across the wrap, a start of 0xFFFFFFF0 and a current tick of 0x10 give 0x20, that is 32 ms.
    return Now() - tick > static_cast<uint32_t>(ms > 0 ? ms : 0);
}

float CAlarmStatus::ToDisplayUnit(const STRUCT_CAMERA_RECORD& record, float celsius) {
    return record.env.TEMPERATURE_FORMAT == 1 ? ConvertCelsToFah(celsius) : celsius;
}

bool CAlarmStatus::InAlarmBand(const STRUCT_CAMERA_RECORD& record, float celsius) {
    const float t = ToDisplayUnit(record, celsius);
    // ALARM_TEMP2 is the lower limit and ALARM_TEMP1 the upper. With the two swapped, no
    // temperature lies between them.
    const float lower = ToDisplayUnit(record, record.env.ALARM_TEMP2);
    const float upper = ToDisplayUnit(record, record.env.ALARM_TEMP1);
    return lower <= t && t <= upper;
}

void CAlarmStatus::CheckAlarmStatus(const STRUCT_CAMERA_RECORD& record,
                                    const STRUCT_TARGET_INFO* faces, int count) {
    if (!record.imageConfig.ALARM) {
        m_bAlarm = m_bThreshold = m_bDelay = m_bInterval = 0;
        return;
    }
    int n = 0;
    float t1 = 0.0f;
    // A null list counts as no faces, whatever count says.
    for (int i = 0; faces != nullptr && i < count; ++i) {
        if (!InAlarmBand(record, faces[i].fTemp))
            continue;
        if (n++ == 0)
            t1 = ToDisplayUnit(record, faces[i].fTemp);
    }
    const STRUCT_ENVIRONMENT_INFO& env = record.env;

    if (n > 0) {
        // Tested first, so band faces cannot begin a threshold during the interval. The call that
        // ends the interval does nothing more; a new threshold starts at the following call at the
        // earliest.
        if (m_bInterval) {
            IntervalStep(env.INTERVAL_TIME);
        } else if (!m_bAlarm && !m_bThreshold) {
            DebugPrint("[ %s ] Threshold Init", kName);
            m_dwThresholdTick = Now();
            m_bThreshold = 1;
        } else if (!m_bAlarm && m_bThreshold) {
            // With THRESHOLD_TIME 1000 and a start at tick 5000, a call at 6000 still waits and
            // one at 6001 starts the alarm.
            if (Passed(m_dwThresholdTick, env.THRESHOLD_TIME)) {
                DebugPrint("[ %s ] Threshold Finish,  Alarm Start", kName);
                m_dwThresholdTick = Now();
                m_bAlarm = 1;
                m_bThreshold = 0;
                if (m_pOutputs != nullptr)
                    m_pOutputs->StartAlarm(t1, n);
            }
        } else if (m_bDelay) {
            DebugPrint("[ %s ] Alarm Condition TRUE,,, Delay Reset", kName);
            m_dwDelayTick = Now();
            m_bDelay = 0;
        }
        return;
    }

    // A single call without a band face discards the time gathered so far.
    if (m_bThreshold) {
        DebugPrint("[ %s ] Threshold Stop. Reset", kName);
        m_dwThresholdTick = Now();
        m_bThreshold = 0;
    } else if (m_bAlarm && !m_bDelay) {
        DebugPrint("[ %s ] Delay Init.", kName);
        m_dwDelayTick = Now();
        m_bDelay = 1;
    } else if (m_bAlarm && m_bDelay) {
        if (Passed(m_dwDelayTick, env.DELAY_TIME)) {
            DebugPrint("[ %s ] Delay Finish.  Alarm end.", kName);
            m_dwDelayTick = Now();
            AlarmEnd();
        }
    } else if (m_bInterval) {
        IntervalStep(env.INTERVAL_TIME);
    }
}

void CAlarmStatus::IntervalStep(int intervalMs) {
    if (!Passed(m_dwIntervalTick, intervalMs))
        return;
    DebugPrint("[ %s ] Interval Time End.", kName);
    m_bInterval = 0;
    m_dwIntervalTick = Now();
}

void CAlarmStatus::AlarmEnd() {
    // The outputs are ended while m_bAlarm is still set; after that the interval begins.
    if (m_pOutputs != nullptr)
        m_pOutputs->EndAlarm();
    m_bAlarm = 0;
    m_bDelay = 0;
    m_bInterval = 1;
    m_dwIntervalTick = Now();
}
