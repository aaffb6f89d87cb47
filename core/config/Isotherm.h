// One of the four isotherms of the connected camera, also the in-memory form
// of an ISOTHERM_INFO row. Isotherm 0 is the alarm tool's band. A plain record.
#pragma once

#include <cstdint>

struct STRUCT_ISOTHERM {
    // Colour of each slot, 0x00BBGGRR: red, yellow, blue, green.
    static constexpr uint32_t kSlotColors[4] = {0x0000FF, 0x00FFFF, 0xFF0000, 0x00FF00};

    int m_nIndex = -1;                 // ISO_INDEX: slot 0..3; -1 in an empty record
    int m_bEnable = 0;                 // 1 while the isotherm is applied
    int m_nTrackBy = 1;                // ISO_TRACKBY: 1 bounds are temperatures, 0 palette levels
    float m_fMinTemp = 0.0f;           // ISO_MIN_TEMP, degrees Celsius
    float m_fMaxTemp = 0.0f;           // ISO_MAX_TEMP, degrees Celsius
    int m_nMinVal = 0;                 // ISO_MIN_VAL, level 0..255
    int m_nMaxVal = 0;                 // ISO_MAX_VAL, level 0..255
    uint32_t m_clrColor = 0xFFFFFFFF;  // ISO_COLOR, 0x00BBGGRR
    // ISO_TYPE: 1 interval, 2 above (upper bound at the range top), 3 below
    // (lower bound at the range bottom); 0 in a new or reset record.
    int m_nType = 0;
    // Marker state of the isotherm bar.
    int m_bHover = 0;
    int m_bDrag = 0;

    // Resets the record to slot index: that slot's colour (other indexes keep
    // the colour), not enabled, bounds by temperature, zero bounds, type 0.
    void Init(int index) {
        m_nIndex = index;
        if (index >= 0 && index < 4)
            m_clrColor = kSlotColors[index];
        m_bEnable = 0;
        m_nTrackBy = 1;
        m_fMinTemp = m_fMaxTemp = 0.0f;
        m_nMinVal = m_nMaxVal = 0;
        m_nType = 0;
        m_bHover = m_bDrag = 0;
    }
};
