// One kit dialog drawn offscreen in the dark theme, checked by regions.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "platform/kit/controls.h"
#include "tests/platform/kit/kit_test_util.h"

namespace pv::kit {
namespace {

// The controls' ids are what the test looks up later: 1 and 2 for the buttons, 1002 for the label,
// 1091 for the edit. The template is static, so the returned reference stays valid after the call.
const DialogTemplate& SettingsTemplate() {
    static const DialogTemplate t{131,
                                  200,
                                  110,
                                  kDialogPopup,
                                  "Isotherm",
                                  {{1001, ControlKind::GroupBox, 6, 4, 188, 70, "Band"},
                                   {1002, ControlKind::Static, 14, 20, 80, 12, "Lower bound"},
                                   {1091, ControlKind::Edit, 100, 18, 80, 14, "36.5"},
                                   {1061, ControlKind::CheckBox, 14, 44, 80, 12, "Enabled"},
                                   {1, ControlKind::Button, 60, 84, 60, 18, "OK", kButtonDefault},
                                   {2, ControlKind::Button, 130, 84, 60, 18, "Cancel"}}};
    return t;
}

// The right and bottom edges are exclusive. Sums are divided as integers, so a region of one
// colour gives exactly that colour, while an empty region gives an invalid QColor instead of
// dividing by zero.
QColor Mean(const QImage& image, const Rect& r) {
    long red = 0, green = 0, blue = 0, n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red();
            green += c.green();
            blue += c.blue();
            ++n;
        }
    return n == 0 ? QColor() : QColor(int(red / n), int(green / n), int(blue / n));
}

// A mean would dilute thin letters with the ground around them, so this keeps the single lightest
// pixel; an empty region gives 0.
int Brightest(const QImage& image, const Rect& r) {
    int best = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            best = std::max(best, image.pixelColor(x, y).lightness());
    return best;
}

// Moves a control's screen rectangle into the dialog's client coordinates, which index the grabbed
// picture. With the client origin at x 100, a control from 130 to 190 and inset 4 gives 34 to 86.
Rect Inner(const Window& w, const Window& dialog, int inset) {
    const Rect r = w.GetWindowRect();
    const Point o = dialog.ClientToScreen({0, 0});
    return Rect{r.left - o.x + inset, r.top - o.y + inset, r.right - o.x - inset,
                r.bottom - o.y - inset};
}

TEST(KitScreenshot, DarkDialogShowsBackgroundTextAndAPressedButton) {
    Dialog dialog(SettingsTemplate());
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.Widget()));
    Window& ok = *dialog.GetDlgItem(1);
    Window& cancel = *dialog.GetDlgItem(2);
    // Grabbed before the press, as the reference for both button checks at the end.
    const QImage before = dialog.Widget()->grab().toImage();
    QTest::mousePress(ok.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));  // held down
    const QImage shot = dialog.Widget()->grab().toImage();
    // Let go outside the button: no click, the dialog stays.
    QTest::mouseRelease(ok.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    ASSERT_TRUE(dialog.IsWindow());

    const char* dir = std::getenv("TEST_OUTPUT_DIR");
    const std::filesystem::path out =
        std::filesystem::path(dir != nullptr ? dir
                                             : std::filesystem::temp_directory_path().string()) /
        "kit_dialog_dark.png";
    // The saved picture is only for viewing; the checks below read the image in memory.
    shot.save(QString::fromStdString(out.string()));

    const Theme& theme = Application::GetTheme();
    // The theme colour holds red in its lowest byte: 0x302010 unpacks to red 0x10, green 0x20,
    // blue 0x30.
    const QColor back(theme.dialogBack & 0xFF, (theme.dialogBack >> 8) & 0xFF,
                      (theme.dialogBack >> 16) & 0xFF);
    // Background: the strip between the group box and the buttons.
    const Rect gap = dialog.MapDialogRect(4, 76, 40, 6);
    // The strip covers y 76 to 82, below the group box ending at 4 + 70 = 74 and above the buttons
    // at 84, so only plain background is averaged and equality can be exact.
    EXPECT_EQ(Mean(shot, gap), back);
    // Text: light letters on the dark ground inside the label.
    const Rect label = Inner(*dialog.GetDlgItem(1002), dialog, 0);
    EXPECT_GT(Brightest(shot, label), 200);
    EXPECT_LT(Mean(shot, label).lightness(), 110);
    // The edit's field is darker than the dialog.
    const QColor field = Mean(shot, Inner(*dialog.GetDlgItem(1091), dialog, 3));
    EXPECT_LT(field.lightness(), back.lightness() + 10);
    // Buttons: dark faces; holding OK down changes its face, Cancel stays as it was.
    const QColor pressed = Mean(shot, Inner(ok, dialog, 4));
    const QColor up = Mean(before, Inner(ok, dialog, 4));
    EXPECT_LT(up.lightness(), 128);
    EXPECT_LT(pressed.lightness(), 128);
    // The face may turn lighter or darker, so only the size of the change counts.
    EXPECT_GE(std::abs(pressed.lightness() - up.lightness()), 4)
        << "pressed " << pressed.name().toStdString() << " up " << up.name().toStdString();
    EXPECT_EQ(Mean(shot, Inner(cancel, dialog, 4)), Mean(before, Inner(cancel, dialog, 4)));
}

}  // namespace
}  // namespace pv::kit
