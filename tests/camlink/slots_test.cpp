// Camera-data slots, range tables, lookups, spans, unit conversions and the
// emissivity model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camlink/Slots.h"
#include "camlink/irvex.h"
#include "tests/camlink/link_support.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

using namespace irvex;

namespace {

// A current-generation information block with the given ranges.
IRF_IR_CAM_INFO_T CurrentInfo(uint16_t mask, const std::vector<camsim::Range>& ranges) {
    camsim::Settings s;
    s.rangeMask = mask;
    // The block has room for two ranges; further ones are dropped. A range that is not given keeps
    // the simulator's default.
    for (size_t j = 0; j < ranges.size() && j < 2; ++j)
        s.ranges[j] = ranges[j];
    return link_test::InfoBlock(s);
}

// Everything but the version and the sensor is zero, so the block names no ranges of its own.
IRF_IR_CAM_INFO_T VersionOnly(uint8_t version) {
    IRF_IR_CAM_INFO_T info;
    std::memset(&info, 0, sizeof(info));
    info.infoVersion = version;
    info.sensorCode = 0x21;
    return info;
}

// Holds slots for a test and gives them back at its end.
class SlotHolder {
public:
    // Releases under the slot lock, as Bind does when it binds. An owner whose binding failed is
    // in the list too; releasing it finds no slot and does no harm.
    ~SlotHolder() {
        std::lock_guard<std::mutex> guard(SlotLock());
        for (SlotOwner o : m_owners)
            ReleaseSlot(o);
    }
    int Bind(SlotOwner owner, const IRF_IR_CAM_INFO_T& info) {
        // Takes the lock itself. The mutex is not recursive, so a caller that already holds
        // SlotLock would block here.
        std::lock_guard<std::mutex> guard(SlotLock());
        // Noted before binding, so that no successful binding can be missed at the end.
        m_owners.push_back(owner);
        return BindSlot(owner, info);
    }

private:
    std::vector<SlotOwner> m_owners;
};

// Raw 2000 to 14000 spans the whole range: -30 to 130 is 160 degrees over 12000 counts, so raw
// 8000 gives -30 + 6000 * 160 / 12000 = 50.
TEST(BuiltInTables, LimitsAndOutOfRangeRules) {
    EXPECT_FLOAT_EQ(NormalTable()[2000], -30.0f);
    EXPECT_NEAR(NormalTable()[14000], 130.0f, 1e-3f);
    // Outside the span the table itself repeats its end values, whereas the lookup function
    // answers one degree beyond them: -31 and 131.
    EXPECT_FLOAT_EQ(NormalTable()[1999], -30.0f);
    EXPECT_FLOAT_EQ(NormalTable()[65535], 130.0f);
    EXPECT_FLOAT_EQ(NormalRawToTemp(1999), -31.0f);
    EXPECT_FLOAT_EQ(NormalRawToTemp(14001), 131.0f);
    EXPECT_NEAR(NormalRawToTemp(8000), 50.0f, 1e-3f);

    // Entry 0 already holds the lower limit, so this table too repeats its end value below raw
    // 2000.
    EXPECT_FLOAT_EQ(HighTable()[0], -10.0f);
    EXPECT_NEAR(HighTable()[14000], 660.0f, 1e-2f);
    EXPECT_FLOAT_EQ(HighRawToTemp(1999), -11.0f);
    EXPECT_FLOAT_EQ(HighRawToTemp(14001), 661.0f);

    // The first raw value whose entry is not below t, within 2000..13999.
    EXPECT_EQ(NormalTempToRaw(-100.0f), 2000);
    EXPECT_EQ(NormalTempToRaw(50.0f), 8000);
    // No entry reaches 500 degrees, so the search ends one past its last index, at 14000.
    EXPECT_EQ(NormalTempToRaw(500.0f), 14000);
    EXPECT_EQ(HighTempToRaw(-10.0f), 2000);
    EXPECT_EQ(HighTempToRaw(700.0f), 14000);
}

// Follows one information block from its mask into the slot's tables and then through the lookups
// in both directions.
TEST(Slots, CurrentGenerationFillsTheTablesTheMaskNames) {
    SlotHolder holder;
    // Bits 0 and 2: table 0 from the block's first range, table 2 from its second.
    const int n = holder.Bind(OwnerOfSocket(1000),
                              CurrentInfo(0b101, {{"NORMAL", -20.0f, 120.0f, 2000, 14000},
                                                  {"MEDICAL", 30.0f, 45.0f, 1000, 4000}}));
    ASSERT_GE(n, 0);
    const CamDataSlot* slot = SlotByNumber(n);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->number, n);
    EXPECT_EQ(slot->rangeMask, 0b101);

    const RangeTable& normal = slot->ranges[0];
    EXPECT_STREQ(normal.name, "NORMAL");
    EXPECT_EQ(normal.rawMin, 2000);
    EXPECT_EQ(normal.rawMax, 14000);
    EXPECT_EQ(normal.rawCount, 12000);
    EXPECT_FLOAT_EQ(normal.lowest, -20.0f);
    EXPECT_FLOAT_EQ(normal.span, 140.0f);
    // The step is the span divided by the raw counts: 140 / 12000, or about 0.0117 degrees per
    // count.
    EXPECT_FLOAT_EQ(normal.step, 140.0f / 12000.0f);

    const RangeTable& medical = slot->ranges[2];
    EXPECT_STREQ(medical.name, "MEDICAL");
    EXPECT_EQ(medical.rawMin, 1000);
    EXPECT_EQ(medical.rawMax, 4000);
    EXPECT_FLOAT_EQ(medical.highest, 45.0f);
    // Bit 1 is clear in the mask, so table 1 stays unfilled.
    EXPECT_EQ(slot->ranges[1].rawMax, 0);

    // Lookups with their out-of-range rules.
    EXPECT_FLOAT_EQ(RangeRawToTemp(slot, 0, 2000), -20.0f);
    EXPECT_NEAR(RangeRawToTemp(slot, 0, 14000), 120.0f, 1e-3f);
    // Out-of-range values lie a tenth of a degree beyond the limit here, not a whole degree as in
    // the built-in lookups.
    EXPECT_FLOAT_EQ(RangeRawToTemp(slot, 0, 1999), -20.1f);
    EXPECT_FLOAT_EQ(RangeRawToTemp(slot, 0, 14001), 120.1f);
    EXPECT_FLOAT_EQ(RangeRawToTemp(slot, 2, 999), 29.9f);
    // 15 degrees over 3000 counts is 0.005 per count, so raw 2500 gives 30 + 1500 * 0.005 = 37.5.
    EXPECT_NEAR(RangeRawToTemp(slot, 2, 2500), 37.5f, 1e-3f);
    EXPECT_FLOAT_EQ(RangeRawToTemp(slot, 1, 5000), 0.0f);  // mask bit clear
    EXPECT_FLOAT_EQ(RangeRawToTemp(slot, 4, 5000), 0.0f);
    EXPECT_FLOAT_EQ(RangeRawToTemp(slot, -1, 5000), 0.0f);

    // 50 lies 70 degrees above the lowest value, which is 6000 counts, so the answer is 2000 +
    // 6000.
    EXPECT_EQ(RangeTempToRaw(slot, 0, 50.0f), 8000);     // first entry not below 50
    // Raw 0 already holds -20.1, which is not below -50, so the search stops at its first entry.
    EXPECT_EQ(RangeTempToRaw(slot, 0, -50.0f), 0);       // the table's below-range entries
    EXPECT_EQ(RangeTempToRaw(slot, 0, 1000.0f), 14000);  // nothing reaches it: raw maximum
    EXPECT_EQ(RangeTempToRaw(slot, 1, 50.0f), 0);
}

TEST(Slots, OlderGenerationsAndEdgeRanges) {
    SlotHolder holder;
    // This version gets no slot at all, even though slots are free.
    EXPECT_EQ(holder.Bind(OwnerOfSocket(1001), VersionOnly(0x1F)), -1);

    const int n = holder.Bind(OwnerOfSocket(1002), VersionOnly(0x20));
    ASSERT_GE(n, 0);
    const CamDataSlot* slot = SlotByNumber(n);
    // The mask stays zero although both built-in tables below are filled in.
    EXPECT_EQ(slot->rangeMask, 0);
    EXPECT_STREQ(slot->ranges[0].name, "NORMAL");
    EXPECT_FLOAT_EQ(slot->ranges[0].step, 0.013333334f);
    EXPECT_STREQ(slot->ranges[1].name, "HIGH");
    EXPECT_FLOAT_EQ(slot->ranges[1].lowest, -10.0f);
    EXPECT_FLOAT_EQ(slot->ranges[1].highest, 660.0f);

    // A range of zero raw counts has no finite step but a table without NaN.
    const int z =
        holder.Bind(OwnerOfSocket(1003), CurrentInfo(0b1, {{"FLAT", 10.0f, 20.0f, 5000, 5000}}));
    ASSERT_GE(z, 0);
    const RangeTable& flat = SlotByNumber(z)->ranges[0];
    EXPECT_EQ(flat.rawCount, 0);
    // The span of 10 degrees is divided by zero counts. At raw 5000, multiplying that step by an
    // offset of zero would give NaN, which is why the table needs care here.
    EXPECT_FALSE(std::isfinite(flat.step));
    // Covers both ends of the table and the three entries around the single raw value where the
    // limits meet.
    for (uint32_t i : {0u, 4999u, 5000u, 5001u, 65535u})
        EXPECT_FALSE(std::isnan(flat.table[i])) << i;
    EXPECT_FLOAT_EQ(flat.table[4999], 9.9f);
    EXPECT_FLOAT_EQ(flat.table[5001], 20.1f);
}

TEST(Slots, ThirtyThirdBindingFailsAndReleaseFreesASlot) {
    SlotHolder holder;
    const IRF_IR_CAM_INFO_T info = VersionOnly(0x20);
    // Collects the slot numbers in binding order, so numbers[5] belongs to socket 2005.
    std::vector<int> numbers;
    for (int i = 0; i < kSlotCount; ++i) {
        const int n = holder.Bind(OwnerOfSocket(2000 + i), info);
        if (n >= 0)
            numbers.push_back(n);
    }
    // Holds just if every slot was free at the start, so tests that bind slots have to give them
    // back.
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kSlotCount));
    EXPECT_EQ(holder.Bind(OwnerOfSocket(3000), info), -1);
    {
        // The braces end the lock before the next Bind, which takes the same mutex.
        std::lock_guard<std::mutex> guard(SlotLock());
        EXPECT_EQ(ReleaseSlot(OwnerOfSocket(2005)), 1);
        // The owner is gone after the first release, so a repeat reports 0.
        EXPECT_EQ(ReleaseSlot(OwnerOfSocket(2005)), 0);
        // A free slot has owner 0, so zero must not count as an owner; otherwise this would match
        // any free slot.
        EXPECT_EQ(ReleaseSlot(0), 0);
    }
    EXPECT_EQ(holder.Bind(OwnerOfSocket(3001), info), numbers[5]);  // first free, in index order
    EXPECT_EQ(SlotByNumber(-1), nullptr);
    EXPECT_EQ(SlotByNumber(32), nullptr);
    // Socket and record owners never collide.
    EXPECT_NE(OwnerOfSocket(0) & 1u, OwnerOfRecord(&holder) & 1u);
}

TEST(Lookups, TableTempToRaw) {
    std::vector<float> table(kTableEntries);
    // Entry i is i hundredths of a degree, so an index can be read straight off a temperature.
    for (uint32_t i = 0; i < kTableEntries; ++i)
        table[i] = static_cast<float>(i) * 0.01f;
    // The result is one less than the first index whose entry is above the temperature. Entry 1000
    // equals 10.0 and is not above it.
    EXPECT_EQ(TableTempToRaw(table.data(), 10.0f), 1000);     // first above is 1001
    // An index of 0 or 1 as the first entry above gives no usable result, so 0xFFFF is returned,
    // the same value as for a temperature above the whole table.
    EXPECT_EQ(TableTempToRaw(table.data(), 0.005f), 0xFFFF);  // first above is index 1
    EXPECT_EQ(TableTempToRaw(table.data(), -1.0f), 0xFFFF);   // index 0
    EXPECT_EQ(TableTempToRaw(table.data(), 1e9f), 0xFFFF);    // none above
    EXPECT_EQ(TableTempToRaw(table.data(), 0.015f), 1);       // first above is index 2
}

TEST(Records, CreateAndCloseBindOneSlotPerRecord) {
    link_test::CamRecord record;
    record.data.camInfo = CurrentInfo(
        0b11, {{"NORMAL", -20.0f, 120.0f, 2000, 14000}, {"HIGH", 0.0f, 650.0f, 2000, 14000}});
    ASSERT_EQ(CreateIRCamDataCG(&record.data), IRF_OK);
    const int first = record.data.slotIndex;
    ASSERT_GE(first, 0);
    EXPECT_EQ(record.data.slot, SlotByNumber(first));
    // The record's mean frame pointer leads into the slot and is not a buffer of its own, so it
    // has to be cleared when the slot goes.
    EXPECT_EQ(record.data.meanFrame, SlotByNumber(first)->meanFrame);
    EXPECT_EQ(record.data.rangeMask, 0b11u);

    // Binding again gives up the first slot: only one is held.
    ASSERT_EQ(CreateIRCamDataCG(&record.data), IRF_OK);
    // The old slot is released before the search, so the first free one is the same slot again.
    EXPECT_EQ(record.data.slotIndex, first);
    // Each comparison adds 0 or 1, so the sum counts the slots this record owns.
    int held = 0;
    for (int i = 0; i < kSlotCount; ++i)
        held += SlotByNumber(i)->owner == OwnerOfRecord(&record.data);
    EXPECT_EQ(held, 1);

    float lo = 0, hi = 0;
    uint16_t rawMin = 0, rawMax = 0;
    EXPECT_EQ(
        DIDER_GetTempRangeValue(&record.data, IRF_DYNAMIC_RANGE_HIGH, &lo, &hi, &rawMin, &rawMax),
        IRF_OK);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 650.0f);
    EXPECT_EQ(rawMin, 2000);
    EXPECT_EQ(rawMax, 14000);

    ASSERT_EQ(CloseIRCamDataCG(&record.data), IRF_OK);
    EXPECT_EQ(record.data.slotIndex, -1);
    EXPECT_EQ(record.data.slot, nullptr);
    EXPECT_EQ(record.data.meanFrame, nullptr);
    // Owner 0 marks the slot as free.
    EXPECT_EQ(SlotByNumber(first)->owner, 0u);
    // A marker value that shows whether the failing call writes to its outputs.
    lo = 123.0f;
    EXPECT_EQ(
        DIDER_GetTempRangeValue(&record.data, IRF_DYNAMIC_RANGE_NORMAL, &lo, &hi, &rawMin, &rawMax),
        IRF_ERR_ARGUMENT);
    EXPECT_FLOAT_EQ(lo, 123.0f);  // untouched

    // A missing record gives the unsupported error here, while the range queries report a bad
    // argument.
    EXPECT_EQ(CreateIRCamDataCG(nullptr), IRF_ERR_UNSUPPORTED);
    EXPECT_EQ(CloseIRCamDataCG(nullptr), IRF_ERR_UNSUPPORTED);
    // Older cameras need no slot.
    link_test::CamRecord older;
    older.data.camInfo = VersionOnly(0x20);
    // Success does not imply a slot: code that uses the record must still check the pointer.
    EXPECT_EQ(CreateIRCamDataCG(&older.data), IRF_OK);
    EXPECT_EQ(older.data.slot, nullptr);
}

TEST(Records, CreateWithoutAFreeSlotFails) {
    SlotHolder holder;
    // Takes every slot, so the failure below comes from the lack of a free one and not from the
    // record.
    for (int i = 0; i < kSlotCount; ++i)
        holder.Bind(OwnerOfSocket(4000 + i), VersionOnly(0x20));
    link_test::CamRecord record;
    record.data.camInfo = CurrentInfo(0b1, {{"NORMAL", -20.0f, 120.0f, 2000, 14000}});
    EXPECT_EQ(CreateIRCamDataCG(&record.data), IRF_ERR_HANDLE);
    // After the failure the record looks like a closed one, with no index and no pointers.
    EXPECT_EQ(record.data.slotIndex, -1);
    EXPECT_EQ(record.data.slot, nullptr);
    EXPECT_EQ(record.data.meanFrame, nullptr);
}

// One table drives two functions. Rows with type -1 go to GetTempRangeValue, the others to
// GetCameraTempRangeValue.
TEST(Spans, FixedAndCameraTypeSpans) {
    struct Case {
        int type;  // -1: GetTempRangeValue
        int n;
        int16_t status;
        short lo, hi;
    };
    // 7 is the value both outputs start with, so rows ending in 7, 7 expect them untouched. That
    // includes type 5, which returns IRF_OK without writing a span.
    const Case cases[] = {
        {-1, 0, IRF_OK, -20, 130},    {-1, 1, IRF_OK, 0, 650}, {-1, 2, IRF_ERR_HANDLE, 7, 7},
        {0, 0, IRF_OK, -20, 120},     {0, 1, IRF_OK, 0, 120},  {0, 2, IRF_ERR_ARGUMENT, 7, 7},
        {1, 0, IRF_OK, 0, 650},       {1, 1, IRF_OK, 0, 650},  {1, 3, IRF_ERR_ARGUMENT, 7, 7},
        {2, 0, IRF_ERR_HANDLE, 7, 7}, {5, 0, IRF_OK, 7, 7},
    };
    for (const Case& c : cases) {
        short lo = 7, hi = 7;
        const int16_t status =
            c.type < 0
                ? GetTempRangeValue(static_cast<IRF_DYNAMIC_RANGE_T>(c.n), &lo, &hi)
                : GetCameraTempRangeValue(c.type, static_cast<IRF_DYNAMIC_RANGE_T>(c.n), &lo, &hi);
        EXPECT_EQ(status, c.status) << c.type << "/" << c.n;
        EXPECT_EQ(lo, c.lo) << c.type << "/" << c.n;
        EXPECT_EQ(hi, c.hi) << c.type << "/" << c.n;
    }
}

TEST(Spans, RecordSpansByGeneration) {
    short lo = 0, hi = 0;
    EXPECT_EQ(GetTempRangeValueCG(nullptr, IRF_DYNAMIC_RANGE_NORMAL, &lo, &hi), IRF_ERR_ARGUMENT);

    link_test::CamRecord record;
    record.data.camInfo = VersionOnly(0x1F);
    EXPECT_EQ(GetTempRangeValueCG(&record.data, IRF_DYNAMIC_RANGE_NORMAL, &lo, &hi),
              IRF_ERR_ARGUMENT);

    // This version has fixed spans, so the record needs no slot.
    record.data.camInfo = VersionOnly(0x20);
    EXPECT_EQ(GetTempRangeValueCG(&record.data, IRF_DYNAMIC_RANGE_NORMAL, &lo, &hi), IRF_OK);
    EXPECT_EQ(lo, -20);
    EXPECT_EQ(hi, 120);
    EXPECT_EQ(GetTempRangeValueCG(&record.data, IRF_DYNAMIC_RANGE_HIGH, &lo, &hi), IRF_OK);
    EXPECT_EQ(hi, 650);
    EXPECT_EQ(GetTempRangeValueCG(&record.data, IRF_DYNAMIC_RANGE_MEDICAL, &lo, &hi),
              IRF_ERR_ARGUMENT);

    // For the current version the span comes from the slot, so the information block alone is not
    // enough.
    record.data.camInfo = CurrentInfo(0b1, {{"NORMAL", -20.5f, 120.7f, 2000, 14000}});
    EXPECT_EQ(GetTempRangeValueCG(&record.data, IRF_DYNAMIC_RANGE_NORMAL, &lo, &hi),
              IRF_ERR_ARGUMENT);  // no slot
    ASSERT_EQ(CreateIRCamDataCG(&record.data), IRF_OK);
    EXPECT_EQ(GetTempRangeValueCG(&record.data, IRF_DYNAMIC_RANGE_NORMAL, &lo, &hi), IRF_OK);
    EXPECT_EQ(lo, -20);  // truncated toward zero
    // 120.7 loses its fraction, so the reported span is narrower than the camera's at both ends.
    EXPECT_EQ(hi, 120);
    EXPECT_EQ(GetTempRangeValueCG(&record.data, static_cast<IRF_DYNAMIC_RANGE_T>(4), &lo, &hi),
              IRF_ERR_ARGUMENT);
    // Resets both outputs, because the successful call above has written to them.
    lo = hi = 7;
    EXPECT_EQ(GetTempRangeValueCG(&record.data, IRF_DYNAMIC_RANGE_HIGH, &lo, &hi),
              IRF_ERR_ARGUMENT);  // the camera has no such range
    EXPECT_EQ(lo, 7);
    CloseIRCamDataCG(&record.data);
}

TEST(Conversions, Units) {
    struct Case {
        float (*convert)(float);
        float in, out;
    };
    // The tolerance of 1e-4 used below leaves room for float rounding: near 373, neighbouring
    // floats lie about 3e-5 apart.
    const Case cases[] = {
        {ConvertCelsToFah, 100.0f, 212.0f}, {ConvertCelsToFah, -40.0f, -40.0f},
        {ConvertFahToCels, 98.6f, 37.0f},   {ConvertKelvToCels, 273.15f, 0.0f},
        {ConvertCelToKel, 36.5f, 309.65f},  {ConvertKelvToFah, 273.15f, 32.0f},
        {ConvertFahToKel, 32.0f, 273.15f},  {ConvertFahToKel, 212.0f, 373.15f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.convert(c.in), c.out, 1e-4f) << c.in;
}

TEST(Emissivity, NeutralTripleAndInverse) {
    // Emissivity 0.95 with transmission 1.0 is what the camera assumes.
    for (float t : {-20.0f, 0.0f, 36.5f, 120.0f, 600.0f}) {
        // With the assumed values both directions must return the temperature unchanged, whatever
        // the reflected temperature is.
        for (float tr : {-10.0f, 20.0f, 50.0f}) {
            EXPECT_NEAR(CorrectForEmissivity(t, 0.95f, 1.0f, tr), t, 1e-3f) << t << "/" << tr;
            EXPECT_NEAR(ApplyEmissivity(t, 0.95f, 1.0f, tr), t, 1e-3f) << t << "/" << tr;
        }
    }
    // A lower emissivity means the object is warmer than it looks (reflected colder).
    const float object = CorrectForEmissivity(36.0f, 0.90f, 1.0f, 20.0f);
    EXPECT_GT(object, 36.0f);
    // Applying the same emissivity to the corrected value leads back to the 36 degrees that were
    // measured.
    EXPECT_NEAR(ApplyEmissivity(object, 0.90f, 1.0f, 20.0f), 36.0f, 1e-3f);
    // The round trip in the other order, with a transmission below 1 so that this term is
    // exercised too.
    EXPECT_NEAR(CorrectForEmissivity(ApplyEmissivity(300.0f, 0.8f, 0.9f, 25.0f), 0.8f, 0.9f, 25.0f),
                300.0f, 1e-2f);

    struct Case {
        // Here tr is the reflected temperature and t the transmission. IsNeutralCorrection takes
        // them in this order, whereas the correction functions take the transmission first.
        float e, tr, t;
        bool neutral;
    };
    // The rows fit cutting to two decimals rather than rounding: 0.949 would round to 0.95 yet is
    // refused, and 20.009 would round to 20.01 yet is accepted.
    const Case cases[] = {
        {0.95f, 20.0f, 1.0f, true},   {0.96f, 20.0f, 1.0f, false},  {0.949f, 20.0f, 1.0f, false},
        {0.95f, 20.009f, 1.0f, true}, {0.95f, 19.99f, 1.0f, false}, {0.95f, 20.0f, 0.99f, false},
        {0.955f, 20.0f, 1.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNeutralCorrection(c.e, c.tr, c.t), c.neutral)
            << c.e << "/" << c.tr << "/" << c.t;
}

}  // namespace
