/*
 * Drives real windows through their whole life on the UI thread: creation, posted and sent
 * messages, timers, input, painting and destruction. A recording subclass stores what its handlers
 * receive, and the tests compare those records after pumping events, since posted messages and
 * timers arrive only while events are processed. Other threads come in just for posting, through
 * the window or a copied handle, and for showing that direct calls from them are refused. The
 * later tests read pixels back from a grabbed widget and check who owns a presented buffer or a
 * self-deleting window.
 */
#include "platform/kit/window.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/gfx/resource.h"
#include "platform/gfx/surface.h"
#include "tests/platform/kit/kit_test_util.h"

namespace pv::kit {
namespace {

using test::WaitFor;

struct Received {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// Records what reaches it; public handlers for the tests.
class Recorder : public Window {
public:
    // Destroys the window while the object is still a Recorder. Left to the base destructor, the
    // calls to OnDestroy and PostNcDestroy would no longer reach the overrides here, and the
    // vectors would already be gone. It also runs after a test has destroyed the window itself, so
    // a repeated DestroyWindow has to be harmless.
    ~Recorder() override { DestroyWindow(); }
    std::vector<Received> messages;
    std::vector<uint32_t> timers;
    std::vector<std::pair<char, Point>>
        mouse;  // 'm' move, 'd' down, 'u' up, 'c' double, 'r' right up
    std::vector<uint32_t> keys;
    int destroyed = 0;
    int ncDestroyed = 0;
    int paints = 0;
    bool swallowReturn = false;
    // Differs from 0, which SendMessage returns when it cannot deliver, so a test can tell whether
    // the handler's result came back.
    intptr_t sendResult = 42;

protected:
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        messages.push_back({message, wParam, lParam});
        return sendResult;
    }
    void OnTimer(uint32_t id) override { timers.push_back(id); }
    void OnMouseMove(uint32_t, Point pt) override { mouse.push_back({'m', pt}); }
    void OnLButtonDown(uint32_t, Point pt) override { mouse.push_back({'d', pt}); }
    void OnLButtonUp(uint32_t, Point pt) override { mouse.push_back({'u', pt}); }
    void OnLButtonDblClk(uint32_t, Point pt) override { mouse.push_back({'c', pt}); }
    void OnRButtonUp(uint32_t, Point pt) override { mouse.push_back({'r', pt}); }
    void OnKeyDown(uint32_t vk) override { keys.push_back(vk); }
    void OnDestroy() override { ++destroyed; }
    void PostNcDestroy() override { ++ncDestroyed; }
    // Counts only and draws nothing, so the pixels seen in the picture tests come from the
    // window's own handling of the presented picture.
    void OnPaint() override { ++paints; }
    bool PreTranslateMessage(const Msg& msg) override {
        // 0x0D is the virtual key code of Return. True marks the message as handled, so the key
        // goes no further.
        return swallowReturn && msg.message == kWmKeyDown && msg.wParam == 0x0D;
    }
};

TEST(KitWindow, PostsFromEightThreadsArriveCompleteAndInOrderPerSender) {
    Recorder w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 100, 100}, kStylePopup));
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    // Taken before the threads start; each of them copies this one handle for its odd-numbered
    // posts.
    WindowRef ref = w.Handle();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // The sender's number travels in wParam and its running count in lParam, which lets
            // the receiver check the order for each sender separately.
            for (int i = 0; i < kPerThread; ++i) {
                // Half through the window, half through a copied handle.
                const bool ok = (i % 2 == 0) ? w.PostMessage(kUserMessage + 1, t, i)
                                             : WindowRef(ref).PostMessage(kUserMessage + 1, t, i);
                if (!ok)
                    ++failed;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failed.load(), 0);
    ASSERT_TRUE(WaitFor([&] { return w.messages.size() >= size_t{kThreads * kPerThread}; }));
    // One more pump after the expected 16000 messages brings in any surplus, so the exact count
    // below also rules out duplicates.
    Application::ProcessEvents();
    ASSERT_EQ(w.messages.size(), size_t{kThreads * kPerThread});
    // next[s] is the count expected from sender s. Messages of different senders may interleave
    // freely, but after 0 and 1 from sender 3 its next one must carry 2; a gap, repeat or swap
    // fails.
    std::vector<intptr_t> next(kThreads, 0);
    for (const Received& r : w.messages) {
        ASSERT_EQ(r.message, kUserMessage + 1);
        // Checked first because wParam indexes next right below.
        ASSERT_LT(r.wParam, uintptr_t{kThreads});
        ASSERT_EQ(r.lParam, next[r.wParam]) << "sender " << r.wParam;
        ++next[r.wParam];
    }
}

TEST(KitWindow, PostsToAGoneWindowAreDroppedSafely) {
    auto w = std::make_unique<Recorder>();
    EXPECT_FALSE(w->PostMessage(kUserMessage, 0, 0)) << "not created yet";
    ASSERT_TRUE(w->Create(nullptr, {0, 0, 50, 50}, kStylePopup));
    WindowRef ref = w->Handle();
    EXPECT_TRUE(ref.IsAlive());
    EXPECT_TRUE(w->PostMessage(kUserMessage, 1, 1));
    EXPECT_TRUE(ref.PostMessage(kUserMessage, 2, 2));
    // Destroyed with both posts still queued: neither arrives.
    w->DestroyWindow();
    // No events were processed since DestroyWindow, so both hooks must have run inside that call.
    EXPECT_EQ(w->destroyed, 1);
    EXPECT_EQ(w->ncDestroyed, 1);
    Application::ProcessEvents();
    // The window is gone but the object is not, so its record can still be read here.
    EXPECT_TRUE(w->messages.empty());
    EXPECT_FALSE(w->PostMessage(kUserMessage, 3, 3));
    EXPECT_FALSE(ref.IsAlive());
    // The handle outlives the object.
    w.reset();
    EXPECT_FALSE(ref.PostMessage(kUserMessage, 4, 4));
    EXPECT_FALSE(WindowRef().PostMessage(kUserMessage, 5, 5));
}

TEST(KitWindow, PostsRacingTheDestructionNeverCrash) {
    for (int round = 0; round < 20; ++round) {
        auto w = std::make_unique<Recorder>();
        ASSERT_TRUE(w->Create(nullptr, {0, 0, 20, 20}, kStylePopup));
        // The posting threads use only this handle and never w, whose object is deleted while they
        // run.
        WindowRef ref = w->Handle();
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Bounded, so the UI thread's event processing can catch up even
            // when the posters run much faster than it (sanitized builds).
            threads.emplace_back([&] {
                for (int i = 0; i < 5000 && !stop.load(); ++i)
                    WindowRef(ref).PostMessage(kUserMessage, 0, 0);
            });
        }
        Application::ProcessEvents();
        w.reset();  // destroys the window while the threads keep posting
        Application::ProcessEvents();
        // The threads hold references to stop and ref, so they must be joined before either goes
        // out of scope at the end of the round.
        stop = true;
        for (auto& th : threads)
            th.join();
        EXPECT_FALSE(ref.PostMessage(kUserMessage, 0, 0));
        Application::ProcessEvents();
    }
}

TEST(KitWindow, SendMessageRunsTheHandlerNowOnTheUiThreadOnly) {
    Recorder w;
    EXPECT_EQ(w.SendMessage(kUserMessage + 9, 1, 2), 0) << "no window yet";
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 50, 50}, kStylePopup));
    // No event processing stands between the call and the check: the handler ran before
    // SendMessage returned.
    EXPECT_EQ(w.SendMessage(kUserMessage + 9, 1, 2), 42);
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0].lParam, 2);

    // Static, so that the lambda below can reach it without a capture; set to 0 again for repeated
    // runs of the test.
    static std::atomic<int> complaints{0};
    complaints = 0;
    // The handler is swapped only around the foreign thread's calls and put back before the
    // checks, so that later tests get the previous one.
    const ThreadCheckHandler previous = SetThreadCheckHandler([](const char*) { ++complaints; });
    intptr_t result = -1;
    std::thread([&] {
        result = w.SendMessage(kUserMessage + 9, 0, 0);
        w.Invalidate();
        w.SetTimer(1, 10);
    }).join();
    SetThreadCheckHandler(previous);
    // Neither the initial -1 nor the handler's 42: the refused call itself returned 0. Each of the
    // three calls complains once, and the unchanged message count shows that the handler did not
    // run.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(complaints.load(), 3);
    EXPECT_EQ(w.messages.size(), 1u);
}

TEST(KitWindow, CloseMessageDestroysByDefault) {
    Recorder w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 50, 50}, kStylePopup | kStyleVisible));
    EXPECT_TRUE(w.PostMessage(kWmClose, 0, 0));
    // Posting only queues the close, so the window disappears during event processing. The
    // Recorder's OnMessage does nothing about it, so the destruction comes from the window's
    // default handling.
    ASSERT_TRUE(WaitFor([&] { return !w.IsWindow(); }));
    EXPECT_EQ(w.destroyed, 1);
}

// The icon of a top-level window from the program's "ICON" resources; an id
// without a picture behind it leaves the window as it was.
TEST(KitWindow, IconsComeFromTheProgramsIconPictures) {
    // The resource entries point straight at these bytes, so the array and the entries are static
    // and remain valid after the test returns.
    static QByteArray png;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    static const gfx::ResourceEntry entries[] = {
        {62001, "ICON", reinterpret_cast<const uint8_t*>(png.constData()),
         static_cast<size_t>(png.size())},
        {62002, "ICON", reinterpret_cast<const uint8_t*>("no picture"), 10}};
    ASSERT_TRUE(gfx::RegisterResources(entries, 2));
    Recorder w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 100, 80}, kStylePopup));
    // The failing ids go first, while no icon is set, so the null icon below proves that they
    // changed nothing. 62002 is registered but its bytes are no image; 62999 is not registered at
    // all.
    EXPECT_FALSE(w.SetIcon(62002));
    EXPECT_FALSE(w.SetIcon(62999));
    EXPECT_TRUE(w.Widget()->windowIcon().isNull());
    EXPECT_TRUE(w.SetIcon(62001));
    EXPECT_EQ(w.Widget()->windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

TEST(KitWindow, TimersFireByIdZeroPeriodIncludedAndStopWhenKilled) {
    Recorder w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 50, 50}, kStylePopup));
    w.SetTimer(7, 0);  // a 0 ms period still yields a timer that fires
    w.SetTimer(8, 1);
    w.SetTimer(8, 1);  // the same id again restarts it, no second timer
    // Three firings of each id show that the timers repeat and that neither starves the other, not
    // even the one with period 0.
    ASSERT_TRUE(WaitFor([&] {
        return std::count(w.timers.begin(), w.timers.end(), 7u) >= 3 &&
               std::count(w.timers.begin(), w.timers.end(), 8u) >= 3;
    }));
    w.KillTimer(7);
    w.KillTimer(8);
    Application::ProcessEvents();
    // Counted after the pump, so a firing already under way when the timers were killed does not
    // distort the comparison. The predicate below never holds, so events run for the full 50 ms.
    const size_t fired = w.timers.size();
    Application::RunUntil([] { return false; }, 50);
    EXPECT_EQ(w.timers.size(), fired);
}

TEST(KitWindow, ChildrenGoWithTheirParentAndMouseAndKeysReachTheHandlers) {
    // On the heap so that it can be destroyed before the child, which is a local object and
    // outlives it.
    auto parent = std::make_unique<Recorder>();
    Recorder child;
    EXPECT_FALSE(child.Create(parent.get(), {0, 0, 10, 10}, kStyleChild)) << "parent not created";
    ASSERT_TRUE(parent->Create(nullptr, {0, 0, 200, 200}, kStylePopup | kStyleVisible));
    ASSERT_TRUE(child.Create(parent.get(), {20, 30, 120, 130}, kStyleChild | kStyleVisible));
    child.SetDlgCtrlID(1154);
    EXPECT_EQ(parent->GetDlgItem(1154), &child);
    // The creation rectangle gives edges, not sizes: 120 - 20 and 130 - 30 make 100 by 100, and
    // client coordinates start at 0.
    EXPECT_EQ(child.GetClientRect(), (Rect{0, 0, 100, 100}));

    QWidget* cw = child.Widget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent->Widget()));
    QTest::mouseMove(cw, QPoint(5, 6));
    QTest::mouseClick(cw, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
    QTest::mouseDClick(cw, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
    QTest::mouseClick(cw, Qt::RightButton, Qt::NoModifier, QPoint(9, 10));
    // Joins the kinds into a string such as "mdu...c...r" and searches it for the order of events,
    // so extra moves or presses from the test library do no harm.
    std::string order;
    for (const auto& [kind, pt] : child.mouse)
        order += kind;
    ASSERT_NE(order.find('d'), std::string::npos) << order;
    EXPECT_NE(order.find("du", order.find('d')), std::string::npos) << order;
    EXPECT_NE(order.find('c', order.find("du")), std::string::npos) << order;
    // Right presses are not recorded, so the right click shows up only as its release, which has
    // to be last.
    EXPECT_EQ(order.back(), 'r') << order;  // press, release, double-click, release
    EXPECT_EQ(child.mouse.back().second, (Point{9, 10}));

    // The key filter of an outer window sees keys aimed at inner ones.
    parent->swallowReturn = true;
    QTest::keyClick(cw, Qt::Key_Return);
    QTest::keyClick(cw, Qt::Key_5);
    QTest::keyClick(cw, Qt::Key_5, Qt::KeypadModifier);
    // Return is missing because the parent's filter took it before the child's handler. The same
    // digit gives 0x35 from the main keys and 0x65 from the keypad.
    EXPECT_EQ(child.keys, (std::vector<uint32_t>{0x35, 0x65}));

    parent.reset();  // the child window goes first, its object stays usable
    EXPECT_FALSE(child.IsWindow());
    EXPECT_EQ(child.destroyed, 1);
    EXPECT_FALSE(child.PostMessage(kUserMessage, 0, 0));
}

TEST(KitWindow, PresentedPictureIsShownByThePaintHandler) {
    Recorder w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 4, 3}, kStylePopup | kStyleVisible));
    EXPECT_EQ(w.ClientWidth(), 4u);
    EXPECT_EQ(w.ClientHeight(), 3u);
    // 4 pixels by 3 rows by 4 bytes, 48 in all; a row takes 16 bytes, the stride passed to
    // Present. Bytes lie in the order blue, green, red, alpha.
    std::vector<uint8_t> pixels(4 * 3 * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0x20;      // blue
        pixels[i + 1] = 0x40;  // green
        pixels[i + 2] = 0xC0;  // red
        pixels[i + 3] = 0xFF;
    }
    w.Present(gfx::PixelView{pixels.data(), 4, 3, 16});
    // Grabbing renders the widget, so the paint handler has run by the time its count is checked.
    const QImage shot = w.Widget()->grab().toImage();
    EXPECT_GE(w.paints, 1);
    EXPECT_EQ(shot.pixelColor(2, 1), QColor(0xC0, 0x40, 0x20));
}

TEST(KitWindow, PresentedBufferIsKeptAndTheEarlierOneHandedBack) {
    Recorder w;
    ASSERT_TRUE(w.Create(nullptr, {0, 0, 4, 3}, kStylePopup | kStyleVisible));
    auto picture = [](uint8_t red) {
        std::vector<uint8_t> pixels(4 * 3 * 4, 0);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i + 2] = red;
            pixels[i + 3] = 0xFF;
        }
        return pixels;
    };
    std::vector<uint8_t> buffer = picture(0xC0);
    // Remembers the storage address, since the test follows which vector owns this memory rather
    // than what is in it.
    const uint8_t* first = buffer.data();
    // The last member names the vector that owns the pixels; with it Present can take over the
    // storage instead of copying.
    gfx::PixelView view{buffer.data(), 4, 3, 16, &buffer};
    w.Present(view);
    EXPECT_NE(buffer.data(), first);  // the window's earlier (empty) picture
    EXPECT_EQ(w.Widget()->grab().toImage().pixelColor(2, 1), QColor(0xC0, 0, 0));

    // The window still holds the first storage here, so the new picture cannot be given the same
    // address by chance, and its return below must come from Present.
    buffer = picture(0x40);
    w.Present(gfx::PixelView{buffer.data(), 4, 3, 16, &buffer});
    EXPECT_EQ(buffer.data(), first);  // the first picture's buffer comes back
    EXPECT_EQ(w.Widget()->grab().toImage().pixelColor(2, 1), QColor(0x40, 0, 0));

    // Rows that are not packed are copied; the buffer stays with the caller.
    std::vector<uint8_t> padded(20 * 3, 0xFF);
    // A row here takes 20 bytes, 16 of pixels and 4 of padding, so the buffer cannot be adopted as
    // it is. Its size of 60 afterwards shows that it was not exchanged.
    w.Present(gfx::PixelView{padded.data(), 4, 3, 20, &padded});
    EXPECT_EQ(padded.size(), 60u);
    EXPECT_EQ(w.Widget()->grab().toImage().pixelColor(2, 1), QColor(0xFF, 0xFF, 0xFF));
}

TEST(KitWindow, AutoDeleteWindowDeletesItselfAfterItsLastMessage) {
    // Static, because a member of the local struct and the lambda without a capture both use it.
    static int deleted = 0;
    struct SelfDeleting : Recorder {
        ~SelfDeleting() override { ++deleted; }
        void OnTimer(uint32_t) override { DestroyWindow(); }  // from inside its own handler
    };
    deleted = 0;
    auto* w = new SelfDeleting;
    // From here the window owns the object: the test neither deletes w nor touches it once the
    // timer may have fired, and waits on the counter alone.
    w->SetAutoDelete(true);
    ASSERT_TRUE(w->Create(nullptr, {0, 0, 10, 10}, kStylePopup));
    w->SetTimer(1, 1);
    ASSERT_TRUE(WaitFor([] { return deleted == 1; }));
}

}  // namespace
}  // namespace pv::kit
