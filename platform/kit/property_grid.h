// The kit's property grid: named values in two columns, in groups and nested
// groups, under a header with two captions and above a pane that describes
// the current item. A value is edited in place: as text, from a drop-down list
// of options, with a slider, or as text beside a browse button. Items are kit
// objects that dialogs subclass to check or take a new value themselves.
//
//   auto group = std::make_unique<pv::kit::Property>("Alarm");
//   auto item = std::make_unique<pv::kit::Property>("Delay", int32_t{1000}, "ms", 16);
//   group->AddSubItem(std::move(item));
//   grid.AddProperty(std::move(group));
//   // the grid's parent: OnNotify(gridId, pv::kit::kPropertyChanged, Property*)
//
// Threads: UI thread only, as every window of the kit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/kit/window.h"

class QTreeWidgetItem;

namespace pv::kit {

// OnNotify code of the grid's parent: an item took a new value; info is the Property*.
constexpr uint32_t kPropertyChanged = 0x0725;

// A value of an item: empty, a switch, a signed or unsigned 32-bit number, or text.
using PropValue = std::variant<std::monostate, bool, int32_t, uint32_t, std::string>;

class PropertyGrid;

class Property {
public:
    // A group: a caption with items (and groups) below it.
    explicit Property(const std::string& groupName);
    // An item: name, value, the description pane's text and an id to find it by.
    Property(const std::string& name, PropValue value, const std::string& description = {},
             uint32_t id = 0);
    virtual ~Property();
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    bool IsGroup() const { return m_group; }
    // Adds an item or group below this group (which owns it); false for an item.
    bool AddSubItem(std::unique_ptr<Property> item);
    size_t GetSubItemsCount() const { return m_children.size(); }
    Property* GetSubItem(size_t index) const;
    Property* GetParent() const { return m_parent; }
    PropertyGrid* GetGrid() const { return m_grid; }

    uint32_t GetID() const { return m_id; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetDescription() const { return m_description; }

    const PropValue& GetValue() const { return m_value; }
    // Sets the value without a change notice; the grid shows it at once.
    void SetValue(const PropValue& value);
    // The value as the grid shows it.
    std::string FormatValue() const;

    // Option lists: the value is the text of the chosen option.
    void AddOption(const std::string& text);
    const std::vector<std::string>& GetOptions() const { return m_options; }
    // Free text besides the options (on by default).
    void AllowEdit(bool allow) { m_allowEdit = allow; }
    bool IsAllowEdit() const { return m_allowEdit; }
    // Index of the value among the options; -1 when it is none of them.
    int32_t GetSelectedOption() const;
    // Shows option index: a negative index empties the value, an index beyond
    // the list leaves it (false).
    bool SelectOption(int32_t index);

    // Texts of a switch's two values.
    void SetBoolLabels(const std::string& trueText, const std::string& falseText);

    void Enable(bool enable);
    bool IsEnabled() const { return m_enabled; }

    // Colour of a group's caption (0x00BBGGRR); the theme's text colour until set.
    void SetCaptionColor(uint32_t color);

    // Edited with a slider over min..max instead of text.
    void SetSliderRange(int32_t min, int32_t max);
    bool HasSlider() const { return m_slider; }
    int32_t GetSliderMin() const { return m_sliderMin; }
    int32_t GetSliderMax() const { return m_sliderMax; }

    // A browse button beside the value's editor.
    void EnableButton(bool enable) { m_button = enable; }
    bool HasButton() const { return m_button; }
    void SetButtonPressed(bool pressed);
    bool IsButtonPressed() const { return m_buttonPressed; }

    // The error indication: a mark beside the name in its colour, the message
    // in the description pane and the tool tip, until cleared.
    void ShowError(const std::string& message, char mark, uint32_t color);
    void ClearError();
    bool HasError() const { return m_errorMark != 0; }
    const std::string& GetErrorMessage() const { return m_errorMessage; }
    char GetErrorMark() const { return m_errorMark; }

    // Draws the item's row again (and its editor's state).
    void Redraw();
    // The change notice to the grid's parent.
    void NotifyChanged();

    // In-place editing, called by the grid. OnUpdateValue: editing ended with
    // new text, or the slider moved; true when the value was taken, false
    // refuses it and keeps the editor open. The default parses the editor's
    // text into the value's type (a slider: its position) and sends the change
    // notice when the value changed.
    virtual bool OnUpdateValue();
    // Editing ends (taken or cancelled); the default closes the editor.
    virtual bool OnEndEdit();
    // The browse button was pressed.
    virtual void OnClickButton() {}

private:
    friend class PropertyGrid;
    void AttachTo(PropertyGrid* grid);

    bool m_group = false;
    std::string m_name;
    std::string m_description;
    uint32_t m_id = 0;
    PropValue m_value;
    std::vector<std::string> m_options;
    bool m_allowEdit = true;
    std::string m_trueText = "True";
    std::string m_falseText = "False";
    bool m_enabled = true;
    bool m_hasCaptionColor = false;
    uint32_t m_captionColor = 0;
    bool m_slider = false;
    int32_t m_sliderMin = 0;
    int32_t m_sliderMax = 100;
    bool m_button = false;
    bool m_buttonPressed = false;
    std::string m_errorMessage;
    char m_errorMark = 0;
    uint32_t m_errorColor = 0;
    Property* m_parent = nullptr;
    PropertyGrid* m_grid = nullptr;
    QTreeWidgetItem* m_item = nullptr;  // the grid's row, owned by the grid's tree
    std::vector<std::unique_ptr<Property>> m_children;
};

class PropertyGrid : public Window {
public:
    PropertyGrid();
    ~PropertyGrid() override;

    // A child of parent in rect (its client coordinates), framed, with a tab stop.
    bool Create(Window* parent, const Rect& rect, uint32_t id);

    void EnableHeader(bool enable);
    void SetHeaderCaptions(const std::string& left, const std::string& right);
    void EnableDescriptionArea(bool enable);
    void SetAlternateRows(bool enable);
    // Pixels above and below the text of each row.
    void SetRowTextInset(int32_t pixels);

    // Adds a top-level group or item; the grid owns it.
    Property* AddProperty(std::unique_ptr<Property> prop);
    size_t GetPropertyCount() const { return m_props.size(); }
    Property* GetProperty(size_t index) const;
    // The item with the id, searched through every group; null when none.
    Property* FindItemByID(uint32_t id) const;

    void SetCurSel(Property* prop);
    Property* GetCurSel() const;

    // Opens the in-place editor of an enabled item (ending another edit
    // first); false for groups, disabled items and when the other edit refused.
    bool EditItem(Property* prop);
    Property* GetEditingItem() const { return m_editing; }
    // The editor's text; empty without a text editor.
    std::string GetInPlaceText() const;
    void SetInPlaceText(const std::string& text);
    // The slider editor's position; moving it is one step of the user's.
    int32_t GetInPlaceSliderPos() const;
    void SetInPlaceSliderPos(int32_t pos);
    // Ends the edit as Return does: the item's OnUpdateValue, and when it took
    // the value its OnEndEdit. False when the value was refused.
    bool CommitEdit();
    // Ends the edit as Escape does: OnEndEdit only, the value stays.
    void CancelEdit();
    // Closes the editor (what OnEndEdit does by default).
    void EndEditItem();
    // Presses an item's browse button.
    void ClickButton(Property* prop);
    // Focus to the open editor, else to the grid.
    void FocusEditorOrGrid();

    // Text of the description pane now (name, description or error).
    std::string GetDescriptionText() const;

    // Called by the items.
    void OnPropertyChanged(Property* prop);
    void RedrawItem(Property* prop);

protected:
    bool CreateForTemplate(Window* parent, const ControlTemplate& control,
                           const Rect& rect) override;
    // Return and Escape end an open edit here instead of reaching the dialog.
    bool PreTranslateMessage(const Msg& msg) override;

private:
    friend class Property;
    struct Impl;
    void Build(Property* prop, QTreeWidgetItem* parentItem);
    void UpdateRow(Property* prop);
    void UpdateDescription();

    std::unique_ptr<Impl> m_impl;
    std::vector<std::unique_ptr<Property>> m_props;
    Property* m_editing = nullptr;
};

}  // namespace pv::kit
