// Items of the environment settings dialog's property grid: a group with a
// caption in the highlight colour, an integer checked against a fixed range,
// an integer edited with a slider, and the output folder with its browse button.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/kit/property_grid.h"

// A top-level group; its caption shows in m_clrCaption (Config.ini HIGHLIGHT_RGBCOLOR).
class CPropEx : public pv::kit::Property {
public:
    CPropEx(const std::string& caption, uint32_t clrCaption);

    uint32_t m_clrCaption;  // 0x00BBGGRR
};

// An integer that a new text must keep inside m_nMin..m_nMax: anything else
// (text that is no number counts as 0) shows "!" with text 50187 and is
// refused, the editor staying open.
class CRangeValidationProp : public pv::kit::Property {
public:
    // 100..10000.
    CRangeValidationProp(const std::string& name, uint32_t id, int32_t value,
                         const std::string& description);

    bool OnUpdateValue() override;
    bool OnEndEdit() override;

    const int32_t m_nMin;
    const int32_t m_nMax;
    const std::string m_strError;  // text 50187 with the two bounds

protected:
    CRangeValidationProp(const std::string& name, uint32_t id, pv::kit::PropValue value,
                         const std::string& description, int32_t min, int32_t max);
};

// A size limit of a snapshot folder in GiB: an unsigned number of at least 1,
// since the disk watch divides by it.
class CSpaceLimitProp : public CRangeValidationProp {
public:
    CSpaceLimitProp(const std::string& name, uint32_t id, uint32_t value,
                    const std::string& description);
};

// An integer edited with the grid's slider; every changed position is one
// change notice, and the number beside the slider follows the thumb.
class CSliderProp : public pv::kit::Property {
public:
    CSliderProp(const std::string& name, uint32_t id, int32_t value,
                const std::string& description);
    // Set by the creator right after construction.
    void SetRange(int32_t min, int32_t max);

    int32_t m_nMin = 0;
    int32_t m_nMax = 100;
};

// The output folder (item id 4): its browse button opens one folder chooser
// at a time, on the UI thread; the chosen folder ends with one "/".
class CThreadFileProp : public pv::kit::Property {
public:
    static constexpr uint32_t kId = 4;

    CThreadFileProp(const std::string& name, const std::string& folder,
                    const std::string& description);

    void OnClickButton() override;

    // The chooser the button opens (the kit's folder browser unless a test
    // puts its own); returns the previous one.
    using FolderChooser =
        std::function<bool(pv::kit::Window* owner, const std::string& title, std::string& path)>;
    static FolderChooser SetFolderChooser(FolderChooser chooser);

    uint32_t m_ulBrowseFlags = 1;  // file-system folders only

private:
    bool m_bBrowsing = false;
};
