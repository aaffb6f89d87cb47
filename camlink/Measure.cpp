// Temperature measurement exports: one pixel, a 3x3 neighbourhood, a
// rectangle, a whole image and single values, for every camera generation.
#include "camlink/Measure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace irvex {

// An unknown code gives 0 by 0, which makes Mean3x3 loop over nothing instead of running with a
// guessed size.
SensorSize SensorGeometry(uint8_t sensorCode) {
    switch (sensorCode) {
        case 0x20:
            return {384, 288};
        case 0x21:
            return {640, 480};
        default:
            return {0, 0};
    }
}

// Builds h and l so that the corrected value is (measured + l) / h, the inverse of measured = h *
// object + (1 - h) * reflected. With sensor code 1, emissivity 0.9, transmission 1 and reflected
// 20, h is 0.95 and l is -1, so a measured 39 becomes 40.
OldCorrection OldGenerationCorrection(const IRF_IR_CAM_DATA_T& data, const float* table,
                                      const IRF_CORRECTION_T& c) {
    const bool sensorOne = data.camInfo.sensorCode == 1;
    // Sensor code 1 gets 0.05 added before transmission is applied, so an emissivity of 0.95 at
    // full transmission already means no correction there.
    const float h = (sensorOne ? c.emissivity + 0.05f : c.emissivity) * c.transmission;
    float reflected = c.reflected;
    // Other sensor codes are corrected in raw counts, so the reflected temperature has to become a
    // count too. The table may be null because TempRule builds this for every generation,
    // including those that never use the result.
    if (!sensorOne) {
        reflected =
            table != nullptr ? static_cast<float>(TableTempToRaw(table, c.reflected)) : 0.0f;
    }
    return {h, (h - 1.0f) * reflected};
}

// Settles everything that does not depend on the pixel, so one rule can serve a whole image.
// alwaysCorrect has an effect on version 0x20 alone: it sends even neutral parameters through the
// emissivity formula.
TempRule::TempRule(const IRF_IR_CAM_DATA_T& data, const float* table, const IRF_CORRECTION_T& c,
                   bool alwaysCorrect)
    : m_data(data),
      m_table(table),
      m_c(c),
      m_version(data.camInfo.infoVersion),
      m_correct((alwaysCorrect && data.camInfo.infoVersion == 0x20) ||
                !IsNeutralCorrection(c.emissivity, c.reflected, c.transmission)),
      m_old(OldGenerationCorrection(data, table, c)),
      m_k(data.camInfo.tempMode == 1 ? 0.1f : 0.01f) {}

// The version picks the path. Up to 0x10 the table must be non-null and reach index 65535; from
// 0x21 on the record's slot supplies the range data, so callers check for it first.
float TempRule::operator()(uint16_t raw) const {
    if (m_version <= 0x10) {
        // The correction happens in counts, before the lookup. With h 0.5 and a reflected count of
        // 1000, l is -500, and raw 2000 reads entry (2000 - 500) / 0.5 = 3000.
        const float index = (static_cast<float>(raw) + m_old.l) / m_old.h;
        // NaN (h of 0 with l of 0) lands on the first entry.
        const uint32_t i = !(index >= 0.0f)    ? 0u
                           : index >= 65535.0f ? 65535u
                                               : static_cast<uint32_t>(index);
        return m_table[i];
    }
    if (m_version < 0x20) {
        // These versions are linear in the raw value, and the correction is applied in degrees.
        // Raw 5000 is 20 degrees at a factor of 0.01 and 470 at 0.1, before correction.
        return (static_cast<float>(raw) * m_k - 30.0f + m_old.l) / m_old.h;
    }
    float t;
    if (m_version == 0x20) {
        t = m_data.camInfo.tempMode == 1 ? HighRawToTemp(raw) : NormalRawToTemp(raw);
    } else {
        t = RangeRawToTemp(m_data.slot, m_data.camInfo.tempMode, raw);
    }
    if (m_correct) {
        t = CorrectForEmissivity(t, m_c.emissivity, m_c.transmission, m_c.reflected);
    }
    return t;
}

// A 3x3 mean done as two passes of three, with border pixels repeated outward. `sums` needs width
// * height entries. The row pass is complete before `dst` is written, and nine u16 values cannot
// overflow a u32 sum.
void Mean3x3(const uint16_t* src, uint16_t* dst, uint32_t* sums, int32_t width, int32_t height) {
    // Row pass: running sums of three, the border pixel counted twice.
    for (int32_t r = 0; r < height; ++r) {
        const uint16_t* p = src + static_cast<size_t>(r) * width;
        uint32_t* s = sums + static_cast<size_t>(r) * width;
        // A single column has no right neighbour, so p[1] below would belong to the next row or
        // lie past the end.
        if (width == 1) {
            s[0] = 3u * p[0];
            continue;
        }
        // For a row of 10, 20, 30 the first sum is 10 + 10 + 20 = 40, the next is 40 + 30 - 10 =
        // 60, and the last is 20 + 30 + 30 = 80.
        uint32_t run = 2u * p[0] + p[1];
        s[0] = run;
        for (int32_t j = 1; j < width - 1; ++j) {
            run += p[j + 1];
            // The value leaving the window at j = 1 is the repeated border pixel; p[j - 2] would
            // be p[-1] there.
            run -= j == 1 ? p[0] : p[j - 2];
            s[j] = run;
        }
        s[width - 1] = p[width - 2] + 2u * p[width - 1];
    }
    // Column pass.
    for (int32_t r = 0; r < height; ++r) {
        // The top and bottom rows stand in for their missing neighbours, so an image of one row
        // counts that row three times.
        const uint32_t* up = sums + static_cast<size_t>(r > 0 ? r - 1 : 0) * width;
        const uint32_t* mid = sums + static_cast<size_t>(r) * width;
        const uint32_t* down = sums + static_cast<size_t>(r < height - 1 ? r + 1 : r) * width;
        uint16_t* out = dst + static_cast<size_t>(r) * width;
        for (int32_t i = 0; i < width; ++i) {
            // Integer division drops the fraction, so the mean is rounded down.
            out[i] = static_cast<uint16_t>((up[i] + mid[i] + down[i]) / 9u);
        }
    }
}

}  // namespace irvex

using namespace irvex;

namespace {

// The float exports report a failure through the returned value, so callers must compare with this
// before using a temperature.
constexpr float kNoTemp = IRF_TEMP_NO_RECORD;

// Decides where pixels come from: the slot's mean frame from 0x21 on, the caller's image below
// that.
bool IsCurrent(const IRF_IR_CAM_DATA_T* data) {
    return data->camInfo.infoVersion >= 0x21;
}

// The frame a generation measures on and the number of words it holds; a
// null frame when there is none to read.
struct Frame {
    // Borrowed from the record, not copied: the next frame received into the record changes what
    // is read here.
    const uint16_t* words;
    size_t size;
};
Frame MeasuredFrame(const IRF_IR_CAM_DATA_T* data) {
    if (IsCurrent(data)) {
        // The slot is needed as well as the frame, because TempRule takes the range data for these
        // versions from it.
        if (data->slot == nullptr || data->meanFrame == nullptr) {
            return {nullptr, 0};
        }
        return {data->meanFrame, kFrameBufferWords};
    }
    return {data->image, data->image != nullptr ? data->imageWords : 0u};
}

// Shared by the point exports and, for 0x21 and above, the neighbourhood ones. The word index is
// checked against the frame before the rule is built, so a missing frame or a pixel past its end
// gives kNoTemp.
float PointTemp(const IRF_IR_CAM_DATA_T* data, const float* table, const IRF_CORRECTION_T& c,
                uint32_t x, uint32_t y, uint32_t width, bool alwaysCorrect) {
    const Frame f = MeasuredFrame(data);
    const size_t index = static_cast<size_t>(y) * width + x;
    if (f.words == nullptr || index >= f.size) {
        return kNoTemp;
    }
    return TempRule(*data, table, c, alwaysCorrect)(f.words[index]);
}

// Averages raw values and converts once, so the result is the temperature of the mean count, not
// the mean of nine temperatures.
float NeighbourTemp(const IRF_IR_CAM_DATA_T* data, const float* table, const IRF_CORRECTION_T& c,
                    int32_t x, int32_t y, int32_t width, int32_t height, bool alwaysCorrect) {
    if (IsCurrent(data)) {
        // The mean frame is already a 3x3 mean.
        return PointTemp(data, table, c, x, y, width, alwaysCorrect);
    }
    const Frame f = MeasuredFrame(data);
    auto inFrame = [&](int32_t col, int32_t row) {
        return static_cast<size_t>(row) * width + col < f.size;
    };
    // The centre must be readable first, since it replaces every neighbour that is not.
    if (f.words == nullptr || !inFrame(x, y)) {
        return kNoTemp;
    }
    // Missing neighbours take the centre's value, unlike Mean3x3, which repeats the nearest border
    // pixel. At a corner of 90 whose three real neighbours are 99, the sum is 6 * 90 + 3 * 99 =
    // 837 and the mean 93; Mean3x3 would give 95.
    const uint32_t centre = f.words[static_cast<size_t>(y) * width + x];
    uint32_t sum = 0;
    for (int32_t i = -1; i <= 1; ++i) {
        for (int32_t j = -1; j <= 1; ++j) {
            const int32_t col = x + j;
            const int32_t row = y + i;
            const bool inside = col >= 0 && col < width && row >= 0 && row < height;
            // `inside` is tested first, so a negative row or column never reaches the unsigned
            // index arithmetic in inFrame.
            sum += inside && inFrame(col, row) ? f.words[static_cast<size_t>(row) * width + col]
                                               : centre;
        }
    }
    return TempRule(*data, table, c, alwaysCorrect)(static_cast<uint16_t>(sum / 9u));
}

// Positions are stored as x, then y. Both statistics functions call this last, so a failed
// measurement leaves the caller's results untouched.
void Store(IRF_TEMP_STATS_T* stats, int32_t* minPos, int32_t* maxPos, float minimum, float maximum,
           float mean, float stdDev, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
    stats->minimum = minimum;
    stats->maximum = maximum;
    stats->mean = mean;
    stats->stdDev = stdDev;
    minPos[0] = minX;
    minPos[1] = minY;
    maxPos[0] = maxX;
    maxPos[1] = maxY;
}

// Rectangle statistics of generations below 0x21 (on `image`).
int16_t OldRoiStats(const IRF_IR_CAM_DATA_T* data, int32_t width, int32_t height,
                    const float* table, const IRF_CORRECTION_T& c, const IRF_RECT_T& rect,
                    IRF_TEMP_STATS_T* stats, int32_t* minPos, int32_t* maxPos) {
    const uint8_t version = data->camInfo.infoVersion;
    const bool high = data->camInfo.tempMode == 1;
    const bool windowed = version >= 0x11 && version <= 0x1F;
    const Frame f = MeasuredFrame(data);
    // An image holding fewer words than width * height is measured as far as it goes; pixels
    // beyond its end are skipped, not reported.
    const int64_t pixels = std::min<int64_t>(int64_t{width} * height, f.size);
    // alwaysCorrect is false even when the caller passed a table, so neutral parameters skip the
    // emissivity formula here, unlike in the point and whole image exports that take a table.
    const TempRule temp(*data, table, c, false);
    // The rectangle is cut to the image, so a column past the edge never
    // wraps into the next row and a wild rectangle costs no more than the image.
    const int32_t x0 = std::clamp(rect.x0, 0, width);
    // x1 and y1 are exclusive. Corners given in reverse order are not swapped on this path; they
    // leave nothing to visit and end in the count of 0 below.
    const int32_t x1 = std::clamp(rect.x1, 0, width);
    const int32_t y0 = std::clamp(rect.y0, 0, height);
    const int32_t y1 = std::clamp(rect.y1, 0, height);
    auto forEachPixel = [&](auto&& visit) {
        for (int32_t y = y0; y < y1; ++y) {
            for (int32_t x = x0; x < x1; ++x) {
                const int64_t i = int64_t{y} * width + x;
                if (i < pixels) {
                    visit(x, y, i);
                }
            }
        }
    };

    float minimum = 0, maximum = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    double sum = 0;
    int64_t count = 0;
    // A first pixel outside the window has no pixel before it and counts as 0 degrees, which lies
    // inside both windows.
    float previous = 0;
    const float windowLow = high ? 0.0f : -30.0f;
    const float windowHigh = high ? 650.0f : 130.0f;
    forEachPixel([&](int32_t x, int32_t y, int64_t i) {
        float t = temp(f.words[i]);
        // Written as a negated range test so that a NaN is replaced too.
        if (windowed && !(t >= windowLow && t <= windowHigh)) {
            t = previous;  // outside the sensor's window: repeat the pixel before
        }
        previous = t;
        // Equal values move the position on, so the last of several equal extremes is reported.
        // SlotRoiStats keeps the first.
        if (count == 0 || t <= minimum) {
            minimum = t;
            minX = x;
            minY = y;
        }
        if (count == 0 || t >= maximum) {
            maximum = t;
            maxX = x;
            maxY = y;
        }
        sum += t;
        ++count;
    });
    if (count == 0) {
        return IRF_ERR_ARGUMENT;
    }
    // Version 0x20 has no per-pixel window, so only the two extremes are limited; the mean still
    // includes the values as converted.
    if (version == 0x20) {
        minimum = std::max(minimum, high ? -10.0f : -30.0f);
        maximum = std::min(maximum, high ? 660.0f : 130.0f);
    } else if (windowed) {
        minimum = std::max(minimum, high ? 0.0f : -30.0f);
        maximum = std::min(maximum, high ? 650.0f : 130.0f);
    }
    const double mean = sum / static_cast<double>(count);
    double squares = 0;
    const float exclusiveHigh = high ? 650.0f : 130.0f;
    // The deviation needs the finished mean, hence a second visit that converts each pixel again
    // instead of storing temperatures.
    forEachPixel([&](int32_t, int32_t, int64_t i) {
        const float t = temp(f.words[i]);
        if (!windowed || (t > -30.0f && t < exclusiveHigh)) {
            squares += (t - mean) * (t - mean);
        }
    });
    // Divides by count - 1, and a single pixel gives 0 instead of dividing by zero. For 20 and 22
    // degrees the squares add up to 2 and the deviation is about 1.41.
    const double stdDev = count < 2 ? 0.0 : std::sqrt(squares / static_cast<double>(count - 1));
    Store(stats, minPos, maxPos, minimum, maximum, static_cast<float>(mean),
          static_cast<float>(stdDev), minX, minY, maxX, maxY);
    return IRF_OK;
}

// Rectangle statistics of 0x21 and above, on the slot's mean frame.
int16_t SlotRoiStats(const IRF_IR_CAM_DATA_T* data, int32_t width, int32_t height,
                     const IRF_CORRECTION_T& c, IRF_RECT_T rect, IRF_TEMP_STATS_T* stats,
                     int32_t* minPos, int32_t* maxPos) {
    // Statistics are gathered in raw counts and only the minimum, maximum and mean are converted
    // at the end, so the cost per pixel is integer work.
    const CamDataSlot* slot = data->slot;
    const int n = data->camInfo.tempMode;
    // The temperature mode indexes the slot's ranges further down, so it must be in bounds before
    // anything is measured.
    if (slot == nullptr || data->meanFrame == nullptr || n >= IRF_DYNAMIC_RANGE_COUNT) {
        return IRF_ERR_ARGUMENT;
    }
    if (width < 0 || height < 0) {
        return IRF_ERR_ARGUMENT;
    }
    // Together with the clamping below, this one test keeps every index of the loop within the
    // mean frame.
    if (int64_t{width} * height > kFrameBufferWords) {
        return IRF_ERR_IMAGE_TOO_SMALL;
    }
    rect.x0 = std::clamp(rect.x0, 0, width);
    rect.x1 = std::clamp(rect.x1, 0, width);
    rect.y0 = std::clamp(rect.y0, 0, height);
    rect.y1 = std::clamp(rect.y1, 0, height);
    // Reversed corners are accepted here: x from 9 to 4 measures columns 4 to 8.
    if (rect.x0 > rect.x1) {
        std::swap(rect.x0, rect.x1);
    }
    if (rect.y0 > rect.y1) {
        std::swap(rect.y0, rect.y1);
    }
    // A rectangle wholly outside the image ends here as well, since clamping puts both its edges
    // on the same border. Past this point at least one pixel is counted.
    if (rect.x0 == rect.x1 || rect.y0 == rect.y1) {
        return IRF_ERR_ARGUMENT;
    }
    const uint16_t* frame = data->meanFrame;
    uint16_t minimum = 0xFFFF, maximum = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    uint64_t sum = 0;
    int64_t sumD = 0, sumD2 = 0;
    int64_t count = 0;
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        for (int32_t x = rect.x0; x < rect.x1; ++x) {
            const uint16_t v = frame[static_cast<size_t>(y) * width + x];
            // The count test lets the first pixel set the position even when it is 0xFFFF, which
            // is not below the starting minimum.
            if (count == 0 || v < minimum) {
                minimum = v;
                minX = x;
                minY = y;
            }
            if (count == 0 || v > maximum) {
                maximum = v;
                maxX = x;
                maxY = y;
            }
            // Subtracting a constant leaves the variance unchanged and keeps the squares small for
            // counts near it. The sums stay exact integers.
            const int64_t d = int64_t{v} - 8000;
            sum += v;
            sumD += d;
            sumD2 += d * d;
            ++count;
        }
    }
    const RangeTable& range = slot->ranges[n];
    double stdDev = 0;
    if (count >= 2) {
        // Mean of the squares less the square of the mean, divided by count where the older path
        // uses count - 1. For 8010 and 8020, d is 10 and 20, so (500 - 900 / 2) / 2 = 25, a
        // deviation of 5 counts.
        const double variance =
            (static_cast<double>(sumD2) - static_cast<double>(sumD) * sumD / count) / count;
        // Rounding could leave a tiny negative variance, whose root would be NaN. The range's step
        // turns counts into degrees; the emissivity correction is not applied to the deviation.
        stdDev = range.step * std::sqrt(std::max(variance, 0.0));
    }
    const bool correct = !IsNeutralCorrection(c.emissivity, c.reflected, c.transmission);
    auto toTemp = [&](uint16_t raw) {
        float t = RangeRawToTemp(slot, n, raw);
        if (correct) {
            t = CorrectForEmissivity(t, c.emissivity, c.transmission, c.reflected);
        }
        // Limits apply after the correction, so a corrected value cannot leave the range. The
        // inner max keeps the upper bound from dropping below the lower one, which std::clamp
        // requires.
        return std::clamp(t, range.lowest, std::max(range.lowest, range.highest));
    };
    Store(stats, minPos, maxPos, toTemp(minimum), toTemp(maximum),
          toTemp(static_cast<uint16_t>(sum / count)), static_cast<float>(stdDev), minX, minY, maxX,
          maxY);
    return IRF_OK;
}

// Checks the output pointers once for both paths. The table matters only to the older path and may
// be null for version 0x20, whose conversion does not read it.
int16_t RoiTemp(const IRF_IR_CAM_DATA_T* data, int32_t width, int32_t height, const float* table,
                const IRF_CORRECTION_T& c, const IRF_RECT_T& rect, IRF_TEMP_STATS_T* stats,
                int32_t* minPos, int32_t* maxPos) {
    if (stats == nullptr || minPos == nullptr || maxPos == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    if (IsCurrent(data)) {
        return SlotRoiStats(data, width, height, c, rect, stats, minPos, maxPos);
    }
    if (data->image == nullptr) {
        return IRF_ERR_BUFFER;
    }
    return OldRoiStats(data, width, height, table, c, rect, stats, minPos, maxPos);
}

// `out` must have room for width * height floats. Every check comes before the first write, and a
// width or height of 0 succeeds without writing.
int16_t WholeImage(const IRF_IR_CAM_DATA_T* data, int32_t width, int32_t height, const float* table,
                   const IRF_CORRECTION_T& c, float* out, bool alwaysCorrect) {
    const Frame f = MeasuredFrame(data);
    if (f.words == nullptr) {
        // A null frame means a missing slot or mean frame for current cameras and a missing image
        // for older ones, hence two codes.
        return IsCurrent(data) ? IRF_ERR_ARGUMENT : IRF_ERR_BUFFER;
    }
    if (width < 0 || height < 0) {
        return IRF_ERR_ARGUMENT;
    }
    const size_t n = static_cast<size_t>(width) * height;
    if (n > f.size) {
        return IRF_ERR_IMAGE_TOO_SMALL;
    }
    const TempRule temp(*data, table, c, alwaysCorrect);
    for (size_t i = 0; i < n; ++i) {
        out[i] = temp(f.words[i]);
    }
    return IRF_OK;
}

// The table correction without a camera record, so neither version nor sensor code plays a part.
// With f 0.5, a reflected count of 1000 and raw 2000, the index is (-500 + 2000) / 0.5 = 3000.
float CorrectedTableTemp(const float* table, float emissivity, float reflected, float transmission,
                         uint16_t raw) {
    const float f = transmission * emissivity;
    const float index =
        ((f - 1.0f) * static_cast<float>(TableTempToRaw(table, reflected)) + raw) / f;
    // Limits come before the cast because converting a float outside the target's range is
    // undefined. A zero f gives an infinity or NaN, which ends on the first or last entry.
    const uint32_t i = !(index >= 0.0f)    ? 0u
                       : index >= 65535.0f ? 65535u
                                           : static_cast<uint32_t>(index);
    return table[i];
}

}  // namespace

// y comes before the table and x after the correction. The table is required for every version,
// even those whose conversion does not read it.
float GetPointTemp(IRF_IR_CAM_DATA_T* data, uint16_t y, const float* table, IRF_CORRECTION_T c,
                   uint16_t x, uint16_t width) {
    if (data == nullptr || table == nullptr) {
        return kNoTemp;
    }
    return PointTemp(data, table, c, x, y, width, true);
}

float GetPointTempCG(IRF_IR_CAM_DATA_T* data, uint16_t y, IRF_CORRECTION_T c, uint16_t x,
                     uint16_t width) {
    if (data == nullptr) {
        return kNoTemp;
    }
    // Without a table the oldest versions cannot be converted, so everything below 0x20 is turned
    // away with its own value, distinct from a pixel that cannot be read.
    if (data->camInfo.infoVersion < 0x20) {
        return IRF_TEMP_NOT_SERVED;
    }
    return PointTemp(data, nullptr, c, x, y, width, false);
}

float GetNeighborPointTemp(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height,
                           const float* table, IRF_CORRECTION_T c, uint16_t x, uint16_t y) {
    if (data == nullptr || table == nullptr) {
        return kNoTemp;
    }
    return NeighbourTemp(data, table, c, x, y, width, height, true);
}

float GetNeighborPointTempCG(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height,
                             IRF_CORRECTION_T c, uint16_t x, uint16_t y) {
    if (data == nullptr) {
        return kNoTemp;
    }
    // Same limit as in GetPointTempCG, tested before the frame is looked at.
    if (data->camInfo.infoVersion < 0x20) {
        return IRF_TEMP_NOT_SERVED;
    }
    return NeighbourTemp(data, nullptr, c, x, y, width, height, false);
}

int16_t GetROITemp(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height, const float* table,
                   IRF_CORRECTION_T c, IRF_RECT_T rect, IRF_TEMP_STATS_T* stats, int32_t* minPos,
                   int32_t* maxPos) {
    if (data == nullptr || table == nullptr) {
        return IRF_ERR_BUFFER;
    }
    return RoiTemp(data, width, height, table, c, rect, stats, minPos, maxPos);
}

int16_t GetROITempCG(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height, IRF_CORRECTION_T c,
                     IRF_RECT_T rect, IRF_TEMP_STATS_T* stats, int32_t* minPos, int32_t* maxPos) {
    if (data == nullptr) {
        return IRF_ERR_BUFFER;
    }
    // The exports returning a status answer an older version with this code, where the point
    // exports return IRF_TEMP_NOT_SERVED.
    if (data->camInfo.infoVersion < 0x20) {
        return IRF_ERR_HANDLE;
    }
    return RoiTemp(data, width, height, nullptr, c, rect, stats, minPos, maxPos);
}

int16_t GetRawToTemp(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height, const float* table,
                     IRF_CORRECTION_T c, float* out) {
    if (data == nullptr || table == nullptr || out == nullptr) {
        return IRF_ERR_BUFFER;
    }
    return WholeImage(data, width, height, table, c, out, true);
}

int16_t GetRawToTempCG(IRF_IR_CAM_DATA_T* data, uint16_t width, uint16_t height, IRF_CORRECTION_T c,
                       float* out) {
    if (data == nullptr || out == nullptr) {
        return IRF_ERR_BUFFER;
    }
    if (data->camInfo.infoVersion < 0x20) {
        return IRF_ERR_HANDLE;
    }
    return WholeImage(data, width, height, nullptr, c, out, false);
}

float ConvertRawToTempCG(IRF_IR_CAM_DATA_T* data, IRF_CORRECTION_T c, uint16_t raw) {
    if (data == nullptr) {
        return kNoTemp;
    }
    if (data->camInfo.infoVersion < 0x20) {
        // An older version gives plain 0 here, which is also a possible temperature, so callers
        // need to look at the version to tell them apart.
        return 0.0f;
    }
    // No pixel is read, so the slot alone is required, not a mean frame.
    if (IsCurrent(data) && data->slot == nullptr) {
        return kNoTemp;
    }
    return TempRule(*data, nullptr, c, false)(raw);
}

// The reverse of ConvertRawToTempCG. Error codes and raw values share the return value.
int32_t ConvertTempToRawCG(IRF_IR_CAM_DATA_T* data, IRF_CORRECTION_T c, float temperature) {
    if (data == nullptr) {
        return IRF_ERR_BUFFER;
    }
    const uint8_t version = data->camInfo.infoVersion;
    if (version < 0x20) {
        return 0;
    }
    float t = temperature;
    // The emissivity step comes first because it turns the object's temperature into the one the
    // camera would see, and the raw scales describe the latter.
    if (!IsNeutralCorrection(c.emissivity, c.reflected, c.transmission)) {
        t = ApplyEmissivity(t, c.emissivity, c.transmission, c.reflected);
    }
    const int n = data->camInfo.tempMode;
    if (version == 0x20) {
        return n == 1 ? HighTempToRaw(t) : NormalTempToRaw(t);
    }
    const CamDataSlot* slot = data->slot;
    if (slot == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    if (n >= IRF_DYNAMIC_RANGE_COUNT) {
        return 0;
    }
    const RangeTable& range = slot->ranges[n];
    // The limits are compared with the temperature after the emissivity step. Anything outside the
    // range gives the raw value at that end instead of an error.
    if (t < range.lowest) {
        return range.rawMin;
    }
    if (t > range.highest) {
        return range.rawMax;
    }
    return RangeTempToRaw(slot, n, t);
}

float GetCorrectedTemp(const float* table, IRF_CORRECTION_T c, uint16_t raw) {
    if (table == nullptr) {
        return kNoTemp;
    }
    return CorrectedTableTemp(table, c.emissivity, c.reflected, c.transmission, raw);
}

// Same result as GetCorrectedTemp with the correction passed as separate values; the last argument
// has no effect.
float GetIRdataToTemp(uint16_t raw, const float* table, float emissivity, float reflected,
                      float transmission, float /*unused*/) {
    if (table == nullptr) {
        return kNoTemp;
    }
    return CorrectedTableTemp(table, emissivity, reflected, transmission, raw);
}
