/*
 * Checks and normalises the texts typed into the alarm panel and puts edited settings back, with
 * no window and no state kept between calls. Numbers come out of the texts through ParseEditFloat,
 * so a text without a number counts as 0. Temperatures are held to their limits in °C whatever
 * unit the edit shows, while the offset is handled as a bare number.
 */
#include "app/AlarmPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/EditValue.h"
#include "camlink/irvex.h"
#include "platform/os/format.h"

std::string CleanTempText(const std::string& text) {
    std::string clean;
    bool point = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The minus test comes before the point test, so a later minus is dropped without ending
        // the text: "5.-3" gives "5.3".
        if (c == '-') {
            if (i == 0)
                clean += c;
            continue;
        }
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (point) {
            // One decimal: the character after the point ends the text.
            if (digit)
                clean += c;
            break;
        }
        if (digit)
            clean += c;
        else if (c == '.') {
            clean += c;
            point = true;
        }
    }
    return clean;
}

STRUCT_TEMP_EDIT CleanTempEdit(const std::string& text, bool fahrenheit, float minCels,
                               float maxCels) {
    // An empty edit reads as 0 in the unit shown and is then held in the range like a typed value.
    float value = ParseEditFloat(CleanTempText(text));
    if (fahrenheit)
        value = ConvertFahToCels(value);
    STRUCT_TEMP_EDIT out;
    if (value < minCels) {
        value = minCels;
        out.bClamped = true;
    } else if (value > maxCels) {
        value = maxCels;
        out.bClamped = true;
    }
    if (fahrenheit)
        value = ConvertCelsToFah(value);
    out.strText = pv::StrFormat("%.1f", static_cast<double>(value));
    return out;
}

uint32_t CheckAlarmApply(const std::string& upper, const std::string& lower,
                         const std::string& offset) {
    // An empty bound has to be refused by itself, because ParseEditFloat would read it as a valid
    // 0.
    if (upper.empty() || lower.empty() || ParseEditFloat(lower) >= ParseEditFloat(upper))
        return kAlarmOrderText;
    const float value = ParseEditFloat(offset);
    if (value < -kZeroOffsetLimit || value > kZeroOffsetLimit)
        return kAlarmOffsetText;
    return 0;
}

std::string SpinOffsetText(const std::string& offset, int delta) {
    // In tenths, so repeated steps never drift past the limit.
    long tenths = std::lround(static_cast<double>(ParseEditFloat(offset)) * 10.0);
    if (delta > 0)
        ++tenths;
    else if (delta < 0)
        --tenths;
    const long limit = std::lround(kZeroOffsetLimit * 10.0);
    // The step is added before the clamp, so a typed "25" goes 250, 251, 200 and comes back as
    // "20.0".
    tenths = std::clamp(tenths, -limit, limit);
    return pv::StrFormat("%.1f", static_cast<double>(tenths) / 10.0);
}

void RestoreAlarmPanel(STRUCT_CAMERA_RECORD& record, const STRUCT_ENVIRONMENT_INFO& backup,
                       float zeroOffsetBackup) {
    STRUCT_ENVIRONMENT_INFO& env = record.env;
    env.ALARM_TEMP2 = backup.ALARM_TEMP2;
    env.ABOVE_FACE_COLOR = backup.ABOVE_FACE_COLOR;
    env.SOUND_ENABLE = backup.SOUND_ENABLE;
    env.SOUND_FILEPATH = backup.SOUND_FILEPATH;
    env.DIGITAL1_ENABLE = backup.DIGITAL1_ENABLE;
    env.DIGITAL2_ENABLE = backup.DIGITAL2_ENABLE;
    record.imageConfig.ZERO_OFFSET = zeroOffsetBackup;
}

int LayoutDisplayType(uint32_t commandId) {
    // The fourth entry is the visible image alone, the fifth the thermal one.
    static constexpr int kTypes[] = {DISPLAY_SIDE_BY_SIDE, DISPLAY_THERMAL_PIP, DISPLAY_REAL_PIP,
                                     DISPLAY_REAL_ONLY, DISPLAY_THERMAL_ONLY};
    // The range check keeps the index inside the table: 40021 gives index 2, DISPLAY_REAL_PIP.
    if (commandId < kLayoutFirstCommand || commandId > kLayoutLastCommand)
        return -1;
    return kTypes[commandId - kLayoutFirstCommand];
}
