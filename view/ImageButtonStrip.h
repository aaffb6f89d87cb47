// A row of up to ten image buttons along the right edge of a window that
// draws itself: layout, pictures and the hover and press states from the
// owner's mouse messages. It draws nothing; the owner draws each button.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/imaging.h"
#include "platform/gfx/render.h"
#include "platform/gfx/text.h"
#include "platform/kit/menu.h"
#include "platform/os/geometry.h"

struct STRUCT_CAMERA_RECORD;

// One button (a plain record; the strip owns ten).
struct STRUCT_STRIP_BUTTON {
    pv::gfx::Bitmap* m_pImage = nullptr;
    pv::gfx::TextFormat* m_pTextFormat = nullptr;
    int m_nImageId = 0;
    std::vector<pv::kit::MenuItem> m_menu;  // the owner's popup menu of the button
    int m_bHasMenu = 1;
    int m_nMenuId = 0;
    pv::Rect m_rcImage{0, 0, 0, 0};
    pv::Rect m_rcButton{0, 0, 0, 0};  // hit and highlight area
    int m_nCommand = 0;
    std::string m_strText;
    int m_bHover = 0;
    int m_bPressed = 0;

    STRUCT_STRIP_BUTTON() = default;
    STRUCT_STRIP_BUTTON(const STRUCT_STRIP_BUTTON&) = delete;
    STRUCT_STRIP_BUTTON& operator=(const STRUCT_STRIP_BUTTON&) = delete;
    ~STRUCT_STRIP_BUTTON();
};

// UI thread only.
class CImageButtonStrip {
public:
    static constexpr int kMaxButtons = 10;

    // Places every used button against the right edge x.
    void Layout(int right);
    // Pictures from the program's PNG resources through the given factory and target.
    void LoadImages(pv::gfx::ImagingFactory* wic, pv::gfx::RenderTarget* target);
    // Label formats and pictures through the camera record's render block.
    void LoadResources();
    // Each returns TRUE when the owner must act (see the header of each).
    bool OnMouseMove(pv::Point pt);    // repaint
    bool OnLButtonDown(pv::Point pt);  // a button was pressed: capture and repaint
    bool OnLButtonUp(pv::Point pt);    // release the capture, repaint, act on m_nHover
    void ResetStates();

    STRUCT_CAMERA_RECORD* m_pCameraRecord = nullptr;
    STRUCT_STRIP_BUTTON m_aButtons[kMaxButtons];
    int m_nCount = 0;
    int m_nRightMargin = 0;
    int m_nSpacing = 0;
    int m_nHover = -1;
    int m_nPressed = -1;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    int m_nButtonWidth = 0;
    int m_nButtonHeight = 0;

private:
    int Used() const;
};
