// Frame post-processing: the camera's temperature offset and the three
// smoothing filters, on the bound slot's receive buffer.
#include "camlink/FrameSteps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "camlink/Measure.h"

namespace irvex {
namespace {

// Every entry point here starts alike: ImageSize resolves the frame size from the sensorCode, and
// a null argument or an unknown size ends the call before a pixel is touched. ShiftFrameOffset
// turns the camera's offset into raw counts and rewrites the slot's receive buffer, first the
// image rows and then the fields of the telemetry row behind them. The filters take that buffer as
// input and put their result in a separate destination, so a shift has to run first if the
// filtered picture is to include it. Nothing is remembered here between calls.
constexpr uint32_t kTelemetryLayout2 = 0x56595202;
constexpr uint32_t kTelemetryLayout3 = 0x56595203;
// Layout 3 is layout 2 moved up by this many words.
constexpr int kLayout3Shift = 22;
// Each entry has a pair of values, a 32-bit sum and a 32-bit count. Ten entries fill words 54..73,
// 76..95 and 98..117 of layout 2; an eleventh would run into words 74 and 75, which are shifted
// separately.
constexpr int kTelemetryEntries = 10;

// Image rows of the frame (the telemetry row follows them); false for an
// unknown sensor.
bool ImageSize(const IRF_IR_CAM_DATA_T* data, int32_t* width, int32_t* height) {
    const SensorSize size = SensorGeometry(data->camInfo.sensorCode);
    *width = size.width;
    *height = size.height;
    // Both outputs are written even when the result is false, so callers use them only after a
    // true result.
    return size.width > 0 && size.height > 0;
}

// Counts of the camera's offset in a range, truncated toward zero. A range
// without a finite step (raw limits equal) saturates instead of trapping.
int32_t OffsetCounts(const IRF_IR_CAM_INFO_T& info, const RangeTable& range) {
    // The offset is in tenths of a degree. An offset of 13 with a step of 0.5 gives 1.3 / 0.5 =
    // 2.6, so 2 counts; -13 gives -2.
    const float counts =
        static_cast<float>(IRF_InfoI16(&info, IRF_INFO_TEMP_OFFSET)) * 0.1f / range.step;
    // A zero offset over a zero step is 0 / 0; converting that NaN to an integer would be
    // undefined.
    if (std::isnan(counts))
        return 0;
    // The largest int32_t rounds up to 2^31 as a float, so >= already catches the first value that
    // does not fit.
    if (counts >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (counts <= static_cast<float>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(counts);
}

// v + g in 32 bits (no 16-bit wrap), then into the range's raw limits.
uint16_t ShiftClamped(uint16_t v, int32_t g, const RangeTable& range) {
    // g may be saturated at the int32_t maximum, where adding a pixel in 32 bits would overflow.
    // With limits 2000..14000, 13990 + 30 = 14020 ends at 14000.
    int64_t shifted = static_cast<int64_t>(v) + g;
    shifted = std::min<int64_t>(shifted, range.rawMax);
    shifted = std::max<int64_t>(shifted, range.rawMin);
    return static_cast<uint16_t>(shifted);
}

// The low half comes first: words 0x5202 and 0x5659 read as 0x56595202. Going through 16-bit words
// also lets a field start at an odd word.
uint32_t GetWord32(const uint16_t* row, int word) {
    return static_cast<uint32_t>(row[word]) | (static_cast<uint32_t>(row[word + 1]) << 16);
}

void PutWord32(uint16_t* row, int word, uint32_t v) {
    row[word] = static_cast<uint16_t>(v);
    row[word + 1] = static_cast<uint16_t>(v >> 16);
}

// A sum of `count` raw values rises by g per value (32-bit, wrapping).
void ShiftSum(uint16_t* row, int sumWord, int countWord, int32_t g) {
    const uint32_t count = GetWord32(row, countWord);
    // The unsigned product gives the right result for a negative g too, modulo 2^32: g = -3 with 4
    // values takes a sum of 100 to 88.
    PutWord32(row, sumWord, GetWord32(row, sumWord) + static_cast<uint32_t>(g) * count);
}

// For 7, 2, 5 the inner results are 2 and 5, and the larger of them, 5, is the median.
inline uint16_t Med3(uint16_t a, uint16_t b, uint16_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

inline void Order(uint16_t& a, uint16_t& b) {
    // The smaller value is held back because b is overwritten before a is assigned.
    const uint16_t low = std::min(a, b);
    b = std::max(a, b);
    a = low;
}

// The fifth smallest of nine values (a fixed exchange network).
inline uint16_t Median9(uint16_t p[9]) {
    // The first nine exchanges sort each triple p[0..2], p[3..5] and p[6..8] in ascending order;
    // the later steps rely on that.
    Order(p[1], p[2]);
    Order(p[4], p[5]);
    Order(p[7], p[8]);
    Order(p[0], p[1]);
    Order(p[3], p[4]);
    Order(p[6], p[7]);
    Order(p[1], p[2]);
    Order(p[4], p[5]);
    Order(p[7], p[8]);
    // From the sorted triples, the next seven exchanges bring the largest minimum to p[6], the
    // median of the middles to p[4] and the smallest maximum to p[2]. Their order matters, since
    // several reuse an earlier result.
    Order(p[0], p[3]);
    Order(p[5], p[8]);
    Order(p[4], p[7]);
    Order(p[3], p[6]);
    Order(p[1], p[4]);
    Order(p[2], p[5]);
    Order(p[4], p[7]);
    // The median of those three candidates is the median of all nine, and these last exchanges
    // leave it in p[4].
    Order(p[4], p[2]);
    Order(p[6], p[4]);
    Order(p[4], p[2]);
    return p[4];
}

}  // namespace

const RangeTable* ShiftRange(const IRF_IR_CAM_DATA_T* data, const CamDataSlot* slot) {
    const unsigned mode = data->camInfo.tempMode;
    // The bound is tested first: it keeps the shift count valid and the index inside the table. A
    // mask of 0x5 admits modes 0 and 2.
    if (mode >= IRF_DYNAMIC_RANGE_COUNT || (slot->rangeMask & (1u << mode)) == 0)
        return nullptr;
    return &slot->ranges[mode];
}

int16_t ShiftFrameOffset(IRF_IR_CAM_DATA_T* data, CamDataSlot* slot) {
    int32_t width, height;
    if (data == nullptr || slot == nullptr || !ImageSize(data, &width, &height))
        return IRF_ERR_HANDLE;
    // The range is settled before the first write, so a mode without a range leaves the buffer
    // unchanged.
    const RangeTable* range = ShiftRange(data, slot);
    if (range == nullptr)
        return IRF_ERR_SENSOR;
    const int32_t g = OffsetCounts(data->camInfo, *range);
    // The low 16 bits of g serve the one telemetry word that wraps instead of being clamped.
    const uint16_t h = static_cast<uint16_t>(g);

    uint16_t* pixels = slot->receiveBuffer;
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i)
        pixels[i] = ShiftClamped(pixels[i], g, *range);

    uint16_t* row = pixels + count;
    // The layout word sits at word 0 in both layouts and is not shifted itself; only the fields
    // after it move by base.
    const uint32_t layout = GetWord32(row, 0);
    int base;
    if (layout == kTelemetryLayout2)
        base = 0;
    else if (layout == kTelemetryLayout3)
        base = kLayout3Shift;
    else
        return IRF_ERR_SENSOR;
    row[74 + base] = ShiftClamped(row[74 + base], g, *range);
    row[75 + base] = ShiftClamped(row[75 + base], g, *range);
    for (int k = 0; k < kTelemetryEntries; ++k) {
        row[54 + base + 2 * k] = ShiftClamped(row[54 + base + 2 * k], g, *range);
        row[55 + base + 2 * k] = ShiftClamped(row[55 + base + 2 * k], g, *range);
        ShiftSum(row, 76 + base + 2 * k, 98 + base + 2 * k, g);
    }
    // The overall sum has its count 22 words further on, the same distance as in the entries.
    ShiftSum(row, 96 + base, 118 + base, g);
    // This word is added modulo 65536, so g = -5 adds 65531 and turns 10 into 5.
    row[120 + base] = static_cast<uint16_t>(row[120 + base] + h);
    return IRF_OK;
}

int16_t FilterMean3x3(IRF_IR_CAM_DATA_T* data, CamDataSlot* slot, uint16_t* destination) {
    int32_t width, height;
    if (data == nullptr || slot == nullptr || !ImageSize(data, &width, &height))
        return IRF_ERR_HANDLE;
    if (destination == nullptr)
        return IRF_ERR_BUFFER;
    // The sum buffer belongs to the slot, so two calls on one slot must not run at the same time.
    Mean3x3(slot->receiveBuffer, destination, slot->sumBuffer, width, height);
    return IRF_OK;
}

int16_t FilterMedianColumns(IRF_IR_CAM_DATA_T* data, CamDataSlot* slot, uint16_t* destination) {
    int32_t width, height;
    if (data == nullptr || slot == nullptr || !ImageSize(data, &width, &height))
        return IRF_ERR_HANDLE;
    if (destination == nullptr)
        return IRF_ERR_BUFFER;
    // The destination must not overlap this buffer, because the row pass still reads p[j - 1]
    // after out[j - 1] has been written.
    const uint16_t* src = slot->receiveBuffer;
    const size_t w = static_cast<size_t>(width);
    const int32_t last = width - 1;
    // Row pass.
    for (int32_t r = 0; r < height; ++r) {
        const uint16_t* p = src + r * w;
        uint16_t* out = destination + r * w;
        // An edge pixel has one neighbour in its row, and the smaller of the two is taken: 9 3 5
        // becomes 3 5 3. This needs at least two columns, and the first and last rows likewise
        // need two rows.
        out[0] = std::min(p[0], p[1]);
        for (int32_t j = 1; j < last; ++j)
            out[j] = Med3(p[j - 1], p[j], p[j + 1]);
        out[last] = std::min(p[last - 1], p[last]);
    }
    // Column pass, row by row: the first row still sees the row pass of the
    // second, the last row the column pass of the one above it.
    for (size_t i = 0; i < w; ++i)
        destination[i] = std::min(destination[i], destination[w + i]);
    for (int32_t r = 1; r < height - 1; ++r) {
        const uint16_t* up = src + (r - 1) * w;
        const uint16_t* p = up + w;
        const uint16_t* down = p + w;
        uint16_t* out = destination + r * w;
        for (size_t i = 0; i < w; ++i)
            out[i] = Med3(up[i], p[i], down[i]);
    }
    const uint16_t* above = destination + (height - 2) * w;
    uint16_t* bottom = destination + (height - 1) * w;
    for (size_t i = 0; i < w; ++i)
        bottom[i] = std::min(bottom[i], above[i]);
    return IRF_OK;
}

int16_t FilterMedian3x3(IRF_IR_CAM_DATA_T* data, CamDataSlot* slot, uint16_t* destination) {
    int32_t width, height;
    if (data == nullptr || slot == nullptr || !ImageSize(data, &width, &height))
        return IRF_ERR_HANDLE;
    if (destination == nullptr)
        return IRF_ERR_BUFFER;
    const uint16_t* src = slot->receiveBuffer;
    const size_t w = static_cast<size_t>(width);
    for (int32_t r = 0; r < height; ++r) {
        // At the top and bottom the missing row is replaced by the current one. In a corner the
        // pixel itself therefore counts four times, its two direct neighbours twice each and the
        // diagonal one once.
        const uint16_t* rows[3] = {src + (r > 0 ? r - 1 : 0) * w, src + r * w,
                                   src + (r < height - 1 ? r + 1 : r) * w};
        uint16_t* out = destination + r * w;
        for (int32_t c = 0; c < width; ++c) {
            const size_t left = c > 0 ? c - 1 : 0;
            const size_t right = c < width - 1 ? c + 1 : c;
            // The window is gathered afresh for each pixel because Median9 reorders it.
            uint16_t v[9];
            for (int k = 0; k < 3; ++k) {
                v[3 * k] = rows[k][left];
                v[3 * k + 1] = rows[k][c];
                v[3 * k + 2] = rows[k][right];
            }
            out[c] = Median9(v);
        }
    }
    return IRF_OK;
}

}  // namespace irvex
