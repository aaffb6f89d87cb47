/*
 * Tests message boxes at two levels: which answers a style offers, and how a real modal box reacts
 * to keys, clicks and closing. ShowMessageBox does not return until its box is answered, so each
 * interactive test first queues steps in a Driver, starts its timer and only then opens the box.
 * The steps act on the box from inside that call, and the last one must close it. The seam and the
 * beep handler outlive a single test, so a test that sets one puts it back.
 */
#include "app/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "tests/platform/kit/kit_test_util.h"

namespace {

using pv::kit::Application;

// Acts on the running modal box from a timer: the steps run one per tick.
class Driver : public pv::kit::Window {
public:
    // Taken from the front, one per tick, so events caused by one step can be handled before the
    // next looks at the box.
    std::vector<std::function<void(QWidget* box)>> steps;
    Driver() { Create(nullptr, {0, 0, 1, 1}, pv::kit::kStylePopup); }
    void Start() { SetTimer(1, 5); }

protected:
    // Ticks that come before the box is up leave the queue alone, so starting the timer early
    // loses no step.
    void OnTimer(uint32_t) override {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || steps.empty())
            return;
        auto step = steps.front();
        // Removed before it runs: a tick arriving while the step is still busy then takes the next
        // step and does not repeat this one.
        steps.erase(steps.begin());
        step(box);
    }
};

// Compares the whole label including the mnemonic mark, so the No button is found as "&No" and not
// as "No".
QPushButton* ButtonOf(QWidget* box, const QString& text) {
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

std::vector<uint32_t> g_beeps;

TEST(MessageBox, EveryBoxGoesThroughTheSeamWhileItIsSet) {
    std::vector<std::string> seen;
    SetMessageBoxSeam(
        [&](pv::kit::Window*, const std::string& text, const std::string& caption, uint32_t style) {
            seen.push_back(caption + "|" + text + "|" + std::to_string(style));
            return IDYES;
        });
    EXPECT_EQ(ShowMessageBox(nullptr, "Exit?", "Pyrovant", MB_YESNO), IDYES);
    SetMessageBoxSeam(nullptr);
    // The trailing 4 is MB_YESNO in decimal, which shows that the style reaches the seam
    // unchanged.
    EXPECT_EQ(seen, (std::vector<std::string>{"Pyrovant|Exit?|4"}));
}

TEST(MessageBox, ButtonsFollowTheStyleBits) {
    EXPECT_EQ(CMSGBox::ButtonsOf(MB_OK | MB_ICONEXCLAMATION), (std::vector<int>{IDOK}));
    EXPECT_EQ(CMSGBox::ButtonsOf(MB_YESNO), (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(CMSGBox::ButtonsOf(MB_YESNOCANCEL), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    EXPECT_EQ(CMSGBox::ButtonsOf(MB_CANCELTRYCONTINUE),
              (std::vector<int>{IDCANCEL, IDTRYAGAIN, IDCONTINUE}));
}

TEST(MessageBox, YesNoIgnoresEscapeAndTheCloseBoxAndAnswersSixOrSeven) {
    struct Case {
        uint32_t style;
        bool clickNo;  // else Return on the default button
        int result;
    };
    for (const Case& c : {Case{MB_YESNO, true, IDNO}, Case{MB_YESNO, false, IDYES},
                          Case{MB_YESNO | MB_DEFBUTTON2, false, IDNO}}) {
        Driver driver;
        // Starts as true so that the check after the box fails if the first step never ran.
        bool closeBox = true;
        bool stillOpen = false;
        driver.steps = {
            [&](QWidget* box) {
                closeBox = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
            },
            [&](QWidget* box) {
                box->close();  // the window manager's close: ignored as well
            },
            [&](QWidget* box) {
                // Read one tick after the close request, when Escape and close have both had their
                // chance to end the box.
                stillOpen = box->isVisible();
                if (c.clickNo)
                    ButtonOf(box, "&No")->click();
                else
                    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
            },
        };
        driver.Start();
        EXPECT_EQ(ShowMessageBox(&driver, "Use the blackbody?", "Pyrovant", c.style), c.result);
        EXPECT_FALSE(closeBox);
        EXPECT_TRUE(stillOpen);
    }
}

TEST(MessageBox, WarningHasOneOkButtonBeepsAndCopiesItsText) {
    g_beeps.clear();
    Application::SetClipboardText("probe");
    // Makes sure the clipboard works here at all, so a later mismatch points to the box's own
    // copy.
    ASSERT_EQ(Application::GetClipboardText(), "probe");
    const auto previous =
        Application::SetBeepHandler([](uint32_t kind) { g_beeps.push_back(kind); });
    Driver driver;
    int buttons = 0;
    driver.steps = {
        [&](QWidget* box) {
            buttons = static_cast<int>(box->findChildren<QPushButton*>().size());
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_C,
                            Qt::ControlModifier);
        },
        [&](QWidget* box) {
            // With OK as the single button Escape does answer the box, and the result is IDOK.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        },
    };
    driver.Start();
    EXPECT_EQ(
        ShowMessageBox(&driver, "The file is missing.", "Pyrovant", MB_OK | MB_ICONEXCLAMATION),
        IDOK);
    Application::SetBeepHandler(previous);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(g_beeps, (std::vector<uint32_t>{MB_ICONEXCLAMATION}));
    EXPECT_EQ(
        Application::GetClipboardText(),
        "---------------------------\nPyrovant\n---------------------------\nThe file is missing.\n"
        "---------------------------\nOK   \n---------------------------\n");
}

}  // namespace
