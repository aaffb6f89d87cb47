/*
 * Shows a tree of properties in a two-column QTreeWidget with a description pane below, and edits
 * one value at a time in a widget laid over its value cell. The grid owns the top-level properties
 * and each group its children; Build links a property and its tree item by raw pointers in both
 * directions. EditItem opens the editor, and CommitEdit has the property read it back in
 * OnUpdateValue and close it in OnEndEdit. A changed value goes to the parent window as a
 * notification. m_editing and the editor pointers in Impl describe the one open editor and are set
 * and cleared together.
 */
#include "platform/kit/property_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "platform/kit/application.h"
#include "platform/kit/dialog.h"
#include "platform/kit/host_qt.h"
#include "platform/os/format.h"

namespace pv::kit {

namespace {

// Data roles kept on column 0 of an item: the property behind the row, its error mark and the
// mark's colour.
constexpr int kPropRole = Qt::UserRole;
constexpr int kMarkRole = Qt::UserRole + 1;
constexpr int kMarkColorRole = Qt::UserRole + 2;
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkEscape = 0x1B;

Property* PropOf(const QTreeWidgetItem* item) {
    return item != nullptr ? static_cast<Property*>(item->data(0, kPropRole).value<void*>())
                           : nullptr;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Rows with the text inset above and below, and the error mark at the right
// end of the name.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
    // Pixels above and below the text. sizeHint reads it, so a change shows only after a new
    // layout, which SetRowTextInset asks for.
    int inset = 3;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The inset only ever raises the height: a font 13 pixels high with an inset of 3 needs at
        // least 19, and a taller hint from the base class is kept.
        s.setHeight(std::max(s.height(), option.fontMetrics.height() + 2 * inset));
        return s;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QString mark = index.data(kMarkRole).toString();
        if (index.column() != 0 || mark.isEmpty())
            return;
        // The view goes on to use this painter for other cells, so the bold font and the mark's
        // pen must not leak out.
        painter->save();
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(index.data(kMarkColorRole).value<QColor>());
        painter->drawText(option.rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                          mark);
        painter->restore();
    }
};

QString Hex(uint32_t colorRef) {
    return detail::ToQColor(colorRef).name();
}

}  // namespace

// ---- Property ----

Property::Property(const std::string& groupName) : m_group(true), m_name(groupName) {}

Property::Property(const std::string& name, PropValue value, const std::string& description,
                   uint32_t id)
    : m_name(name), m_description(description), m_id(id), m_value(std::move(value)) {}

// Makes the grid forget the edit when the edited property goes, so that a later CommitEdit or
// EndEditItem does not follow a dead pointer.
Property::~Property() {
    if (m_grid != nullptr && m_grid->m_editing == this)
        m_grid->m_editing = nullptr;
}

// Takes ownership, and a refused item is destroyed on return. A child added while the group is in
// no grid simply waits: AttachTo and Build reach it later through its parent. In a grid that
// already has rows, the child gets its row at once.
bool Property::AddSubItem(std::unique_ptr<Property> item) {
    if (!m_group || !item)
        return false;
    item->m_parent = this;
    m_children.push_back(std::move(item));
    Property* added = m_children.back().get();
    if (m_grid != nullptr) {
        added->AttachTo(m_grid);
        if (m_item != nullptr)
            m_grid->Build(added, m_item);
    }
    return true;
}

Property* Property::GetSubItem(size_t index) const {
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

void Property::AttachTo(PropertyGrid* grid) {
    m_grid = grid;
    for (auto& child : m_children)
        child->AttachTo(grid);
}

// Redraws the row but does not call NotifyChanged, which OnUpdateValue does for edits. An open
// editor keeps what it shows; SetInPlaceText and SetInPlaceSliderPos change that.
void Property::SetValue(const PropValue& value) {
    m_value = value;
    Redraw();
}

std::string Property::FormatValue() const {
    struct Text {
        const Property& p;
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? p.m_trueText : p.m_falseText; }
        std::string operator()(int32_t n) const { return std::to_string(n); }
        std::string operator()(uint32_t n) const { return std::to_string(n); }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Text{*this}, m_value);
}

void Property::AddOption(const std::string& text) {
    m_options.push_back(text);
}

// Compares the displayed text, so values that are not strings match as well: with options "8" and
// "16", the number 16 gives 1. Of equal options the first is found; a value outside the list gives
// -1.
int32_t Property::GetSelectedOption() const {
    const std::string shown = FormatValue();
    const auto it = std::find(m_options.begin(), m_options.end(), shown);
    return it == m_options.end() ? -1 : static_cast<int32_t>(it - m_options.begin());
}

// A negative index stores an empty string and succeeds; an index past the last option changes
// nothing and returns false.
bool Property::SelectOption(int32_t index) {
    if (index < 0) {
        SetValue(std::string());
        return true;
    }
    if (static_cast<size_t>(index) >= m_options.size())
        return false;
    SetValue(m_options[static_cast<size_t>(index)]);
    return true;
}

void Property::SetBoolLabels(const std::string& trueText, const std::string& falseText) {
    m_trueText = trueText;
    m_falseText = falseText;
    Redraw();
}

void Property::Enable(bool enable) {
    m_enabled = enable;
    // A disabled property cannot stay in edit. The editor is closed without a commit, so text
    // typed so far is dropped.
    if (!enable && m_grid != nullptr && m_grid->GetEditingItem() == this)
        m_grid->EndEditItem();
    Redraw();
}

void Property::SetCaptionColor(uint32_t color) {
    m_hasCaptionColor = true;
    m_captionColor = color;
    Redraw();
}

// The bounds may come in either order: (10, 0) gives 0 to 10. EditItem reads the range when it
// builds the slider, so a new range takes effect with the next edit.
void Property::SetSliderRange(int32_t min, int32_t max) {
    m_slider = true;
    m_sliderMin = std::min(min, max);
    m_sliderMax = std::max(min, max);
}

void Property::SetButtonPressed(bool pressed) {
    m_buttonPressed = pressed;
}

void Property::ShowError(const std::string& message, char mark, uint32_t color) {
    m_errorMessage = message;
    // A zero mark becomes '!', since zero is what ClearError stores for no error.
    m_errorMark = mark != 0 ? mark : '!';
    m_errorColor = color;
    Redraw();
}

void Property::ClearError() {
    m_errorMessage.clear();
    m_errorMark = 0;
    Redraw();
}

void Property::Redraw() {
    if (m_grid != nullptr)
        m_grid->RedrawItem(this);
}

void Property::NotifyChanged() {
    if (m_grid != nullptr)
        m_grid->OnPropertyChanged(this);
}

// Reads the open editor back into the value, keeping the type it holds unless a slider supplies a
// number. The editor must be open on this property, because the grid's getters read whichever one
// is open. CommitEdit takes false as a refusal and leaves the editor open; this implementation
// accepts everything, correcting numbers by clamping.
bool Property::OnUpdateValue() {
    if (m_grid == nullptr)
        return true;
    PropValue next = m_value;
    if (m_slider) {
        next = m_grid->GetInPlaceSliderPos();
    } else {
        const std::string text = m_grid->GetInPlaceText();
        if (std::holds_alternative<bool>(m_value)) {
            // Matched by label, so any text other than the true label reads as false.
            next = text == m_trueText;
        } else if (std::holds_alternative<int32_t>(m_value)) {
            // A parsed number outside the type's range goes to the nearest limit instead of
            // wrapping.
            next = static_cast<int32_t>(
                std::clamp<int64_t>(pv::ParseLong(text, 0), INT32_MIN, INT32_MAX));
        } else if (std::holds_alternative<uint32_t>(m_value)) {
            // A parsed -5 becomes 0 here, not 4294967291.
            next =
                static_cast<uint32_t>(std::clamp<int64_t>(pv::ParseLong(text, 0), 0, UINT32_MAX));
        } else {
            next = text;
        }
    }
    // Ending an edit without a change sends no notification. The new value is stored before
    // NotifyChanged, so the receiver already sees it in the property.
    if (next != m_value) {
        m_value = next;
        Redraw();
        NotifyChanged();
    }
    return true;
}

bool Property::OnEndEdit() {
    if (m_grid != nullptr)
        m_grid->EndEditItem();
    return true;
}

// ---- PropertyGrid ----

struct PropertyGrid::Impl {
    // Receiver of every connection and queued call: it goes with the grid
    // object, so nothing reaches a grid that is gone while Qt still deletes
    // its widgets.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    // Qt's widget tree owns these and may delete them before the grid goes. A QPointer turns null
    // then, which is why the methods test them before use.
    QPointer<QFrame> frame;
    QPointer<QTreeWidget> tree;
    QPointer<QFrame> pane;
    QPointer<QLabel> paneName;
    QPointer<QLabel> paneText;
    RowDelegate* delegate = nullptr;  // owned by tree
    // The open editor and its parts (at most one of edit, combo, slider).
    QPointer<QWidget> editor;
    QPointer<QLineEdit> edit;
    QPointer<QComboBox> combo;
    QPointer<QSlider> slider;
    QPointer<QToolButton> button;
};

PropertyGrid::PropertyGrid() : m_impl(std::make_unique<Impl>()) {}

PropertyGrid::~PropertyGrid() {
    // The properties are destroyed here in the body, while the grid's members still exist, because
    // ~Property looks at m_editing through its grid pointer.
    m_editing = nullptr;
    m_props.clear();
}

bool PropertyGrid::Create(Window* parent, const Rect& rect, uint32_t id) {
    ControlTemplate control;
    control.id = id;
    SetDlgCtrlID(id);
    return CreateForTemplate(parent, control, rect);
}

bool PropertyGrid::CreateForTemplate(Window* parent, const ControlTemplate& control,
                                     const Rect& rect) {
    if (!CheckUiThread("PropertyGrid::Create") || IsWindow())
        return false;
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    auto* tree = new QTreeWidget(frame);
    tree->setColumnCount(2);
    tree->setHeaderLabels({QString(), QString()});
    tree->setRootIsDecorated(true);
    tree->setIndentation(12);
    tree->setUniformRowHeights(false);
    tree->setAlternatingRowColors(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setFrameShape(QFrame::NoFrame);
    tree->header()->setSectionsMovable(false);
    tree->header()->setStretchLastSection(true);
    // The name column starts at half the width but no less than 60 pixels (300 gives 150, 100
    // gives 60); the stretched last section gets the rest.
    tree->header()->resizeSection(0, std::max(60, rect.Width() / 2));
    auto* delegate = new RowDelegate(tree);
    tree->setItemDelegate(delegate);
    layout->addWidget(tree, 1);

    auto* pane = new QFrame(frame);
    pane->setFrameShape(QFrame::NoFrame);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(4, 4, 4, 4);
    paneLayout->setSpacing(2);
    auto* paneName = new QLabel(pane);
    QFont bold = paneName->font();
    bold.setBold(true);
    paneName->setFont(bold);
    auto* paneText = new QLabel(pane);
    paneText->setWordWrap(true);
    paneText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    paneLayout->addWidget(paneName);
    paneLayout->addWidget(paneText, 1);
    // Room for four lines of the name's font plus 12 pixels for margins and spacing; a line height
    // of 13 gives 64. Longer descriptions do not make the pane grow.
    pane->setFixedHeight(paneName->fontMetrics().height() * 4 + 12);
    // QLabel derives from QFrame, so without the second rule both labels would get a top line as
    // well.
    pane->setStyleSheet(QString("QFrame { border-top: 1px solid %1; }"
                                "QLabel { border: none; }")
                            .arg(Hex(Application::GetTheme().frame)));
    layout->addWidget(pane);

    // Focus given to the frame, which is the widget the window is created from, passes on to the
    // tree so that the keys work there.
    frame->setFocusProxy(tree);
    frame->setFocusPolicy(Qt::StrongFocus);

    m_impl->frame = frame;
    m_impl->tree = tree;
    m_impl->pane = pane;
    m_impl->paneName = paneName;
    m_impl->paneText = paneText;
    m_impl->delegate = delegate;

    QObject::connect(tree, &QTreeWidget::itemClicked, m_impl->context.get(),
                     [this](QTreeWidgetItem* item, int c) {
                         Property* prop = PropOf(item);
                         if (c == 1 && prop != nullptr && !prop->IsGroup() && prop->IsEnabled())
                             EditItem(prop);
                     });
    QObject::connect(tree, &QTreeWidget::currentItemChanged, m_impl->context.get(),
                     [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                         // Leaving the edited row commits its edit. EditItem has already closed
                         // the previous edit when it moves the selection itself, so nothing is
                         // committed twice.
                         if (m_editing != nullptr && m_editing->m_item != current)
                             CommitEdit();
                         UpdateDescription();
                     });

    if (!CreateFromWidget(parent, frame, rect, detail::ChildStyleOf(control)))
        return false;
    // Properties added before creation have no rows yet; from now on AddProperty builds them
    // directly.
    for (auto& prop : m_props)
        Build(prop.get(), nullptr);
    return true;
}

void PropertyGrid::EnableHeader(bool enable) {
    if (m_impl->tree)
        m_impl->tree->setHeaderHidden(!enable);
}

void PropertyGrid::SetHeaderCaptions(const std::string& left, const std::string& right) {
    if (m_impl->tree)
        m_impl->tree->setHeaderLabels({Q(left), Q(right)});
}

void PropertyGrid::EnableDescriptionArea(bool enable) {
    if (m_impl->pane)
        m_impl->pane->setVisible(enable);
}

void PropertyGrid::SetAlternateRows(bool enable) {
    if (m_impl->tree)
        m_impl->tree->setAlternatingRowColors(enable);
}

void PropertyGrid::SetRowTextInset(int32_t pixels) {
    if (m_impl->delegate != nullptr && m_impl->tree) {
        m_impl->delegate->inset = std::max(0, pixels);
        m_impl->tree->doItemsLayout();
    }
}

// Takes ownership and returns a plain pointer for further calls. It stays good when more
// properties are added, since the vector moves the owning pointers and not the objects.
Property* PropertyGrid::AddProperty(std::unique_ptr<Property> prop) {
    if (!prop)
        return nullptr;
    prop->m_parent = nullptr;
    prop->AttachTo(this);
    m_props.push_back(std::move(prop));
    Property* added = m_props.back().get();
    if (m_impl->tree)
        Build(added, nullptr);
    return added;
}

Property* PropertyGrid::GetProperty(size_t index) const {
    return index < m_props.size() ? m_props[index].get() : nullptr;
}

// Walks depth first with an explicit stack, pushing siblings in reverse so that they come off in
// row order. For a group G holding a and b, followed by c, the order is G, a, b, c. Groups never
// match but their children are searched; if ids repeat, the uppermost row wins.
Property* PropertyGrid::FindItemByID(uint32_t id) const {
    std::vector<Property*> pending;
    for (auto it = m_props.rbegin(); it != m_props.rend(); ++it)
        pending.push_back(it->get());
    while (!pending.empty()) {
        Property* p = pending.back();
        pending.pop_back();
        if (!p->IsGroup() && p->GetID() == id)
            return p;
        for (auto it = p->m_children.rbegin(); it != p->m_children.rend(); ++it)
            pending.push_back(it->get());
    }
    return nullptr;
}

// Creates the row for a property and then, recursively, those of its children, under parentItem or
// at the top level when that is null.
void PropertyGrid::Build(Property* prop, QTreeWidgetItem* parentItem) {
    QTreeWidget* tree = m_impl->tree;
    if (tree == nullptr)
        return;
    auto* item =
        parentItem != nullptr ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tree);
    // Stored as void* made from a Property*, the same type PropOf casts back to; storing a
    // subclass pointer here would break that pairing.
    item->setData(0, kPropRole, QVariant::fromValue(static_cast<void*>(prop)));
    prop->m_item = item;
    if (prop->IsGroup()) {
        item->setFirstColumnSpanned(true);
        item->setExpanded(true);
        QFont bold = tree->font();
        bold.setBold(true);
        item->setFont(0, bold);
        const QColor band = detail::ToQColor(Application::GetTheme().buttonFace);
        item->setBackground(0, band);
        item->setBackground(1, band);
    }
    UpdateRow(prop);
    for (auto& child : prop->m_children)
        Build(child.get(), item);
    if (prop->IsGroup())
        item->setExpanded(true);
}

// Copies the property's present state into its row. A property without a row is skipped, so its
// setters may be called before the grid is created.
void PropertyGrid::UpdateRow(Property* prop) {
    if (!m_impl->tree || prop == nullptr || prop->m_item == nullptr)
        return;
    QTreeWidgetItem* item = prop->m_item;
    item->setText(0, Q(prop->GetName()));
    if (!prop->IsGroup()) {
        // A text editor covers the value; the slider leaves the number beside it visible.
        item->setText(1, Q(prop->FormatValue()));
        item->setDisabled(!prop->IsEnabled());
    } else if (prop->m_hasCaptionColor) {
        item->setForeground(0, detail::ToQColor(prop->m_captionColor));
    }
    const QString tip = prop->HasError() ? Q(prop->GetErrorMessage()) : Q(prop->GetName());
    item->setToolTip(0, tip);
    item->setToolTip(1, prop->HasError() ? tip : Q(prop->FormatValue()));
    if (prop->HasError()) {
        item->setData(0, kMarkRole, QString(QChar(prop->GetErrorMark())));
        item->setData(0, kMarkColorRole, detail::ToQColor(prop->m_errorColor));
    } else {
        // Clearing the mark is enough, since the delegate paints nothing for an empty mark and
        // then never reads the colour.
        item->setData(0, kMarkRole, QVariant());
    }
}

// Brings each place that shows the property up to date: its row, the button and slider if it is
// being edited, and the description pane if it is the current row. The text in an open editor is
// left alone so that typing is not overwritten.
void PropertyGrid::RedrawItem(Property* prop) {
    UpdateRow(prop);
    if (prop != nullptr && prop == m_editing) {
        if (m_impl->button)
            m_impl->button->setDown(prop->IsButtonPressed());
        if (m_impl->slider)
            m_impl->slider->setEnabled(prop->IsEnabled());
    }
    if (prop != nullptr && m_impl->tree && prop->m_item == m_impl->tree->currentItem())
        UpdateDescription();
}

void PropertyGrid::UpdateDescription() {
    if (!m_impl->paneName || !m_impl->paneText)
        return;
    Property* prop = GetCurSel();
    if (prop == nullptr) {
        m_impl->paneName->clear();
        m_impl->paneText->clear();
        return;
    }
    m_impl->paneName->setText(Q(prop->GetName()));
    // While an error is set, its message takes the place of the description, in the error's
    // colour.
    if (prop->HasError()) {
        m_impl->paneText->setText(Q(prop->GetErrorMessage()));
        m_impl->paneText->setStyleSheet(
            QString("QLabel { border: none; color: %1; }").arg(Hex(prop->m_errorColor)));
    } else {
        m_impl->paneText->setText(Q(prop->GetDescription()));
        m_impl->paneText->setStyleSheet("QLabel { border: none; }");
    }
}

std::string PropertyGrid::GetDescriptionText() const {
    if (!m_impl->paneName || !m_impl->paneText)
        return {};
    return m_impl->paneName->text().toStdString() + "\n" + m_impl->paneText->text().toStdString();
}

void PropertyGrid::SetCurSel(Property* prop) {
    if (m_impl->tree && prop != nullptr && prop->m_item != nullptr)
        m_impl->tree->setCurrentItem(prop->m_item);
}

Property* PropertyGrid::GetCurSel() const {
    return m_impl->tree ? PropOf(m_impl->tree->currentItem()) : nullptr;
}

void PropertyGrid::OnPropertyChanged(Property* prop) {
    if (Window* parent = GetParent())
        SendNotify(*parent, GetDlgCtrlID(), kPropertyChanged, prop);
}

// Opens the editor that fits the property: a slider if it has one, else a combo box for a bool or
// a list of options, else a line edit, with a button beside it on request. Returns true as well
// when the property is already being edited, leaving that editor as it is.
bool PropertyGrid::EditItem(Property* prop) {
    QTreeWidget* tree = m_impl->tree;
    if (tree == nullptr || prop == nullptr || prop->m_grid != this || prop->IsGroup() ||
        !prop->IsEnabled() || prop->m_item == nullptr)
        return false;
    if (m_editing == prop)
        return true;
    // Only one edit can be open. If the other property refuses its text, its editor stays and the
    // new edit does not start.
    if (m_editing != nullptr && !CommitEdit())
        return false;
    tree->setCurrentItem(prop->m_item);

    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    QWidget* focus = nullptr;
    if (prop->HasSlider()) {
        // The number stays drawn at the left; the slider takes the rest.
        layout->setContentsMargins(tree->fontMetrics().horizontalAdvance("0000") + 8, 0, 2, 0);
        auto* slider = new QSlider(Qt::Horizontal, box);
        slider->setTickPosition(QSlider::NoTicks);
        // The range comes first because QSlider clamps setValue to the current range, which by
        // default ends at 99. The signal is connected only afterwards, so the starting position
        // does not count as a change.
        slider->setRange(prop->GetSliderMin(), prop->GetSliderMax());
        const PropValue& v = prop->GetValue();
        const int32_t pos = std::holds_alternative<int32_t>(v) ? std::get<int32_t>(v) : 0;
        slider->setValue(pos);
        slider->setEnabled(prop->IsEnabled());
        const Theme& theme = Application::GetTheme();
        slider->setStyleSheet(
            QString(
                "QSlider::groove:horizontal { background: %1; border: 1px solid %2; height: 4px; }"
                "QSlider::handle:horizontal { background: %3; border: 1px solid %2;"
                " width: 8px; margin: -6px 0; }")
                .arg(Hex(theme.buttonFace), Hex(theme.frame), Hex(theme.highlight)));
        QObject::connect(slider, &QSlider::valueChanged, m_impl->context.get(),
                         [this, prop, slider](int) {
                             // The value follows the handle while it moves instead of waiting for
                             // the commit, so a later CancelEdit leaves the last position in
                             // place. The test on m_editing ignores signals that come outside this
                             // edit.
                             if (m_editing == prop && slider->isEnabled()) {
                                 prop->OnUpdateValue();
                                 prop->Redraw();
                             }
                         });
        layout->addWidget(slider);
        m_impl->slider = slider;
        focus = slider;
    } else if (std::holds_alternative<bool>(prop->GetValue()) || !prop->GetOptions().empty()) {
        auto* combo = new QComboBox(box);
        const bool isBool = std::holds_alternative<bool>(prop->GetValue());
        if (isBool) {
            // The true label must stay at index 0 and the false one at 1, as the initial index is
            // chosen by that order.
            combo->addItem(Q(prop->m_trueText));
            combo->addItem(Q(prop->m_falseText));
            combo->setCurrentIndex(std::get<bool>(prop->GetValue()) ? 0 : 1);
        } else {
            for (const std::string& option : prop->GetOptions())
                combo->addItem(Q(option));
            combo->setEditable(prop->IsAllowEdit());
            const int32_t index = prop->GetSelectedOption();
            // A value that is not among the options shows as free text in an editable box and as
            // no choice in a fixed list.
            if (index >= 0)
                combo->setCurrentIndex(index);
            else if (combo->isEditable())
                combo->setEditText(Q(prop->FormatValue()));
            else
                combo->setCurrentIndex(-1);
        }
        // The choice ends the edit once the list has closed.
        QObject::connect(combo, &QComboBox::activated, m_impl->context.get(), [this, prop] {
            // Queued because the commit removes the combo box that is still sending this signal.
            // Another edit may be open by the time it runs, hence the test on m_editing.
            QMetaObject::invokeMethod(
                m_impl->context.get(),
                [this, prop] {
                    if (m_editing == prop)
                        CommitEdit();
                },
                Qt::QueuedConnection);
        });
        layout->addWidget(combo);
        m_impl->combo = combo;
        focus = combo;
    } else {
        auto* edit = new QLineEdit(Q(prop->FormatValue()), box);
        edit->selectAll();
        QObject::connect(edit, &QLineEdit::editingFinished, m_impl->context.get(), [this, prop] {
            // editingFinished comes on Return as well as on loss of focus. The queued call looks
            // again once the focus has settled and commits only if it has really left the line
            // edit.
            QMetaObject::invokeMethod(
                m_impl->context.get(),
                [this, prop] {
                    if (m_editing == prop && m_impl->edit && !m_impl->edit->hasFocus())
                        CommitEdit();
                },
                Qt::QueuedConnection);
        });
        layout->addWidget(edit, 1);
        m_impl->edit = edit;
        focus = edit;
    }
    if (prop->HasButton()) {
        auto* button = new QToolButton(box);
        button->setText("...");
        // Without this, a click would take the focus from the line edit and so commit and close
        // the editor before the button's action ran.
        button->setFocusPolicy(Qt::NoFocus);
        button->setDown(prop->IsButtonPressed());
        QObject::connect(button, &QToolButton::clicked, m_impl->context.get(), [this, prop] {
            // Queued so that the button's own click handling is over first; OnClickButton may end
            // the edit, which removes the button.
            QMetaObject::invokeMethod(
                m_impl->context.get(), [this, prop] { ClickButton(prop); }, Qt::QueuedConnection);
        });
        layout->addWidget(button);
        m_impl->button = button;
    }
    // Set only when the editor is complete, because the handlers above act only while m_editing is
    // their property.
    m_editing = prop;
    m_impl->editor = box;
    // The tree takes ownership of the box and keeps it placed over the value column.
    tree->setItemWidget(prop->m_item, 1, box);
    box->show();
    if (focus != nullptr)
        focus->setFocus();
    UpdateDescription();
    return true;
}

// Gives an empty string when a slider or no editor is open.
std::string PropertyGrid::GetInPlaceText() const {
    if (m_impl->edit)
        return m_impl->edit->text().toStdString();
    if (m_impl->combo)
        return m_impl->combo->currentText().toStdString();
    return {};
}

void PropertyGrid::SetInPlaceText(const std::string& text) {
    if (m_impl->edit) {
        m_impl->edit->setText(Q(text));
    } else if (m_impl->combo) {
        // A fixed list can only show its own entries: findText gives -1 for other text, which
        // clears the choice.
        if (m_impl->combo->isEditable())
            m_impl->combo->setEditText(Q(text));
        else
            m_impl->combo->setCurrentIndex(m_impl->combo->findText(Q(text)));
    }
}

int32_t PropertyGrid::GetInPlaceSliderPos() const {
    return m_impl->slider ? m_impl->slider->value() : 0;
}

// A new position raises valueChanged, so the property's value follows just as when the user drags
// the handle.
void PropertyGrid::SetInPlaceSliderPos(int32_t pos) {
    if (m_impl->slider)
        m_impl->slider->setValue(pos);
}

// Returns true when nothing is being edited, and false only when the property refuses the input,
// in which case the editor stays open.
bool PropertyGrid::CommitEdit() {
    Property* prop = m_editing;
    if (prop == nullptr)
        return true;
    if (!prop->OnUpdateValue()) {
        RedrawItem(prop);
        return false;
    }
    // OnUpdateValue may have notified the parent, and a handler there can close this edit or start
    // another, so OnEndEdit runs only if this one is still open.
    if (m_editing == prop)
        prop->OnEndEdit();
    RedrawItem(prop);
    return true;
}

// Skips OnUpdateValue, so what stands in a text or combo editor is dropped and the row shows the
// stored value again.
void PropertyGrid::CancelEdit() {
    if (Property* prop = m_editing) {
        prop->OnEndEdit();
        RedrawItem(prop);
    }
}

void PropertyGrid::EndEditItem() {
    Property* prop = m_editing;
    if (prop == nullptr)
        return;
    // Cleared before the widgets are touched: hiding the editor moves the focus and can raise its
    // signals, and their handlers must find no edit to commit.
    m_editing = nullptr;
    // Must be asked before the editor is hidden, since hiding it takes the focus away.
    const bool hadFocus =
        m_impl->editor && m_impl->editor->isAncestorOf(QApplication::focusWidget());
    if (m_impl->tree && prop->m_item != nullptr) {
        if (m_impl->editor)
            m_impl->editor->hide();
        m_impl->tree->removeItemWidget(prop->m_item, 1);  // deleted once its events are done
    }
    // The widgets live on until their deferred deletion, so the pointers are reset by hand;
    // otherwise the getters would still read the closed editor.
    m_impl->editor = nullptr;
    m_impl->edit = nullptr;
    m_impl->combo = nullptr;
    m_impl->slider = nullptr;
    m_impl->button = nullptr;
    UpdateRow(prop);
    // Keeps the keyboard in the grid after an edit, but does not pull the focus back if the user
    // has already gone elsewhere.
    if (hadFocus && m_impl->tree)
        m_impl->tree->setFocus();
}

// Checks again because the call comes from the queue, and the property may have been disabled
// since the click.
void PropertyGrid::ClickButton(Property* prop) {
    if (prop != nullptr && prop->m_grid == this && prop->HasButton() && prop->IsEnabled())
        prop->OnClickButton();
}

// Prefers the open editor's input widget and falls back to the tree when there is none.
void PropertyGrid::FocusEditorOrGrid() {
    QWidget* target = nullptr;
    if (m_impl->edit)
        target = m_impl->edit;
    else if (m_impl->combo)
        target = m_impl->combo;
    else if (m_impl->slider)
        target = m_impl->slider;
    else
        target = m_impl->tree;
    if (target != nullptr)
        target->setFocus();
}

// Handles Return and Escape for the open editor; true means the key is used up. Return counts as
// used even when the property refuses the value and its editor stays open.
bool PropertyGrid::PreTranslateMessage(const Msg& msg) {
    if (msg.message != kWmKeyDown || m_editing == nullptr)
        return false;
    if (m_impl->combo && m_impl->combo->view() != nullptr && m_impl->combo->view()->isVisible())
        return false;  // the open list takes its own keys
    if (msg.wParam == kVkReturn) {
        CommitEdit();
        return true;
    }
    if (msg.wParam == kVkEscape) {
        CancelEdit();
        return true;
    }
    return false;
}

}  // namespace pv::kit
