// The splash window: its size is the picture's, centred on the work area even
// when larger; it closes itself; a file that is no picture ends it at once.
#include "app/LogoDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "platform/kit/monitors.h"
#include "tests/app/start_test_support.h"
#include "tests/platform/kit/kit_test_util.h"

namespace {

// Only builds the path; the caller writes and removes the file. The process id keeps test runs
// that go on at the same time from sharing one.
std::string Scratch(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            (name + "_" + std::to_string(getpid()) + ".bmp"))
        .string();
}

// Gives the test a way to end the modal loop from outside the dialog.
class Probe : public CLogoDlg {
public:
    using CLogoDlg::CLogoDlg;
    void End() { EndDialog(pv::kit::kIdCancel); }
};

TEST(LogoDlg, ShowsThePictureAtItsSizeCentredOnTheWorkAreaEvenWhenLarger) {
    const pv::Rect work = pv::kit::EnumMonitors().front().work;
    // 400 pixels too wide means 200 over on each side: on a work area of 0..1920 the window is
    // 2320 wide and runs from -200 to 2120.
    const int width = work.Width() + 400, height = 300;
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    const std::string path = Scratch("splash_wide");
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "BMP"));

    Probe dlg(path);
    start_test::Driver driver;
    // Stays all zero if the step never runs, so the size checks then fail.
    pv::Rect shown{0, 0, 0, 0};
    // DoModal blocks until the dialog ends, so a timeout has to end it as well.
    driver.onTimeout = [&] { dlg.End(); };
    // Runs while DoModal is blocking, the time when the window's rectangle can be read.
    driver.steps = {[&] {
        shown = dlg.GetWindowRect();
        dlg.End();
        return true;
    }};
    dlg.DoModal();
    // The getters below are called with the file already gone, so they must answer from the loaded
    // picture.
    std::filesystem::remove(path);
    EXPECT_EQ(dlg.GetPictureWidth(), width);
    EXPECT_EQ(dlg.GetPictureHeight(), height);
    EXPECT_EQ(shown.Width(), width);
    EXPECT_EQ(shown.Height(), height);
    EXPECT_EQ(shown.left, (work.left + work.right) / 2 - width / 2);
    EXPECT_LT(shown.left, work.left);
    EXPECT_GT(shown.right, work.right);
    EXPECT_EQ(shown.top, (work.top + work.bottom) / 2 - height / 2);
}

TEST(LogoDlg, ClosesItselfAfterItsTime) {
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const std::string path = Scratch("splash_small");
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "BMP"));
    CLogoDlg dlg(path);
    // No driver is set up here, so without the timer this call would not return.
    EXPECT_EQ(dlg.DoModal(), pv::kit::kIdCancel);  // by its timer, nothing else acts
    std::filesystem::remove(path);
}

TEST(LogoDlg, AFileThatIsNoPictureEndsItBeforeItShows) {
    const std::string path = Scratch("splash_broken");
    // Begins with the BMP signature, so a look at the first two bytes is not enough to reject it.
    // The temporary stream closes at the end of the statement, which puts the text on disk before
    // the dialog reads it.
    std::ofstream(path) << "BM not really a bitmap";
    CLogoDlg dlg(path);
    EXPECT_EQ(dlg.DoModal(), pv::kit::kIdCancel);
    // Closing by timer returns the same kIdCancel, so the zero width is what shows that no picture
    // was loaded.
    EXPECT_EQ(dlg.GetPictureWidth(), 0);
    std::filesystem::remove(path);
}

}  // namespace
