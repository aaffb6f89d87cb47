// Raw-to-temperature tables and lookups, unit conversions and the
// emissivity model.
#include <cmath>

#include "camlink/Slots.h"

namespace irvex {
namespace {

// Turns raw counts into Celsius and back, through two fixed tables or through the tables of a
// camera slot's ranges. The fixed pair is filled once during static initialisation and only read
// afterwards; a slot's table must go through BuildRangeTable before its lookups mean anything. The
// searches from temperature to raw walk a table upwards and count on its values never falling. The
// emissivity functions use no table: they convert Celsius to signal values, mix those and convert
// back.
float g_normal[kTableEntries];
float g_high[kTableEntries];

float ClampInto(float v, float lowest, float highest) {
    // A NaN (a range of zero raw counts) lands on the lower limit.
    if (!(v >= lowest))
        return lowest;
    if (v > highest)
        return highest;
    return v;
}

void BuildBuiltIn(float* table, float below, float step, float above) {
    for (uint32_t i = 0; i < kTableEntries; ++i) {
        float v;
        if (i < 2000) {
            v = below;
        } else if (i <= 14000) {
            // Entry 2000 holds the lower limit and each count adds one step: normal entry 4250 is
            // 2250 x 0.013333334 - 30, about 0 degrees.
            v = static_cast<float>(i - 2000) * step + below;
        } else {
            v = above;
        }
        table[i] = ClampInto(v, below, above);
    }
}

struct BuiltInTables {
    BuiltInTables() {
        BuildBuiltIn(g_normal, -30.0f, 0.013333334f, 130.0f);
        BuildBuiltIn(g_high, -10.0f, 0.055833332f, 660.0f);
    }
};
// Fills both tables before main; a static initialiser in another file that runs earlier would read
// zeros.
BuiltInTables g_builtIn;

// Returns the first entry not below t, held to 2000..14000: on the normal table -40 gives 2000 and
// 200 gives 14000. The negated comparison makes NaN stop at 2000.
uint16_t BuiltInTempToRaw(const float* table, float t) {
    for (uint32_t i = 2000; i < 14000; ++i) {
        if (!(table[i] < t))
            return static_cast<uint16_t>(i);
    }
    return 14000;
}

bool HasRange(const CamDataSlot* slot, int n) {
    return slot != nullptr && n >= 0 && n < IRF_DYNAMIC_RANGE_COUNT &&
           (slot->rangeMask & (1u << n)) != 0;
}

// Sakuma-Hattori constants of the camera's band.
constexpr double kC2 = 14387.752;
constexpr double kA = 9.364;
constexpr double kB = 178.4;

// Exact inverse of TemperatureOf, apart from rounding; change the two together.
double Signal(double celsius) {
    return 1.0 / (std::exp(kC2 / ((celsius + 273.15) * kA + kB)) - 1.0);
}

double TemperatureOf(double signal) {
    return kC2 / (kA * std::log(1.0 / signal + 1.0)) - kB / kA - 273.15;
}

}  // namespace

void BuildRangeTable(RangeTable& range) {
    for (uint32_t i = 0; i < kTableEntries; ++i) {
        float v;
        if (i < range.rawMin) {
            // Raw values outside the range read 0.1 degrees past its limits, which keeps them
            // apart from clamped ones.
            v = range.lowest - 0.1f;
        } else if (i > range.rawMax) {
            v = range.highest + 0.1f;
        } else {
            v = ClampInto(static_cast<float>(i - range.rawMin) * range.step + range.lowest,
                          range.lowest, range.highest);
        }
        range.table[i] = v;
    }
}

float RangeRawToTemp(const CamDataSlot* slot, int n, uint16_t raw) {
    if (!HasRange(slot, n))
        return 0.0f;
    const RangeTable& range = slot->ranges[n];
    if (raw < range.rawMin)
        return range.lowest - 0.1f;
    if (raw > range.rawMax)
        return range.highest + 0.1f;
    // Only rawMax bounds this index, so it must stay below kTableEntries.
    return range.table[raw];
}

uint16_t RangeTempToRaw(const CamDataSlot* slot, int n, float temperature) {
    if (!HasRange(slot, n))
        return 0;
    const RangeTable& range = slot->ranges[n];
    // With rawMin 1000 and lowest -20, entries 0 to 999 hold -20.1: a search for -25 stops at 0,
    // one for -20.05 at 1000.
    for (uint32_t i = 0; i < kTableEntries; ++i) {
        if (!(range.table[i] < temperature))
            return static_cast<uint16_t>(i);
    }
    return range.rawMax;
}

uint16_t TableTempToRaw(const float* table, float temperature) {
    if (table == nullptr)
        return 0xFFFF;
    for (uint32_t i = 0; i < kTableEntries; ++i) {
        // The result is the last entry not above the temperature. On the normal table -30 first
        // meets a greater entry at 2001 and gives 2000; -31 stops at entry 0 and 130 finds none,
        // so both give 0xFFFF.
        if (table[i] > temperature)
            return i <= 1 ? 0xFFFF : static_cast<uint16_t>(i - 1);
    }
    return 0xFFFF;
}

const float* NormalTable() {
    return g_normal;
}
const float* HighTable() {
    return g_high;
}

float NormalRawToTemp(uint16_t raw) {
    // The table itself holds -30 here; the extra degree marks the reading as out of range.
    if (raw < 2000)
        return -31.0f;
    if (raw > 14000)
        return 131.0f;
    return g_normal[raw];
}

float HighRawToTemp(uint16_t raw) {
    if (raw < 2000)
        return -11.0f;
    if (raw > 14000)
        return 661.0f;
    return g_high[raw];
}

uint16_t NormalTempToRaw(float temperature) {
    return BuiltInTempToRaw(g_normal, temperature);
}
uint16_t HighTempToRaw(float temperature) {
    return BuiltInTempToRaw(g_high, temperature);
}

// Takes tm as measured with a product of 0.95 and reworks it for f, which must not be zero. With f
// = 0.5 the signal is 1.9 x Signal(tm) - 0.9 x Signal(reflected).
float CorrectForEmissivity(float tm, float emissivity, float transmission, float reflected) {
    const double f = static_cast<double>(emissivity) * transmission;
    return static_cast<float>(
        TemperatureOf((0.95 * Signal(tm) + (f - 0.95) * Signal(reflected)) / f));
}

// Solves the CorrectForEmissivity equation for tm, so the two undo each other for the same
// parameters.
float ApplyEmissivity(float t, float emissivity, float transmission, float reflected) {
    const double f = static_cast<double>(emissivity) * transmission;
    return static_cast<float>(
        TemperatureOf((f * Signal(t) - (f - 0.95) * Signal(reflected)) / 0.95));
}

// Reflected comes before transmission here, unlike in the two functions above.
bool IsNeutralCorrection(float emissivity, float reflected, float transmission) {
    // Single precision on purpose: 0.95f x 100 rounds to exactly 95. Values
    // that are not finite or far out of range are never neutral (and never
    // reach the integer conversion).
    const auto hundredths = [](float v, int expected) {
        const float scaled = v * 100.0f;
        return std::isfinite(scaled) && scaled > -1.0e6f && scaled < 1.0e6f &&
               static_cast<int>(scaled) == expected;
    };
    return hundredths(emissivity, 95) && hundredths(reflected, 2000) &&
           hundredths(transmission, 100);
}

}  // namespace irvex

extern "C" {

IRVEX_API float ConvertCelsToFah(float celsius) {
    return celsius * 1.8f + 32.0f;
}
IRVEX_API float ConvertFahToCels(float fahrenheit) {
    return (fahrenheit - 32.0f) / 1.8f;
}
IRVEX_API float ConvertKelvToCels(float kelvin) {
    return kelvin - 273.15f;
}
IRVEX_API float ConvertCelToKel(float celsius) {
    return celsius + 273.15f;
}
IRVEX_API float ConvertKelvToFah(float kelvin) {
    return (kelvin - 273.15f) * 1.8f + 32.0f;
}
IRVEX_API float ConvertFahToKel(float fahrenheit) {
    return (fahrenheit - 32.0f) / 1.8f + 273.15f;
}

}  // extern "C"
