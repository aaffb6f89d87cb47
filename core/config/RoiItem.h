// One of the twenty region-of-interest slots of the connected camera: its
// shape in image and screen coordinates, outline points and handles, name and
// colour. A plain record; the region-of-interest manager owns the slots.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/gfx/types.h"
#include "platform/os/geometry.h"

struct STRUCT_ROI_ITEM {
    static constexpr int kMaxPoints = 20;

    using PointF = pv::gfx::PointF;
    using RectF = pv::gfx::RectF;
    // A handle's square on screen and whether the pointer is over it.
    struct Handle {
        RectF rcBox;
        int bHot = 0;
    };

    int m_nIndex = -1;  // slot 0..19, also the ROI index given to the camera
    int m_bUsed = 0;    // holds an ROI; sent to the camera as its enable flag
    int m_nType = 2;    // 2 rectangle, 4 polygon
    // During a group drag: a rectangle's offset from the group rect's left and
    // top (left, top) and its width and height (right, bottom).
    pv::Rect m_rcDragOffset{0, 0, 0, 0};
    // During a group drag: a polygon's first point relative to the group
    // rect's left-top, every further point relative to the first.
    std::array<pv::Point, kMaxPoints> m_aDragOffset{};
    RectF m_rcScreen;                                  // rectangle on screen
    pv::Rect m_rcCorners{0, 0, 0, 0};                  // image corners, normalised
    std::array<PointF, kMaxPoints> m_pScreenPoints{};  // 8 handle points or the polygon's points
    pv::Rect m_rcImage{0, 0, 0, 0};  // a rectangle's image rect, a polygon's bounding box
    int m_nPointCount = 0;           // 8 for a rectangle, the polygon's point count
    std::array<pv::Point, kMaxPoints> m_pImagePoints{};  // polygon points in image coordinates
    int m_bHover = 0;                                    // the pointer is over this ROI
    std::array<Handle, kMaxPoints> m_pHandles{};
    std::string m_strName;    // label name
    uint32_t m_clrColor = 0;  // outline and label colour, 0x00BBGGRR
};
