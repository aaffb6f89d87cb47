// Post-processing of received frames: the temperature-offset shift with its
// telemetry layouts and clamping, and the three filters, fed through the
// receivers by a bare camera-side peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "camlink/irvex.h"
#include "sim/camsim.h"
#include "tests/camlink/link_support.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace {

using link_test::CamRecord;
using pv::test::LoopbackPair;
using Bytes = std::vector<uint8_t>;

// Sends camera messages over a loopback connection and checks what the two receivers make of the
// frames. A test first binds a camera description, which fixes the raw range and the temperature
// offset, then sends frames and reads the outcome from the shared record. GetIRImages leaves the
// shifted frame in the record, while DIDER_GetIRImages leaves the frame as it came unless a filter
// is on. Filter results are compared with a slow reference written directly from the definitions.
constexpr int kWidth = 384;  // sensor 0x20
constexpr int kHeight = 288;
constexpr size_t kImage = static_cast<size_t>(kWidth) * kHeight;

// A 384 x 289 raw frame: the image rows, then the telemetry row.
struct RawFrame {
    std::vector<uint16_t> words = std::vector<uint16_t>(IRF_FRAME_WORDS_384, 0);

    // Row and column are not checked; row 288 would reach the telemetry row.
    uint16_t& At(int row, int column) { return words[static_cast<size_t>(row) * kWidth + column]; }
    uint16_t* Telemetry() { return words.data() + kImage; }
    void Fill(uint16_t v) { std::fill(words.begin(), words.begin() + kImage, v); }
    // The low half comes first: 0x56595204 puts 0x5204 into the first word and 0x5659 into the
    // second. Word32 joins them in the same order.
    void PutWord32(int word, uint32_t v) {
        Telemetry()[word] = static_cast<uint16_t>(v);
        Telemetry()[word + 1] = static_cast<uint16_t>(v >> 16);
    }
    uint32_t Word32(int word) {
        return Telemetry()[word] | (static_cast<uint32_t>(Telemetry()[word + 1]) << 16);
    }
    Bytes Message() const {
        Bytes payload(2 * words.size());
        std::memcpy(payload.data(), words.data(), payload.size());
        return camsim::BuildMessage(IRF_PKT_FRAME, payload);
    }
};

// A camera whose range 0 steps 0.125 degrees per count over raw 2000..14000,
// so an offset of 1.0 degree is 8 counts.
camsim::Settings EighthDegreeCamera(int16_t tempOffset, uint8_t tempMode = 0) {
    // The 1500 degrees over 14000 - 2000 = 12000 counts give the 0.125 step. tempOffset is in
    // tenths of a degree, so 10 means 1.0 degree or 8 counts, and -25 means -2.5 degrees or -20
    // counts.
    camsim::Settings s;
    s.sensor = 0x20;
    s.tempOffset = tempOffset;
    s.tempMode = tempMode;
    s.ranges[0] = {"NORMAL", 0.0f, 1500.0f, 2000, 14000};
    return s;
}

class FrameSteps : public ::testing::Test {
protected:
    // The keep-alive period is not tied to one connection, so each test sets it before starting
    // and puts it to 0 after disconnecting.
    void SetUp() override { IrvexSetKeepAlivePeriod(60000); }
    void TearDown() override {
        DIDER_Disconnect(&pair.client, &timer);
        IrvexSetKeepAlivePeriod(0);
    }
    // Must come before the first frame, because frames are judged by the last camera description
    // received. It may be called again on the same connection to switch cameras. A failed ASSERT
    // leaves only this helper, and the test itself goes on.
    void Bind(const camsim::Settings& s) {
        ASSERT_TRUE(
            pair.Send(camsim::BuildMessage(IRF_PKT_CAMERA_INFO, camsim::BuildInfoBlock(s))));
        ASSERT_EQ(DIDER_GetIRImages(pair.client, &timer, &record.data), IRF_OK);
    }
    int16_t Receive(const RawFrame& frame) {
        EXPECT_TRUE(pair.Send(frame.Message()));
        return DIDER_GetIRImages(pair.client, &timer, &record.data);
    }
    // The lenient receiver copies the shifted frame, telemetry row included.
    int16_t ReceiveLenient(const RawFrame& frame) {
        EXPECT_TRUE(pair.Send(frame.Message()));
        return GetIRImages(pair.client, &timer, &record.data);
    }
    // Shows the record as the last receive left it, so it has to be taken before the next frame is
    // received.
    RawFrame Image() const {
        RawFrame f;
        std::copy_n(record.image.begin(), f.words.size(), f.words.begin());
        return f;
    }

    LoopbackPair pair;
    IRF_TIMER_T timer = nullptr;
    CamRecord record;
};

TEST_F(FrameSteps, ConstantFramesShiftAndClampAtBothEnds) {
    struct Case {
        int16_t tempOffset;
        uint16_t pixel;
        uint16_t shifted;
    };
    const Case cases[] = {
        {10, 5000, 5008},                       // 1.0 degree = 8 counts
        {10, 13995, 14000},                     // clamped at the raw maximum
        {10, 65535, 14000},                     // no 16-bit wrap to 7
        {10, 1000, 2000},                       // below the range to begin with
        {-10, 2003, 2000},                      // clamped at the raw minimum
        {-10, 5, 2000},                         // no 16-bit wrap to 65533
        {0, 7000, 7000},    {-25, 7000, 6980},  // -2.5 degrees: 20 counts
    };
    record.data.offsetShift = 1;
    for (const Case& c : cases) {
        Bind(EighthDegreeCamera(c.tempOffset));
        RawFrame frame;
        frame.Fill(c.pixel);
        // The first 32 bits of the telemetry row name its layout, which the shift needs in order
        // to find the fields.
        frame.PutWord32(0, camsim::kTelemetryLayout2);
        ASSERT_EQ(ReceiveLenient(frame), IRF_OK) << c.tempOffset << " " << c.pixel;
        RawFrame out = Image();
        EXPECT_EQ(std::count(out.words.begin(), out.words.begin() + kImage, c.shifted),
                  static_cast<long>(kImage))
            << c.tempOffset << " " << c.pixel;
    }
}

TEST_F(FrameSteps, TelemetryRowsOfBothLayouts) {
    record.data.offsetShift = 1;
    // Layout 3 holds the same fields as layout 2, moved up by 22 words, so one set of checks
    // serves both.
    for (const int base : {0, 22}) {
        SCOPED_TRACE(base);
        Bind(EighthDegreeCamera(10));
        RawFrame frame;
        frame.Fill(5000);
        frame.PutWord32(0, base == 0 ? camsim::kTelemetryLayout2 : camsim::kTelemetryLayout3);
        frame.Telemetry()[74 + base] = 4000;
        frame.Telemetry()[75 + base] = 13999;
        // Ten entries, each a pair of 16-bit values at 54 + 2k, a 32-bit sum at 76 + 2k and a
        // 32-bit count at 98 + 2k. The pair is shifted and clamped like pixels: 1990 becomes 1998
        // and then 2000, while 1993 becomes 2001. A sum of 100 pixels grows by 100 * 8 = 800, and
        // the count stays.
        for (int k = 0; k < 10; ++k) {
            frame.Telemetry()[54 + base + 2 * k] = static_cast<uint16_t>(1990 + k);
            frame.Telemetry()[55 + base + 2 * k] = static_cast<uint16_t>(6000 + k);
            frame.PutWord32(76 + base + 2 * k, 1000u * k);
            frame.PutWord32(98 + base + 2 * k, 100);
        }
        // The sum grows by 3 * 8 = 24, and 0xFFFFFFF0 + 24 wraps to 8; it must not be clamped or
        // widened.
        frame.PutWord32(96 + base, 0xFFFFFFF0u);  // the sum wraps in 32 bits
        frame.PutWord32(118 + base, 3);
        frame.Telemetry()[120 + base] = 20000;  // above the range, never clamped
        const RawFrame sent = frame;
        ASSERT_EQ(ReceiveLenient(frame), IRF_OK);
        RawFrame out = Image();
        EXPECT_EQ(out.Word32(0), sent.words[kImage] | (uint32_t{sent.words[kImage + 1]} << 16));
        EXPECT_EQ(out.Telemetry()[74 + base], 4008);
        EXPECT_EQ(out.Telemetry()[75 + base], 14000);
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(out.Telemetry()[54 + base + 2 * k], std::max(2000, 1998 + k)) << k;
            EXPECT_EQ(out.Telemetry()[55 + base + 2 * k], 6008 + k) << k;
            EXPECT_EQ(out.Word32(76 + base + 2 * k), 1000u * k + 800u) << k;  // count 100 x 8
            EXPECT_EQ(out.Word32(98 + base + 2 * k), 100u) << k;
        }
        EXPECT_EQ(out.Word32(96 + base), 0xFFFFFFF0u + 24u);
        EXPECT_EQ(out.Telemetry()[120 + base], 20008);
        // Nothing else in the row moves.
        for (int w = 2; w < kWidth; ++w) {
            const bool touched = (w >= 54 + base && w <= 121 + base);
            if (!touched) {
                EXPECT_EQ(out.Telemetry()[w], sent.words[kImage + w]) << w;
            }
        }
    }
}

TEST_F(FrameSteps, UnknownTelemetryLayout) {
    Bind(EighthDegreeCamera(10));
    record.data.offsetShift = 1;
    RawFrame frame;
    frame.Fill(5000);
    frame.PutWord32(0, 0x56595204);
    // Layout 2 would shift this word to 5008. With an unknown layout the receiver cannot tell what
    // it holds, so it has to stay 5000.
    frame.Telemetry()[74] = 5000;
    // The lenient receiver shifts the pixels and leaves the row as it came.
    ASSERT_EQ(ReceiveLenient(frame), IRF_OK);
    RawFrame out = Image();
    EXPECT_EQ(out.At(100, 100), 5008);
    EXPECT_TRUE(
        std::equal(frame.words.begin() + kImage, frame.words.end(), out.words.begin() + kImage));
    // DIDER_GetIRImages refuses it after the copy; no filter runs.
    record.data.filterMode = IRF_FILTER_MEDIAN3X3;
    // The median would bring this lone pixel down to the 5000 around it and the shift would make
    // it 9008, so finding 9000 afterwards proves that neither reached the image.
    frame.At(5, 5) = 9000;
    EXPECT_EQ(Receive(frame), IRF_ERR_SENSOR);
    EXPECT_EQ(record.data.msgKind, IRF_KIND_NONE);
    EXPECT_EQ(record.image[5 * kWidth + 5], 9000);  // unfiltered and unshifted
}

TEST_F(FrameSteps, TemperatureModeNamingNoRange) {
    struct Case {
        uint8_t tempMode;
        uint16_t mask;
    };
    // Bit n of the mask says whether range n exists: 0x0003 offers ranges 0 and 1, so modes 2 and
    // 3 name nothing. Mode 4 is refused although 0x001F has its bit set, and 200 lies beyond the
    // bits of the mask altogether.
    const Case cases[] = {{2, 0x0003}, {3, 0x0003}, {4, 0x001F}, {200, 0x0003}};
    record.data.offsetShift = 1;
    RawFrame frame;
    frame.Fill(5000);
    frame.PutWord32(0, camsim::kTelemetryLayout2);
    for (const Case& c : cases) {
        camsim::Settings s = EighthDegreeCamera(10, c.tempMode);
        s.rangeMask = c.mask;
        Bind(s);
        EXPECT_EQ(Receive(frame), IRF_ERR_SENSOR) << int(c.tempMode);
        EXPECT_EQ(ReceiveLenient(frame), IRF_ERR_SENSOR) << int(c.tempMode);
        // The refused frame was read whole: the stream goes on.
        ASSERT_TRUE(pair.Send(camsim::BuildMessage(IRF_PKT_ACK, {5, 0, 0, 0})));
        EXPECT_EQ(DIDER_GetIRImages(pair.client, &timer, &record.data), IRF_OK);
    }
}

// The shift goes into a working copy, which reaches the image only through a filter. The mean of a
// flat 5008 is 5008 again, so the pixels show the shift alone. The telemetry row is not taken from
// that copy, and its word 74 stays 5000.
TEST_F(FrameSteps, ShiftThenFilterAndWhatImageKeeps) {
    Bind(EighthDegreeCamera(10));
    RawFrame frame;
    frame.Fill(5000);
    frame.PutWord32(0, camsim::kTelemetryLayout2);
    frame.Telemetry()[74] = 5000;
    record.data.offsetShift = 1;
    // No filter: image keeps the frame as it came.
    ASSERT_EQ(Receive(frame), IRF_OK);
    EXPECT_EQ(Image().words, frame.words);
    // A filter reads the shifted copy; the telemetry row of image stays unshifted.
    record.data.filterMode = IRF_FILTER_MEAN3X3;
    ASSERT_EQ(Receive(frame), IRF_OK);
    RawFrame out = Image();
    EXPECT_EQ(std::count(out.words.begin(), out.words.begin() + kImage, 5008),
              static_cast<long>(kImage));
    EXPECT_EQ(out.Telemetry()[74], 5000);
    // Version 0x20 cameras are not post-processed.
    camsim::Settings older = EighthDegreeCamera(10);
    // Shift and filter are both still switched on, so the unchanged frame is due to the version
    // alone.
    older.infoVersion = 0x20;
    Bind(older);
    ASSERT_EQ(Receive(frame), IRF_OK);
    EXPECT_EQ(Image().words, frame.words);
}

// The filters as the definitions read, pixel by pixel.
uint16_t Clamped(const RawFrame& f, int r, int c) {
    // Outside positions take the nearest border pixel. Stopping at the last image row also keeps
    // the telemetry row below it out of the filters.
    r = std::clamp(r, 0, kHeight - 1);
    c = std::clamp(c, 0, kWidth - 1);
    return f.words[static_cast<size_t>(r) * kWidth + c];
}

uint16_t Med3(uint16_t a, uint16_t b, uint16_t c) {
    uint16_t v[3] = {a, b, c};
    std::sort(v, v + 3);
    return v[1];
}

// Mode 1 is the 3x3 mean with the fraction cut off; nine times 65535 still fits the 32-bit sum.
// Mode 2 takes medians of three along rows and then columns, with a minimum of two at the ends.
// Any other mode gives the 3x3 median, the fifth of nine sorted values. The telemetry row is
// copied from the input as it is.
RawFrame ReferenceFilter(const RawFrame& in, int mode) {
    RawFrame out = in;
    auto at = [&](int r, int c) -> uint16_t& { return out.At(r, c); };
    if (mode == 1) {
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c) {
                uint32_t sum = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        sum += Clamped(in, r + dr, c + dc);
                at(r, c) = static_cast<uint16_t>(sum / 9);
            }
    } else if (mode == 2) {
        const int last = kWidth - 1;
        for (int r = 0; r < kHeight; ++r) {
            auto p = [&](int c) { return Clamped(in, r, c); };
            at(r, 0) = std::min(p(0), p(1));
            for (int j = 1; j < last; ++j)
                at(r, j) = Med3(p(j - 1), p(j), p(j + 1));
            at(r, last) = std::min(p(last - 1), p(last));
        }
        for (int i = 0; i < kWidth; ++i) {  // column by column
            // The order matters. Row 0 is compared with row 1 while that still holds its row
            // median. Inner rows are then replaced by medians taken from the input, not from the
            // row pass. The last row comes after that, so it is compared with the column median of
            // the row above it.
            at(0, i) = std::min(at(0, i), at(1, i));
            for (int r = 1; r < kHeight - 1; ++r)
                at(r, i) = Med3(Clamped(in, r - 1, i), Clamped(in, r, i), Clamped(in, r + 1, i));
            at(kHeight - 1, i) = std::min(at(kHeight - 1, i), at(kHeight - 2, i));
        }
    } else {
        for (int r = 0; r < kHeight; ++r)
            for (int c = 0; c < kWidth; ++c) {
                std::vector<uint16_t> v;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        v.push_back(Clamped(in, r + dr, c + dc));
                std::nth_element(v.begin(), v.begin() + 4, v.end());
                at(r, c) = v[4];
            }
    }
    return out;
}

TEST_F(FrameSteps, FiltersMatchTheirDefinitions) {
    Bind(EighthDegreeCamera(0));
    std::mt19937 random(7);
    RawFrame noisy;
    // The noise covers the telemetry row too, so its layout word is random. This test does not
    // switch the shift on, and the filters do not need a layout. The fixed seed gives the same
    // frame on each run.
    for (uint16_t& w : noisy.words)
        w = static_cast<uint16_t>(random());
    RawFrame steps;  // long runs of equal values, where min and median differ little
    for (size_t i = 0; i < steps.words.size(); ++i)
        steps.words[i] = static_cast<uint16_t>(2000 + 500 * ((i / 7 + i / 1000) % 4));
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        record.data.filterMode = mode;
        for (const RawFrame* frame : {&noisy, &steps}) {
            ASSERT_EQ(Receive(*frame), IRF_OK);
            const RawFrame expected = ReferenceFilter(*frame, mode);
            const RawFrame out = Image();
            // Mismatches are counted, so a broken filter gives one failure and not up to 110592.
            size_t wrong = 0;
            for (size_t i = 0; i < kImage; ++i)
                wrong += out.words[i] != expected.words[i];
            EXPECT_EQ(wrong, 0u);
            EXPECT_TRUE(std::equal(frame->words.begin() + kImage, frame->words.end(),
                                   out.words.begin() + kImage));  // telemetry row as it came
        }
    }
}

TEST_F(FrameSteps, FilterEdgeCases) {
    Bind(EighthDegreeCamera(0));
    RawFrame flat;
    flat.Fill(6000);
    for (int mode = 1; mode <= 3; ++mode) {
        record.data.filterMode = mode;
        ASSERT_EQ(Receive(flat), IRF_OK);
        EXPECT_EQ(Image().words, flat.words) << mode;
    }
    // A hot pixel vanishes under the 3x3 median everywhere, under the column
    // median in every inner row.
    const int spots[][2] = {{0, 0},     {0, 200},  {1, 383},  {150, 0},
                            {150, 100}, {286, 50}, {287, 383}};
    // Corners are the tightest case for the 3x3 median: repeating the border makes the hot pixel
    // fill four of the nine places, so the fifth smallest is still 6000. In an inner row the
    // column median sees it once among three values.
    for (const auto& spot : spots) {
        RawFrame hot = flat;
        hot.At(spot[0], spot[1]) = 13000;
        for (int mode : {2, 3}) {
            const bool inner = spot[0] > 0 && spot[0] < kHeight - 1;
            if (mode == 2 && !inner)
                continue;
            record.data.filterMode = mode;
            ASSERT_EQ(Receive(hot), IRF_OK);
            EXPECT_EQ(Image().words, flat.words) << mode << " at " << spot[0] << "," << spot[1];
        }
    }
    // The mean of a first row of 9 over zeros: 6, then 3, then 0.
    RawFrame band;
    // Row 0 also stands in for the row above it, so six of the nine values are 9 and the mean is
    // 54 / 9 = 6. Row 1 sees three of them, 27 / 9 = 3. The bottom row must stay 0.
    for (int c = 0; c < kWidth; ++c)
        band.At(0, c) = 9;
    record.data.filterMode = IRF_FILTER_MEAN3X3;
    ASSERT_EQ(Receive(band), IRF_OK);
    RawFrame out = Image();
    for (int c : {0, 1, 200, 383}) {
        EXPECT_EQ(out.At(0, c), 6);
        EXPECT_EQ(out.At(1, c), 3);
        EXPECT_EQ(out.At(2, c), 0);
        EXPECT_EQ(out.At(287, c), 0);
    }
}

}  // namespace
