// TVF recording files: stream files of every version, container files and
// playback bound to a camera-data slot, written and read back through the
// library.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "camlink/irvex.h"
#include "platform/os/clock.h"
#include "tests/support/clock.h"

namespace fs = std::filesystem;

namespace {

// Pixel counts of the two image sizes used here. They leave out the telemetry row, so a buffer for
// a version-32 frame needs one more row: 640 or 384 further words.
constexpr int64_t kN640 = 640 * 480;
constexpr int64_t kN384 = 384 * 288;

class TvfTest : public ::testing::Test {
protected:
    // The directory name joins the process id and the test name, so tests running at the same time
    // in different processes do not share files. Removing it first clears what an interrupted run
    // with the same id may have left.
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("irvex_tvf_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// Camera information of a current-generation camera with one NORMAL range.
IRF_IR_CAM_INFO_T CurrentCamera(uint8_t sensor) {
    IRF_IR_CAM_INFO_T info = {};
    info.infoVersion = 0x21;
    info.sensorCode = sensor;
    info.tempMode = 0;
    // Mask value 1 has only bit 0 set, which matches the one range filled in below at index 0.
    IRF_InfoSetU16(&info, IRF_INFO_RANGE_MASK, 1);
    // Range temperatures are in tenths of a degree: -200 is -20.0 and 1200 is 120.0. The setter
    // takes an unsigned word, so the negative limit is stored as its 16-bit pattern, 65336.
    IRF_InfoSetU16(&info, IRF_INFO_RANGE_LOW_TEMP(0), static_cast<uint16_t>(-200));
    IRF_InfoSetU16(&info, IRF_INFO_RANGE_HIGH_TEMP(0), 1200);
    // Raw 2000 to 14000 spans the 140 degrees of the range. The playback test depends on these
    // four limits: raw 8000 must give -20 + 6000 * 140 / 12000 = 50 degrees.
    IRF_InfoSetU16(&info, IRF_INFO_RANGE_RAW_MIN(0), 2000);
    IRF_InfoSetU16(&info, IRF_INFO_RANGE_RAW_MAX(0), 14000);
    std::memcpy(reinterpret_cast<uint8_t*>(&info) + IRF_INFO_RANGE_NAME(0), "NORMAL", 6);
    return info;
}

// A frame whose words tell frame and position apart; `extra` words of
// telemetry follow the image.
std::vector<uint16_t> Frame(int64_t pixels, int64_t extra, uint16_t seed) {
    std::vector<uint16_t> f(pixels + extra);
    for (size_t i = 0; i < f.size(); ++i) {
        // The sum is cut to 16 bits, so long frames wrap: with seed 1, word 0 is 1000 and word
        // 9220 is 65540 - 65536 = 4. Consecutive seeds shift the whole pattern by 1000, so a
        // record read from the wrong place does not compare equal.
        f[i] = static_cast<uint16_t>(seed * 1000 + i * 7);
    }
    return f;
}

IRF_IR_FILE_HEADER_T FileHeader(uint8_t version) {
    IRF_IR_FILE_HEADER_T h = {};
    h.version = version;
    // Twenty different bytes, 0xA0 to 0xB3, so that a shifted or shortened copy of the header
    // shows up in a memcmp.
    for (int i = 0; i < 20; ++i) {
        h.caller[i] = static_cast<uint8_t>(0xA0 + i);
    }
    return h;
}

// Marker bytes are set outside the camera information as well, so a whole-struct comparison after
// reading also covers the parts the library has no camera data for.
IRF_IR_DATA_HEADER_T DataHeader(const IRF_IR_CAM_INFO_T& info) {
    IRF_IR_DATA_HEADER_T d = {};
    d.head[0] = 0x5A;
    d.camInfo = info;
    d.tail[459] = 0xC3;
    return d;
}

// Writes a version-32 640 x 480 stream of `frames` frames through DIDER_Write.
void WriteStream32(const std::string& path, int frames) {
    FILE* f = nullptr;
    const IRF_IR_FILE_HEADER_T fh = FileHeader(32);
    const IRF_IR_DATA_HEADER_T dh = DataHeader(CurrentCamera(0x21));
    // A failing ASSERT returns from this helper only; the calling test carries on and then fails
    // again on the incomplete file.
    ASSERT_EQ(DIDER_CreateTVF(&f, path.c_str(), &fh, &dh), 1);
    int16_t counter = 0;
    for (int k = 0; k < frames; ++k) {
        // The frame carries 640 telemetry words beyond the pixel count passed to the writer. The
        // version-32 writer takes them from behind the image, so a buffer of kN640 words alone
        // would be read past its end.
        const auto frame = Frame(kN640, 640, static_cast<uint16_t>(k + 1));
        // The first frame passes 0 and the others 40. The readers give these back as 33 and 40, so
        // the first frame covers the substitution of a default for 0.
        ASSERT_EQ(DIDER_Write(f, frame.data(), kN640, k == 0 ? 0 : 40, &counter, 32), 1);
    }
    EXPECT_EQ(counter, frames);
    EXPECT_EQ(CloseIRStream(f), 1);
}

TEST_F(TvfTest, Version32StreamHasThePartsSizesAndReadsBack) {
    const std::string path = Path("rec.tvf");
    const std::time_t before = std::time(nullptr);
    WriteStream32(path, 3);
    // Bytes per record: the image, one row of telemetry and one row of the record's own data, in
    // 16-bit words. That is 2 * (307200 + 1280) = 616960.
    const int64_t record = 2 * (kN640 + 2 * 640);
    ASSERT_EQ(record, 616960);
    // 1022 bytes of headers plus 3 * 616960 bytes of records.
    EXPECT_EQ(fs::file_size(path), 1851902u);

    FILE* f = nullptr;
    int64_t size = 0;
    ASSERT_EQ(LoadIRImage(&f, path.c_str(), &size), 1);
    EXPECT_EQ(size, 1851902);
    IRF_IR_FILE_HEADER_T fh = {};
    IRF_IR_DATA_HEADER_T dh = {};
    int64_t offset = 0;
    ASSERT_EQ(GetIRHeaders(f, &fh, &dh, &offset), 1);
    // The file header takes 21 bytes and the data header 1001, so the first record starts at 1022.
    // The readers take this offset from the caller and move it on.
    EXPECT_EQ(offset, 1022);
    const IRF_IR_FILE_HEADER_T writtenFile = FileHeader(32);
    EXPECT_EQ(std::memcmp(&fh, &writtenFile, sizeof fh), 0);
    const IRF_IR_DATA_HEADER_T written = DataHeader(CurrentCamera(0x21));
    EXPECT_EQ(std::memcmp(&dh, &written, sizeof dh), 0);

    std::vector<uint16_t> buffer(kN640 + 640);
    int32_t value = 0;
    int64_t stamp = 0;
    // Without wrap, reading the last record returns -6 yet still delivers its frame, which is why
    // the buffer is compared for all three calls. The offset then stays on that record instead of
    // moving past it.
    const int expected[] = {1, 1, -6};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(
            GetIRImageFromStream_v2(f, buffer.data(), kN640, size, &offset, &value, &stamp, 0, 32),
            expected[k]);
        EXPECT_EQ(buffer, Frame(kN640, 640, static_cast<uint16_t>(k + 1))) << "frame " << k;
        EXPECT_EQ(value, k == 0 ? 33 : 40);
        // The stamp is taken from the wall clock when the record is written, in seconds, so it
        // must lie between the time noted before writing and now.
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, std::time(nullptr));
    }
    // Past the end without wrap: stays on the last record.
    EXPECT_EQ(offset, 1022 + 2 * record);
    EXPECT_EQ(
        GetIRImageFromStream_v2(f, buffer.data(), kN640, size, &offset, &value, &stamp, 0, 32), -6);
    EXPECT_EQ(offset, 1022 + 2 * record);
    EXPECT_EQ(buffer, Frame(kN640, 640, 3));
    // With wrap: the last record is delivered and the offset goes to the first.
    EXPECT_EQ(
        GetIRImageFromStream_v2(f, buffer.data(), kN640, size, &offset, &value, &stamp, 1, 32), 1);
    EXPECT_EQ(offset, 1022);
    EXPECT_EQ(buffer, Frame(kN640, 640, 3));

    // Backwards from the last record: the third, then the second and the start.
    offset = 1022 + 2 * record;
    // A backward read delivers the record at the offset and then moves the offset one record back.
    // The status -7 tells that the offset has arrived at the first record, not that no frame was
    // delivered.
    EXPECT_EQ(GetRevIRImageFromStream_v2(f, buffer.data(), kN640, &offset, &value, &stamp, 32), 1);
    EXPECT_EQ(buffer, Frame(kN640, 640, 3));
    EXPECT_EQ(offset, 1022 + record);
    EXPECT_EQ(GetRevIRImageFromStream_v2(f, buffer.data(), kN640, &offset, &value, &stamp, 32), -7);
    EXPECT_EQ(buffer, Frame(kN640, 640, 2));
    EXPECT_EQ(offset, 1022);
    EXPECT_EQ(CloseIRStream(f), 1);
}

TEST_F(TvfTest, EveryRecordVersionWritesAndReadsItsLayout) {
    // 768 pixels: not a known width, so rows are 384 words.
    constexpr int32_t n = 768;
    constexpr int64_t w = 384;
    // One row per record layout. The version in the file header and the version passed to the
    // record functions are kept apart because a file marked 17 has a data header but still holds
    // version-1 records.
    struct Case {
        const char* name;
        uint8_t fileVersion;
        int32_t version;  // 1 = the version-1 writer and readers
        bool dataHeader;
        int64_t record;
    };
    // For 768 pixels the records take 1544 bytes up to version 19 (8 bytes and the image), 2304
    // bytes for versions 20 and 31 (one extra row) and 3072 bytes for version 32 (two extra rows).
    const Case cases[] = {
        {"v1 plain", 1, 1, false, 8 + 2 * n}, {"v1 with data header", 17, 1, true, 8 + 2 * n},
        {"v19", 19, 19, true, 8 + 2 * n},     {"v20", 20, 20, true, 2 * (n + w)},
        {"v31", 31, 31, true, 2 * (n + w)},   {"v32", 32, 32, true, 2 * (n + 2 * w)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("v.tvf");
        FILE* f = nullptr;
        const IRF_IR_FILE_HEADER_T fh = FileHeader(c.fileVersion);
        const IRF_IR_DATA_HEADER_T dh = DataHeader(CurrentCamera(0x21));
        // SaveIRHeader writes both headers and leaves the records to start at 1022; SaveIRImage
        // writes the file header alone, so they start at 21.
        ASSERT_EQ(c.dataHeader ? SaveIRHeader(&f, path.c_str(), &fh, &dh)
                               : SaveIRImage(&f, path.c_str(), &fh),
                  1);
        // Telemetry behind the image exists from version 32 on. For the other layouts the frame
        // and the read buffer hold just the pixels.
        const int64_t extra = c.version >= 32 ? w : 0;
        int16_t counter = 0;
        for (uint16_t k = 1; k <= 2; ++k) {
            const auto frame = Frame(n, extra, k);
            // The version-1 writer is given -5 and the others 0. Both must read back as 33, so
            // zero and negative input end in the same default.
            const int16_t s =
                c.version == 1 ? SetIRImageToStream(f, frame.data(), n, -5, &counter)
                               : SetIRImageToStream_v2(f, frame.data(), n, 0, &counter, c.version);
            ASSERT_EQ(s, 1);
        }
        EXPECT_EQ(counter, 2);
        ASSERT_EQ(CloseIRStream(f), 1);
        const int64_t first = c.dataHeader ? 1022 : 21;
        EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)), first + 2 * c.record);

        int64_t size = 0;
        ASSERT_EQ(LoadIRImage(&f, path.c_str(), &size), 1);
        // Both headers are left uninitialised. For a file without a data header the zero checked
        // below therefore has to be written by GetIRHeaders itself.
        IRF_IR_FILE_HEADER_T rh;
        IRF_IR_DATA_HEADER_T rd;
        int64_t offset = 0;
        ASSERT_EQ(GetIRHeaders(f, &rh, &rd, &offset), 1);
        EXPECT_EQ(offset, first);
        if (!c.dataHeader) {
            EXPECT_EQ(rd.head[0], 0);
        }
        std::vector<uint16_t> buffer(n + extra);
        int32_t value = 0;
        // Chooses the reader that fits the layout: version-1 files need a different function
        // depending on the data header, all later ones share the v2 reader. That reader is passed
        // a null stamp pointer here, which it accepts.
        auto forward = [&](int32_t wrap) {
            if (c.version == 1) {
                return c.dataHeader
                           ? GetIRImageFromStream_n(f, buffer.data(), n, size, &offset, &value,
                                                    wrap, 1)
                           : GetIRImageFromStream(f, buffer.data(), n, size, &offset, &value, wrap);
            }
            return GetIRImageFromStream_v2(f, buffer.data(), n, size, &offset, &value, nullptr,
                                           wrap, c.version);
        };
        // Mirrors the choice made by forward. The backward readers take neither a file size nor a
        // wrap flag, since they stop at the first record.
        auto backward = [&]() {
            if (c.version == 1) {
                return c.dataHeader
                           ? GetRevIRImageFromStream_n(f, buffer.data(), n, &offset, &value, 1)
                           : GetRevIRImageFromStream(f, buffer.data(), n, &offset, &value);
            }
            return GetRevIRImageFromStream_v2(f, buffer.data(), n, &offset, &value, nullptr,
                                              c.version);
        };
        EXPECT_EQ(forward(0), 1);
        EXPECT_EQ(buffer, Frame(n, extra, 1));
        EXPECT_EQ(value, 33);
        // For version 20 the offset goes from 1022 to 3326 here, and the wrapping read below
        // brings it back to 1022.
        EXPECT_EQ(offset, first + c.record);
        EXPECT_EQ(forward(1), 1);  // the last record, wrapping
        EXPECT_EQ(buffer, Frame(n, extra, 2));
        EXPECT_EQ(offset, first);
        // The wrap has put the offset on the first record, so it is set to the second by hand. One
        // step back from there reaches the start, hence -7 together with the second frame.
        offset = first + c.record;
        EXPECT_EQ(backward(), -7);
        EXPECT_EQ(buffer, Frame(n, extra, 2));
        EXPECT_EQ(offset, first);
        EXPECT_EQ(CloseIRStream(f), 1);
    }
}

TEST_F(TvfTest, DamagedStreamsGiveReadStatuses) {
    const std::string path = Path("cut.tvf");
    WriteStream32(path, 2);
    const int64_t record = 2 * (kN640 + 2 * 640);
    std::vector<uint16_t> buffer(kN640 + 640);
    int32_t value = 0;

    // Cut into the second record: it is no whole record any more.
    fs::resize_file(path, 1022 + 2 * record - 10);
    FILE* f = nullptr;
    int64_t size = 0;
    ASSERT_EQ(LoadIRImage(&f, path.c_str(), &size), 1);
    int64_t offset = 1022;
    EXPECT_EQ(
        GetIRImageFromStream_v2(f, buffer.data(), kN640, size, &offset, &value, nullptr, 0, 32), 1);
    // The first read left the offset on the cut record. No whole record fits between there and the
    // end, so nothing is read and the buffer still holds frame 1.
    EXPECT_EQ(
        GetIRImageFromStream_v2(f, buffer.data(), kN640, size, &offset, &value, nullptr, 0, 32),
        -6);
    EXPECT_EQ(buffer, Frame(kN640, 640, 1));
    // A size larger than the file: the short read is reported.
    offset = 1022 + record;
    // Adding the 10 missing bytes back to the size makes the second record look whole, so the
    // reader goes on to the file and runs out of data. This gives -4 where the size check gave -6.
    EXPECT_EQ(GetIRImageFromStream_v2(f, buffer.data(), kN640, size + 10, &offset, &value, nullptr,
                                      0, 32),
              -4);
    // Off the record grid the sync word is wrong.
    offset = 1024;
    EXPECT_EQ(GetRevIRImageFromStream_v2(f, buffer.data(), kN640, &offset, &value, nullptr, 32),
              -14);
    EXPECT_EQ(CloseIRStream(f), 1);

    // Headers only, or fewer bytes than a header.
    fs::resize_file(path, 1022);
    ASSERT_EQ(LoadIRImage(&f, path.c_str(), &size), 1);
    offset = 1022;
    // Wrap is on, but there is no record to go back to, so the result is still -6 and the offset
    // does not move.
    EXPECT_EQ(
        GetIRImageFromStream_v2(f, buffer.data(), kN640, size, &offset, &value, nullptr, 1, 32),
        -6);
    EXPECT_EQ(offset, 1022);
    CloseIRStream(f);
    fs::resize_file(path, 500);
    // Opening succeeds even for a file too short for its headers; the lack shows only when the
    // headers are read. With 500 bytes the file header fits but the data header does not, with 10
    // bytes neither does.
    ASSERT_EQ(LoadIRImage(&f, path.c_str(), &size), 1);
    IRF_IR_FILE_HEADER_T fh;
    IRF_IR_DATA_HEADER_T dh;
    EXPECT_EQ(GetIRHeaders(f, &fh, &dh, &offset), -1000);
    CloseIRStream(f);
    fs::resize_file(path, 10);
    ASSERT_EQ(LoadIRImage(&f, path.c_str(), &size), 1);
    EXPECT_EQ(GetIRHeader(f, &fh, &offset), -1000);
    EXPECT_EQ(GetIRHeaders(f, &fh, &dh, &offset), -1000);
    CloseIRStream(f);
}

// A recording cut off inside its last frame (power lost while recording)
// plays to its last whole frame, and steps back from the end.
TEST_F(TvfTest, TruncatedRecordingPlaysToItsLastWholeFrameAndStepsBack) {
    const std::string path = Path("cut.tvf");
    WriteStream32(path, 4);
    const int64_t record = 2 * (kN640 + 2 * 640);
    // Three whole records and half of the fourth remain.
    fs::resize_file(path, 1022 + 3 * record + record / 2);
    FILE* f = nullptr;
    int64_t size = 0;
    ASSERT_EQ(LoadIRImage(&f, path.c_str(), &size), 1);
    std::vector<uint16_t> buffer(kN640 + 640);
    int32_t value = 0;
    int64_t offset = 1022;
    auto forward = [&] {
        return GetIRImageFromStream_v2(f, buffer.data(), kN640, size, &offset, &value, nullptr, 0,
                                       32);
    };
    auto backward = [&] {
        return GetRevIRImageFromStream_v2(f, buffer.data(), kN640, &offset, &value, nullptr, 32);
    };
    for (uint16_t k = 1; k <= 3; ++k) {
        ASSERT_EQ(forward(), 1) << k;
        EXPECT_EQ(buffer, Frame(kN640, 640, k));
    }
    // Past the end twice: the offset stays on the last whole frame.
    EXPECT_EQ(forward(), -6);
    // The third read returned 1 and moved on to the cut record. The fourth finds it incomplete,
    // steps back to record 3 and returns -6 without a new frame, so the next read delivers frame 3
    // once more.
    EXPECT_EQ(offset, 1022 + 2 * record);
    EXPECT_EQ(forward(), 1);
    EXPECT_EQ(buffer, Frame(kN640, 640, 3));
    EXPECT_EQ(forward(), -6);
    // Back from the end: frames 3, 2, 1.
    EXPECT_EQ(backward(), 1);
    EXPECT_EQ(buffer, Frame(kN640, 640, 3));
    // The second step back delivers frame 2 and lands on the first record, so it already reports
    // -7. Frame 1 is still to come: a caller that stops at the first -7 misses it.
    EXPECT_EQ(backward(), -7);
    EXPECT_EQ(buffer, Frame(kN640, 640, 2));
    EXPECT_EQ(backward(), -7);
    EXPECT_EQ(buffer, Frame(kN640, 640, 1));
    EXPECT_EQ(CloseIRStream(f), 1);
}

TEST_F(TvfTest, RecognisesTheOldSeventeenByteHeader) {
    // 17 bytes of file header, then the data header.
    std::vector<uint8_t> bytes(17 + 1001 + 8 + 2 * 16, 0);
    // The first byte is the file version in both header lengths, so it cannot tell the 17-byte
    // form from the 21-byte one.
    bytes[0] = 20;
    IRF_IR_DATA_HEADER_T dh = DataHeader(CurrentCamera(0x21));
    dh.camInfo.body[0] = 0xEE;  // lands where a 21-byte reader looks for the version
    dh.camInfo.body[1] = 0xEE;
    std::memcpy(bytes.data() + 17, &dh, sizeof dh);
    const std::string path = Path("old.tvf");
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);

    FILE* f = nullptr;
    int64_t size = 0;
    ASSERT_EQ(LoadIRImage(&f, path.c_str(), &size), 1);
    IRF_IR_FILE_HEADER_T fh;
    IRF_IR_DATA_HEADER_T read;
    int64_t offset = 0;
    ASSERT_EQ(GetIRHeaders(f, &fh, &read, &offset), 1);
    // The records start at 1018, four bytes earlier than with the 21-byte header. Taking the
    // longer form would shift the data header, and the memcmp below would fail.
    EXPECT_EQ(offset, 17 + 1001);
    EXPECT_EQ(fh.version, 20);
    EXPECT_EQ(read.camInfo.infoVersion, 0x21);
    EXPECT_EQ(std::memcmp(&read, &dh, sizeof dh), 0);
    CloseIRStream(f);
}

TEST_F(TvfTest, NamesAreMatchedWithoutChangingThem) {
    WriteStream32(Path("x.tvf"), 1);
    fs::copy_file(Path("x.tvf"), Path("Upper.TVF"));
    fs::copy_file(Path("x.tvf"), Path("x.tv"));
    const std::string upper = Path("Upper.TVF");
    // A writable copy, so that lowering the name in place would be possible and would be caught by
    // the comparison after the call.
    std::vector<char> name(upper.begin(), upper.end());
    name.push_back('\0');
    FILE* f = nullptr;
    int64_t size = 0;
    // The caller's name is opened as given: on a case-sensitive file system
    // a lowered name would open another file.
    EXPECT_EQ(LoadIRImage(&f, name.data(), &size), 1);
    EXPECT_STREQ(name.data(), upper.c_str());
    CloseIRStream(f);
    EXPECT_EQ(LoadIRImage(&f, Path("x.tv").c_str(), &size), -2);
    // f still held the closed handle from before, and CloseIRStream gets it by value and cannot
    // clear it. The null therefore comes from the failed open.
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(LoadIRImage(&f, "", &size), -2);
    EXPECT_EQ(LoadIRImage(&f, Path("missing.tvf").c_str(), &size), -2);
    IRF_TVF_HEADER_T header = {};
    EXPECT_EQ(TVFFileOpen(&f, Path("x.tv").c_str(), 0, &header), -2);
}

TEST_F(TvfTest, WritersCheckArgumentsAndLimits) {
    const std::string path = Path("limit.tvf");
    FILE* f = nullptr;
    const IRF_IR_FILE_HEADER_T fh = FileHeader(32);
    const IRF_IR_DATA_HEADER_T dh = DataHeader(CurrentCamera(0x21));
    ASSERT_EQ(SaveIRHeader(&f, path.c_str(), &fh, &dh), 1);
    const auto frame = Frame(768, 384, 1);
    int16_t counter = 0;
    // DIDER_Write answers every null argument with -1001, while the v2 writer below separates a
    // null frame (-1000) from a null handle (-2).
    EXPECT_EQ(DIDER_Write(nullptr, frame.data(), 768, 1, &counter, 32), -1001);
    EXPECT_EQ(DIDER_Write(f, nullptr, 768, 1, &counter, 32), -1001);
    EXPECT_EQ(DIDER_Write(f, frame.data(), 768, 1, nullptr, 32), -1001);
    // The null frame is refused before counting: the counter is still 0 here, as the value 1 after
    // the next call shows.
    EXPECT_EQ(SetIRImageToStream_v2(f, nullptr, 768, 1, &counter, 32), -1000);
    EXPECT_EQ(SetIRImageToStream_v2(nullptr, frame.data(), 768, 1, &counter, 32), -2);
    EXPECT_EQ(counter, 1);  // counted before the handle was checked
    // The version-1 writer is limited by the frame counter, so setting the counter is enough to
    // reach the limit without writing that many frames.
    counter = IRF_TVF_VERSION1_FRAME_LIMIT;
    EXPECT_EQ(SetIRImageToStream(f, frame.data(), 768, 1, &counter), -16);

    // A file of exactly 600 MiB still takes a record; one byte more does not.
    fflush(f);
    // Extending the file fills it with zeros, so the limit is reached without writing records. The
    // stream stays open, and the writers must notice the new size.
    fs::resize_file(path, IRF_TVF_STREAM_LIMIT);
    counter = 0;
    EXPECT_EQ(DIDER_Write(f, frame.data(), 768, 1, &counter, 32), 1);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(DIDER_Write(f, frame.data(), 768, 1, &counter, 32), -16);
    EXPECT_EQ(SetIRImageToStream_v2(f, frame.data(), 768, 1, &counter, 32), -16);
    // The two refused calls together raise the counter by one, so it is not a reliable count of
    // the records in the file.
    EXPECT_EQ(counter, 2);
    // Only the one accepted record of 3072 bytes was added; the refused calls left no partial data
    // behind.
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)),
              IRF_TVF_STREAM_LIMIT + 2 * (768 + 2 * 384));
    EXPECT_EQ(CloseIRStream(f), 1);
    EXPECT_EQ(CloseIRStream(nullptr), -2);
    EXPECT_EQ(SaveIRHeader(&f, (m_dir / "no" / "dir.tvf").c_str(), &fh, &dh), -2);
    EXPECT_EQ(f, nullptr);
}

// Frame rate, date and frame count stay zero here and are filled in by the library. The two marker
// bytes show that the caller's areas survive the round trip.
IRF_TVF_HEADER_T ContainerHeader(uint16_t width, uint16_t height) {
    IRF_TVF_HEADER_T h = {};
    h.width = width;
    h.height = height;
    h.caller1[0] = 0x11;
    h.caller2[967] = 0x22;
    return h;
}

// A frame record in memory: the frame header followed by its pixels.
struct FrameRecord {
    // The vector starts zeroed, so the frame number begins at 0. The pixel count must be set
    // because Fill and the library take the number of pixels from the header.
    explicit FrameRecord(uint32_t pixels) : bytes(sizeof(IRF_TVF_FRAME_HEADER_T) + 2 * pixels) {
        header()->pixelCount = pixels;
    }
    // Points into the vector, so the pointer is valid only as long as bytes is not resized or
    // moved from.
    IRF_TVF_FRAME_HEADER_T* header() {
        return reinterpret_cast<IRF_TVF_FRAME_HEADER_T*>(bytes.data());
    }
    uint16_t pixel(size_t i) const {
        uint16_t v;
        // Copied bytewise because the pixels lie in a byte buffer and are not uint16_t objects.
        std::memcpy(&v, bytes.data() + sizeof(IRF_TVF_FRAME_HEADER_T) + 2 * i, 2);
        return v;
    }
    void Fill(uint16_t seed) {
        for (size_t i = 0; i < header()->pixelCount; ++i) {
            // Pixel i of frame 2 is 200 + i, so the last of 12 pixels is 211. The container test
            // computes its expected pixels from the frame number in the same way.
            const uint16_t v = static_cast<uint16_t>(seed * 100 + i);
            std::memcpy(bytes.data() + sizeof(IRF_TVF_FRAME_HEADER_T) + 2 * i, &v, 2);
        }
    }
    std::vector<uint8_t> bytes;
};

// Writes a 4 x 3 container of `frames` frames.
void WriteContainer(const std::string& path, int frames) {
    FILE* f = nullptr;
    IRF_TVF_HEADER_T header = ContainerHeader(4, 3);
    {
        // The clock is replaced only for the block in which the file is created, which gives the
        // header's date and time fields known values.
        const pv::test::ManualClock clock(pv::LocalTime{2026, 3, 2, 14, 9, 8, 7, 0});
        ASSERT_EQ(TVFFileOpen(&f, path.c_str(), 1, &header), 1);
    }
    // The zero frame rate was replaced by 30 in the caller's own header. A rate set beforehand is
    // kept, as the frame limit test shows with 25.
    EXPECT_EQ(header.frameRate, 30);
    // One record serves all frames because AppendNewFrame raises the frame number inside it. A
    // fresh record for each frame would start again at 0.
    FrameRecord record(12);
    for (int k = 0; k < frames; ++k) {
        record.Fill(static_cast<uint16_t>(k + 1));
        ASSERT_EQ(AppendNewFrame(f, record.header(), 1), 1);
        EXPECT_EQ(record.header()->frameNumber, static_cast<uint32_t>(k + 1));
    }
    EXPECT_EQ(CloseIRStream(f), 1);
}

TEST_F(TvfTest, ContainerWritesItsHeaderAndFrames) {
    const std::string path = Path("box.tvf");
    WriteContainer(path, 3);
    // A 1028-byte header, then 284 bytes per frame: 24 of pixels and 260 of frame header. The
    // headerSize field nevertheless reads 1024.
    EXPECT_EQ(fs::file_size(path), 1028u + 3 * (4 * 3 * 2 + 260));

    FILE* f = nullptr;
    IRF_TVF_HEADER_T header = {};
    ASSERT_EQ(TVFFileOpen(&f, path.c_str(), 0, &header), 1);
    EXPECT_EQ(std::memcmp(header.magic, "TVF", 3), 0);
    EXPECT_EQ(header.headerSize, 1024);
    EXPECT_EQ(header.formatVersion, 20);
    EXPECT_EQ(header.width, 4);
    EXPECT_EQ(header.height, 3);
    EXPECT_EQ(header.year, 2026);
    EXPECT_EQ(header.month, 3);
    EXPECT_EQ(header.day, 14);
    EXPECT_EQ(header.hour, 9);
    EXPECT_EQ(header.minute, 8);
    EXPECT_EQ(header.second, 7);
    EXPECT_EQ(header.frameCount, 3u);
    EXPECT_EQ(header.frameRate, 30);
    EXPECT_EQ(header.caller1[0], 0x11);
    EXPECT_EQ(header.caller2[967], 0x22);

    FrameRecord record(12);
    auto query = [&](int32_t mode, int32_t wrap) {
        return QueryFrame(f, header, record.header(), mode, wrap);
    };
    struct Step {
        int32_t mode;
        int32_t wrap;
        int16_t status;
        uint32_t number;  // frame number in the record afterwards
    };
    // Each step starts from the frame the previous one left, so the order matters. Next on frame 3
    // gives -6 and keeps it, with wrap it goes to 1; previous on frame 1 gives -7 and keeps it.
    // The unknown mode 99 behaves like the last-frame mode.
    const Step steps[] = {
        {IRF_TVF_LAST, 0, 1, 3},  {IRF_TVF_PREVIOUS, 0, 1, 2}, {IRF_TVF_NEXT, 0, 1, 3},
        {IRF_TVF_NEXT, 0, -6, 3}, {IRF_TVF_NEXT, 1, 1, 1},     {IRF_TVF_PREVIOUS, 0, -7, 1},
        {IRF_TVF_NEXT, 0, 1, 2},  {IRF_TVF_FIRST, 0, 1, 1},    {99, 0, 1, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "mode " << s.mode << " wrap " << s.wrap);
        EXPECT_EQ(query(s.mode, s.wrap), s.status);
        EXPECT_EQ(record.header()->frameNumber, s.number);
        EXPECT_EQ(record.header()->mark, 'X');
        EXPECT_EQ(record.header()->pixelCount, 12u);
        // Compared after refused steps too, which shows that the record keeps its pixels along
        // with its number.
        EXPECT_EQ(record.pixel(0), s.number * 100);
        EXPECT_EQ(record.pixel(11), s.number * 100 + 11);
    }
    EXPECT_EQ(QueryFrame(f, header, nullptr, IRF_TVF_FIRST, 0), -1000);
    EXPECT_EQ(QueryFrame(nullptr, header, record.header(), IRF_TVF_FIRST, 0), -2);
    EXPECT_EQ(CloseIRStream(f), 1);
}

TEST_F(TvfTest, ContainerRefusesDamagedFramesAndForeignFiles) {
    const std::string path = Path("box.tvf");
    WriteContainer(path, 3);
    const long frameSize = 4 * 3 * 2 + 260;
    // Frame 1 claims more pixels than the image has.
    {
        FILE* raw = fopen(path.c_str(), "r+b");
        const uint32_t lie = 100000;
        // Byte 16 of a frame header is the pixel count. Frame 1 is counted from zero here, so this
        // is the second frame, at 1028 + 284 + 16 = 1328.
        fseek(raw, 1028 + frameSize + 16, SEEK_SET);
        fwrite(&lie, 4, 1, raw);
        fclose(raw);
    }
    FILE* f = nullptr;
    IRF_TVF_HEADER_T header = {};
    ASSERT_EQ(TVFFileOpen(&f, path.c_str(), 0, &header), 1);
    FrameRecord record(12);
    ASSERT_EQ(QueryFrame(f, header, record.header(), IRF_TVF_FIRST, 0), 1);
    // Following the stored count would copy 200000 bytes into room for 24. The frame is refused
    // before the record is touched, so it still holds the first frame.
    EXPECT_EQ(QueryFrame(f, header, record.header(), IRF_TVF_NEXT, 0), -1000);
    EXPECT_EQ(record.header()->frameNumber, 1u);
    EXPECT_EQ(record.pixel(0), 100);
    // A count larger than the file holds: the missing frame is a short read.
    header.frameCount = 5;
    // Only the caller's copy of the header was changed. The fifth frame would start at 1028 + 4 *
    // 284 = 2164, beyond the 1880 bytes of the file.
    EXPECT_EQ(QueryFrame(f, header, record.header(), IRF_TVF_LAST, 0), -1000);
    // The largest count and image: the offset of the last frame is past any file.
    IRF_TVF_HEADER_T huge = header;
    huge.width = huge.height = 65535;
    // A frame of this size takes 8589672710 bytes, and multiplied by the count the offset is about
    // 3.7e19, more than 64 bits hold. It has to be refused rather than wrap round to a place
    // inside the file.
    huge.frameCount = 0xFFFFFFFFu;
    EXPECT_EQ(QueryFrame(f, huge, record.header(), IRF_TVF_LAST, 0), -1000);
    EXPECT_EQ(record.header()->frameNumber, 1u);
    CloseIRStream(f);

    fs::resize_file(path, 1028 + 3 * frameSize - 1);
    // One missing byte does not prevent opening; only reading the incomplete last frame fails.
    ASSERT_EQ(TVFFileOpen(&f, path.c_str(), 0, &header), 1);
    EXPECT_EQ(QueryFrame(f, header, record.header(), IRF_TVF_LAST, 0), -1000);
    CloseIRStream(f);
    fs::resize_file(path, 1000);
    EXPECT_EQ(TVFFileOpen(&f, path.c_str(), 0, &header), -1000);
    EXPECT_EQ(f, nullptr);

    // Headers that would size reads beyond the file or any sensor are refused.
    struct Lie {
        const char* name;
        uint16_t width, height;
        uint32_t frames;
    };
    // With zero frames the first header can be refused for its dimensions alone. The second has
    // plausible dimensions, but its single frame needs 240260 bytes and the file has 1880.
    for (const Lie& lie : {Lie{"larger than any sensor", 641, 481, 0},
                           Lie{"a frame larger than the file", 400, 300, 1}}) {
        SCOPED_TRACE(lie.name);
        WriteContainer(path, 3);
        IRF_TVF_HEADER_T h = ContainerHeader(lie.width, lie.height);
        FILE* raw = fopen(path.c_str(), "r+b");
        IRF_TVF_HEADER_T stored;
        // The stored header is read, changed in three fields and written back, so magic and
        // version stay valid and cannot be the cause of the refusal.
        ASSERT_EQ(fread(&stored, sizeof stored, 1, raw), 1u);
        stored.width = h.width;
        stored.height = h.height;
        stored.frameCount = lie.frames;
        // Besides going back to the start, the seek is required by C between reading and writing
        // on the same update stream.
        fseek(raw, 0, SEEK_SET);
        fwrite(&stored, sizeof stored, 1, raw);
        fclose(raw);
        EXPECT_EQ(TVFFileOpen(&f, path.c_str(), 0, &header), -18);
        EXPECT_EQ(f, nullptr);
    }

    WriteStream32(Path("stream.tvf"), 1);
    // The name passes the extension check, so here the content decides: -18 instead of the -2 for
    // a wrong name.
    EXPECT_EQ(TVFFileOpen(&f, Path("stream.tvf").c_str(), 0, &header), -18);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(TVFFileOpen(&f, path.c_str(), 0, nullptr), -1000);
}

TEST_F(TvfTest, ContainerStopsAtItsFrameLimit) {
    FILE* f = nullptr;
    IRF_TVF_HEADER_T header = ContainerHeader(2, 1);
    header.frameRate = 25;
    ASSERT_EQ(TVFFileOpen(&f, Path("limit.tvf").c_str(), 1, &header), 1);
    EXPECT_EQ(header.frameRate, 25);
    FrameRecord record(2);
    EXPECT_EQ(AppendNewFrame(f, record.header(), 0), -1000);
    // Setting the number in the record stands in for writing 9600 frames. A record at the limit is
    // still taken and becomes 9601; the next one is refused.
    record.header()->frameNumber = IRF_TVF_CONTAINER_FRAME_LIMIT;
    EXPECT_EQ(AppendNewFrame(f, record.header(), 1), 1);
    EXPECT_EQ(record.header()->frameNumber, 9601u);
    EXPECT_EQ(AppendNewFrame(f, record.header(), 1), -16);
    // Reset so that the -2 below comes from the null handle and not from the frame limit.
    record.header()->frameNumber = 0;
    EXPECT_EQ(AppendNewFrame(nullptr, record.header(), 1), -2);
    EXPECT_EQ(CloseIRStream(f), 1);
    ASSERT_EQ(TVFFileOpen(&f, Path("limit.tvf").c_str(), 0, &header), 1);
    // The stored count follows the number in the record, not the frames present: the file holds a
    // single frame and still opens.
    EXPECT_EQ(header.frameCount, 9601u);
    CloseIRStream(f);
}

TEST_F(TvfTest, PlaybackBindsASlotAndMeasuresRecordedFrames) {
    const std::string path = Path("play.tvf");
    {
        FILE* f = nullptr;
        const IRF_IR_FILE_HEADER_T fh = FileHeader(32);
        const IRF_IR_DATA_HEADER_T dh = DataHeader(CurrentCamera(0x20));
        ASSERT_EQ(DIDER_CreateTVF(&f, path.c_str(), &fh, &dh), 1);
        int16_t counter = 0;
        for (uint16_t level : {8000, 11000}) {
            // All pixels have the same level, so a temperature measured at any point must equal
            // the conversion of that level. This tells which recorded frame the slot currently
            // holds.
            std::vector<uint16_t> frame(kN384 + 384, level);
            ASSERT_EQ(DIDER_Write(f, frame.data(), kN384, 33, &counter, 32), 1);
        }
        CloseIRStream(f);
    }
    IRF_IR_CAM_DATA_T data = {};
    FILE* f = nullptr;
    IRF_IR_FILE_HEADER_T fh;
    int64_t size = 0, offset = 0;
    ASSERT_EQ(DIDER_OpenTVF(&f, path.c_str(), &fh, &data, &size, &offset), 1);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(data.slot, nullptr);
    EXPECT_EQ(data.camInfo.sensorCode, 0x20);
    EXPECT_EQ(offset, 1022);

    std::vector<uint16_t> buffer(kN384 + 384);
    // With this correction the conversion is the straight line between the range limits.
    const IRF_CORRECTION_T neutral = {0.95f, 20.0f, 1.0f, 0.0f};
    // A count other than the recorded sensor's would let the mean read past the buffer.
    EXPECT_EQ(
        DIDER_ReadForward(f, buffer.data(), 100, size, &offset, nullptr, nullptr, 0, 32, &data),
        -4);
    EXPECT_EQ(
        DIDER_ReadForward(f, buffer.data(), kN384, size, &offset, nullptr, nullptr, 0, 32, &data),
        1);
    // ReadForward has handed the frame to the slot in data, and the conversion uses the camera
    // information loaded from the file by DIDER_OpenTVF.
    const float t8000 = ConvertRawToTempCG(&data, neutral, 8000);
    EXPECT_NEAR(t8000, -20.0f + 6000 * (140.0f / 12000), 1e-3);
    EXPECT_FLOAT_EQ(GetPointTempCG(&data, 100, neutral, 200, 384), t8000);
    EXPECT_EQ(
        DIDER_ReadForward(f, buffer.data(), kN384, size, &offset, nullptr, nullptr, 0, 32, &data),
        -6);
    // The read returned -6 as the last record, but the slot has the new frame: 11000 lies at -20 +
    // 9000 * 140 / 12000 = 85 degrees.
    EXPECT_FLOAT_EQ(GetPointTempCG(&data, 100, neutral, 200, 384),
                    ConvertRawToTempCG(&data, neutral, 11000));
    // Backwards from the last record: it is read again, then the first.
    EXPECT_EQ(DIDER_ReadBackword(f, buffer.data(), kN384, &offset, nullptr, nullptr, 32, &data),
              -7);
    EXPECT_EQ(DIDER_ReadBackword(f, buffer.data(), kN384, &offset, nullptr, nullptr, 32, &data),
              -7);
    EXPECT_FLOAT_EQ(GetPointTempCG(&data, 0, neutral, 0, 384), t8000);
    EXPECT_EQ(DIDER_CloseTVF(&f, &data), 1);
    // DIDER_CloseTVF gets the address of the handle and clears it, so closing twice gives -2
    // instead of using a closed stream. A null address is a separate error, -1001.
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(DIDER_CloseTVF(&f, &data), -2);
    EXPECT_EQ(DIDER_CloseTVF(nullptr, &data), -1001);
}

TEST_F(TvfTest, PlaybackRefusesOldRecordingsAndClosesThem) {
    const std::string path = Path("old.tvf");
    IRF_IR_CAM_INFO_T info = CurrentCamera(0x21);
    // Camera information of version 0x1F is refused for playback, while the 0x21 used elsewhere is
    // accepted. The file itself is written normally.
    info.infoVersion = 0x1F;
    FILE* f = nullptr;
    const IRF_IR_FILE_HEADER_T fh = FileHeader(32);
    const IRF_IR_DATA_HEADER_T dh = DataHeader(info);
    ASSERT_EQ(DIDER_CreateTVF(&f, path.c_str(), &fh, &dh), 1);
    CloseIRStream(f);
    IRF_IR_CAM_DATA_T data = {};
    IRF_IR_FILE_HEADER_T read;
    int64_t size = 0, offset = 0;
    EXPECT_EQ(DIDER_OpenTVF(&f, path.c_str(), &read, &data, &size, &offset), -1003);
    // The file was opened before its camera information could be judged, so the refusal must close
    // it again, clear the handle and leave no slot bound.
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(data.slot, nullptr);
    EXPECT_EQ(DIDER_OpenTVF(&f, path.c_str(), &read, nullptr, &size, &offset), -1001);
    // A stream without a data header carries no camera information.
    const IRF_IR_FILE_HEADER_T plain = FileHeader(1);
    ASSERT_EQ(SaveIRImage(&f, path.c_str(), &plain), 1);
    CloseIRStream(f);
    EXPECT_EQ(DIDER_OpenTVF(&f, path.c_str(), &read, &data, &size, &offset), -1003);
    EXPECT_EQ(f, nullptr);
}

}  // namespace
