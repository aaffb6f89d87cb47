/*
 * Takes a CAppContext through its initial state, text library, event list, monitor list, model
 * switches, point matching, fonts and key filter. The fixture points the program folder at a
 * temporary directory before it builds the context, because the output path is expected under that
 * folder straight after construction. Small fakes replace the screen list and the camera record,
 * and a recording target shows what the context posts. Tests that need library texts call
 * LoadLibrary themselves, so the others also show how the context behaves without one.
 */
#include "core/config/AppContext.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/config/Messages.h"
#include "platform/os/module.h"
#include "tests/support/message_target.h"

namespace fs = std::filesystem;

namespace {

using RecordingTarget = pv::test::RecordingMessageTarget;

// Hands back whatever list the test filled in, so naming and primary lookup do not depend on the
// screens of the machine running the test.
class FakeMonitors : public IMonitorSource {
public:
    std::vector<STRUCT_MONITOR_INFO> list;
    std::vector<STRUCT_MONITOR_INFO> EnumMonitors() const override { return list; }
};

// The parts of the camera record the visible-image mapping reads.
struct FakeViewScale {
    float fScaleX = 1.0f, fScaleY = 1.0f;
    cv::Point2f ToViewF(float x, float y) const { return {x * fScaleX, y * fScaleY}; }
};
// MapFeverToReal takes the record type as a template argument, so a struct with just a viewReal
// that offers ToViewF is enough.
struct FakeRecord {
    FakeViewScale viewReal;
};

// Each test gets its own program folder (Config.ini, Output/).
class AppContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart. Tests within one
        // process share the path, so leftovers are removed before the folder is created.
        m_dir = fs::temp_directory_path() / ("app_context_test_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        pv::SetProgramFolder(m_dir.string());
        m_ctx = std::make_unique<CAppContext>();
    }
    void TearDown() override {
        // The context goes first, while its folder still exists. The process-wide folder setting
        // then stops naming m_dir before the directory is deleted.
        m_ctx.reset();
        pv::SetProgramFolder("");
        fs::remove_all(m_dir);
    }
    void LoadLibrary() {
        // A failed ASSERT in a helper returns from the helper alone: the test is marked as failed,
        // but its body carries on after the call.
        ASSERT_TRUE(m_ctx->LoadResourceLibrary(std::string(PYROVANT_PROGRAM_DIR) +
                                               CTextLibrary::kFileName));
    }

    fs::path m_dir;
    std::unique_ptr<CAppContext> m_ctx;
};

TEST_F(AppContextTest, StartsWithItsInitialValues) {
    EXPECT_EQ(m_ctx->GetOutputPath(), m_dir.string() + "/Output/");
    EXPECT_TRUE(fs::is_directory(m_dir / "Output"));
    EXPECT_EQ(m_ctx->GetDetectFace(), nullptr);  // the camera layer hands it over
    EXPECT_EQ(m_ctx->m_nMonitorSeq, -1);
    EXPECT_EQ(m_ctx->m_nModelType, -1);
    // Both switches start on although the model type is -1. SetModelType(-1) would turn both off,
    // so these initial values are not the outcome of a SetModelType call.
    EXPECT_TRUE(m_ctx->m_bUseBlackbody);
    EXPECT_TRUE(m_ctx->m_bUseRealCam);
    EXPECT_FALSE(m_ctx->m_bFullView);
    EXPECT_TRUE(m_ctx->m_rcLivePip.IsEmpty());
    EXPECT_EQ(m_ctx->m_nPipHitCode, 0);
    EXPECT_EQ(m_ctx->GetEventCount(), 0u);
    EXPECT_EQ(CAppContext::DefaultResourceLibraryPath(), m_dir.string() + "/Lindral_eng.so");
}

TEST_F(AppContextTest, TextsAndMenusComeFromTheLibraryOrAreEmpty) {
    EXPECT_EQ(m_ctx->LoadText(50001), "");  // before the library is loaded
    std::vector<STRUCT_MENU_ITEM> menu;
    EXPECT_FALSE(m_ctx->LoadMenu(101, menu));

    // The temporary folder holds no such file, so the load fails and text lookups go on returning
    // empty strings.
    EXPECT_FALSE(m_ctx->LoadResourceLibrary((m_dir / "Lindral_eng.so").string()));
    EXPECT_EQ(m_ctx->LoadText(50001), "");

    LoadLibrary();
    EXPECT_EQ(m_ctx->LoadText(50001), "Pyrovant");
    EXPECT_EQ(m_ctx->LoadText(50000), "");
    ASSERT_TRUE(m_ctx->LoadMenu(103, menu));
    ASSERT_EQ(menu.size(), 1u);
    ASSERT_TRUE(menu[0].bPopup);
    ASSERT_EQ(menu[0].vecPopup.size(), 5u);
    EXPECT_EQ(menu[0].vecPopup[3].nCommand, 40022u);
    // The vector still holds menu 103 here. A failed load has to empty it, or the caller would
    // show the items of the previous menu.
    EXPECT_FALSE(m_ctx->LoadMenu(104, menu));
    EXPECT_TRUE(menu.empty());
}

TEST_F(AppContextTest, EventsGetSequenceNumbersAndPostTheHistoryRefresh) {
    RecordingTarget window;
    // Without a window the event is still stored and takes number 1, which is why three events
    // face a single message below.
    m_ctx->AddEvent("before the window", 0x00FF00, 0, "", true);  // nobody to post to
    m_ctx->SetMainWindow(&window);
    m_ctx->AddEvent("posted", 0x0000FF, 2, "/a/b.jpg", true);
    m_ctx->AddEvent("quiet", 0xFFFFFFFF, 1, "", false);
    // The context holds the address of a local object that dies before TearDown, so it is detached
    // first.
    m_ctx->SetMainWindow(nullptr);

    ASSERT_EQ(m_ctx->GetEventCount(), 3u);
    STRUCT_EVENT_INFO e;
    // Indexes start at 0 and sequence numbers at 1, so index 1 returns the event numbered 2. With
    // three events, index 3 is already out of range.
    ASSERT_TRUE(m_ctx->GetEvent(1, e));
    EXPECT_EQ(e.nSeq, 2);
    EXPECT_EQ(e.nKind, 2);
    EXPECT_EQ(e.strText, "posted");
    EXPECT_EQ(e.strImagePath, "/a/b.jpg");
    EXPECT_EQ(e.clrText, 0x0000FFu);
    EXPECT_GE(e.time.year, 2000);
    EXPECT_FALSE(m_ctx->GetEvent(3, e));

    const auto messages = window.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, 1029u);  // WM_USER + 5
    EXPECT_EQ(messages[0].wParam, 2u);
    EXPECT_EQ(messages[0].lParam, 0);
}

TEST_F(AppContextTest, ConcurrentEventsNumberWithoutGapsOrRepeats) {
    RecordingTarget window;
    m_ctx->SetMainWindow(&window);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                m_ctx->AddEvent(std::to_string(t), 0xFFFFFF, 0, "", true);
        });
    for (auto& t : threads)
        t.join();
    // Detaching waits until the threads have been joined, so every event of the 4 x 500 still
    // finds the window.
    m_ctx->SetMainWindow(nullptr);
    ASSERT_EQ(m_ctx->GetEventCount(), size_t(kThreads * kEach));
    for (size_t i = 0; i < m_ctx->GetEventCount(); ++i) {
        STRUCT_EVENT_INFO e;
        ASSERT_TRUE(m_ctx->GetEvent(i, e));
        // Entry i must carry number i + 1. That needs numbering and appending to act as one step:
        // otherwise two threads could store number 8 ahead of number 7.
        ASSERT_EQ(e.nSeq, static_cast<int>(i) + 1);
    }
    EXPECT_EQ(window.Messages().size(), size_t(kThreads * kEach));
}

TEST_F(AppContextTest, MonitorsAreNamedAndLookedUpByIndex) {
    EXPECT_EQ(m_ctx->GetPrimaryMonitorIndex(), -1);
    EXPECT_EQ(m_ctx->GetMonitorRect(0), (pv::Rect{0, 0, 0, 0}));

    LoadLibrary();
    FakeMonitors monitors;
    // The rectangles are left, top, right, bottom, so the first screen lies to the left of the
    // primary one. The names are left empty for the context to fill.
    monitors.list = {{11, false, "", {-1920, 0, 0, 1080}}, {12, true, "", {0, 0, 2560, 1440}}};
    m_ctx->EnumMonitors(monitors);
    ASSERT_EQ(m_ctx->GetMonitorCount(), 2u);
    // The number in the name is the list position plus one; neither the handle nor the primary
    // flag plays a part.
    EXPECT_EQ(m_ctx->GetMonitors()[0]->strName, "Monitor 1");
    EXPECT_EQ(m_ctx->GetMonitors()[1]->strName, "Monitor 2");
    EXPECT_EQ(m_ctx->GetMonitors()[1]->hMonitor, 12u);
    EXPECT_EQ(m_ctx->GetPrimaryMonitorIndex(), 1);
    EXPECT_EQ(m_ctx->GetMonitorRect(0), (pv::Rect{-1920, 0, 0, 1080}));
    EXPECT_EQ(m_ctx->GetMonitorRect(2), (pv::Rect{0, 0, 0, 0}));

    m_ctx->SetMonitorSeq(1);
    EXPECT_EQ(m_ctx->m_nMonitorSeq, 1);
}

TEST_F(AppContextTest, ModelTypeSetsTheTwoSwitches) {
    const struct {
        int type;
        bool blackbody, realCam;
    } cases[] = {{0, false, false}, {1, true, false},  {2, false, true},
                 {3, true, true},   {5, false, false}, {-1, false, false}};
    // Type 1 turns on the blackbody, 2 the real camera and 3 both. Type 5 has the lowest bit set
    // yet turns on neither, so the switches follow whole values and not single bits.
    for (const auto& c : cases) {
        m_ctx->SetModelType(c.type);
        EXPECT_EQ(m_ctx->m_nModelType, c.type);
        EXPECT_EQ(m_ctx->m_bUseBlackbody, c.blackbody) << c.type;
        EXPECT_EQ(m_ctx->m_bUseRealCam, c.realCam) << c.type;
    }
}

TEST_F(AppContextTest, MatchingPointsCarryThermalPointsIntoTheView) {
    FakeRecord record;
    pv::Point p{-1, -1};
    EXPECT_FALSE(m_ctx->MapFeverToReal(10, 20, &record, p));  // nothing solved yet

    // Visible points twice the thermal ones: thermal (10, 20) is visible (20, 40).
    EEPROM_MATCHING_INFO info = {{{0, 0}, {100, 0}, {0, 100}, {100, 100}},
                                 {{0, 0}, {200, 0}, {0, 200}, {200, 200}}};
    ASSERT_TRUE(m_ctx->SetMatchingPoints(info));
    record.viewReal.fScaleX = 0.5f;
    record.viewReal.fScaleY = 0.25f;
    // The homography takes (10, 20) to (20, 40) in the visible image; the view factors then give
    // 20 x 0.5 = 10 and 40 x 0.25 = 10.
    ASSERT_TRUE(m_ctx->MapFeverToReal(10, 20, &record, p));
    EXPECT_EQ(p, (pv::Point{10, 10}));
    ASSERT_TRUE(m_ctx->MapFeverToReal(-3, 7, &record, p));
    EXPECT_EQ(p, (pv::Point{-3, 3}));  // -3.0 and 3.5, truncated toward zero
    // A bare nullptr gives the compiler no record type to deduce, hence the explicit template
    // argument.
    EXPECT_FALSE(m_ctx->MapFeverToReal<FakeRecord>(10, 20, nullptr, p));

    // Equal point sets map every thermal point onto itself.
    info = {{{0, 0}, {100, 0}, {0, 100}, {100, 100}}, {{0, 0}, {100, 0}, {0, 100}, {100, 100}}};
    ASSERT_TRUE(m_ctx->SetMatchingPoints(info));
    cv::Point2f q;
    // This call stops at visible-image coordinates: it takes no record, applies no view scale and
    // keeps fractions.
    ASSERT_TRUE(m_ctx->MapFeverToRealImage(37, 91, q));
    EXPECT_NEAR(q.x, 37.0f, 1e-4);
    EXPECT_NEAR(q.y, 91.0f, 1e-4);

    // Three visible points on one line are refused; the last homography stays.
    info.ptReal[1] = {50, 50};
    info.ptReal[3] = {100, 100};
    info.ptReal[0] = {0, 0};
    info.ptReal[2] = {0, 100};
    // The visible points are now (0,0), (50,50), (0,100) and (100,100), and the first, second and
    // fourth lie on one diagonal.
    EXPECT_FALSE(m_ctx->SetMatchingPoints(info));
    ASSERT_TRUE(m_ctx->MapFeverToRealImage(37, 91, q));
    EXPECT_NEAR(q.x, 37.0f, 1e-4);
}

TEST_F(AppContextTest, FontsAreTheTwoDialogFonts) {
    EXPECT_TRUE(m_ctx->m_lfSmall.lfFaceName.empty());
    m_ctx->CreateFonts();
    // The two fonts differ in height alone among the fields checked here.
    for (const STRUCT_FONT_DESC* f : {&m_ctx->m_lfLarge, &m_ctx->m_lfSmall}) {
        EXPECT_EQ(f->lfFaceName, "Microsoft Sans Serif");
        EXPECT_EQ(f->lfWeight, 400);
        EXPECT_EQ(f->lfWidth, 0);
        EXPECT_FALSE(f->lfItalic || f->lfUnderline || f->lfStrikeOut);
        EXPECT_EQ(f->lfCharSet, 1);
        EXPECT_EQ(f->lfQuality, 5);
        EXPECT_EQ(f->lfPitchAndFamily, 0x20);
    }
    EXPECT_EQ(m_ctx->m_lfLarge.lfHeight, 35);
    EXPECT_EQ(m_ctx->m_lfSmall.lfHeight, 17);
}

TEST(AppContextKeys, NumericEditsTakeDigitsEditingAndNavigationKeys) {
    using namespace VirtualKey;
    const uint32_t allowed[] = {kBack,    kTab,      kReturn,   kEscape,  kEnd,     kHome,
                                kLeft,    kUp,       kRight,    kDown,    kInsert,  kDelete,
                                '0',      '5',       '9',       kNumpad0, kNumpad9, kSubtract,
                                kDecimal, kOemMinus, kOemPeriod};
    for (uint32_t k : allowed)
        EXPECT_TRUE(CAppContext::IsNumericEditKey(k)) << k;
    // 0x2F and 0x3A are the codes just outside the digits 0x30 to 0x39, so a range check that is
    // off by one fails here.
    const uint32_t refused[] = {'A', 'Z', ' ', 0x2F, 0x3A, 0x5F, 0x6A, 0x6B, 0x6F, 0xBB, 0x70};
    for (uint32_t k : refused)
        EXPECT_FALSE(CAppContext::IsNumericEditKey(k)) << k;
}

}  // namespace
