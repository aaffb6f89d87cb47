/*
 * Checks how a dialog turns template units into pixels, how it runs and ends, and who owns it
 * afterwards. DoModal does not return until the dialog ends, so the modal tests first start a
 * timer on a helper window; its ticks arrive inside the modal loop and act on the dialog from
 * there. The test dialog ends by a posted message that carries the result, by its keys, or already
 * in OnInitDialog. The modeless test instead follows a dialog that deletes itself.
 */
#include "platform/kit/dialog.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "tests/platform/kit/kit_test_util.h"

namespace pv::kit {
namespace {

// The end code travels in wParam, so a helper can choose what DoModal returns.
constexpr uint32_t kEndWith = kUserMessage + 1;

const DialogTemplate& SmallTemplate() {
    static const DialogTemplate t{500,
                                  100,
                                  80,
                                  kDialogCaption,
                                  "Small",
                                  {{1001, ControlKind::Custom, 8, 8, 40, 16, ""},
                                   {1002, ControlKind::Custom, 4, 40, 20, 8, "", kCtlHidden},
                                   {1, ControlKind::Custom, 60, 60, 32, 14, "OK", kButtonDefault}}};
    // Id 1 is the default button, the one that Return presses; 1002 is hidden to show that a
    // control can exist without being visible.
    return t;
}

// Ends itself with the code of a posted message, or by the keys; counts what it saw.
class SmallDialog : public Dialog {
public:
    explicit SmallDialog(Window* parent = nullptr) : Dialog(SmallTemplate(), parent) {}
    int inits = 0;
    int endInInit = -1;  // >= 0: OnInitDialog ends the dialog with it
    bool swallowEscape = false;
    std::vector<uint32_t> commands;

protected:
    bool OnInitDialog() override {
        ++inits;
        if (endInInit >= 0)
            EndDialog(endInInit);
        return true;
    }
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t) override {
        if (message == kEndWith)
            EndDialog(static_cast<int>(wParam));
        return 0;
    }
    // Records the id and then passes it on to the base class, since nothing in this class ends the
    // dialog on OK or Cancel.
    void OnCommand(uint32_t id, uint32_t code) override {
        commands.push_back(id);
        Dialog::OnCommand(id, code);
    }
    bool PreTranslateMessage(const Msg& msg) override {
        return swallowEscape && msg.message == kWmKeyDown && msg.wParam == 0x1B;
    }
};

TEST(KitDialog, DialogUnitsMapThroughTheTemplateFont) {
    EXPECT_EQ(MapFontName("MS Shell Dlg"), "Liberation Sans");
    EXPECT_EQ(MapFontName("Arial"), "Liberation Sans");
    EXPECT_EQ(MapFontName("Liberation Mono"), "Liberation Mono");
    // At 96 pixels per inch, 8 points are 8 * 96 / 72 = 10.67 pixels, which rounds to 11.
    EXPECT_EQ(PointsToPixels(8), 11);
    const DialogBaseUnits units = GetDialogBaseUnits("MS Shell Dlg", 8);
    EXPECT_GE(units.cx, 5);
    EXPECT_LE(units.cx, 7);
    EXPECT_GE(units.cy, 11);
    EXPECT_LE(units.cy, 14);
    // 4 horizontal units are cx pixels, 8 vertical ones cy.
    EXPECT_EQ(MapDialogRect({6, 13}, 8, 16, 40, 8), (Rect{12, 26, 72, 39}));
    EXPECT_EQ(MapDialogRect({6, 13}, 0, 0, 0, 0), (Rect{0, 0, 0, 0}));
    // Half of the space left over goes before the rectangle: (1920 - 100) / 2 = 910 and (1080 -
    // 50) / 2 = 515. The second screen starts at 1920, so its left edge is 1920 + (1280 - 100) / 2
    // = 2510.
    EXPECT_EQ(CenterRect(100, 50, {0, 0, 1920, 1080}), (Rect{910, 515, 1010, 565}));
    EXPECT_EQ(CenterRect(100, 50, {1920, 0, 3200, 1024}), (Rect{2510, 487, 2610, 537}));
}

TEST(KitDialog, ModalRunReturnsTheEndCodeAndBuildsTheTemplateControls) {
    SmallDialog dlg;
    Window custom;
    // Binding comes before the window exists; DoModal then creates the control in this object, and
    // the checks below find it gone once the dialog is closed.
    dlg.BindControl(1001, custom);
    ASSERT_TRUE(dlg.PostMessage(kEndWith, 77, 0) == false) << "no window before DoModal";
    // Post once the dialog runs: from a zero-delay timer on a helper window.
    struct Poster : Window {
        SmallDialog* target = nullptr;
        Rect customRect{};
        bool hiddenInvisible = false;
        void OnTimer(uint32_t) override {
            // Stops the timer first, so that the end message is posted once. The sizes are read
            // here because the controls are gone when DoModal returns.
            KillTimer(1);
            if (Window* w = target->GetDlgItem(1001))
                customRect = w->GetClientRect();
            hiddenInvisible =
                target->GetDlgItem(1002) != nullptr && !target->GetDlgItem(1002)->IsWindowVisible();
            target->PostMessage(kEndWith, 77, 0);
        }
    } poster;
    poster.target = &dlg;
    ASSERT_TRUE(poster.Create(nullptr, {0, 0, 1, 1}, kStylePopup));
    poster.SetTimer(1, 0);
    EXPECT_EQ(dlg.DoModal(), 77);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_FALSE(dlg.IsWindow());
    EXPECT_FALSE(custom.IsWindow()) << "bound controls go with the dialog";
    const Rect expected = dlg.MapDialogRect(8, 8, 40, 16);
    EXPECT_EQ(poster.customRect, (Rect{0, 0, expected.Width(), expected.Height()}));
    EXPECT_TRUE(poster.hiddenInvisible);
    // A dialog that ends in OnInitDialog never shows and returns at once; it can run again.
    dlg.endInInit = 5;
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(dlg.inits, 2);
}

// Drives a running modal dialog with keys from a timer.
struct KeyPresser : Window {
    SmallDialog* target = nullptr;
    std::vector<Qt::Key> keys;
    void OnTimer(uint32_t) override {
        // Ticks before the dialog has its window, or after a key has ended it, do nothing. Only if
        // the dialog outlives all its keys is 99 posted, which also keeps a swallowed key from
        // leaving DoModal running forever.
        if (!target->IsWindow())
            return;
        if (keys.empty()) {
            KillTimer(1);
            target->PostMessage(kEndWith, 99, 0);
            return;
        }
        const Qt::Key key = keys.front();
        // Taken off the list before it is sent, so a tick that arrives while the key is handled
        // cannot send it twice.
        keys.erase(keys.begin());
        QTest::keyClick(target->Widget(), key);
    }
};

TEST(KitDialog, ReturnPressesTheDefaultButtonAndEscapeCancelsUnlessFiltered) {
    struct Case {
        std::vector<Qt::Key> keys;
        bool swallowEscape;
        int result;
        std::vector<uint32_t> commands;
    };
    const Case cases[] = {
        {{Qt::Key_Escape}, false, kIdCancel, {2}},
        {{Qt::Key_Return}, false, kIdOk, {1}},
        {{Qt::Key_Escape, Qt::Key_Escape}, true, 99, {}},  // swallowed: ends only by the post
    };
    for (const Case& c : cases) {
        SmallDialog dlg;
        dlg.swallowEscape = c.swallowEscape;
        KeyPresser presser;
        presser.target = &dlg;
        presser.keys = c.keys;
        ASSERT_TRUE(presser.Create(nullptr, {0, 0, 1, 1}, kStylePopup));
        presser.SetTimer(1, 5);
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.commands, c.commands);
    }
}

TEST(KitDialog, ModelessChildDialogDeletesItselfAfterClose) {
    // Static because a local class cannot use the automatic variables of its function. It is set
    // to 0 below so that a repeated run starts afresh.
    static int deleted = 0;
    static const DialogTemplate childTemplate = [] {
        DialogTemplate t = SmallTemplate();
        t.style = kDialogChild;
        return t;
    }();
    struct ChildBar : Dialog {
        ChildBar() : Dialog(childTemplate) {}
        ~ChildBar() override { ++deleted; }
    };
    deleted = 0;
    Window main;
    ASSERT_TRUE(main.Create(nullptr, {0, 0, 400, 300}, kStylePopup | kStyleVisible));
    auto* bar = new ChildBar;
    bar->SetAutoDelete(true);
    ASSERT_TRUE(bar->CreateModeless(&main));
    EXPECT_EQ(bar->GetParent(), &main);
    EXPECT_TRUE(bar->IsWindowVisible());
    EXPECT_NE(bar->GetDlgItem(1001), nullptr);
    // Taken while the dialog lives: after the close bar points to a deleted object, whereas the
    // reference can still be asked and then answers false.
    WindowRef ref = bar->Handle();
    EXPECT_TRUE(ref.PostMessage(kWmClose, 0, 0));
    ASSERT_TRUE(test::WaitFor([] { return deleted == 1; }));
    EXPECT_FALSE(ref.PostMessage(kWmClose, 0, 0));
}

}  // namespace
}  // namespace pv::kit
