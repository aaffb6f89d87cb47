/*
 * Exercises the kit's controls by building one dialog from a template, acting on it with method
 * calls and simulated mouse and key input, and reading back the control state and the notices the
 * dialog got. The fixture makes a new host for each test, and the host keeps what reaches
 * OnCommand and OnNotify in lists that the tests search or compare. The menu, monitor and shell
 * tests use no such dialog. For menus and files they install a callback in place of the user or
 * the desktop, and clear it again because it refers to locals of the test.
 */
#include "platform/kit/controls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/gfx/resource.h"
#include "platform/kit/menu.h"
#include "platform/kit/monitors.h"
#include "platform/kit/shell.h"
#include "tests/platform/kit/kit_test_util.h"

namespace pv::kit {
namespace {

// The tests look controls up by these ids and kinds, so a change here has to be made there too.
// kCtlGroup opens a radio group that runs up to the next such flag: 1063 and 1065 form one group,
// 1066 and 1067 the other.
const DialogTemplate& ControlsTemplate() {
    static const DialogTemplate t{
        600,
        220,
        160,
        kDialogPopup,
        "",
        {{1001, ControlKind::Edit, 8, 8, 80, 14, "12.5"},
         {1002, ControlKind::Edit, 8, 26, 80, 14, "", kEditReadOnly},
         {1003, ControlKind::Edit, 8, 44, 80, 30, "a\nb", kEditMultiLine},
         {1063, ControlKind::RadioButton, 100, 8, 40, 10, "C", kCtlGroup},
         {1065, ControlKind::RadioButton, 140, 8, 40, 10, "F"},
         {1066, ControlKind::RadioButton, 100, 22, 40, 10, "X", kCtlGroup},
         {1067, ControlKind::RadioButton, 140, 22, 40, 10, "Y"},
         {1070, ControlKind::Spin, 190, 8, 10, 14, ""},
         {1074, ControlKind::ColorButton, 100, 40, 60, 14, ""},
         {1080, ControlKind::Slider, 100, 60, 100, 14, ""},
         {1090, ControlKind::CheckBox, 100, 80, 60, 10, "Sound"},
         {1154, ControlKind::Tiles, 8, 90, 200, 60, ""},
         {1200, ControlKind::FlatButton, 170, 60, 40, 14, "Full"},
         {1064, ControlKind::ImageCheckBox, 170, 80, 40, 10, "Alarm"}}};
    return t;
}

// A modeless host that records the notices of its controls.
class Host : public Dialog {
public:
    Host() : Dialog(ControlsTemplate()) {}
    std::vector<std::pair<uint32_t, uint32_t>> commands;
    std::vector<SpinDelta> deltas;
    std::vector<uintptr_t> tiles;
    // While set, upward spin steps are refused; downward ones still pass.
    bool vetoUp = false;

protected:
    void OnCommand(uint32_t id, uint32_t code) override { commands.push_back({id, code}); }
    // The result goes back to the control: for a spin step, 1 refuses it and 0 lets it happen. A
    // step is recorded before the answer is chosen, so refused steps are in deltas as well.
    intptr_t OnNotify(uint32_t, uint32_t code, void* info) override {
        if (code == kUdnDeltaPos) {
            const auto* d = static_cast<SpinDelta*>(info);
            deltas.push_back(*d);
            return vetoUp && d->delta > 0 ? 1 : 0;
        }
        if (code == kTileClicked)
            tiles.push_back(static_cast<const Tile*>(info)->userData);
        return 0;
    }
};

// Searches the whole history, so a hit says that the notice came at some time since the host was
// made, not when or how often. To show that one action caused a notice, check that it is absent
// before the action, as the slider test does.
bool Has(const std::vector<std::pair<uint32_t, uint32_t>>& v, uint32_t id, uint32_t code) {
    return std::find(v.begin(), v.end(), std::make_pair(id, code)) != v.end();
}

class KitControls : public ::testing::Test {
protected:
    // The window has to exist before it can be exposed, and it is activated last because Qt gives
    // keyboard focus to a widget only in the active window, which the focus notices depend on. A
    // failed ASSERT here makes GoogleTest skip the test body, so no test runs on a host without a
    // window.
    void SetUp() override {
        ASSERT_TRUE(host.CreateModeless(nullptr));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.Widget()));
        host.Widget()->activateWindow();
    }
    Host host;
};

TEST_F(KitControls, TemplateKindsBecomeTheirControls) {
    EXPECT_NE(host.Control<Edit>(1001), nullptr);
    EXPECT_NE(host.Control<RadioButton>(1065), nullptr);
    EXPECT_NE(host.Control<Spin>(1070), nullptr);
    EXPECT_NE(host.Control<ColorButton>(1074), nullptr);
    EXPECT_NE(host.Control<Tiles>(1154), nullptr);
    // A wrong class and an unknown id both give null. The other tests dereference the result at
    // once, so they must name the kind the template gives that id.
    EXPECT_EQ(host.Control<Spin>(1001), nullptr) << "another class";
    EXPECT_EQ(host.Control<Edit>(4242), nullptr) << "no such id";
    EXPECT_EQ(host.GetDlgItem(1001)->GetWindowText(), "12.5");
}

TEST_F(KitControls, EditsReportChangeAndFocusOutAndSelectAll) {
    Edit& edit = *host.Control<Edit>(1001);
    Edit& readOnly = *host.Control<Edit>(1002);
    EXPECT_TRUE(readOnly.IsReadOnly());
    EXPECT_FALSE(edit.IsReadOnly());
    EXPECT_TRUE(host.Control<Edit>(1003)->IsMultiLine());
    EXPECT_EQ(host.Control<Edit>(1003)->GetWindowText(), "a\nb");

    edit.SetFocus();
    // The range from 0 to -1 means the whole text. The keys typed next therefore replace "12.5"
    // and leave "36", not "12.536".
    edit.SetSel(0, -1);
    EXPECT_EQ(static_cast<QLineEdit*>(edit.Widget())->selectedText(), "12.5");
    QTest::keyClicks(edit.Widget(), "36");
    EXPECT_EQ(edit.GetWindowText(), "36");
    EXPECT_TRUE(Has(host.commands, 1001, kEnChange));
    // One focus move gives two notices: kEnKillFocus from the edit that loses the focus and
    // kEnSetFocus from the one that gains it. Being read-only does not keep the second edit from
    // taking it.
    readOnly.SetFocus();
    EXPECT_TRUE(Has(host.commands, 1001, kEnKillFocus));
    EXPECT_TRUE(Has(host.commands, 1002, kEnSetFocus));
}

TEST_F(KitControls, RadioGroupsCheckExclusivelyWithinTheirGroupOnly) {
    RadioButton& c = *host.Control<RadioButton>(1063);
    RadioButton& f = *host.Control<RadioButton>(1065);
    RadioButton& x = *host.Control<RadioButton>(1066);
    // Both groups get a choice first, so that the click on f has one to clear in its own group and
    // one to leave alone in the other.
    c.SetCheck(true);
    x.SetCheck(true);
    QTest::mouseClick(f.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(f.GetCheck());
    EXPECT_FALSE(c.GetCheck());
    EXPECT_TRUE(x.GetCheck()) << "the other group keeps its choice";
    EXPECT_TRUE(Has(host.commands, 1065, kBnClicked));
}

TEST_F(KitControls, SpinStepsAskTheParentWhichMayVeto) {
    Spin& spin = *host.Control<Spin>(1070);
    spin.SetRange(-2, 2);
    spin.SetPos(1);
    spin.Step(+1);
    spin.Step(+1);  // clamped at the top
    EXPECT_EQ(spin.GetPos(), 2);
    host.vetoUp = true;
    // Moves away from the upper limit, so that only the veto can keep the next step from reaching
    // 1.
    spin.SetPos(0);
    spin.Step(+1);
    EXPECT_EQ(spin.GetPos(), 0) << "vetoed";
    spin.Step(-1);
    EXPECT_EQ(spin.GetPos(), -1);
    // Each of the four steps asked the parent, even the second, which was clamped at 2. Index 2 is
    // thus the vetoed step up from 0, and index 3 the step down that led to -1.
    ASSERT_EQ(host.deltas.size(), 4u);
    EXPECT_EQ(host.deltas[2].pos, 0);
    EXPECT_EQ(host.deltas[2].delta, 1);
    EXPECT_EQ(host.deltas[3].delta, -1);
}

TEST_F(KitControls, ColorButtonPaletteHasFourteenColumnsAndAnOtherEntry) {
    const std::vector<uint32_t>& palette = ColorButton::Palette();
    ASSERT_FALSE(palette.empty());
    // The palette fills whole rows: with 14 columns, 28 colours would pass and 30 would not.
    EXPECT_EQ(palette.size() % ColorButton::kColumns, 0u);
    // Colours carry red in the lowest byte, so 0x0000FF is red here, while QColor and SVG write
    // red first.
    EXPECT_EQ(palette.front(), 0x0000FFu) << "pure red first";
    ColorButton& button = *host.Control<ColorButton>(1074);
    button.ShowPalette();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    const auto cells = popup->findChildren<QAbstractButton*>();
    // One cell for each colour and one more for the other entry. The click below takes cells[3]
    // for palette[3], so it relies on the colour buttons being created in palette order, with the
    // extra one not among the first four.
    ASSERT_EQ(cells.size(), static_cast<qsizetype>(palette.size() + 1));
    cells[3]->click();
    EXPECT_EQ(button.GetColor(), palette[3]);
    EXPECT_TRUE(Has(host.commands, 1074, kColorChanged));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a choice closes the palette";
}

TEST_F(KitControls, SliderOwnerChangesAreQuietUserChangesNotify) {
    Slider& slider = *host.Control<Slider>(1080);
    slider.SetRange(0, 10);
    slider.SetPos(4);
    EXPECT_EQ(slider.GetPos(), 4);
    // This has to come before the key press, because the list is not cleared between the two
    // checks and a later look could not tell who caused the notice.
    EXPECT_FALSE(Has(host.commands, 1080, kSliderMoved));
    QTest::keyClick(slider.Widget(), Qt::Key_Right);
    EXPECT_EQ(slider.GetPos(), 5);
    EXPECT_TRUE(Has(host.commands, 1080, kSliderMoved));
}

TEST_F(KitControls, FlatButtonShowsItsPressedStateAndImageCheckBoxToggles) {
    FlatButton& flat = *host.Control<FlatButton>(1200);
    flat.SetFaceColor(0x202020);
    flat.SetTextColors(0xC0C0C0, 0xFFFFFF, 0x00FFFF);
    EXPECT_EQ(flat.GetState(), 0);
    QTest::mousePress(flat.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(flat.GetState(), 2);
    // Taken between press and release, since the pressed look is what the pixel checks below are
    // about. The release then completes the click.
    const QImage down = flat.Widget()->grab().toImage();
    QTest::mouseRelease(flat.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(Has(host.commands, 1200, kBnClicked));
    // The face is drawn, and the pressed text colour (yellow) is in the picture.
    EXPECT_EQ(down.pixelColor(1, 1), QColor(0x20, 0x20, 0x20));
    // Glyph edges blend into the face, so the scan accepts a near yellow: red and green above 200,
    // blue below 60. One such pixel is enough and stops both loops. The colour was set as
    // 0x00FFFF, red in the low byte.
    bool yellow = false;
    for (int y = 0; y < down.height() && !yellow; ++y)
        for (int x = 0; x < down.width() && !yellow; ++x)
            yellow = down.pixelColor(x, y).red() > 200 && down.pixelColor(x, y).green() > 200 &&
                     down.pixelColor(x, y).blue() < 60;
    EXPECT_TRUE(yellow);

    ImageCheckBox& check = *host.Control<ImageCheckBox>(1064);
    EXPECT_FALSE(check.GetCheck());
    QTest::mouseClick(check.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_TRUE(check.GetCheck());
    EXPECT_TRUE(Has(host.commands, 1064, kBnClicked));
    check.SetCheck(false);
    EXPECT_FALSE(check.GetCheck());
}

// SVG pictures: a red square, and a green one of 10 x 10 for the check box.
const char kRedSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
    "<rect width='8' height='8' fill='#FF0000'/></svg>";
const char kGreenSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
    "<rect width='10' height='10' fill='#00FF00'/></svg>";
// sizeof counts the closing zero of each array, which is no part of the SVG text, hence the minus
// one. The entries point at the arrays, whose static storage lasts for the whole run.
const gfx::ResourceEntry kSvgPictures[] = {
    {61001, "SVG", reinterpret_cast<const uint8_t*>(kRedSvg), sizeof kRedSvg - 1},
    {61002, "SVG", reinterpret_cast<const uint8_t*>(kGreenSvg), sizeof kGreenSvg - 1}};
// Registers the pictures during static initialisation, before the tests run. Objects of one source
// file are initialised in the order they are written, so the table must stay above this line, and
// the count must match its entries.
const bool kSvgRegistered = gfx::RegisterResources(kSvgPictures, 2);

TEST_F(KitControls, SvgPicturesFillTheButtonAndSitBesideTheCheckBoxText) {
    ASSERT_TRUE(kSvgRegistered);
    FlatButton& flat = *host.Control<FlatButton>(1200);
    flat.SetImages(61001, 61001, 61001);
    const QImage button = flat.Widget()->grab().toImage();
    // Rendered at the button's size: red to the corners, not an 8 x 8 patch.
    for (const QPoint& at : {QPoint(1, 1), QPoint(button.width() - 2, button.height() - 2)})
        EXPECT_EQ(button.pixelColor(at), QColor(0xFF, 0, 0)) << at.x() << "," << at.y();

    ImageCheckBox& check = *host.Control<ImageCheckBox>(1064);
    // The second picture is the one for the checked state, so green at the sample point shows that
    // SetCheck selects the picture.
    check.SetImages(61001, 61002);
    check.SetCheck(true);
    const QImage box = check.Widget()->grab().toImage();
    // The picture is taken to be 10 pixels wide, or as wide as the box is high if that is less. In
    // a box 20 high the sample is at x = 5, y = 10, and the scan for stray green starts at x = 11.
    const int picture = std::min(10, box.height());
    const int mid = box.height() / 2;
    EXPECT_EQ(box.pixelColor(picture / 2, mid), QColor(0, 0xFF, 0));
    // The text starts after the picture: nothing green beyond it.
    for (int x = picture + 1; x < box.width(); ++x)
        ASSERT_NE(box.pixelColor(x, mid), QColor(0, 0xFF, 0)) << x;

    // An id that is no picture draws none: the face shows through.
    flat.SetFaceColor(0x202020);
    flat.SetImages(61999, 0, 0);
    EXPECT_EQ(flat.Widget()->grab().toImage().pixelColor(1, 1), QColor(0x20, 0x20, 0x20));
}

TEST_F(KitControls, TileClickNotifiesWithTheTileAndMissesDoNot) {
    Tiles& tiles = *host.Control<Tiles>(1154);
    tiles.SetTileSize(60, 40);
    tiles.SetGroupCaption(0, "Thermal", 0xE6E6E6);
    // The last value is userData. 7 and 8 differ from the tile indexes 0 and 1, so the recorded 8
    // cannot be an index passed on by mistake.
    tiles.AddTile(Tile{0, "127.0.0.1", 0xFFFFFF, 0x464646, 0, 7});
    tiles.AddTile(Tile{0, "127.0.0.2", 0xFFFFFF, 0x464646, 0, 8});
    // Runs after the tile size, the caption and the tiles are set and before a rectangle is read,
    // since the positions depend on all of them.
    tiles.RecalcLayout();
    const Rect second = tiles.GetTileRect(1);
    ASSERT_FALSE(second.IsEmpty());
    EXPECT_EQ(tiles.HitTest({second.left, second.top}), 1);
    // The right edge is exclusive: a tile from 70 to 130 would be hit at x = 129 and missed at x =
    // 130.
    EXPECT_EQ(tiles.HitTest({second.right, second.top}), -1);
    QTest::mouseClick(tiles.Widget(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(second.left + 2, second.top + 2));
    // No tile lies at this point, so the click adds nothing and the list keeps its one entry.
    QTest::mouseClick(tiles.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(host.tiles, (std::vector<uintptr_t>{8}));
}

// An owner whose update handler changes items before the menu shows.
class MenuOwner : public Window {
public:
    std::vector<uint32_t> commands;

protected:
    // Also reached for items inside a submenu: 40016 sits in the popup of "Add".
    void OnUpdateCommandUI(CommandUI& state) override {
        if (state.id == 40016)
            state.enabled = false;
        if (state.id == 50001)
            state.checked = true;
    }
    void OnCommand(uint32_t id, uint32_t) override { commands.push_back(id); }
};

TEST(KitMenu, UpdateHandlersRunBeforeShowingAndTheChoiceReachesTheOwner) {
    MenuOwner owner;
    ASSERT_TRUE(owner.Create(nullptr, {0, 0, 50, 50}, kStylePopup));
    const std::vector<MenuItem> items = {
        {40001, "Delete"},
        {0, "", true},
        {0, "Add", false, false, false, true, {{40016, "Interval"}, {40017, "Above"}}},
        {50001, "Monitor 2"},
    };
    std::vector<MenuItem> seen;
    Point where{};
    // Stands in for the user: TrackPopupMenu hands it the items as updated by the owner and takes
    // the returned id as the choice. The list is copied because the checks run after the call is
    // over.
    SetMenuChooser([&](const std::vector<MenuItem>& shown, Point screen) {
        EXPECT_TRUE(IsMenuActive());
        seen = shown;
        where = screen;
        return 40017u;
    });
    EXPECT_EQ(TrackPopupMenu(items, {300, 200}, owner), 40017u);
    // The chooser refers to locals of this test, so it must not outlive them.
    SetMenuChooser(nullptr);
    EXPECT_FALSE(IsMenuActive());
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[2].popup[0].enabled);
    EXPECT_TRUE(seen[2].popup[1].enabled);
    EXPECT_TRUE(seen[3].checked);
    EXPECT_EQ(where, (Point{300, 200}));
    EXPECT_TRUE(owner.commands.empty()) << "posted, not sent";
    // The id is returned at once, but the command reaches the owner only when the event loop runs,
    // which this wait does.
    ASSERT_TRUE(test::WaitFor([&] { return !owner.commands.empty(); }));
    EXPECT_EQ(owner.commands, (std::vector<uint32_t>{40017}));
}

// An owner that swallows Escape, as the program's dialogs do.
class EscapeSwallower : public Window {
public:
    int swallowed = 0;

protected:
    bool PreTranslateMessage(const Msg& msg) override {
        // 0x1B is the virtual-key code of Escape. Returning true stops the key here.
        if (msg.message == kWmKeyDown && msg.wParam == 0x1B) {
            ++swallowed;
            return true;
        }
        return false;
    }
};

TEST(KitMenu, AnOwnersKeyFilterDoesNotReachItsPopups) {
    EscapeSwallower owner;
    ASSERT_TRUE(owner.Create(nullptr, {0, 0, 50, 50}, kStylePopup | kStyleVisible));
    // Declared after the owner so that it is destroyed first. A Qt parent deletes its remaining
    // children, which must not happen to an object on the stack.
    QWidget popup(owner.Widget(), Qt::Popup);  // as a menu or a chooser is parented
    popup.show();
    QTest::keyClick(&popup, Qt::Key_Escape);
    EXPECT_EQ(owner.swallowed, 0);
    // The same key sent to the owner itself is caught, which shows that the 0 above does not come
    // from an idle filter.
    QTest::keyClick(owner.Widget(), Qt::Key_Escape);
    EXPECT_EQ(owner.swallowed, 1);
}

TEST(KitMonitors, ScreensAreListedPrimaryFirstWithTheirRectangles) {
    const std::vector<MonitorInfo> monitors = EnumMonitors();
    ASSERT_FALSE(monitors.empty());
    EXPECT_TRUE(monitors.front().primary);
    EXPECT_FALSE(monitors.front().rect.IsEmpty());
    EXPECT_NE(monitors.front().handle, 0u);
    // A rectangle that far out touches no usual screen, and the lookup then falls back to the
    // primary one instead of failing.
    EXPECT_EQ(MonitorFromRect({-50000, -50000, -49990, -49990}).handle, monitors.front().handle);
}

TEST(KitShell, OpeningHandsThePathOverAsItIs) {
    // A command shell would split or expand the spaces, the semicolon, the $(x) and the quotes in
    // these names. They arrive unchanged only if the path is passed on as plain data.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pv kit shell; $(x)";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "face 'one'.jpg";
    // The temporary stream closes at the end of the statement, so the file exists in full before
    // it is opened.
    std::ofstream(file) << "x";
    std::vector<std::string> opened;
    SetFileOpener([&](const std::string& path) {
        opened.push_back(path);
        return true;
    });
    EXPECT_TRUE(OpenFile(file.string()));
    EXPECT_TRUE(OpenContainingFolder(file.string()));
    // Missing targets are turned down before the opener is called: the list below holds just the
    // file and its folder.
    EXPECT_FALSE(OpenFile((dir / "missing.jpg").string()));
    EXPECT_FALSE(OpenContainingFolder("/no/such/folder/x.jpg"));
    SetFileOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{file.string(), dir.string()}));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pv::kit
