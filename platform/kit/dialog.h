// Dialogs of the kit: a window built from a template described in code (its
// controls with their ids and dialog-unit rectangles), run modally with an
// int result or created modeless.
//
//   const pv::kit::DialogTemplate kTemplate131{131, 241, 182, pv::kit::kDialogCaption, "Isotherm",
//       {{1001, pv::kit::ControlKind::GroupBox, 8, 7, 224, 130, ""},
//        {1091, pv::kit::ControlKind::Edit, 131, 24, 87, 14, ""},
//        {1, pv::kit::ControlKind::Button, 93, 148, 65, 24, "OK", pv::kit::kButtonDefault}}};
//
//   class CIsothermPropDlg : public pv::kit::Dialog {
//   public:
//       CIsothermPropDlg(pv::kit::Window* parent) : Dialog(kTemplate131, parent) {
//           BindControl(1074, m_btnColor);       // a member control instead of a plain one
//       }
//   protected:
//       bool OnInitDialog() override;
//       void OnCommand(uint32_t id, uint32_t code) override {  // buttons, edits, menus
//           if (id == 1091 && code == pv::kit::kEnKillFocus) { ...; return; }
//           Dialog::OnCommand(id, code);         // IDOK -> OnOK, IDCANCEL -> OnCancel
//       }
//   };
//   int result = CIsothermPropDlg(&main).DoModal();   // pv::kit::kIdOk or kIdCancel
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/window.h"

class QEventLoop;

namespace pv::kit {

// Results and ids of the standard buttons.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Notification codes that controls send with OnCommand.
constexpr uint32_t kBnClicked = 0;
constexpr uint32_t kEnSetFocus = 0x0100;
constexpr uint32_t kEnKillFocus = 0x0200;
constexpr uint32_t kEnChange = 0x0300;
constexpr uint32_t kCbnSelChange = 1;
constexpr uint32_t kBnSetFocus = 6;

enum class ControlKind {
    Static,  // text (or a placeholder frame that a window takes over)
    GroupBox,
    Edit,
    BrowseEdit,  // edit with a browse button (file or folder)
    Button,      // push button
    FlatButton,  // kit button with state images and text colours
    CheckBox,
    ImageCheckBox,
    RadioButton,
    Spin,
    Slider,
    ColorButton,
    ComboBox,
    List,
    Progress,
    Tiles,
    Custom,  // a window of the dialog's own (bound with BindControl)
};

// Control styles of a template (which ones apply depends on the kind).
constexpr uint32_t kCtlGroup = 0x0001;  // first control of a radio group / tab group
constexpr uint32_t kCtlDisabled = 0x0002;
constexpr uint32_t kCtlHidden = 0x0004;
constexpr uint32_t kButtonDefault = 0x0010;  // Return presses it
constexpr uint32_t kEditReadOnly = 0x0100;
constexpr uint32_t kEditMultiLine = 0x0200;
constexpr uint32_t kEditNumber = 0x0400;
constexpr uint32_t kEditPassword = 0x0800;
constexpr uint32_t kStaticCenter = 0x1000;
constexpr uint32_t kStaticRight = 0x2000;
constexpr uint32_t kStaticFrame = 0x4000;  // a frame only, no text
constexpr uint32_t kSliderVertical = 0x10000;

// One control: id, kind, rectangle in dialog units (x, y, width, height), text, styles.
struct ControlTemplate {
    uint32_t id = 0;
    ControlKind kind = ControlKind::Static;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    std::string text;
    uint32_t style = 0;
};

// Dialog styles.
constexpr uint32_t kDialogCaption = 0x0001;     // top-level with caption and close box
constexpr uint32_t kDialogPopup = 0x0002;       // top-level without frame
constexpr uint32_t kDialogThinBorder = 0x0004;  // with kDialogPopup: a 1-pixel frame
constexpr uint32_t kDialogChild = 0x0008;       // child window of its parent (modeless)
constexpr uint32_t kDialogResizable = 0x0010;
constexpr uint32_t kDialogNoClose = 0x0020;  // with kDialogCaption: the close box is greyed

struct DialogTemplate {
    uint32_t id = 0;
    int32_t cx = 0;  // client size in dialog units
    int32_t cy = 0;
    uint32_t style = kDialogCaption;
    std::string caption;
    std::vector<ControlTemplate> controls;
    std::string fontName = "MS Shell Dlg";
    int32_t pointSize = 8;
};

// Pixels per dialog-unit base: cx per 4 horizontal units, cy per 8 vertical ones.
struct DialogBaseUnits {
    int32_t cx = 0;
    int32_t cy = 0;
};
// Base units of a template font at 96 DPI (the Windows dialog fonts map to
// Liberation Sans). UI thread.
DialogBaseUnits GetDialogBaseUnits(const std::string& fontName, int32_t pointSize);
// The dialog-unit rectangle (x, y, cx, cy) in pixels.
Rect MapDialogRect(const DialogBaseUnits& units, int32_t x, int32_t y, int32_t cx, int32_t cy);
// Family a template or program font name maps to ("MS Shell Dlg" -> "Liberation Sans").
std::string MapFontName(const std::string& faceName);
// Pixel height of a point size at 96 DPI (8 -> 11).
int32_t PointsToPixels(int32_t pointSize);

class Dialog : public Window {
public:
    explicit Dialog(const DialogTemplate& dialogTemplate, Window* parent = nullptr);
    ~Dialog() override;

    // Shows the dialog modally and returns EndDialog's code (-1 when the
    // window could not be made). Top-level dialogs are centred on the parent,
    // or on the primary screen's work area without one. UI thread.
    int DoModal();
    // Creates the dialog modeless (a child of the parent with kDialogChild).
    // For one that deletes itself once closed: make it with new and SetAutoDelete(true).
    bool CreateModeless(Window* parent);
    // Ends a modal dialog with code; destroys a modeless one.
    void EndDialog(int code);
    bool IsModal() const { return m_loop != nullptr; }

    // Before DoModal or CreateModeless: control id is created into member
    // (a kit control class or any window) instead of a plain control.
    void BindControl(uint32_t id, Window& member);
    // The control of a template id as its kit class; null when absent or of another class.
    template <typename T>
    T* Control(uint32_t id) const {
        return dynamic_cast<T*>(GetDlgItem(id));
    }

    const DialogTemplate& Template() const { return m_template; }
    DialogBaseUnits BaseUnits() const;
    Rect MapDialogRect(int32_t x, int32_t y, int32_t cx, int32_t cy) const;

protected:
    // After the controls exist; the dialog shows once it returns.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(kIdOk); }
    virtual void OnCancel() { EndDialog(kIdCancel); }
    // Clicks of IDOK and IDCANCEL (Return and Escape, their buttons) go to OnOK and OnCancel.
    void OnCommand(uint32_t id, uint32_t code) override;
    // The close box cancels.
    void OnClose() override { OnCancel(); }
    // Return presses the default button (IDOK without one), Escape IDCANCEL;
    // a subclass that overrides it calls it for the keys it leaves.
    void OnKeyDown(uint32_t virtualKey) override;

private:
    bool Build(Window* parent, bool modal);

    DialogTemplate m_template;
    Window* m_owner;
    std::map<uint32_t, Window*> m_bound;              // borrowed member controls
    std::vector<std::unique_ptr<Window>> m_controls;  // plain controls of the template
    QEventLoop* m_loop = nullptr;                     // running DoModal's loop
    int m_result = -1;
    bool m_ended = false;
};

// A kit control for a template kind (the controls' own classes); a plain
// window for Custom.
std::unique_ptr<Window> MakeControl(ControlKind kind);

// Where a window of size cx x cy sits centred on the area.
Rect CenterRect(int32_t cx, int32_t cy, const Rect& area);

}  // namespace pv::kit
