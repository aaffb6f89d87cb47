// Frame post-processing is not built yet: a frame that asks for it is
// refused with -20 so no caller mistakes an untouched frame for a processed
// one. The post-processing family replaces this file.
#include "camlink/FrameSteps.h"

namespace irvex {

int16_t ShiftFrameOffset(IRF_IR_CAM_DATA_T*, CamDataSlot*) {
    return IRF_ERR_UNSUPPORTED;
}

int16_t FilterMean3x3(IRF_IR_CAM_DATA_T*, CamDataSlot*, uint16_t*) {
    return IRF_ERR_UNSUPPORTED;
}

int16_t FilterMedianColumns(IRF_IR_CAM_DATA_T*, CamDataSlot*, uint16_t*) {
    return IRF_ERR_UNSUPPORTED;
}

int16_t FilterMedian3x3(IRF_IR_CAM_DATA_T*, CamDataSlot*, uint16_t*) {
    return IRF_ERR_UNSUPPORTED;
}

}  // namespace irvex
