// Post-processing of a received frame (cameras of information version 0x21
// and above), run by the receivers on the bound slot's receive buffer after
// the frame was copied unchanged into the slot's last-frame buffer and the
// caller's image. Each returns a 16-bit status: 1 success, -1 unknown
// sensorCode (or no slot), -1002 unknown telemetry layout or a tempMode that
// names no range of the slot (above 3 or its mask bit clear). The filters
// cover the image rows; the telemetry row of the destination is left alone.
#pragma once

#include <cstdint>

#include "camlink/Slots.h"

namespace irvex {

// The range the shift counts in: table tempMode of the slot, or nullptr when
// tempMode is above 3 or its mask bit is clear.
const RangeTable* ShiftRange(const IRF_IR_CAM_DATA_T* data, const CamDataSlot* slot);

// Shifts the receive buffer in place by the camera's temperature offset
// (tempOffset x 0.1 degree in counts of range tempMode), each value added in
// 32 bits and then clamped into the range's raw limits, telemetry row
// included. The image pixels are shifted before the telemetry layout is
// looked at, so -1002 for an unknown layout leaves them shifted.
int16_t ShiftFrameOffset(IRF_IR_CAM_DATA_T* data, CamDataSlot* slot);
// Filter mode 1: 3x3 mean, borders replicated, via the slot's sum buffer.
int16_t FilterMean3x3(IRF_IR_CAM_DATA_T* data, CamDataSlot* slot, uint16_t* destination);
// Filter mode 2: median of three along rows, then along columns.
int16_t FilterMedianColumns(IRF_IR_CAM_DATA_T* data, CamDataSlot* slot, uint16_t* destination);
// Filter mode 3: 3x3 median, borders replicated.
int16_t FilterMedian3x3(IRF_IR_CAM_DATA_T* data, CamDataSlot* slot, uint16_t* destination);

}  // namespace irvex
