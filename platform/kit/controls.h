// The kit's controls. Each is a Window; a dialog template creates them by
// kind (or into a bound member), and they report to their parent window:
// clicks and edit notices as OnCommand(id, code), notices with a record
// (spin deltas, tile clicks) as OnNotify(id, code, record).
// Pictures are PNG or SVG resources of the program by id
// (pv::gfx::FindResource); an SVG one is drawn at the size it is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/dialog.h"
#include "platform/kit/painter.h"
#include "platform/kit/window.h"

namespace pv::kit {

// Further notice codes.
constexpr uint32_t kSliderMoved = 0x0400;   // OnCommand: the slider's position changed
constexpr uint32_t kUdnDeltaPos = 0x0722;   // OnNotify with SpinDelta*: non-zero vetoes
constexpr uint32_t kTileClicked = 0x0723;   // OnNotify with const Tile*
constexpr uint32_t kColorChanged = 0x0724;  // OnCommand: a colour was chosen

// Static text, or a frame when made with kStaticFrame.
class Static : public Window {
public:
    void SetTextColor(uint32_t color);
    void SetFont(const FontSpec& font);

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;
};

class GroupBox : public Window {
protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;
};

// One-line or multi-line edit. Notices: kEnChange, kEnSetFocus, kEnKillFocus.
class Edit : public Window {
public:
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const;
    void SetLimitText(int32_t maxChars);
    // Selects characters first..last-1; (0, -1) selects everything.
    void SetSel(int32_t first, int32_t last);
    void SetFont(const FontSpec& font);
    bool IsMultiLine() const { return m_multiLine; }

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;
    bool CreateEdit(Window* parent, const ControlTemplate& control, const Rect& rect);

private:
    bool m_multiLine = false;
};

// An edit with a browse button that opens a file or folder chooser.
class BrowseEdit : public Edit {
public:
    // filter as for BrowseForFile ("Sounds (*.wav);;All files (*)").
    void EnableFileBrowse(const std::string& filter, const std::string& title = {});
    void EnableFolderBrowse(const std::string& title = {});
    // Runs the chooser as the button does; true when a path was chosen (the
    // edit then holds it and the parent gets kEnChange).
    bool Browse();

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;

private:
    bool m_folder = false;
    std::string m_filter = "All files (*)";
    std::string m_title;
};

// Push button: kBnClicked, and kBnSetFocus when it gets the focus.
class Button : public Window {
protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;
};

// A flat button drawn from three pictures (normal, hover, pressed) with a
// text colour per state. kBnClicked. A state without picture uses normal's.
class FlatButton : public Window {
public:
    void SetImages(uint32_t normalId, uint32_t hoverId, uint32_t pressedId);
    void SetTextColors(uint32_t normal, uint32_t hover, uint32_t pressed);
    void SetFaceColor(uint32_t color);
    void SetFont(const FontSpec& font);
    // The state the button shows now: 0 normal, 1 hover, 2 pressed.
    int GetState() const;
    struct Look;

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;

private:
    std::shared_ptr<Look> m_look;
};

class CheckBox : public Window {
public:
    bool GetCheck() const;
    void SetCheck(bool checked);

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;
};

// A check box shown as a picture: one for unchecked, one for checked.
class ImageCheckBox : public CheckBox {
public:
    void SetImages(uint32_t uncheckedId, uint32_t checkedId);
    void SetTextColor(uint32_t color);

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;

private:
    std::shared_ptr<FlatButton::Look> m_look;
};

// Radio button; a template's kCtlGroup starts a group, the radio buttons
// after it (up to the next kCtlGroup) belong to it and check exclusively.
class RadioButton : public Window {
public:
    ~RadioButton() override;
    bool GetCheck() const;
    void SetCheck(bool checked);  // unchecks the others of the group

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;

private:
    std::shared_ptr<std::vector<RadioButton*>> m_group;
};

// Up/down arrows. Each press asks the parent with OnNotify(id, kUdnDeltaPos,
// SpinDelta*); a non-zero result vetoes the step, otherwise pos += delta
// within the range.
struct SpinDelta {
    int32_t pos;
    int32_t delta;
};
class Spin : public Window {
public:
    void SetRange(int32_t lower, int32_t upper);
    void SetPos(int32_t pos);
    int32_t GetPos() const { return m_pos; }
    // The step the arrows take (delta +1 up, -1 down).
    void Step(int32_t delta);

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;

private:
    int32_t m_lower = 0;
    int32_t m_upper = 100;
    int32_t m_pos = 0;
};

// Slider: kSliderMoved while the position changes.
class Slider : public Window {
public:
    void SetRange(int32_t lower, int32_t upper);
    void SetPos(int32_t pos);
    int32_t GetPos() const;
    void SetTicFreq(int32_t step);

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;
};

// Colour button: shows the colour; a click opens a palette of 14 columns with
// an "other" entry for any colour. kColorChanged when one is chosen.
class ColorButton : public Window {
public:
    static constexpr int kColumns = 14;
    void SetColor(uint32_t color);
    uint32_t GetColor() const { return m_color; }
    void SetOtherText(const std::string& text) { m_otherText = text; }
    // The palette's colours, row by row (kColumns per row).
    static const std::vector<uint32_t>& Palette();
    // Opens the palette as a click does.
    void ShowPalette();
    // Picks a colour as the palette does (SetColor, then kColorChanged).
    void Choose(uint32_t color);

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;

private:
    uint32_t m_color = 0;
    std::string m_otherText = "Other...";
};

// Drop-down list: kCbnSelChange.
class ComboBox : public Window {
public:
    int32_t AddString(const std::string& text);
    void ResetContent();
    int32_t GetCurSel() const;
    void SetCurSel(int32_t index);
    int32_t GetCount() const;

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;
};

// Tiles in captioned groups (the start dialog). A click on a tile sends
// OnNotify(id, kTileClicked, const Tile*) to the parent.
struct Tile {
    int32_t group = 0;
    std::string title;
    uint32_t textColor = 0xFFFFFF;
    uint32_t backColor = 0x464646;
    uint32_t pictureId = 0;  // PNG resource, 0 none
    uintptr_t userData = 0;
};
class Tiles : public Window {
public:
    void SetGroupCaption(int32_t group, const std::string& caption, uint32_t color);
    void AddTile(const Tile& tile);
    void RemoveAll();
    const std::vector<Tile>& GetTiles() const { return m_tiles; }
    void SetBackColor(uint32_t color) { m_back = color; }
    void SetBackgroundImage(uint32_t pictureId) { m_backgroundId = pictureId; }
    void SetTileSize(int32_t cx, int32_t cy);
    void SetCaptionFont(const FontSpec& font) { m_captionFont = font; }
    void SetTitleFont(const FontSpec& font) { m_titleFont = font; }
    // Lays the tiles out again and repaints.
    void RecalcLayout();
    // Rectangle of tile index (client coordinates), empty when there is none.
    Rect GetTileRect(size_t index) const;
    // Index of the tile at the point, -1 for none.
    int32_t HitTest(Point pt) const;

protected:
    void OnPaint() override;
    bool OnEraseBkgnd() override { return true; }
    void OnSize(uint32_t type, int32_t cx, int32_t cy) override;
    void OnLButtonUp(uint32_t flags, Point pt) override;

private:
    struct Group {
        std::string caption;
        uint32_t color = 0xE6E6E6;
        Rect rect{0, 0, 0, 0};
    };
    std::vector<Group> m_groups;
    std::vector<Tile> m_tiles;
    std::vector<Rect> m_rects;
    uint32_t m_back = 0x2B2B2B;
    uint32_t m_backgroundId = 0;
    int32_t m_tileWidth = 150;
    int32_t m_tileHeight = 120;
    FontSpec m_captionFont{"Microsoft Sans Serif", 17, 500};
    FontSpec m_titleFont{"Microsoft Sans Serif", 15, 800};
};

}  // namespace pv::kit
