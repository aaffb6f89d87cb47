// Drives modal kit dialogs in tests: steps run one per timer tick on the
// dialog that is modal at that moment (a nested one included), found as its
// kit object; real clicks and key presses reach its controls.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/dialog.h"
#include "platform/kit/host_qt.h"

namespace pv::test {

class DialogDriver : public pv::kit::Window {
public:
    using Step = std::function<void(pv::kit::Dialog& dialog)>;

    DialogDriver() { Create(nullptr, {0, 0, 1, 1}, pv::kit::kStylePopup); }
    // Runs the steps while dialog.DoModal() runs; its result. A dialog still
    // open after the last step is cancelled (and the test fails).
    int Run(pv::kit::Dialog& dialog, std::vector<Step> steps) {
        m_steps = std::move(steps);
        m_open = false;
        SetTimer(1, 5);
        const int result = dialog.DoModal();
        KillTimer(1);
        EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " steps did not run";
        EXPECT_FALSE(m_open) << "the dialog was still open after the last step";
        return result;
    }

    static void Click(pv::kit::Dialog& dialog, uint32_t id) {
        pv::kit::Window* w = dialog.GetDlgItem(id);
        ASSERT_NE(w, nullptr) << id;
        QTest::mouseClick(w->Widget(), Qt::LeftButton, Qt::NoModifier, HitPoint(w->Widget()));
    }
    // For a button that opens a nested modal dialog: clicked from the event
    // loop, so the nested dialog's steps can run (timers do not re-enter).
    static void ClickQueued(pv::kit::Dialog& dialog, uint32_t id) {
        pv::kit::Window* w = dialog.GetDlgItem(id);
        ASSERT_NE(w, nullptr) << id;
        QWidget* widget = w->Widget();
        QTimer::singleShot(0, widget, [widget] {
            QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, HitPoint(widget));
        });
    }
    static void Key(pv::kit::Dialog& dialog, Qt::Key key) {
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : dialog.Widget();
        QTest::keyClick(target, key);
    }

    // Near the left edge: check boxes and radio buttons take clicks only on
    // their mark and text.
    static QPoint HitPoint(QWidget* widget) { return QPoint(6, widget->height() / 2); }

protected:
    void OnTimer(uint32_t) override {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = modal != nullptr
                           ? dynamic_cast<pv::kit::Dialog*>(pv::kit::detail::WindowOf(modal))
                           : nullptr;
        if (dialog == nullptr)
            return;
        if (m_steps.empty()) {
            m_open = true;
            dialog->EndDialog(pv::kit::kIdCancel);
            return;
        }
        Step step = std::move(m_steps.front());
        m_steps.erase(m_steps.begin());
        step(*dialog);
    }

private:
    std::vector<Step> m_steps;
    bool m_open = false;
};

}  // namespace pv::test
