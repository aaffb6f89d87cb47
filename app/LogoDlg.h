// The splash window (template 233): shows "SplashLogo.bmp" of the current
// folder at its own size, centred on the work area of the nearest monitor,
// and closes itself after five seconds. A file that is no readable picture
// ends the window at once, before it shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/dialog.h"

class CLogoDlg : public pv::kit::Dialog {
public:
    static constexpr uint32_t kCloseTimer = 100;
    static constexpr uint32_t kShowMs = 5000;
    static constexpr const char* kFileName = "SplashLogo.bmp";

    // path: the picture to show (the program passes kFileName).
    explicit CLogoDlg(std::string path = kFileName);

    int GetPictureWidth() const { return m_nWidth; }
    int GetPictureHeight() const { return m_nHeight; }

protected:
    bool OnInitDialog() override;
    void OnPaint() override;
    bool OnEraseBkgnd() override { return true; }
    void OnTimer(uint32_t id) override;
    void OnClose() override;

private:
    bool LoadPicture();

    std::string m_strPath;
    std::vector<uint8_t> m_picture;  // premultiplied BGRA, m_nWidth * 4 per row
    int m_nWidth = 0;
    int m_nHeight = 0;
};
