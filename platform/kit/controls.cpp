/*
 * Builds the kit's stock controls on Qt widgets. A CreateForTemplate method turns a control
 * template into a widget, connects its signals where the control has notices to give, and hands it
 * to CreateFromWidget; Tiles instead lays out and paints itself. A user's action travels from the
 * Qt signal to the parent as a kWmCommand through Notify, or through SendNotify when data goes
 * along or an answer is needed. Setters do nothing while there is no widget, except where a
 * control keeps the value itself, as the flat buttons, the spin, the colour button and the tiles
 * do.
 */
#include "platform/kit/controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/gfx/resource.h"
#include "platform/kit/application.h"
#include "platform/kit/host_qt.h"
#include "platform/kit/list.h"
#include "platform/kit/shell.h"

namespace pv::kit {

namespace {

// Tells the parent about a control's notice (OnCommand).
void Notify(Window& control, uint32_t code) {
    // The control's id goes in the low 16 bits and the code above them: id 1001 (0x3E9) with code
    // 2 gives 0x203E9. The code is widened before the shift so that its upper bits are kept where
    // pointers have 64 bits. Without a parent the notice is dropped.
    if (Window* parent = control.GetParent())
        Dispatch(*parent, kWmCommand, (control.GetDlgCtrlID() & 0xFFFF) | (uintptr_t{code} << 16),
                 0);
}

// Gives a null image for id 0, for a resource that is not found and for data that does not decode;
// callers need only test isNull.
QImage LoadPng(uint32_t id) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    QImage image;
    if (id != 0 && gfx::FindResource(id, "PNG", &data, &size) == gfx::kOk)
        image.loadFromData(data, static_cast<int>(size));
    return image;
}

// A button's picture: a PNG resource as it is, or an SVG one rendered at the
// size it is shown (kept until the size changes).
class Picture {
public:
    static Picture Load(uint32_t id) {
        Picture picture;
        picture.m_raster = LoadPng(id);
        const uint8_t* data = nullptr;
        size_t size = 0;
        // The SVG is looked up only when no PNG could be loaded, so a PNG wins where both exist
        // under one id. An SVG that does not parse is dropped, which leaves the picture null.
        if (picture.m_raster.isNull() && id != 0 &&
            gfx::FindResource(id, "SVG", &data, &size) == gfx::kOk) {
            auto svg = std::make_shared<QSvgRenderer>(
                QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
            if (svg->isValid())
                picture.m_vector = std::move(svg);
        }
        return picture;
    }
    bool IsNull() const { return m_raster.isNull() && !m_vector; }
    QSize NaturalSize() const { return m_vector ? m_vector->defaultSize() : m_raster.size(); }
    // The picture for a box of size: a PNG is returned as it is (the painter
    // scales it), an SVG is drawn at exactly that size.
    const QImage& At(QSize size) const {
        // At the first call m_rendered is null and has size 0x0, so a real size always gets drawn.
        // An empty size returns the last rendering as it is. The reference points into this
        // object, and the next call with another size replaces what it shows.
        if (!m_vector || size.isEmpty() || size == m_rendered.size())
            return m_vector ? m_rendered : m_raster;
        m_rendered = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and the SVG need not cover them all.
        m_rendered.fill(Qt::transparent);
        QPainter p(&m_rendered);
        m_vector->render(&p);
        return m_rendered;
    }

private:
    QImage m_raster;
    // Shared because a QSvgRenderer cannot be copied, while a Picture is returned and assigned by
    // value.
    std::shared_ptr<QSvgRenderer> m_vector;
    // The rendering for the last size asked for; mutable so that painting through a const
    // reference can fill it.
    mutable QImage m_rendered;
};

// Watches a widget's focus changes for the focus notices (0: none).
class FocusWatch : public QObject {
public:
    FocusWatch(Window& owner, QWidget* widget, uint32_t inCode, uint32_t outCode)
        : QObject(widget), m_owner(owner), m_in(inCode), m_out(outCode) {
        // The watch is a child of the widget and is deleted with it, so whoever creates one keeps
        // no pointer.
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A window destroyed while its widget had the focus is gone before the
        // widget (deleted later), whose focus-out then has no one to tell.
        if (!watched->property(detail::kWindowProperty).isValid())
            return false;
        // A filter runs before the widget's own handling, so the parent hears of the change first.
        // The result is false on every path, so the widget still gets the event.
        if (event->type() == QEvent::FocusIn && m_in != 0)
            Notify(m_owner, m_in);
        else if (event->type() == QEvent::FocusOut && m_out != 0)
            Notify(m_owner, m_out);
        return false;
    }

private:
    Window& m_owner;
    uint32_t m_in;
    uint32_t m_out;
};

}  // namespace

// --- Static, GroupBox ---

bool Static::CreateForTemplate(Window* parent, const ControlTemplate& control, const Rect& rect) {
    QWidget* widget = nullptr;
    // The frame style wins over text: a framed static shows an empty box even when the template
    // has a text.
    if ((control.style & kStaticFrame) != 0) {
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::Box);
        widget = frame;
    } else {
        auto* label = new QLabel(QString::fromStdString(control.text));
        // Without this QLabel guesses the format, and a text that looks like HTML would be shown
        // as markup.
        label->setTextFormat(Qt::PlainText);
        // When both style bits are set, centring wins over right alignment.
        const Qt::Alignment h = (control.style & kStaticCenter)  ? Qt::AlignHCenter
                                : (control.style & kStaticRight) ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
        label->setAlignment(h | Qt::AlignTop);
        widget = label;
    }
    return CreateFromWidget(parent, widget, rect, detail::ChildStyleOf(control));
}

void Static::SetTextColor(uint32_t color) {
    if (Widget() == nullptr || !CheckUiThread("Static::SetTextColor"))
        return;
    QPalette p = Widget()->palette();
    // Without a group this writes the disabled colour too, so a disabled label shows the given
    // colour instead of the theme's grey.
    p.setColor(QPalette::WindowText, detail::ToQColor(color));
    Widget()->setPalette(p);
}

void Static::SetFont(const FontSpec& font) {
    // A font given before the widget exists is not kept for later; the caller must create the
    // control first.
    if (Widget() != nullptr && CheckUiThread("Static::SetFont"))
        Widget()->setFont(detail::ToQFont(font));
}

bool GroupBox::CreateForTemplate(Window* parent, const ControlTemplate& control, const Rect& rect) {
    return CreateFromWidget(parent, new QGroupBox(QString::fromStdString(control.text)), rect,
                            detail::ChildStyleOf(control));
}

// --- Edit, BrowseEdit ---

bool Edit::CreateEdit(Window* parent, const ControlTemplate& control, const Rect& rect) {
    // The choice made here fixes the widget's class for good; later methods find out which one it
    // is with qobject_cast.
    m_multiLine = (control.style & kEditMultiLine) != 0;
    QWidget* widget = nullptr;
    if (m_multiLine) {
        auto* edit = new QPlainTextEdit(QString::fromStdString(control.text));
        edit->setReadOnly((control.style & kEditReadOnly) != 0);
        // Connected after the text is in place, so the template's own text raises no notice. Later
        // changes do, whether typed or set by the program.
        QObject::connect(edit, &QPlainTextEdit::textChanged, [this] { Notify(*this, kEnChange); });
        widget = edit;
    } else {
        auto* edit = new QLineEdit(QString::fromStdString(control.text));
        edit->setReadOnly((control.style & kEditReadOnly) != 0);
        // Password echo exists only for the single-line widget; the multi-line branch does not
        // look at this style.
        if ((control.style & kEditPassword) != 0)
            edit->setEchoMode(QLineEdit::Password);
        QObject::connect(edit, &QLineEdit::textChanged, [this] { Notify(*this, kEnChange); });
        widget = edit;
    }
    new FocusWatch(*this, widget, kEnSetFocus, kEnKillFocus);
    return CreateFromWidget(parent, widget, rect, detail::ChildStyleOf(control));
}

bool Edit::CreateForTemplate(Window* parent, const ControlTemplate& control, const Rect& rect) {
    return CreateEdit(parent, control, rect);
}

void Edit::SetReadOnly(bool readOnly) {
    if (Widget() == nullptr || !CheckUiThread("Edit::SetReadOnly"))
        return;
    if (auto* line = qobject_cast<QLineEdit*>(Widget()))
        line->setReadOnly(readOnly);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(Widget()))
        text->setReadOnly(readOnly);
}

// Reading needs no thread check here; before the widget exists the answer is false.
bool Edit::IsReadOnly() const {
    if (auto* line = qobject_cast<QLineEdit*>(Widget()))
        return line->isReadOnly();
    if (auto* text = qobject_cast<QPlainTextEdit*>(Widget()))
        return text->isReadOnly();
    return false;
}

// Works on single-line edits only. A limit of 0 or less brings back 32767, Qt's own default, and a
// text already longer than the limit is cut to it.
void Edit::SetLimitText(int32_t maxChars) {
    if (auto* line = qobject_cast<QLineEdit*>(Widget());
        line != nullptr && CheckUiThread("Edit::SetLimitText"))
        line->setMaxLength(maxChars > 0 ? maxChars : 32767);
}

void Edit::SetSel(int32_t first, int32_t last) {
    if (Widget() == nullptr || !CheckUiThread("Edit::SetSel"))
        return;
    if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
        const int n = static_cast<int>(line->text().size());
        // A negative last means the end of the text, and setSelection wants a start and a length.
        // With "hello", (1, 3) becomes start 1, length 2, which is "el"; (2, 99) becomes start 2,
        // length 3; (0, -1) takes all 5.
        const int end = last < 0 ? n : std::min(last, n);
        line->setSelection(std::clamp(first, 0, n), end - std::clamp(first, 0, n));
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(Widget())) {
        // A multi-line edit can only be selected as a whole; other ranges leave its selection
        // alone.
        if (first == 0 && last < 0)
            text->selectAll();
    }
}

void Edit::SetFont(const FontSpec& font) {
    if (Widget() != nullptr && CheckUiThread("Edit::SetFont"))
        Widget()->setFont(detail::ToQFont(font));
}

bool BrowseEdit::CreateForTemplate(Window* parent, const ControlTemplate& control,
                                   const Rect& rect) {
    ControlTemplate single = control;
    // The multi-line bit is cleared on a copy of the template, since the cast to QLineEdit below
    // and the button inside the edit both need the single-line widget.
    single.style &= ~kEditMultiLine;
    if (!CreateEdit(parent, single, rect))
        return false;
    auto* line = static_cast<QLineEdit*>(Widget());
    QPixmap dots(16, 16);
    dots.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is made into an icon; a pixmap must
        // not be copied while it is being painted on.
        QPainter p(&dots);
        p.setPen(Qt::NoPen);
        // Drawn in the edit's text colour, so the dots stand out against its background under any
        // palette.
        p.setBrush(line->palette().color(QPalette::Text));
        for (int x : {2, 7, 12})
            p.drawEllipse(QPoint(x + 1, 11), 1, 1);
    }
    QAction* browse = line->addAction(QIcon(dots), QLineEdit::TrailingPosition);
    QObject::connect(browse, &QAction::triggered, [this] { Browse(); });
    return true;
}

// Browse reads these fields at the click, so the two Enable calls work before or after creation,
// and the last one called decides between file and folder.
void BrowseEdit::EnableFileBrowse(const std::string& filter, const std::string& title) {
    m_folder = false;
    m_filter = filter;
    m_title = title;
}

void BrowseEdit::EnableFolderBrowse(const std::string& title) {
    m_folder = true;
    m_title = title;
}

// path goes in with the current text and comes back with the choice. When nothing is chosen the
// edit keeps its text and no change notice is sent.
bool BrowseEdit::Browse() {
    std::string path = GetWindowText();
    const bool chosen = m_folder ? BrowseForFolder(GetParent(), m_title, path)
                                 : BrowseForFile(GetParent(), m_title, m_filter, false, path);
    if (chosen)
        SetWindowText(path);  // the edit's own change notice tells the parent
    return chosen;
}

// --- Buttons ---

bool Button::CreateForTemplate(Window* parent, const ControlTemplate& control, const Rect& rect) {
    auto* button = new QPushButton(QString::fromStdString(control.text));
    // A push button in a Qt dialog becomes an automatic default, which Enter would press when it
    // has the focus. Turning that off leaves the template's default style as the only source.
    button->setAutoDefault(false);
    button->setDefault((control.style & kButtonDefault) != 0);
    QObject::connect(button, &QPushButton::clicked, [this] { Notify(*this, kBnClicked); });
    // The code 0 switches off the focus-out notice, so buttons report only gaining the focus.
    new FocusWatch(*this, button, kBnSetFocus, 0);
    return CreateFromWidget(parent, button, rect, detail::ChildStyleOf(control));
}

// What a flat button shows, held jointly by the control and its widget. Setters can therefore fill
// it before the widget is made, and a widget that is deleted after its control still has valid
// data to paint from.
struct FlatButton::Look {
    Picture images[3];  // normal, hover, pressed (unchecked, -, checked for image check boxes)
    uint32_t text[3] = {0xF1F1F1, 0xFFFFFF, 0xFFFFFF};
    uint32_t face = 0;
    // Tells "no face colour" apart from black, whose value is 0.
    bool hasFace = false;
    bool byCheck = false;  // picture by check state instead of pointer state
};

namespace {

// Paints itself wholly from the shared Look, so a setter needs only to change the Look and ask for
// a repaint.
class FlatWidget : public QAbstractButton {
public:
    explicit FlatWidget(std::shared_ptr<FlatButton::Look> look) : m_look(std::move(look)) {
        // Makes Qt send the HoverEnter and HoverLeave events that event() waits for.
        setAttribute(Qt::WA_Hover);
    }
    // The result is the index into Look's images and text. Pressed is tested before hover, because
    // a pressed button is normally under the mouse as well. By check state only 0 and 2 occur.
    int State() const {
        if (m_look->byCheck)
            return isChecked() ? 2 : 0;
        if (isDown())
            return 2;
        return underMouse() ? 1 : 0;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int state = State();
        if (m_look->hasFace)
            p.fillRect(rect(), detail::ToQColor(m_look->face));
        // A state without a picture of its own falls back to the normal one; if that is null too,
        // only the text is drawn.
        const Picture& picture =
            !m_look->images[state].IsNull() ? m_look->images[state] : m_look->images[0];
        QRect textRect = rect();
        if (!picture.IsNull()) {
            if (m_look->byCheck) {
                // Picture at the left at its own size (no taller than the box),
                // the text beside it.
                QSize size = picture.NaturalSize();
                // A picture of 32x32 in a box 20 high shrinks to 20x20, and the text then starts
                // at x = 24. Smaller pictures are not enlarged but centred vertically.
                if (size.height() > height())
                    size.scale(size.width(), height(), Qt::KeepAspectRatio);
                const QImage& image = picture.At(size);
                const QRect box(QPoint(0, (height() - size.height()) / 2), size);
                p.drawImage(box, image);
                textRect.setLeft(size.width() + 4);
            } else {
                // Here the picture is stretched over the whole button, without regard to its
                // proportions; the text goes on top.
                p.drawImage(rect(), picture.At(size()));
            }
        }
        p.setPen(detail::ToQColor(m_look->text[state]));
        p.drawText(textRect,
                   (m_look->byCheck ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, text());
    }
    bool event(QEvent* e) override {
        // The state depends on underMouse(), so entering and leaving call for a repaint.
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QAbstractButton::event(e);
    }

private:
    std::shared_ptr<FlatButton::Look> m_look;
};

}  // namespace

bool FlatButton::CreateForTemplate(Window* parent, const ControlTemplate& control,
                                   const Rect& rect) {
    // A Look that a setter has already made is kept, so pictures and colours given before creation
    // are not lost.
    if (!m_look)
        m_look = std::make_shared<Look>();
    auto* button = new FlatWidget(m_look);
    button->setText(QString::fromStdString(control.text));
    QObject::connect(button, &QAbstractButton::clicked, [this] { Notify(*this, kBnClicked); });
    return CreateFromWidget(parent, button, rect, detail::ChildStyleOf(control));
}

void FlatButton::SetImages(uint32_t normalId, uint32_t hoverId, uint32_t pressedId) {
    if (!m_look)
        m_look = std::make_shared<Look>();
    // Pictures are loaded here and not while painting. An id of 0, or one that cannot be loaded,
    // gives a null picture, for which the paint code uses the normal one.
    m_look->images[0] = Picture::Load(normalId);
    m_look->images[1] = Picture::Load(hoverId);
    m_look->images[2] = Picture::Load(pressedId);
    Invalidate();
}

void FlatButton::SetTextColors(uint32_t normal, uint32_t hover, uint32_t pressed) {
    if (!m_look)
        m_look = std::make_shared<Look>();
    m_look->text[0] = normal;
    m_look->text[1] = hover;
    m_look->text[2] = pressed;
    Invalidate();
}

void FlatButton::SetFaceColor(uint32_t color) {
    if (!m_look)
        m_look = std::make_shared<Look>();
    m_look->face = color;
    m_look->hasFace = true;
    Invalidate();
}

void FlatButton::SetFont(const FontSpec& font) {
    if (Widget() != nullptr && CheckUiThread("FlatButton::SetFont"))
        Widget()->setFont(detail::ToQFont(font));
}

int FlatButton::GetState() const {
    // dynamic_cast, because FlatWidget has no Q_OBJECT of its own for qobject_cast to go by.
    auto* w = dynamic_cast<FlatWidget*>(Widget());
    return w != nullptr ? w->State() : 0;
}

bool CheckBox::CreateForTemplate(Window* parent, const ControlTemplate& control, const Rect& rect) {
    auto* box = new QCheckBox(QString::fromStdString(control.text));
    // clicked, not toggled: a user's click is reported, while SetCheck from the program stays
    // silent.
    QObject::connect(box, &QCheckBox::clicked, [this] { Notify(*this, kBnClicked); });
    return CreateFromWidget(parent, box, rect, detail::ChildStyleOf(control));
}

bool CheckBox::GetCheck() const {
    // The cast goes to the common base class, which takes in QCheckBox and the checkable
    // FlatWidget alike.
    auto* b = qobject_cast<QAbstractButton*>(Widget());
    return b != nullptr && b->isChecked();
}

void CheckBox::SetCheck(bool checked) {
    if (auto* b = qobject_cast<QAbstractButton*>(Widget());
        b != nullptr && CheckUiThread("CheckBox::SetCheck")) {
        b->setChecked(checked);
        b->update();
    }
}

bool ImageCheckBox::CreateForTemplate(Window* parent, const ControlTemplate& control,
                                      const Rect& rect) {
    if (!m_look)
        m_look = std::make_shared<FlatButton::Look>();
    // Set here and in SetImages, so the two may be called in either order.
    m_look->byCheck = true;
    auto* button = new FlatWidget(m_look);
    // Without this a click would not change isChecked(), and State() would stay at 0.
    button->setCheckable(true);
    button->setText(QString::fromStdString(control.text));
    QObject::connect(button, &QAbstractButton::clicked, [this] { Notify(*this, kBnClicked); });
    return CreateFromWidget(parent, button, rect, detail::ChildStyleOf(control));
}

void ImageCheckBox::SetImages(uint32_t uncheckedId, uint32_t checkedId) {
    if (!m_look)
        m_look = std::make_shared<FlatButton::Look>();
    m_look->byCheck = true;
    m_look->images[0] = Picture::Load(uncheckedId);
    // Slot 1 is left empty, because State() never returns 1 when the picture goes by check state.
    m_look->images[2] = Picture::Load(checkedId);
    Invalidate();
}

void ImageCheckBox::SetTextColor(uint32_t color) {
    if (!m_look)
        m_look = std::make_shared<FlatButton::Look>();
    m_look->text[0] = m_look->text[2] = color;
    Invalidate();
}

namespace {
// Links each new radio button to the one before it, which is how groups form; the destructor
// clears it so that it never points to a dead button.
RadioButton* g_lastRadio = nullptr;  // UI thread: the radio button made last
}  // namespace

RadioButton::~RadioButton() {
    if (g_lastRadio == this)
        g_lastRadio = nullptr;
    // The group's list holds plain pointers, so the button must take itself out, or a later
    // SetCheck on another member would reach a destroyed object.
    if (m_group)
        std::erase(*m_group, this);
    DestroyWindow();
}

bool RadioButton::CreateForTemplate(Window* parent, const ControlTemplate& control,
                                    const Rect& rect) {
    auto* radio = new QRadioButton(QString::fromStdString(control.text));
    // Qt's own exclusion would join all radio buttons under one parent; here the groups follow the
    // template's order and SetCheck enforces them.
    radio->setAutoExclusive(false);
    QObject::connect(radio, &QRadioButton::clicked, [this] {
        // With Qt's exclusion off, a click on the checked button would uncheck it, so it is
        // checked again here. The notice follows once the group is settled, so the parent reads a
        // consistent state.
        SetCheck(true);
        Notify(*this, kBnClicked);
    });
    if (!CreateFromWidget(parent, radio, rect, detail::ChildStyleOf(control)))
        return false;
    // Joins the group of the radio button made just before it, unless it starts one.
    RadioButton* previous = (control.style & kCtlGroup) == 0 ? g_lastRadio : nullptr;
    // Made in this order under one parent, A (kCtlGroup), B, C, D (kCtlGroup), E form {A, B, C}
    // and {D, E}. Other kinds of control in between do not break a group, but a different parent
    // starts a new one.
    if (previous != nullptr && previous->GetParent() == parent && previous->m_group)
        m_group = previous->m_group;
    else
        m_group = std::make_shared<std::vector<RadioButton*>>();
    m_group->push_back(this);
    g_lastRadio = this;
    return true;
}

bool RadioButton::GetCheck() const {
    auto* b = qobject_cast<QAbstractButton*>(Widget());
    return b != nullptr && b->isChecked();
}

void RadioButton::SetCheck(bool checked) {
    auto* b = qobject_cast<QAbstractButton*>(Widget());
    if (b == nullptr || !CheckUiThread("RadioButton::SetCheck"))
        return;
    b->setChecked(checked);
    // Unchecking touches this button only, so a group can end up with none checked. Neither path
    // sends a notice.
    if (checked && m_group) {
        for (RadioButton* other : *m_group) {
            if (other != this && other->Widget() != nullptr)
                static_cast<QAbstractButton*>(other->Widget())->setChecked(false);
        }
    }
}

// --- Spin, Slider ---

bool Spin::CreateForTemplate(Window* parent, const ControlTemplate& control, const Rect& rect) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order matters: the first arrow added is on top, and it is the one that steps up.
    for (int delta : {+1, -1}) {
        auto* arrow = new QToolButton;
        arrow->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        // Holding an arrow down repeats clicked, and each repeat goes through Step and asks the
        // parent again.
        arrow->setAutoRepeat(true);
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QObject::connect(arrow, &QToolButton::clicked, [this, delta] { Step(delta); });
        layout->addWidget(arrow);
    }
    return CreateFromWidget(parent, box, rect, detail::ChildStyleOf(control));
}

void Spin::SetRange(int32_t lower, int32_t upper) {
    // The bounds may come in either order: (10, 0) gives the range 0 to 10. The clamps need lower
    // <= upper, and the position is pulled into the new range at once.
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
    m_pos = std::clamp(m_pos, m_lower, m_upper);
}

void Spin::SetPos(int32_t pos) {
    m_pos = std::clamp(pos, m_lower, m_upper);
}

void Spin::Step(int32_t delta) {
    SpinDelta info{m_pos, delta};
    // The parent is asked before the position changes, and an answer other than 0 keeps the old
    // one. In the range 0 to 10 a step of +1 from 9 gives 10; at 10 the parent is still asked, but
    // the position stays.
    if (GetParent() != nullptr &&
        SendNotify(*GetParent(), GetDlgCtrlID(), kUdnDeltaPos, &info) != 0)
        return;
    m_pos = std::clamp(m_pos + delta, m_lower, m_upper);
}

bool Slider::CreateForTemplate(Window* parent, const ControlTemplate& control, const Rect& rect) {
    auto* slider =
        new QSlider((control.style & kSliderVertical) != 0 ? Qt::Vertical : Qt::Horizontal);
    QObject::connect(slider, &QSlider::valueChanged, [this] { Notify(*this, kSliderMoved); });
    return CreateFromWidget(parent, slider, rect, detail::ChildStyleOf(control));
}

void Slider::SetRange(int32_t lower, int32_t upper) {
    if (auto* s = qobject_cast<QSlider*>(Widget());
        s != nullptr && CheckUiThread("Slider::SetRange")) {
        // Narrowing the range can move the value, which would otherwise reach the parent as if the
        // user had moved the slider.
        const QSignalBlocker quiet(s);
        s->setRange(lower, upper);
    }
}

void Slider::SetPos(int32_t pos) {
    if (auto* s = qobject_cast<QSlider*>(Widget());
        s != nullptr && CheckUiThread("Slider::SetPos")) {
        const QSignalBlocker quiet(
            s);  // as the system's slider: no notice for the owner's own change
        // Qt limits the value to the current range, so SetRange has to come before a position
        // outside the old one.
        s->setValue(pos);
    }
}

int32_t Slider::GetPos() const {
    auto* s = qobject_cast<QSlider*>(Widget());
    return s != nullptr ? s->value() : 0;
}

void Slider::SetTicFreq(int32_t step) {
    if (auto* s = qobject_cast<QSlider*>(Widget());
        s != nullptr && CheckUiThread("Slider::SetTicFreq")) {
        s->setTickPosition(QSlider::TicksBelow);
        // With an interval of 0 Qt picks the spacing from the slider's step sizes.
        s->setTickInterval(step);
    }
}

// --- ColorButton ---

namespace {

class SwatchButton : public QPushButton {
public:
    uint32_t color = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        // The ordinary button is painted first, so its frame and pressed look remain visible round
        // the swatch.
        QPushButton::paintEvent(e);
        QPainter p(this);
        const QRect swatch = rect().adjusted(5, 4, -5, -4);
        p.fillRect(swatch, detail::ToQColor(color));
        p.setPen(detail::ToQColor(Application::GetTheme().frame));
        // A one-pixel outline covers one pixel more than its rectangle each way. In a button of
        // 40x20 the swatch is 30x12, and an outline of 29x11 ends exactly on its edge.
        p.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
};

}  // namespace

const std::vector<uint32_t>& ColorButton::Palette() {
    // 14 hues across, from full colour in the top row to light and dark
    // shades below, and a grey ramp last.
    static const std::vector<uint32_t> palette = [] {
        std::vector<uint32_t> out;
        const int hues[kColumns] = {0, 15, 30, 45, 60, 90, 120, 150, 180, 200, 220, 250, 280, 320};
        // Pairs of saturation and value, one row each: lower saturation gives the paler tints,
        // lower value the darker shades.
        const int levels[][2] = {{255, 255}, {160, 255}, {90, 255}, {255, 190}, {255, 120}};
        for (const auto& level : levels) {
            for (int hue : hues) {
                const QColor c = QColor::fromHsv(hue, level[0], level[1]);
                out.push_back(static_cast<uint32_t>(c.red()) |
                              (static_cast<uint32_t>(c.green()) << 8) |
                              (static_cast<uint32_t>(c.blue()) << 16));
            }
        }
        for (int i = 0; i < kColumns; ++i) {
            // From white down to black: with 14 columns i = 0 gives 255, i = 1 gives 235 and i =
            // 13 gives 0.
            const uint32_t v = static_cast<uint32_t>(255 * (kColumns - 1 - i) / (kColumns - 1));
            out.push_back(v | (v << 8) | (v << 16));
        }
        return out;
    }();
    return palette;
}

bool ColorButton::CreateForTemplate(Window* parent, const ControlTemplate& control,
                                    const Rect& rect) {
    auto* button = new SwatchButton;
    // Carries over a colour set before the widget existed.
    button->color = m_color;
    QObject::connect(button, &QPushButton::clicked, [this] { ShowPalette(); });
    return CreateFromWidget(parent, button, rect, detail::ChildStyleOf(control));
}

void ColorButton::SetColor(uint32_t color) {
    // Drops the top byte, so m_color is always a plain 24-bit colour. No notice goes out from
    // here; the user's picks go through Choose, which adds it.
    m_color = color & 0xFFFFFF;
    if (auto* b = dynamic_cast<SwatchButton*>(Widget())) {
        b->color = m_color;
        b->update();
    }
}

void ColorButton::Choose(uint32_t color) {
    SetColor(color);
    Notify(*this, kColorChanged);
}

void ColorButton::ShowPalette() {
    if (Widget() == nullptr || !CheckUiThread("ColorButton::ShowPalette"))
        return;
    // A popup closes by itself on a click outside it.
    auto* popup = new QWidget(Widget(), Qt::Popup);
    // The popup belongs to itself once shown: closing it, by a pick or by a click outside, also
    // deletes it.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(popup);
    grid->setSpacing(2);
    grid->setContentsMargins(4, 4, 4, 4);
    const std::vector<uint32_t>& colors = Palette();
    for (size_t i = 0; i < colors.size(); ++i) {
        auto* cell = new QToolButton;
        cell->setFixedSize(16, 16);
        cell->setAutoFillBackground(true);
        cell->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #555;")
                                .arg(detail::ToQColor(colors[i]).name()));
        const uint32_t c = colors[i];
        QObject::connect(cell, &QToolButton::clicked, [this, popup, c] {
            // close() deletes the popup later and not at once, so the cell whose click is being
            // handled lives on through Choose. The parent's handler then runs with the popup
            // already closed.
            popup->close();
            Choose(c);
        });
        grid->addWidget(cell, static_cast<int>(i / kColumns), static_cast<int>(i % kColumns));
    }
    auto* other = new QPushButton(QString::fromStdString(m_otherText));
    QObject::connect(other, &QPushButton::clicked, [this, popup] {
        // The popup has to go first, as it would otherwise stay open over the colour dialog that
        // now runs its own loop.
        popup->close();
        const QColor c = QColorDialog::getColor(detail::ToQColor(m_color), Widget());
        // An invalid colour means that the dialog was cancelled; the old colour stays and no
        // notice is sent.
        if (c.isValid())
            Choose(static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
                   (static_cast<uint32_t>(c.blue()) << 16));
    });
    // The division rounds up to the first free row: 84 colours in 14 columns fill rows 0 to 5, so
    // the button goes in row 6 across the whole width.
    grid->addWidget(other, static_cast<int>((colors.size() + kColumns - 1) / kColumns), 0, 1,
                    kColumns);
    // A popup is a top-level window, so the button's lower left corner must be turned into screen
    // coordinates.
    popup->move(Widget()->mapToGlobal(QPoint(0, Widget()->height())));
    popup->show();
}

// --- ComboBox ---

bool ComboBox::CreateForTemplate(Window* parent, const ControlTemplate& control, const Rect& rect) {
    auto* combo = new QComboBox;
    // This signal also fires for changes made by the program, which is why the methods below block
    // signals while they work.
    QObject::connect(combo, &QComboBox::currentIndexChanged,
                     [this] { Notify(*this, kCbnSelChange); });
    return CreateFromWidget(parent, combo, rect, detail::ChildStyleOf(control));
}

int32_t ComboBox::AddString(const std::string& text) {
    auto* c = qobject_cast<QComboBox*>(Widget());
    if (c == nullptr || !CheckUiThread("ComboBox::AddString"))
        return -1;
    // The first item added to an empty combo box becomes the current one, moving the index from -1
    // to 0; unblocked, that would look like the user's choice.
    const QSignalBlocker quiet(c);
    c->addItem(QString::fromStdString(text));
    return c->count() - 1;
}

void ComboBox::ResetContent() {
    if (auto* c = qobject_cast<QComboBox*>(Widget());
        c != nullptr && CheckUiThread("ComboBox::ResetContent")) {
        const QSignalBlocker quiet(c);
        c->clear();
    }
}

int32_t ComboBox::GetCurSel() const {
    auto* c = qobject_cast<QComboBox*>(Widget());
    // -1 stands for no selection as well as for no widget; passing -1 to SetCurSel clears the
    // selection.
    return c != nullptr ? c->currentIndex() : -1;
}

void ComboBox::SetCurSel(int32_t index) {
    if (auto* c = qobject_cast<QComboBox*>(Widget());
        c != nullptr && CheckUiThread("ComboBox::SetCurSel")) {
        const QSignalBlocker quiet(c);
        c->setCurrentIndex(index);
    }
}

int32_t ComboBox::GetCount() const {
    auto* c = qobject_cast<QComboBox*>(Widget());
    return c != nullptr ? c->count() : 0;
}

// --- Tiles ---

void Tiles::SetGroupCaption(int32_t group, const std::string& caption, uint32_t color) {
    if (group < 0)
        return;
    // Groups are numbered from 0 without gaps: a caption for group 3 also creates 0 to 2 if
    // needed, and an empty group still takes up its caption line in the layout.
    if (m_groups.size() <= static_cast<size_t>(group))
        m_groups.resize(static_cast<size_t>(group) + 1);
    m_groups[static_cast<size_t>(group)].caption = caption;
    m_groups[static_cast<size_t>(group)].color = color;
}

void Tiles::AddTile(const Tile& tile) {
    // Adding does not lay out anything. Until RecalcLayout runs, the new tile has no rectangle and
    // is neither painted nor hit, so callers add their tiles first and then lay them out once.
    m_tiles.push_back(tile);
    if (tile.group >= 0 && m_groups.size() <= static_cast<size_t>(tile.group))
        m_groups.resize(static_cast<size_t>(tile.group) + 1);
}

void Tiles::RemoveAll() {
    // The groups stay, with their captions and colours; only the tiles go.
    m_tiles.clear();
    RecalcLayout();
}

void Tiles::SetTileSize(int32_t cx, int32_t cy) {
    // At least 1, so that the layout's arithmetic always works with positive sizes. The new size
    // shows after the next RecalcLayout.
    m_tileWidth = std::max(1, cx);
    m_tileHeight = std::max(1, cy);
}

void Tiles::RecalcLayout() {
    // Each group: its caption line, then its tiles in rows that fill the width.
    constexpr int32_t kMargin = 10, kGap = 8, kCaption = 28;
    const int32_t width = static_cast<int32_t>(ClientWidth());
    // The last tile in a row needs no gap after it, so one gap is added before dividing. A width
    // of 500 with tiles 100 wide gives 488 / 108 = 4. At least one column is kept, however narrow
    // the window, as perRow is also a divisor.
    const int32_t perRow = std::max(1, (width - 2 * kMargin + kGap) / (m_tileWidth + kGap));
    // Every tile starts with an empty rectangle; one with a negative group matches no group and
    // keeps it, so HitTest never finds it.
    m_rects.assign(m_tiles.size(), Rect{0, 0, 0, 0});
    int32_t y = kMargin;
    for (size_t g = 0; g < m_groups.size(); ++g) {
        int32_t count = 0;
        for (const Tile& t : m_tiles)
            count += t.group == static_cast<int32_t>(g) ? 1 : 0;
        m_groups[g].rect = Rect{kMargin, y, width - kMargin, y + kCaption};
        y += kCaption;
        int32_t n = 0;
        for (size_t i = 0; i < m_tiles.size(); ++i) {
            if (m_tiles[i].group != static_cast<int32_t>(g))
                continue;
            // n counts within the group, not over all tiles. With 4 tiles of width 100 per row,
            // the sixth (n = 5) goes to column 1 of the second row, at left = 10 + 108 = 118.
            const int32_t left = kMargin + (n % perRow) * (m_tileWidth + kGap);
            const int32_t top = y + (n / perRow) * (m_tileHeight + kGap);
            m_rects[i] = Rect{left, top, left + m_tileWidth, top + m_tileHeight};
            ++n;
        }
        // Rows are rounded up: 5 tiles at 4 per row take 2. With tiles 80 high the first group
        // starts its tiles at y = 38, and the next caption begins at 38 + 2 * 88 + 8 = 222.
        y += ((count + perRow - 1) / perRow) * (m_tileHeight + kGap) + kGap;
    }
    Invalidate();
}

Rect Tiles::GetTileRect(size_t index) const {
    return index < m_rects.size() ? m_rects[index] : Rect{0, 0, 0, 0};
}

int32_t Tiles::HitTest(Point pt) const {
    for (size_t i = 0; i < m_rects.size(); ++i) {
        const Rect& r = m_rects[i];
        // Right and bottom edges are outside. The index also counts in m_tiles, since the layout
        // gives both lists the same order.
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void Tiles::OnSize(uint32_t, int32_t, int32_t) {
    // The number of tiles per row depends on the width, so a new size needs a new layout.
    RecalcLayout();
}

void Tiles::OnLButtonUp(uint32_t, Point pt) {
    const int32_t hit = HitTest(pt);
    if (hit >= 0 && GetParent() != nullptr) {
        const Tile tile = m_tiles[static_cast<size_t>(hit)];  // the handler may change the tiles
        // The receiver gets a pointer to the local copy above, valid only during the call; it must
        // copy what it wants to keep.
        SendNotify(*GetParent(), GetDlgCtrlID(), kTileClicked, const_cast<Tile*>(&tile));
    }
}

void Tiles::OnPaint() {
    MemoryDC dc(*this);
    dc.FillRect(GetClientRect(), m_back);
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (m_backgroundId != 0 && gfx::FindResource(m_backgroundId, "PNG", &data, &size) == gfx::kOk)
        dc.DrawPng(data, size, GetClientRect());
    dc.SetFont(m_captionFont);
    for (const Group& g : m_groups) {
        dc.SetTextColor(g.color);
        dc.DrawText(g.caption, g.rect,
                    kDtLeft | kDtVCenter | kDtSingleLine | kDtNoPrefix | kDtEndEllipsis);
    }
    dc.SetFont(m_titleFont);
    // Both limits are tested because tiles added since the last layout have no rectangle yet.
    for (size_t i = 0; i < m_tiles.size() && i < m_rects.size(); ++i) {
        const Tile& t = m_tiles[i];
        const Rect& r = m_rects[i];
        dc.FillRect(r, t.backColor);
        if (t.pictureId != 0 && gfx::FindResource(t.pictureId, "PNG", &data, &size) == gfx::kOk) {
            // A square of half the tile's shorter side, centred across: a tile of 100x80 at left
            // 10 gets a picture of 40x40 at x = 40. The title's strip lies at the bottom, 26 high.
            const int32_t side = std::min(r.Width(), r.Height()) / 2;
            const int32_t x = r.left + (r.Width() - side) / 2;
            dc.DrawPng(data, size, Rect{x, r.top + 10, x + side, r.top + 10 + side});
        }
        dc.SetTextColor(t.textColor);
        dc.DrawText(t.title, Rect{r.left + 4, r.bottom - 30, r.right - 4, r.bottom - 4},
                    kDtCenter | kDtVCenter | kDtSingleLine | kDtNoPrefix | kDtEndEllipsis);
    }
}

// --- Template kinds ---

std::unique_ptr<Window> MakeControl(ControlKind kind) {
    // Makes only the control object; its widget comes with a later CreateForTemplate. With no
    // default label, compilers can warn about a new kind that has no case here.
    switch (kind) {
        case ControlKind::Static:
            return std::make_unique<Static>();
        case ControlKind::GroupBox:
            return std::make_unique<GroupBox>();
        case ControlKind::Edit:
            return std::make_unique<Edit>();
        case ControlKind::BrowseEdit:
            return std::make_unique<BrowseEdit>();
        case ControlKind::Button:
            return std::make_unique<Button>();
        case ControlKind::FlatButton:
            return std::make_unique<FlatButton>();
        case ControlKind::CheckBox:
            return std::make_unique<CheckBox>();
        case ControlKind::ImageCheckBox:
            return std::make_unique<ImageCheckBox>();
        case ControlKind::RadioButton:
            return std::make_unique<RadioButton>();
        case ControlKind::Spin:
            return std::make_unique<Spin>();
        case ControlKind::Slider:
            return std::make_unique<Slider>();
        case ControlKind::ColorButton:
            return std::make_unique<ColorButton>();
        case ControlKind::ComboBox:
            return std::make_unique<ComboBox>();
        case ControlKind::List:
            return std::make_unique<ListCtrl>();
        case ControlKind::Progress:
            return std::make_unique<ProgressCtrl>();
        case ControlKind::Tiles:
            return std::make_unique<Tiles>();
        case ControlKind::Custom:
            return std::make_unique<Window>();
    }
    // Reached only for a value outside the enum, which gets a plain window like Custom.
    return std::make_unique<Window>();
}

}  // namespace pv::kit
