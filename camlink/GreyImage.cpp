// Grey images of raw frames: the window (manual or automatic) by camera
// generation, then one of the mappings onto 0..255.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "camlink/Grey.h"
#include "camlink/Measure.h"

namespace irvex {
namespace {

// Raw frames become 8-bit grey pictures through a window low..high of raw values. The exported
// functions check the arguments and choose a path by infoVersion: newer cameras go through
// SlotGrey, older ones directly or through a corrected working copy, and all of them end in
// MakeGrey. That function finds the window, clamps it with GreyScale, reports it in degrees
// through centre and span, and maps the pixels. Centre and span are both input and output, and the
// settings carry the plateau state, so one set of these variables belongs to one stream.
constexpr float kMinimumSpan = 6.0f;

// Temperature-to-raw results can be anything; keep them in int range.
int32_t TruncToInt(float v) {
    if (!(v == v)) {
        return 0;
    }
    // The upper bound is the largest float below 2^31; the int32_t maximum would round up to 2^31
    // and overflow in the conversion.
    return static_cast<int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

uint16_t ClampRaw(int32_t v) {
    return static_cast<uint16_t>(std::clamp(v, 0, 65535));
}

uint8_t Grey8(float v) {
    // Written as a negated test so that NaN gives 0 as well. Fractions are dropped, so 127.9
    // becomes 127.
    if (!(v > 0.0f)) {
        return 0;
    }
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// Temperatures and raw values of the record's generation, and the limits its
// window must keep.
class GreyScale {
public:
    GreyScale(const IRF_IR_CAM_DATA_T& data, const float* table)
        : m_version(data.camInfo.infoVersion),
          m_high(data.camInfo.tempMode == 1),
          m_n(data.camInfo.tempMode),
          m_k(m_high ? 0.1f : 0.01f),
          m_table(table),
          m_slot(data.slot) {}

    // In these versions temperature is a straight line over the raw value, so MakeGrey can work
    // out centre and span without a lookup.
    bool Linear() const { return m_version >= 0x11 && m_version < 0x20; }
    float K() const { return m_k; }

    float T(int32_t raw) const {
        const uint16_t r = ClampRaw(raw);
        // After clamping, the index can be anything up to 65535, so the caller's table has to hold
        // 65536 entries.
        if (m_version <= 0x10) {
            return m_table[r];
        }
        if (m_version < 0x20) {
            // Raw 5000 is 50 - 30 = 20 degrees; in mode 1, raw 500 gives the same 20 degrees.
            return static_cast<float>(r) * m_k - 30.0f;
        }
        if (m_version == 0x20) {
            return m_high ? HighRawToTemp(r) : NormalRawToTemp(r);
        }
        return RangeRawToTemp(m_slot, m_n, r);
    }

    // The inverse direction of T. The result may lie outside the raw range, and MakeGrey relies on
    // Clamp to bring it back.
    int32_t R(float t) const {
        if (m_version <= 0x10) {
            return TableTempToRaw(m_table, t);
        }
        if (m_version < 0x20) {
            return TruncToInt((t + 30.0f) * (m_high ? 10.0f : 100.0f));
        }
        if (m_version == 0x20) {
            return m_high ? HighTempToRaw(t) : NormalTempToRaw(t);
        }
        return RangeTempToRaw(m_slot, m_n, t);
    }

    // The low limit of a collapsed automatic window around centre.
    int32_t CollapsedLow(float centre, float span) const {
        if (m_version < 0x20) {
            // Near the bottom of the scale the window starts at the centre itself instead of half
            // a span below it: at -25 with a span of 10 it starts at -25, not -30.
            return centre <= -20.0f ? R(centre) : R(centre - span / 2);
        }
        if (m_version == 0x20) {
            // The 2000 here is also the lower limit that Clamp sets for this version.
            return centre <= (m_high ? -10.0f : -30.0f) ? 2000 : R(centre - span / 2);
        }
        const RangeTable& range = m_slot->ranges[m_n];
        return centre <= range.lowest ? range.rawMin : R(centre - span / 2);
    }

    void Clamp(int32_t& low, int32_t& high) const {
        if (Linear()) {
            // Only the upper end is limited here: 15000 stands for 120 degrees outside mode 1.
            high = std::min(high, m_high ? 65000 : 15000);
        } else if (m_version == 0x20) {
            low = std::max(low, 2000);
            high = std::min(high, 14000);
        } else if (m_version > 0x20) {
            const RangeTable& range = m_slot->ranges[m_n];
            low = std::max<int32_t>(low, range.rawMin);
            high = std::min<int32_t>(high, range.rawMax);
        }
        // Versions up to 0x10 have no limits of their own, so this 16-bit clamp is the only one
        // they get.
        low = ClampRaw(low);
        high = ClampRaw(high);
    }

private:
    uint8_t m_version;
    // Must stay declared ahead of m_k, whose initial value depends on it; members are initialised
    // in declaration order.
    bool m_high;
    int m_n;
    float m_k;
    // Borrowed from the caller and read only for versions up to 0x10, so it may be null for later
    // ones.
    const float* m_table;
    // Borrowed too, and read only for versions above 0x20; SlotGrey rules out a null slot before
    // that.
    const CamDataSlot* m_slot;
};

// Where the histogram comes from and which pixels are mapped.
struct GreySources {
    // Both arrays must hold n values. They are one and the same buffer except in the slot form,
    // where the window comes from the mean frame.
    const uint16_t* histogram;
    const uint16_t* pixels;
};

struct Correction {
    bool corrected;      // a corrected form: method 4 and the three-segment curve exist
    bool slotCorrected;  // the slot form also corrects the centre for emissivity
    // MakeGrey uses these values only in the slot form; for older cameras WorkingCopy has already
    // applied them to the pixels.
    IRF_CORRECTION_T c;
};

void ThreeSegment(const uint16_t* pixels, int32_t n, uint8_t* out, float low, float high, float a,
                  float b, float f) {
    // A segment without width contributes 0 instead of a division by zero, for example when the
    // inner and outer limits coincide.
    auto ratio = [](float num, float den) { return den != 0.0f ? num / den : 0.0f; };
    const float w = ratio((b - low) * 255.0f, high - low);
    const float v = ratio((a - low) * 255.0f, high - low);
    // The middle segment is stretched at the cost of the outer two. With low 1000, a 1200, b 1800
    // and high 2000, v is 51 and w is 204, so d is 0.4 and the corners move to v2 = 20.4 and w2 =
    // 234.6.
    const float d = 1.0f - (w - v) / 255.0f;
    const float w2 = 255.0f - (255.0f - w) * d;
    const float v2 = v * d;
    for (int32_t i = 0; i < n; ++i) {
        const float p = pixels[i];
        // With these numbers and f = 0, a pixel of 1200 becomes 20 and one of 1800 becomes 234.
        float g;
        if (p <= a) {
            g = ratio((p - low) * (v2 - f), a - low) + f;
        } else if (p <= b) {
            g = ratio((p - a) * (w2 - v2 - f), b - a) + f + v2;
        } else {
            g = ratio((p - b) * (255.0f - w2 - f), high - b) + f + w2;
        }
        out[i] = Grey8(g);
    }
}

void Map(const GainControlSettings& s, const uint16_t* pixels, int32_t n, uint8_t* out, int32_t low,
         int32_t high, float* state) {
    const uint8_t floor = s.floor;
    // Dividing each pixel by the width (rather than multiplying by a scale)
    // lands a pixel at the high limit exactly on 255. In a window of no width
    // the pixels above and below it go to the ends of the scale; the one at
    // the window itself stays at the low end instead of dividing 0 by 0.
    const float width = static_cast<float>(high - low);
    auto scaled = [width](int32_t d, float range) {
        // In a window of 1000..1200 a pixel of 1050 gives 50 * 255 / 200 = 63.75, stored as 63.
        const float part = static_cast<float>(d) * range;
        return part == 0.0f ? 0.0f : part / width;
    };
    switch (s.mapping) {
        case 0: {
            // The window is squeezed into floor..255: with a floor of 55 its middle lands on 155.
            // Pixels below the window fall under the floor, down to 0.
            const float range = 255.0f - floor;
            for (int32_t i = 0; i < n; ++i) {
                out[i] = Grey8(scaled(pixels[i] - low, range) + floor);
            }
            return;
        }
        case 2:
        case 3:
        case 4: {
            // The equalisers work on an 8-bit image in place, so a plain linear mapping has to
            // come first. The floor plays no part in these modes.
            for (int32_t i = 0; i < n; ++i) {
                out[i] = Grey8(scaled(pixels[i] - low, 255.0f));
            }
            if (s.mapping == 2) {
                ClipEqualize(out, n, s.clipLimit);
            } else if (s.mapping == 3) {
                PlateauEqualize(out, n, s.slope, s.blend, state);
            } else {
                ValleyPlateauEqualize(out, n, s.blend, state);
            }
            return;
        }
        // Any other mapping value ends here as a power curve: a quarter of the width with an
        // exponent of 0.5 gives 127.
        default: {
            const float exponent = s.exponent;
            for (int32_t i = 0; i < n; ++i) {
                // Pixels at or below the low limit are settled before std::pow, which returns NaN
                // for a negative base with a fractional exponent.
                const int32_t d = pixels[i] - low;
                out[i] =
                    d <= 0 ? 0 : Grey8(std::pow(static_cast<float>(d) / width, exponent) * 255.0f);
            }
            return;
        }
    }
}

int16_t MakeGrey(uint8_t* out, const IRF_IR_CAM_DATA_T& data, int32_t n, const float* table,
                 const Correction& k, const GreySources& src, float* centre, float* span,
                 GainControlSettings* s) {
    const GreyScale scale(data, table);
    const IRF_CORRECTION_T& c = k.c;
    const bool neutral = IsNeutralCorrection(c.emissivity, c.reflected, c.transmission);
    const bool manual = s->manual != 0;
    const uint32_t method = s->method;
    int32_t low = 0;
    int32_t high = 0;
    RefinedLimits refined{};
    // The curve needs the inner limits, which only the refined method finds. With another mapping
    // that method still supplies the outer window, and Map does the rest.
    const bool threeSegment = k.corrected && !manual && method == kRefined && s->mapping == 0;
    if (manual) {
        float middle = *centre;
        if (k.slotCorrected && !neutral) {
            // Only the local value is converted. The caller's centre stays as given, because a
            // manual window is not written back below.
            middle = ApplyEmissivity(middle, c.emissivity, c.transmission, c.reflected);
        }
        low = scale.R(middle - *span / 2);
        high = scale.R(middle + *span / 2);
    } else if (method == kMean) {
        uint16_t unused = 0, mean = 0;
        AutoLimits(src.histogram, n, kMean, 0.0f, &unused, &mean);
        *centre = scale.T(mean);
        // The incoming span is kept and laid around the mean: on the linear scale outside mode 1,
        // 30 degrees with a span of 10 gives raw 5500..6500.
        low = scale.R(*centre - *span / 2);
        high = scale.R(*centre + *span / 2);
    } else {
        // Both start at 0, so a method without a branch here, such as the refined one in an
        // uncorrected form, ends in the collapsed case below.
        uint16_t lo = 0, hi = 0;
        if (method <= kSigma) {
            const float parameter = method == kSigma ? s->sigmaFactor : s->tailFraction;
            AutoLimits(src.histogram, n, method, parameter, &lo, &hi);
        } else if (method == kRefined && k.corrected) {
            refined = AutoLimitsRefined(src.histogram, n);
            lo = refined.low;
            hi = refined.high;
        }
        low = lo;
        high = hi;
        // An image on a single level has no window of its own, so one is built from the incoming
        // span around that temperature.
        if (low == high) {
            *centre = scale.T(low);
            high = scale.R(*centre + *span / 2);
            low = scale.CollapsedLow(*centre, *span);
        }
    }
    // Manual windows are clamped as well, so the picture can cover less than the requested span.
    scale.Clamp(low, high);
    // Centre and span are worked out again from the clamped limits, so an automatic call reports
    // the window that was really used.
    if (!manual) {
        if (scale.Linear()) {
            *span = static_cast<float>(high - low) * scale.K();
            *centre = static_cast<float>(low) * scale.K() - 30.0f + *span / 2;
        } else {
            *span = scale.T(high) - scale.T(low);
            *centre = scale.T(low) + *span / 2;
        }
        if (k.slotCorrected && !neutral) {
            *centre = CorrectForEmissivity(*centre, c.emissivity, c.transmission, c.reflected);
        }
    }
    // The window is already fixed at this point, so the minimum affects only what is reported. If
    // the caller passes the span back in, a later collapsed or mean window has at least 6 degrees
    // to start from.
    if (*span < kMinimumSpan) {
        *span = kMinimumSpan;
    }
    float state = s->state;
    if (threeSegment) {
        ThreeSegment(src.pixels, n, out, static_cast<float>(low), static_cast<float>(high),
                     refined.innerLow, refined.innerHigh, s->floor);
    } else {
        Map(*s, src.pixels, n, out, low, high, &state);
    }
    // Only mappings 3 and 4 change the state; in the other cases the same value goes back.
    s->state = state;
    return IRF_OK;
}

// Common checks of every form; IRF_OK when the call may go on.
int16_t CheckCall(const uint8_t* out, const IRF_IR_CAM_DATA_T* data, int32_t n, const float* centre,
                  const float* span, const GainControlSettings* s) {
    if (out == nullptr || data == nullptr || data->image == nullptr) {
        return IRF_ERR_BUFFER;
    }
    if (centre == nullptr || span == nullptr || s == nullptr || n < 0) {
        return IRF_ERR_ARGUMENT;
    }
    // A negative n was refused above, so the cast keeps its value. An n of 0 passes and writes no
    // pixel.
    if (static_cast<uint32_t>(n) > data->imageWords) {
        return IRF_ERR_IMAGE_TOO_SMALL;
    }
    return IRF_OK;
}

// Generations 0x21 and above: histogram of the slot's mean frame, pixels of
// the image, window on the slot's range table.
int16_t SlotGrey(uint8_t* out, IRF_IR_CAM_DATA_T* data, int32_t n, const Correction& k,
                 float* centre, float* span, GainControlSettings* s) {
    const int16_t status = CheckCall(out, data, n, centre, span, s);
    if (status != IRF_OK) {
        return status;
    }
    if (data->camInfo.infoVersion < 0x21) {
        return IRF_ERR_SENSOR;
    }
    if (data->slot == nullptr || data->meanFrame == nullptr) {
        return IRF_ERR_HANDLE;
    }
    // GreyScale uses the mode as an index into the slot's ranges without a check of its own.
    if (data->camInfo.tempMode >= IRF_DYNAMIC_RANGE_COUNT) {
        return IRF_ERR_SENSOR;
    }
    // The histogram reads n values from the mean frame, which imageWords says nothing about, hence
    // this second bound.
    if (static_cast<uint32_t>(n) > kFrameBufferWords) {
        return IRF_ERR_IMAGE_TOO_SMALL;
    }
    return MakeGrey(out, *data, n, nullptr, k, {data->meanFrame, data->image}, centre, span, s);
}

// The raw value of each pixel's corrected temperature, for generations below
// 0x20 (0x20 keeps the image as it is).
std::unique_ptr<uint16_t[]> WorkingCopy(const IRF_IR_CAM_DATA_T& data, int32_t n,
                                        const float* table, const IRF_CORRECTION_T& c) {
    // With n = 0 one element is still allocated.
    auto copy = std::make_unique<uint16_t[]>(n > 0 ? n : 1);
    const uint8_t version = data.camInfo.infoVersion;
    if (version >= 0x20) {
        std::copy(data.image, data.image + n, copy.get());
        return copy;
    }
    const OldCorrection old = OldGenerationCorrection(data, table, c);
    const bool high = data.camInfo.tempMode == 1;
    const float k = high ? 0.1f : 0.01f;
    for (int32_t i = 0; i < n; ++i) {
        const float v = data.image[i];
        // Up to 0x10 the correction acts on the raw value directly. Later versions go to degrees
        // and back: with l = -10 and h = 0.5, raw 6000 is 30 degrees, becomes 40 and returns as
        // about 7000.
        const float w = version <= 0x10
                            ? (v + old.l) / old.h
                            : ((v * k - 30.0f + old.l) / old.h + 30.0f) * (high ? 10.0f : 100.0f);
        // A NaN or negative result becomes 0, and one too large becomes 65535.
        copy[i] = ClampRaw(TruncToInt(w));
    }
    return copy;
}

int16_t CorrectedGrey(uint8_t* out, IRF_IR_CAM_DATA_T* data, int32_t n, const float* table,
                      const IRF_CORRECTION_T& c, float* centre, float* span,
                      GainControlSettings* s) {
    const auto copy = WorkingCopy(*data, n, table, c);
    // Window and picture both come from the corrected copy, so the temperatures read from it are
    // corrected already and the second flag stays false. The copy lives until MakeGrey has
    // returned.
    return MakeGrey(out, *data, n, table, {true, false, c}, {copy.get(), copy.get()}, centre, span,
                    s);
}

// Fills the record for the uncorrected forms; with both flags false its values have no effect on
// the picture.
constexpr IRF_CORRECTION_T kNoCorrection = {0.95f, 20.0f, 1.0f, 0.0f};

}  // namespace
}  // namespace irvex

using namespace irvex;

int16_t GetImage(uint8_t* out, IRF_IR_CAM_DATA_T* data, int32_t n, const float* table,
                 float* centre, float* span, GainControlSettings* settings) {
    // This has to come first, since the version test below reads through data.
    const int16_t status = CheckCall(out, data, n, centre, span, settings);
    if (status != IRF_OK) {
        return status;
    }
    if (data->camInfo.infoVersion >= 0x21) {
        return SlotGrey(out, data, n, {false, false, kNoCorrection}, centre, span, settings);
    }
    // Only these versions look temperatures up in the caller's table; a null table is accepted for
    // later ones.
    if (data->camInfo.infoVersion <= 0x10 && table == nullptr) {
        return IRF_ERR_BUFFER;
    }
    return MakeGrey(out, *data, n, table, {false, false, kNoCorrection}, {data->image, data->image},
                    centre, span, settings);
}

int16_t GetImageCG(uint8_t* out, IRF_IR_CAM_DATA_T* data, int32_t n, float* centre, float* span,
                   GainControlSettings* settings) {
    const int16_t status = CheckCall(out, data, n, centre, span, settings);
    if (status != IRF_OK) {
        return status;
    }
    // Everything below 0x20 is refused, so the null table passed on is never read.
    if (data->camInfo.infoVersion < 0x20) {
        return IRF_ERR_HANDLE;
    }
    return GetImage(out, data, n, nullptr, centre, span, settings);
}

int16_t GetCorrectedImage(uint8_t* out, IRF_IR_CAM_DATA_T* data, int32_t n, const float* table,
                          IRF_CORRECTION_T c, float* centre, float* span,
                          GainControlSettings* settings) {
    const int16_t status = CheckCall(out, data, n, centre, span, settings);
    if (status != IRF_OK) {
        return status;
    }
    if (data->camInfo.infoVersion >= 0x21) {
        // The pixels stay uncorrected here; the correction goes into the centre of the window
        // instead, which is what the second flag asks for.
        return SlotGrey(out, data, n, {true, true, c}, centre, span, settings);
    }
    if (data->camInfo.infoVersion <= 0x10 && table == nullptr) {
        return IRF_ERR_BUFFER;
    }
    return CorrectedGrey(out, data, n, table, c, centre, span, settings);
}

int16_t GetCorrectedImageCG(uint8_t* out, IRF_IR_CAM_DATA_T* data, int32_t n, IRF_CORRECTION_T c,
                            float* centre, float* span, GainControlSettings* settings) {
    const int16_t status = CheckCall(out, data, n, centre, span, settings);
    if (status != IRF_OK) {
        return status;
    }
    // As in GetImageCG, this keeps the versions that need a table away from the null one passed
    // below.
    if (data->camInfo.infoVersion < 0x20) {
        return IRF_ERR_HANDLE;
    }
    return GetCorrectedImage(out, data, n, nullptr, c, centre, span, settings);
}
