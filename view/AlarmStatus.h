// The alarm state machine of the live view: from the faces of each newly
// taken frame it decides when an alarm starts (the band held for the
// threshold time), when it ends (no band face for the delay time) and keeps
// the interval after it in which no alarm starts. What an alarm raises and
// ends (snapshot job, history entry, sound, digital outputs) sits behind
// IAlarmOutputs. UI thread.
#pragma once

#include <cstdint>
#include <functional>

struct STRUCT_CAMERA_RECORD;
struct STRUCT_TARGET_INFO;

class IAlarmOutputs {
public:
    virtual ~IAlarmOutputs() = default;
    // An alarm started: the first band face's temperature (display unit) and
    // the number of band faces.
    virtual void StartAlarm(float temp, int count) = 0;
    // The alarm ended: its job stopped, the sound closed, the outputs off.
    virtual void EndAlarm() = 0;
};

class CAlarmStatus {
public:
    // tick: the millisecond clock; empty means the system tick.
    explicit CAlarmStatus(IAlarmOutputs* outputs, std::function<uint32_t()> tick = {});

    // One step with the faces of a newly taken frame (count 0: none, as when
    // frames stopped). Reads the record's alarm switch, unit, bounds and times.
    void CheckAlarmStatus(const STRUCT_CAMERA_RECORD& record, const STRUCT_TARGET_INFO* faces,
                          int count);

    // The band test: lower <= T <= upper, all in the display unit.
    static bool InAlarmBand(const STRUCT_CAMERA_RECORD& record, float celsius);
    // A temperature in the record's display unit.
    static float ToDisplayUnit(const STRUCT_CAMERA_RECORD& record, float celsius);

    // Timing starts, set to the tick at construction.
    uint32_t m_dwThresholdTick;
    uint32_t m_dwDelayTick;
    uint32_t m_dwIntervalTick;
    int32_t m_bAlarm = 0;
    int32_t m_bThreshold = 0;
    int32_t m_bDelay = 0;
    int32_t m_bInterval = 0;

private:
    uint32_t Now() const;
    // True when more than ms have passed since tick (unsigned, wraps).
    bool Passed(uint32_t tick, int ms) const;
    void IntervalStep(int intervalMs);
    void AlarmEnd();

    IAlarmOutputs* m_pOutputs;
    std::function<uint32_t()> m_tick;
};
