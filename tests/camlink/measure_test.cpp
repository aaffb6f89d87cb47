// Temperature measurement exports and the temperature-table files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "camlink/irvex.h"
#include "platform/os/module.h"

namespace fs = std::filesystem;

namespace {

const IRF_CORRECTION_T kNeutral = {0.95f, 20.0f, 1.0f, 0.0f};

IRF_IR_CAM_INFO_T Info(uint8_t version, uint8_t sensor, uint8_t tempMode) {
    IRF_IR_CAM_INFO_T info = {};
    info.infoVersion = version;
    info.sensorCode = sensor;
    info.tempMode = tempMode;
    return info;
}

// Current-generation information with the ranges of `mask`, in bit order:
// -20..120 over raw 2000..14000, then 0..650 over raw 1000..61000.
IRF_IR_CAM_INFO_T CurrentInfo(uint16_t mask, uint8_t tempMode = 0) {
    IRF_IR_CAM_INFO_T info = Info(0x21, 0x21, tempMode);
    IRF_InfoSetU16(&info, IRF_INFO_RANGE_MASK, mask);
    const int16_t low[] = {-200, 0};
    const int16_t high[] = {1200, 6500};
    const uint16_t rawMin[] = {2000, 1000};
    const uint16_t rawMax[] = {14000, 61000};
    for (int j = 0; j < 2; ++j) {
        IRF_InfoSetU16(&info, IRF_INFO_RANGE_LOW_TEMP(j), static_cast<uint16_t>(low[j]));
        IRF_InfoSetU16(&info, IRF_INFO_RANGE_HIGH_TEMP(j), static_cast<uint16_t>(high[j]));
        IRF_InfoSetU16(&info, IRF_INFO_RANGE_RAW_MIN(j), rawMin[j]);
        IRF_InfoSetU16(&info, IRF_INFO_RANGE_RAW_MAX(j), rawMax[j]);
    }
    return info;
}

// A record over the caller's image.
struct Record {
    explicit Record(const IRF_IR_CAM_INFO_T& info, size_t words = 640 * 481) : image(words, 0) {
        data.image = image.data();
        data.imageWords = static_cast<uint32_t>(words);
        data.camInfo = info;
    }
    IRF_IR_CAM_DATA_T data = {};
    std::vector<uint16_t> image;
};

// A record of 0x21 and above with its own slot, released at the end.
struct BoundRecord : Record {
    explicit BoundRecord(const IRF_IR_CAM_INFO_T& info) : Record(info) {
        EXPECT_EQ(CreateIRCamDataCG(&data), 1);
        EXPECT_NE(data.slot, nullptr);
    }
    ~BoundRecord() { CloseIRCamDataCG(&data); }
    // Loads a 640 x 480 frame into the slot's mean frame.
    void Load(const std::vector<uint16_t>& frame) {
        ASSERT_EQ(LoadIRCamDataCG(&data, frame.data(), 0), 1);
    }
};

// Step table: entry i is floor(i / 100) - 30, so lookups land on whole degrees.
std::vector<float> StepTable() {
    std::vector<float> t(65536);
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = static_cast<float>(i / 100) - 30.0f;
    }
    return t;
}

TEST(Measure, PointTemperatureByGeneration) {
    const std::vector<float> table = StepTable();
    struct Case {
        const char* name;
        IRF_IR_CAM_INFO_T info;
        uint16_t raw;
        float expected;
    };
    const Case cases[] = {
        // Table index (v + l) / h with h 0.95, l = -0.05 x TableTempToRaw(20) = -0.05 x 5099.
        {"0x10 table", Info(0x10, 0, 0), 10000, 72.0f},
        // sensorCode 1: h = 1.0, l = 0, so the raw value is the index.
        {"0x10 sensor 1", Info(0x10, 1, 0), 4321, 13.0f},
        {"0x15 normal", Info(0x15, 1, 0), 5000, 20.0f},
        {"0x1F high", Info(0x1F, 1, 1), 1000, 70.0f},
        {"0x20 normal", Info(0x20, 0x20, 0), 2000, -30.0f},
        {"0x20 below", Info(0x20, 0x20, 0), 1500, -31.0f},
        {"0x20 high above", Info(0x20, 0x20, 1), 20000, 661.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r(c.info);
        r.image[3 * 10 + 4] = c.raw;
        EXPECT_NEAR(GetPointTemp(&r.data, 3, table.data(), kNeutral, 4, 10), c.expected, 1e-3);
        if (c.info.infoVersion >= 0x20) {
            EXPECT_NEAR(GetPointTempCG(&r.data, 3, kNeutral, 4, 10), c.expected, 1e-3);
            EXPECT_NEAR(ConvertRawToTempCG(&r.data, kNeutral, c.raw), c.expected, 1e-3);
        } else {
            EXPECT_EQ(GetPointTempCG(&r.data, 3, kNeutral, 4, 10), -1.0f);
            EXPECT_EQ(ConvertRawToTempCG(&r.data, kNeutral, c.raw), 0.0f);
        }
    }
}

TEST(Measure, EmissivityCorrectionOfGeneration0x20) {
    Record r(Info(0x20, 0x20, 0));
    r.image[0] = 9500;
    const std::vector<float> table = StepTable();
    const float plain = ConvertRawToTempCG(&r.data, kNeutral, 9500);
    // The plain forms always run the correction; neutral leaves the value.
    EXPECT_NEAR(GetPointTemp(&r.data, 0, table.data(), kNeutral, 0, 10), plain, 1e-3);
    const IRF_CORRECTION_T dull = {0.6f, 25.0f, 0.9f, 0.0f};
    const float corrected = GetPointTempCG(&r.data, 0, dull, 0, 10);
    EXPECT_GT(corrected, plain + 5.0f);  // a dull object is hotter than it looks
    EXPECT_FLOAT_EQ(GetPointTemp(&r.data, 0, table.data(), dull, 0, 10), corrected);
    EXPECT_FLOAT_EQ(ConvertRawToTempCG(&r.data, dull, 9500), corrected);
    // One absolute value of the model: a 36.0 degree reading of that object
    // is 43.71 degrees.
    const uint16_t at36 = ConvertTempToRawCG(&r.data, kNeutral, 36.0f);
    ASSERT_NEAR(ConvertRawToTempCG(&r.data, kNeutral, at36), 36.0f, 0.02f);
    EXPECT_NEAR(ConvertRawToTempCG(&r.data, dull, at36), 43.71f, 0.02f);
    // Temperature back to raw undoes the correction.
    EXPECT_NEAR(ConvertTempToRawCG(&r.data, dull, corrected), 9500, 1);
    EXPECT_NEAR(ConvertTempToRawCG(&r.data, kNeutral, plain), 9500, 1);
}

TEST(Measure, MissingArgumentsAndRefusedGenerations) {
    const std::vector<float> table = StepTable();
    std::vector<float> out(16);
    IRF_TEMP_STATS_T stats;
    int32_t minPos[2], maxPos[2];
    const IRF_RECT_T rect = {0, 0, 2, 2};
    EXPECT_EQ(GetPointTemp(nullptr, 0, table.data(), kNeutral, 0, 4), -1000.0f);
    EXPECT_EQ(GetPointTempCG(nullptr, 0, kNeutral, 0, 4), -1000.0f);
    EXPECT_EQ(GetNeighborPointTempCG(nullptr, 4, 4, kNeutral, 0, 0), -1000.0f);
    EXPECT_EQ(GetROITemp(nullptr, 4, 4, table.data(), kNeutral, rect, &stats, minPos, maxPos),
              -1000);
    EXPECT_EQ(GetRawToTempCG(nullptr, 4, 4, kNeutral, out.data()), -1000);
    EXPECT_EQ(ConvertRawToTempCG(nullptr, kNeutral, 1), -1000.0f);
    EXPECT_EQ(ConvertTempToRawCG(nullptr, kNeutral, 1), -1000);
    EXPECT_EQ(GetCorrectedTemp(nullptr, kNeutral, 1), -1000.0f);
    EXPECT_EQ(GetIRdataToTemp(1, nullptr, 1, 20, 1, 0), -1000.0f);
    EXPECT_EQ(GetTempMapTableCG(nullptr, out.data(), 0), -1001);
    EXPECT_EQ(LoadIRCamDataCG(nullptr, nullptr, 0), -20);

    Record old(Info(0x1F, 1, 0));
    EXPECT_EQ(GetPointTemp(&old.data, 0, nullptr, kNeutral, 0, 4), -1000.0f);
    EXPECT_EQ(GetNeighborPointTemp(&old.data, 4, 4, nullptr, kNeutral, 0, 0), -1000.0f);
    EXPECT_EQ(GetRawToTemp(&old.data, 4, 4, table.data(), kNeutral, nullptr), -1000);
    EXPECT_EQ(GetNeighborPointTempCG(&old.data, 4, 4, kNeutral, 0, 0), -1.0f);
    EXPECT_EQ(GetROITempCG(&old.data, 4, 4, kNeutral, rect, &stats, minPos, maxPos), -1);
    EXPECT_EQ(GetRawToTempCG(&old.data, 4, 4, kNeutral, out.data()), -1);
    EXPECT_EQ(ConvertTempToRawCG(&old.data, kNeutral, 20), 0);
    EXPECT_EQ(GetTempMapTableCG(&old.data, out.data(), 0), -1002);
    EXPECT_EQ(LoadIRCamDataCG(&old.data, nullptr, 0), 1);  // nothing to do below 0x21
    // A pixel beyond the caller's image is not read.
    EXPECT_EQ(GetPointTemp(&old.data, 1000, table.data(), kNeutral, 0, 640), -1000.0f);
    EXPECT_EQ(GetRawToTemp(&old.data, 640, 482, table.data(), kNeutral, out.data()), -1004);

    // 0x21 without a bound slot.
    Record unbound(CurrentInfo(1));
    EXPECT_EQ(GetPointTempCG(&unbound.data, 0, kNeutral, 0, 4), -1000.0f);
    EXPECT_EQ(GetROITempCG(&unbound.data, 4, 4, kNeutral, rect, &stats, minPos, maxPos), -1001);
    EXPECT_EQ(GetRawToTempCG(&unbound.data, 4, 4, kNeutral, out.data()), -1001);
    EXPECT_EQ(ConvertRawToTempCG(&unbound.data, kNeutral, 5000), -1000.0f);
    EXPECT_EQ(ConvertTempToRawCG(&unbound.data, kNeutral, 5), -1001);
    EXPECT_EQ(GetTempMapTableCG(&unbound.data, out.data(), 0), -1001);
    EXPECT_EQ(LoadIRCamDataCG(&unbound.data, unbound.image.data(), 0), -1);
}

TEST(Measure, NeighbourhoodCountsOutsidePixelsAsTheCentre) {
    Record r(Info(0x15, 1, 0), 9);
    // 3 x 3 image; at (0, 0) five neighbours lie outside.
    r.image = {1000, 2000, 9000, 3000, 4000, 9000, 9000, 9000, 9000};
    r.data.image = r.image.data();
    const std::vector<float> table = StepTable();
    // (6 x 1000 + 2000 + 3000 + 4000) / 9 = 1666 counts.
    EXPECT_NEAR(GetNeighborPointTemp(&r.data, 3, 3, table.data(), kNeutral, 0, 0),
                1666 * 0.01f - 30.0f, 1e-4);
    EXPECT_NEAR(GetNeighborPointTemp(&r.data, 3, 3, table.data(), kNeutral, 1, 1),
                (1000 + 2000 + 3000 + 4000 + 5 * 9000) / 9 * 0.01f - 30.0f, 1e-4);
}

TEST(Measure, RectangleStatisticsOfOlderGenerations) {
    const std::vector<float> table = StepTable();
    IRF_TEMP_STATS_T s;
    int32_t minPos[2], maxPos[2];
    // One pixel: minimum = maximum = mean, deviation 0.
    Record one(Info(0x15, 1, 0), 16);
    one.image[5] = 5000;
    ASSERT_EQ(GetROITemp(&one.data, 4, 4, table.data(), kNeutral, {1, 1, 2, 2}, &s, minPos, maxPos),
              1);
    EXPECT_FLOAT_EQ(s.minimum, 20.0f);
    EXPECT_FLOAT_EQ(s.maximum, 20.0f);
    EXPECT_FLOAT_EQ(s.mean, 20.0f);
    EXPECT_EQ(s.stdDev, 0.0f);
    EXPECT_EQ(minPos[0], 1);
    EXPECT_EQ(minPos[1], 1);
    EXPECT_EQ(GetROITemp(&one.data, 4, 4, table.data(), kNeutral, {2, 2, 2, 3}, &s, minPos, maxPos),
              -1001);
    // A rectangle past the edges is cut to the image: columns do not wrap
    // into the next row, and a huge one costs no more than the image.
    one.image[8] = 7000;  // (0, 2): the next row's first pixel
    ASSERT_EQ(GetROITemp(&one.data, 4, 4, table.data(), kNeutral, {1, 1, 9, 2}, &s, minPos, maxPos),
              1);
    EXPECT_FLOAT_EQ(s.maximum, 20.0f);
    ASSERT_EQ(GetROITemp(&one.data, 4, 4, table.data(), kNeutral,
                         {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, &s, minPos, maxPos),
              1);
    EXPECT_FLOAT_EQ(s.maximum, 40.0f);
    EXPECT_EQ(maxPos[0], 0);
    EXPECT_EQ(maxPos[1], 2);

    // 0x11..0x1F: a value outside -30..130 repeats the pixel before it, and the
    // later of equal values wins.
    Record row(Info(0x15, 1, 0), 3);
    row.image = {5000, 20000, 6000};
    row.data.image = row.image.data();
    ASSERT_EQ(GetROITemp(&row.data, 3, 1, table.data(), kNeutral, {0, 0, 3, 1}, &s, minPos, maxPos),
              1);
    EXPECT_FLOAT_EQ(s.minimum, 20.0f);
    EXPECT_EQ(minPos[0], 1);
    EXPECT_FLOAT_EQ(s.maximum, 30.0f);
    EXPECT_EQ(maxPos[0], 2);
    EXPECT_NEAR(s.mean, 70.0f / 3, 1e-4);
    // The second pass skips the pixel outside the window.
    const double m = 70.0 / 3;
    EXPECT_NEAR(s.stdDev, std::sqrt(((20 - m) * (20 - m) + (30 - m) * (30 - m)) / 2), 1e-4);

    // 0x20: the minimum is held at the range's bottom.
    Record cold(Info(0x20, 0x20, 0), 4);
    cold.image = {1000, 1000, 8000, 8000};
    cold.data.image = cold.image.data();
    ASSERT_EQ(GetROITempCG(&cold.data, 2, 2, kNeutral, {0, 0, 2, 2}, &s, minPos, maxPos), 1);
    EXPECT_FLOAT_EQ(s.minimum, -30.0f);
    EXPECT_EQ(minPos[0], 1);  // the later of the two
    EXPECT_EQ(minPos[1], 0);
    EXPECT_NEAR(s.mean, (2 * -31.0f + 2 * (6000 * 0.013333334f - 30)) / 4, 1e-3);
}

TEST(Measure, CurrentGenerationMeasuresOnTheMeanFrame) {
    BoundRecord r(CurrentInfo(1));
    // Mean of a frame whose first row is 9000 and the rest 0.
    std::vector<uint16_t> frame(640 * 480, 0);
    std::fill(frame.begin(), frame.begin() + 640, 9000);
    r.Load(frame);
    EXPECT_EQ(r.data.meanFrame[0], 6000);
    EXPECT_EQ(r.data.meanFrame[639], 6000);
    EXPECT_EQ(r.data.meanFrame[640 + 7], 3000);
    EXPECT_EQ(r.data.meanFrame[2 * 640 + 7], 0);
    // The image is not what is measured.
    r.image.assign(r.image.size(), 14000);
    const float step = 140.0f / 12000;
    EXPECT_NEAR(GetPointTempCG(&r.data, 1, kNeutral, 5, 640), -20 + 1000 * step, 1e-3);
    EXPECT_NEAR(GetNeighborPointTempCG(&r.data, 640, 480, kNeutral, 5, 0), -20 + 4000 * step, 1e-3);
    // A neutral block is skipped here even by the plain forms.
    EXPECT_EQ(GetPointTemp(&r.data, 1, StepTable().data(), kNeutral, 5, 640),
              ConvertRawToTempCG(&r.data, kNeutral, 3000));
    // Below the raw minimum the range's bottom minus 0.1.
    EXPECT_NEAR(GetPointTempCG(&r.data, 5, kNeutral, 5, 640), -20.1f, 1e-4);

    std::vector<float> out(640 * 480);
    ASSERT_EQ(GetRawToTempCG(&r.data, 640, 480, kNeutral, out.data()), 1);
    EXPECT_FLOAT_EQ(out[0], ConvertRawToTempCG(&r.data, kNeutral, 6000));
    EXPECT_FLOAT_EQ(out[640], ConvertRawToTempCG(&r.data, kNeutral, 3000));
    EXPECT_EQ(GetRawToTempCG(&r.data, 2000, 2000, kNeutral, out.data()), -1004);

    // Temperature to raw stays inside the range's raw limits.
    EXPECT_EQ(ConvertTempToRawCG(&r.data, kNeutral, -50.0f), 2000);
    EXPECT_EQ(ConvertTempToRawCG(&r.data, kNeutral, 500.0f), 14000);
    EXPECT_NEAR(ConvertTempToRawCG(&r.data, kNeutral, 50.0f), 8000, 1);

    Record other(CurrentInfo(1));
    other.data = r.data;
    other.data.camInfo.sensorCode = 0x22;
    EXPECT_EQ(LoadIRCamDataCG(&other.data, frame.data(), 0), -1);
}

TEST(Measure, RectangleStatisticsOnTheSlot) {
    BoundRecord r(CurrentInfo(1));
    // Mean of a constant frame is the frame; two cold and one hot pixel land
    // through the mean as 3x3 blocks, so set the mean frame's pixels directly.
    std::vector<uint16_t> frame(640 * 480, 8000);
    r.Load(frame);
    uint16_t* mean = r.data.meanFrame;
    mean[10 * 640 + 12] = 5000;
    mean[11 * 640 + 13] = 5000;  // equal minimum later: the first one wins
    mean[12 * 640 + 11] = 11000;
    IRF_TEMP_STATS_T s;
    int32_t minPos[2], maxPos[2];
    // A reversed rectangle is turned round; parts outside the image are cut.
    ASSERT_EQ(GetROITempCG(&r.data, 640, 480, kNeutral, {20, 20, 10, 10}, &s, minPos, maxPos), 1);
    const float step = 140.0f / 12000;
    EXPECT_NEAR(s.minimum, -20 + 3000 * step, 1e-3);
    EXPECT_NEAR(s.maximum, -20 + 9000 * step, 1e-3);
    EXPECT_EQ(minPos[0], 12);
    EXPECT_EQ(minPos[1], 10);
    EXPECT_EQ(maxPos[0], 11);
    EXPECT_EQ(maxPos[1], 12);
    // 100 pixels: 97 at 8000, two at 5000, one at 11000.
    const double meanRaw = (97 * 8000.0 + 2 * 5000 + 11000) / 100;
    EXPECT_NEAR(s.mean, -20 + static_cast<int>(meanRaw - 2000) * step, 1e-3);
    const double var = (2 * 9e6 + 9e6) / 100.0 - std::pow((-2 * 3000.0 + 3000) / 100, 2);
    EXPECT_NEAR(s.stdDev, step * std::sqrt(var), 1e-3);

    ASSERT_EQ(GetROITemp(&r.data, 640, 480, StepTable().data(), kNeutral, {630, 470, 700, 900}, &s,
                         minPos, maxPos),
              1);
    EXPECT_NEAR(s.mean, 50.0f, 1e-3);
    EXPECT_EQ(s.stdDev, 0.0f);
    EXPECT_EQ(GetROITempCG(&r.data, 640, 480, kNeutral, {700, 0, 800, 10}, &s, minPos, maxPos),
              -1001);
    // Results are held inside the range even when corrected past it.
    mean[0] = 14000;
    const IRF_CORRECTION_T dull = {0.5f, 20.0f, 1.0f, 0.0f};
    ASSERT_EQ(GetROITempCG(&r.data, 640, 480, dull, {0, 0, 1, 1}, &s, minPos, maxPos), 1);
    EXPECT_FLOAT_EQ(s.maximum, 120.0f);
}

TEST(Measure, TablesOfTheSlotAndTheBuiltInRanges) {
    std::vector<float> out(65536, 7.0f);
    Record mid(Info(0x20, 0x20, 0));
    ASSERT_EQ(GetTempMapTableCG(&mid.data, out.data(), 0), 1);
    EXPECT_FLOAT_EQ(out[2000], -30.0f);
    ASSERT_EQ(GetTempMapTableCG(&mid.data, out.data(), 1), 1);
    EXPECT_NEAR(out[14000], 660.0f, 1e-2);
    EXPECT_EQ(GetTempMapTableCG(&mid.data, out.data(), 2), -1001);
    EXPECT_EQ(GetTempMapTableCG(&mid.data, nullptr, 0), -1000);

    // Mask 0b101: table 0 from the first range, table 2 from the second.
    BoundRecord r(CurrentInfo(0b101));
    std::fill(out.begin(), out.end(), 7.0f);
    ASSERT_EQ(GetTempMapTableCG(&r.data, out.data(), 1), 1);
    EXPECT_EQ(out, std::vector<float>(65536, 7.0f));
    ASSERT_EQ(GetTempMapTableCG(&r.data, out.data(), 2), 1);
    EXPECT_FLOAT_EQ(out[1000], 0.0f);
    EXPECT_FLOAT_EQ(out[999], -0.1f);
    EXPECT_NEAR(out[61000], 650.0f, 1e-2);
    ASSERT_EQ(GetTempMapTableCG(&r.data, out.data(), 0), 1);
    EXPECT_FLOAT_EQ(out[2000], -20.0f);
    EXPECT_EQ(GetTempMapTableCG(&r.data, out.data(), 3), -1001);
}

TEST(Measure, CorrectedTableLookups) {
    std::vector<float> table(65536);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<float>(i);
    }
    // TableTempToRaw(20.0) = 20: index ((t e - 1) x 20 + raw) / (t e).
    const IRF_CORRECTION_T unity = {1.0f, 20.0f, 1.0f, 0.0f};
    EXPECT_FLOAT_EQ(GetCorrectedTemp(table.data(), unity, 1234), 1234.0f);
    const IRF_CORRECTION_T half = {0.5f, 20.0f, 1.0f, 0.0f};
    EXPECT_FLOAT_EQ(GetCorrectedTemp(table.data(), half, 1000), 1980.0f);
    EXPECT_FLOAT_EQ(GetIRdataToTemp(1000, table.data(), 0.5f, 20.0f, 1.0f, 0.0f), 1980.0f);
    EXPECT_FLOAT_EQ(GetCorrectedTemp(table.data(), half, 0), 0.0f);          // clamped at 0
    EXPECT_FLOAT_EQ(GetCorrectedTemp(table.data(), half, 60000), 65535.0f);  // and at 65535
}

class TableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("irvex_tables_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        pv::SetProgramFolder(m_dir.string());
    }
    void TearDown() override {
        pv::SetProgramFolder("");
        fs::remove_all(m_dir);
    }
    void Write(const char* name, size_t count, float scale) {
        std::vector<float> v(count);
        for (size_t i = 0; i < count; ++i) {
            v[i] = static_cast<float>(i) * scale;
        }
        FILE* f = fopen((m_dir / name).c_str(), "wb");
        fwrite(v.data(), sizeof(float), count, f);
        fclose(f);
    }
    fs::path m_dir;
};

TEST_F(TableFiles, ReadsBothTablesBesideTheProgram) {
    std::vector<float> out(65536, -5.0f);
    EXPECT_EQ(GetTempMapTable(out.data(), IRF_TEMP_MAP_L), -2);
    Write("TempMapTable_L.bin", 65536, 0.5f);
    Write("TempMapTable_M.bin", 65536, 0.25f);
    ASSERT_EQ(GetTempMapTable(out.data(), IRF_TEMP_MAP_L), 1);
    EXPECT_FLOAT_EQ(out[100], 50.0f);
    EXPECT_FLOAT_EQ(out[65535], 32767.5f);
    ASSERT_EQ(GetTempMapTable(out.data(), IRF_TEMP_MAP_M), 1);
    EXPECT_FLOAT_EQ(out[100], 25.0f);
    EXPECT_EQ(GetTempMapTable(out.data(), 2), -2);
    EXPECT_EQ(GetTempMapTable(nullptr, IRF_TEMP_MAP_L), -1000);

    // A short file is refused and the table keeps its values.
    Write("TempMapTable_L.bin", 65535, 1.0f);
    EXPECT_EQ(GetTempMapTable(out.data(), IRF_TEMP_MAP_L), -1000);
    EXPECT_FLOAT_EQ(out[100], 25.0f);
}

}  // namespace
