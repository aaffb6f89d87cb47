/*
 * Zeroes a thermal frame in place, array by array; the slot index, measured image, histogram
 * setup, ROI statistics and targets keep their old values.
 */
#include "camera/FrameRecords.h"

#include <cstring>

void STRUCT_IR_FRAME::Clear() {
    // sizeof covers the whole array because the buffers are members of the record, not pointers.
    std::memset(pLevelTemp, 0, sizeof(pLevelTemp));
    std::memset(pDisplayTemp, 0, sizeof(pDisplayTemp));
    std::memset(pGrey, 0, sizeof(pGrey));
    std::memset(pPaletted, 0, sizeof(pPaletted));
    std::memset(pIsotherm, 0, sizeof(pIsotherm));
    std::memset(pSpare, 0, sizeof(pSpare));
    std::memset(pBackground, 0, sizeof(pBackground));
    std::memset(pDetect, 0, sizeof(pDetect));
    std::memset(pMask, 0, sizeof(pMask));
    std::memset(pHistCount, 0, sizeof(pHistCount));
    std::memset(pHistTemp, 0, sizeof(pHistTemp));
    dwStamp = 0;
    bIsotherm = 0;
    nTrailing[0] = 0;
    nTrailing[1] = 0;
}
