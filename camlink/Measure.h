// Raw-to-temperature rules of every camera generation, shared by the
// measurement exports and the grey images.
#pragma once

#include <cstdint>

#include "camlink/Slots.h"
#include "camlink/irvex.h"

namespace irvex {

// Image geometry of a current-generation sensor; 0 x 0 for an unknown code.
struct SensorSize {
    int32_t width;
    int32_t height;
};
SensorSize SensorGeometry(uint8_t sensorCode);

// The correction terms of generations below 0x20: h scales, l offsets
// (l needs the caller's table unless sensorCode is 1).
struct OldCorrection {
    float h;
    float l;
};
OldCorrection OldGenerationCorrection(const IRF_IR_CAM_DATA_T& data, const float* table,
                                      const IRF_CORRECTION_T& c);

// Temperature of one raw value by the record's generation. alwaysCorrect
// applies the emissivity correction of 0x20 even for a neutral block (0x21
// and above always skip it then); 0x21 and above read the slot's range
// tables (the caller checks the slot).
class TempRule {
public:
    TempRule(const IRF_IR_CAM_DATA_T& data, const float* table, const IRF_CORRECTION_T& c,
             bool alwaysCorrect);
    float operator()(uint16_t raw) const;

private:
    const IRF_IR_CAM_DATA_T& m_data;
    const float* m_table;
    IRF_CORRECTION_T m_c;
    uint8_t m_version;
    bool m_correct;
    OldCorrection m_old;
    float m_k;
};

// The 3x3 mean of a width x height frame (borders replicated) into dst,
// through the row-sum buffer.
void Mean3x3(const uint16_t* src, uint16_t* dst, uint32_t* sums, int32_t width, int32_t height);

}  // namespace irvex
