/*
 * Finds warm heads in a thermal image by comparing it with a learned background. SetImageSize must
 * succeed first, as it allocates the buffers; Detect then spends its first calls in Learn and
 * returns 0 until a background stands. After that each call narrows the candidates: foreground,
 * blobs, size and split, heat check, head fit, place and minimum temperature. The survivors land
 * in m_targets and are kept out of the background update that ends the call. Comparisons use 8-bit
 * levels, five to a degree, while face temperatures are averaged from the float copy of the frame.
 */
#include "camera/DetectFace.h"

#include <immintrin.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "camera/CpuFeatures.h"
#include "core/config/ConfigIni.h"
#include "platform/os/clock.h"
#include "platform/os/debug.h"

namespace {

// The labeller's rectangles: right and bottom are the last column and row.
int BlobWidth(const pv::Rect& r) {
    return r.right - r.left + 1;
}
int BlobHeight(const pv::Rect& r) {
    return r.bottom - r.top + 1;
}

pv::Rect BlobRect(const STRUCT_BLOB_INFO& info) {
    return pv::Rect{info.rect.left, info.rect.top, info.rect.right, info.rect.bottom};
}

constexpr int kMinCandidate = 20;  // pixels, both ways
constexpr int kMinImage = kMinCandidate;
constexpr int kBorder = 5;  // the labellers look no closer to the edge
constexpr int kModeMatch = 8;
constexpr uint32_t kStableMs = 3000;
constexpr uint32_t kLearnMaxMs = 10000;

// Level bound as an int, safe for any float.
int LevelBound(float temp) {
    const float v = temp * 5.0f;
    // Written as a negation so that a NaN lands here too. The results -1 and 256 lie just outside
    // the levels 0 to 255, so a strict comparison with them lets every level through or none, and
    // the cast below sees only values an int can hold.
    if (!(v > -1.0f))
        return -1;
    if (v >= 256.0f)
        return 256;
    return static_cast<int>(v);
}

// TempLevel of 8 pixels, as 32-bit integers.
__attribute__((target("avx2"))) __m256i LevelsAvx2(const float* t) {
    const __m256 five = _mm256_set1_ps(5.0f);
    // max with 0 second also takes a NaN to 0.
    __m256 v = _mm256_max_ps(_mm256_mul_ps(_mm256_loadu_ps(t), five), _mm256_setzero_ps());
    v = _mm256_min_ps(v, _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(v);
}

// TempLevel of 32 pixels a step; returns how many pixels it did.
__attribute__((target("avx2"))) size_t TempToLevelAvx2(const float* t, uint8_t* level, size_t n) {
    // Packing works within 128-bit lanes; this puts the 32 bytes back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = LevelsAvx2(t + i), b = LevelsAvx2(t + i + 8);
        const __m256i c = LevelsAvx2(t + i + 16), d = LevelsAvx2(t + i + 24);
        // The values are already 0 to 255, so neither saturating pack changes them. The low lane
        // comes out as a0-3 b0-3 c0-3 d0-3 and the high lane holds the 4-7 groups; order takes
        // group 0, then 4, to join a0-3 with a4-7.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(level + i),
                            _mm256_permutevar8x32_epi32(bytes, order));
    }
    return i;
}

}  // namespace

STRUCT_DETECT_CONFIG STRUCT_DETECT_CONFIG::FromConfig(const CConfigIni& ini) {
    STRUCT_DETECT_CONFIG config;
    config.fUpdateFrame = ini.m_fUpdateFrame;
    config.nRadiusOffsetX = ini.m_nRadiusOffsetX;
    config.nRadiusOffsetY = ini.m_nRadiusOffsetY;
    config.fIgnoreWidthRatio = ini.m_fIgnoreWidthRatio;
    config.fIgnoreHeightRatio = ini.m_fIgnoreHeightRatio;
    config.nNoAddBakc = ini.m_nNoAddBakc;
    return config;
}

STRUCT_DETECT_CONFIG STRUCT_DETECT_CONFIG::FromConfigIni() {
    return FromConfig(CConfigIni::GetInstance());
}

CDetectFace::CDetectFace() : CDetectFace(STRUCT_DETECT_CONFIG::FromConfigIni()) {}

CDetectFace::CDetectFace(const STRUCT_DETECT_CONFIG& config, std::function<uint32_t()> tickSource)
    : m_config(config), m_tickSource(std::move(tickSource)) {}

CDetectFace::~CDetectFace() {
    Release();
}

uint32_t CDetectFace::Now() const {
    return m_tickSource ? m_tickSource() : pv::GetTickCount();
}

// A size that is too small releases everything and zeroes the stored size, after which Detect
// returns 0 until a later call succeeds.
bool CDetectFace::SetImageSize(int width, int height, int realWidth, int realHeight,
                               STRUCT_CAMERA_RECORD* record) {
    // m_lock has to be re-entrant: this call holds it through Init, which takes it again and calls
    // Release, which takes it a third time.
    CLockGuard guard(&m_lock);
    m_pCameraRecord = record;
    m_nRealWidth = realWidth;
    m_nRealHeight = realHeight;
    if (width < kMinImage || height < kMinImage) {
        Release();
        m_nWidth = m_nHeight = 0;
        pv::DebugTrace(">> [ E ] CDetectFace::SetImageSize Fail. [ %d x %d ]", width, height);
        return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    const int ox = m_config.nRadiusOffsetX, oy = m_config.nRadiusOffsetY;
    m_fAxisX = static_cast<float>(width) * 0.5f + static_cast<float>(ox);
    m_fAxisY = static_cast<float>(height) * 0.5f + static_cast<float>(oy);
    return Init();
}

bool CDetectFace::Init() {
    CLockGuard guard(&m_lock);
    Release();
    const int w = m_nWidth, h = m_nHeight;
    if (w < kMinImage || h < kMinImage)
        return false;
    const pv::Rect search{kBorder, kBorder, w - kBorder, h - kBorder};
    if (!m_kcv.Init(w, h, 1) || !m_blob.Alloc() || !m_blobHead.Alloc() ||
        !m_blob.Setup(w, h, 16, search) || !m_blobHead.Setup(w, h, 10, search)) {
        Release();
        pv::DebugTrace(">> [ E ] CDetectFace::Init Fail. [ %d x %d ]", w, h);
        return false;
    }
    const size_t n = static_cast<size_t>(w) * h;
    m_pTemp = std::make_unique<float[]>(n);
    m_pForeground = std::make_unique<uint8_t[]>(n);
    m_pLevel = std::make_unique<uint8_t[]>(n);
    m_pBlobMask = std::make_unique<uint8_t[]>(n);  // all 0
    m_rcMaskTouched = pv::Rect{};
    m_pHeadMask = std::make_unique<uint8_t[]>(n);
    m_pSearch = std::make_unique<uint8_t[]>(n);  // all 0
    m_rcSearchTouched = pv::Rect{};
    m_pBackground = std::make_unique<uint8_t[]>(n);
    std::memset(m_pHeadMask.get(), 255, n);
    m_pHistory = std::make_unique<STRUCT_PIXEL_HISTORY[]>(n);
    ClearHistories(Now());
    for (auto* list : {&m_objects, &m_objectsSized, &m_objectsBlob, &m_objectsExtra}) {
        list->reserve(2 * kMaxBlobs);
    }
    // A new image (or camera) needs a background of its own.
    m_nFrames = 0;
    m_nState = kDetectConstructed;
    m_nTargetCount = 0;
    std::fill(std::begin(m_targets), std::end(m_targets), STRUCT_TARGET_INFO{});
    return true;
}

void CDetectFace::Release() {
    CLockGuard guard(&m_lock);
    m_pTemp.reset();
    m_pForeground.reset();
    m_pLevel.reset();
    m_pBlobMask.reset();
    m_pHeadMask.reset();
    m_pSearch.reset();
    m_pBackground.reset();
    m_pHistory.reset();
    m_blob.Free();
    m_blobHead.Free();
    m_kcv.Release();
    m_nMaskBlob = -1;
    m_objects.clear();
    m_objectsSized.clear();
    m_objectsBlob.clear();
    m_objectsExtra.clear();
    m_nTargetCount = 0;
}

void CDetectFace::ClearHistories(uint32_t now) {
    const size_t n = static_cast<size_t>(m_nWidth) * m_nHeight;
    for (size_t i = 0; i < n; ++i) {
        STRUCT_PIXEL_HISTORY& hist = m_pHistory[i];
        std::memset(&hist, 0, sizeof hist);
        hist.dwTick = now;
        hist.nLast = 1;
    }
}

void CDetectFace::TempToLevel(const float* temp, uint8_t* level) const {
    const size_t n = static_cast<size_t>(m_nWidth) * m_nHeight;
    // The vector loop takes whole groups of 32 and the plain loop the rest: of 100 pixels, 96 and
    // then 4.
    size_t i = HasAvx2() ? TempToLevelAvx2(temp, level, n) : 0;
    for (; i < n; ++i)
        level[i] = TempLevel(temp[i]);
}

void CDetectFace::GetBackground(uint8_t* dst) {
    CLockGuard guard(&m_lock);
    m_kcv.GetBackground(dst);
}

// Keeps up to kMaxModes typical levels for each pixel and takes the one seen most often as
// background, so a person who walks through while learning leaves little trace. Returns true when
// learning is over.
bool CDetectFace::Learn(uint32_t now) {
    const size_t n = static_cast<size_t>(m_nWidth) * m_nHeight;
    const uint8_t* level = m_pLevel.get();
    uint8_t* background = m_pBackground.get();
    if (m_nFrames == 0) {
        m_nState = kDetectLearning;
        for (size_t i = 0; i < n; ++i) {
            STRUCT_PIXEL_HISTORY& hist = m_pHistory[i];
            const int v = level[i];
            hist.nModes = 1;
            hist.nLevel[0] = v;
            hist.nHits[0] = 1;
            hist.nSum[0] = v;
            hist.bStable = 0;
            hist.dwTick = now;
            background[i] = static_cast<uint8_t>(v);
        }
        m_dwLearnStart = now;
        return false;
    }

    size_t stable = 0;
    for (size_t i = 0; i < n; ++i) {
        STRUCT_PIXEL_HISTORY& hist = m_pHistory[i];
        const int v = level[i];
        bool matched = false;
        // There is no break here: a level within reach of two modes feeds both, as 100 does with
        // modes at 95 and 106.
        for (int m = 0; m < hist.nModes; ++m) {
            if (std::abs(hist.nLevel[m] - v) < kModeMatch) {
                hist.nSum[m] += v;
                hist.nHits[m] += 1;
                hist.nLevel[m] = hist.nSum[m] / hist.nHits[m];
                matched = true;
            }
        }
        bool changed = matched;
        if (matched) {
            if (now - hist.dwTick > kStableMs)
                hist.bStable = 1;
        } else {
            // A level that fits no mode restarts the stable time, so a pixel turns stable only
            // after more than 3 seconds without one.
            hist.dwTick = now;
            hist.bStable = 0;
            // When all modes are taken the level is dropped and the background stays as it was.
            if (hist.nModes < kMaxModes) {
                const int m = hist.nModes++;
                hist.nLevel[m] = v;
                hist.nHits[m] = 1;
                hist.nSum[m] = v;
                changed = true;
            }
        }
        if (changed) {
            int best = 0;
            for (int m = 1; m < hist.nModes; ++m) {
                if (hist.nHits[m] > hist.nHits[best])
                    best = m;
            }
            background[i] = static_cast<uint8_t>(std::clamp(hist.nLevel[best], 0, 255));
        }
        stable += hist.bStable != 0;
    }
    // At best this ends just over 3 seconds after the first frame; flickering pixels can hold it
    // up until the first frame that comes more than 10 seconds after the start.
    return stable == n || now - m_dwLearnStart > kLearnMaxMs;
}

// Returns the number of faces written to m_targets, which is 0 without buffers, without input and
// while learning. temp must hold one float for each pixel of the size given to SetImageSize.
int CDetectFace::Detect(const float* temp, const pv::Rect& area) {
    CLockGuard guard(&m_lock);
    if (!m_pHistory || !temp)
        return 0;
    const int w = m_nWidth, h = m_nHeight;
    const size_t n = static_cast<size_t>(w) * h;
    uint8_t* level = m_pLevel.get();
    uint8_t* foreground = m_pForeground.get();
    uint8_t* blobMask = m_pBlobMask.get();

    std::memcpy(m_pTemp.get(), temp, n * sizeof(float));
    m_objects.clear();
    m_objectsSized.clear();
    m_objectsBlob.clear();
    m_objectsExtra.clear();
    std::memset(m_pHeadMask.get(), 0, n);
    m_nTargetCount = 0;
    std::fill(std::begin(m_targets), std::end(m_targets), STRUCT_TARGET_INFO{});
    const uint32_t now = Now();

    // Reads and clears the request in one atomic step, so one that arrives later in this call is
    // kept for the next.
    if (m_bReset.exchange(0) != 0) {
        m_nFrames = 0;
        m_nState = kDetectLearning;
        ClearHistories(now);
        m_kcv.Reset();
    }

    if (m_nState != kDetectReady) {
        const bool ended = Learn(now);
        // Counted after Learn, which takes a count of 0 as the order to start afresh.
        m_nFrames += 1;
        if (!ended) {
            std::memset(foreground, 0, n);
            return 0;
        }
        m_kcv.Accumulate(m_pBackground.get());
        m_nState = kDetectReady;
    } else {
        m_nFrames += 1;
    }

    pv::Rect a{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, w),
               std::min(area.bottom, h)};
    FindForeground(a);
    CollectBlobs(a);

    // Size check and split of heads that merged side by side.
    for (const STRUCT_IR_OBJECT& cand : m_objectsBlob) {
        BlobMask(cand.nBlob);
        const pv::Rect r = cand.rcFace;
        const int bw = BlobWidth(r), bh = BlobHeight(r);
        if (bw < kMinCandidate || bh < kMinCandidate)
            continue;
        // Stored before the split, because SplitObject rewrites this entry as the leftmost part
        // and appends the others.
        m_objectsSized.push_back(cand);
        // A region over 95 % of the height and over half the width is left whole.
        if (bw > 40 && (bh <= static_cast<int>(h * 0.95) || bw <= static_cast<int>(w * 0.5))) {
            SplitObject(static_cast<int>(m_objectsSized.size()) - 1, r, blobMask);
        }
    }

    const float heatLow = m_fHeatLow, heatHigh = m_fHeatHigh;
    for (const STRUCT_IR_OBJECT& cand : m_objectsSized) {
        if (BlobWidth(cand.rcFace) < kMinCandidate || BlobHeight(cand.rcFace) < kMinCandidate) {
            continue;
        }
        BlobMask(cand.nBlob);
        if (HeatCheck(cand.rcFace, blobMask, level, heatLow, heatHigh) > 0) {
            m_objects.push_back(cand);
        }
    }

    // Head fit, face temperature and a second head lower in the same body.
    size_t kept = 0;
    // Survivors move down over rejected entries, which works since kept never passes i and obj is
    // a copy. Second heads wait in m_objectsExtra, so this loop does not fit them again.
    for (size_t i = 0; i < m_objects.size(); ++i) {
        STRUCT_IR_OBJECT obj = m_objects[i];
        BlobMask(obj.nBlob);
        pv::Rect rc = obj.rcFace;
        if (!FitHead(foreground, blobMask, rc))
            continue;
        // rcFace still spans the whole region here, so it has to be saved as the body before the
        // fitted head replaces it.
        obj.rcBody = obj.rcFace;
        obj.rcFace = rc;
        obj.fTemp = HotMean(rc, level, blobMask);
        pv::Rect second{};
        if (HeadSearch(level, blobMask, second, obj.fTemp, obj.rcFace, obj.rcBody)) {
            m_objectsExtra.push_back(
                STRUCT_IR_OBJECT{obj.nBlob, second, obj.rcBody, HotMean(second, level, blobMask)});
        }
        m_objects[kept++] = obj;
    }
    m_objects.resize(kept);
    m_objects.insert(m_objects.end(), m_objectsExtra.begin(), m_objectsExtra.end());

    // Place: faces too large for a person, or outside the detection ellipse.
    const int maxW = static_cast<int>(w * m_config.fIgnoreWidthRatio);
    const int maxH = static_cast<int>(h * m_config.fIgnoreHeightRatio);
    std::erase_if(m_objects, [&](const STRUCT_IR_OBJECT& o) {
        return o.rcFace.right - o.rcFace.left >= maxW || o.rcFace.bottom - o.rcFace.top >= maxH ||
               !IsInsideDetectionArea(o.rcFace);
    });

    // A face must be more than 2.5 degrees warmer than the scene's most frequent temperature: a
    // peak level of 120 gives 24 + 2.5 = 26.5.
    const float threshold = static_cast<float>(m_nCurPeak) / 5.0f + 2.5f;
    uint8_t* headMask = m_pHeadMask.get();
    for (const STRUCT_IR_OBJECT& obj : m_objects) {
        if (m_nTargetCount >= kMaxTargets)
            break;
        // Negated so that the NaN HotMean returns for an empty region fails too.
        if (!(obj.fTemp > threshold))
            continue;
        STRUCT_TARGET_INFO& target = m_targets[m_nTargetCount++];
        target.rcFace = obj.rcFace;
        target.rcBody = obj.rcBody;
        target.fTemp = obj.fTemp;
        // The body is no background: keep it out of the update.
        BlobMask(obj.nBlob);
        const pv::Rect& b = obj.rcBody;
        for (int y = std::max(b.top, 0); y <= std::min(b.bottom, h - 1); ++y) {
            for (int x = std::max(b.left, 0); x <= std::min(b.right, w - 1); ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                if (blobMask[i] > 128)
                    headMask[i] = 255;
            }
        }
    }

    // A nonzero nNoAddBakc freezes the background as learned. Otherwise it adapts last, once
    // headMask covers the bodies of the accepted faces; rejected candidates are not masked and so
    // take part in the update.
    if (m_config.nNoAddBakc == 0)
        m_kcv.Accumulate(level, headMask, m_config.fUpdateFrame);
    return m_nTargetCount;
}

void CDetectFace::FindForeground(const pv::Rect& area) {
    uint8_t* foreground = m_pForeground.get();
    const uint8_t* level = m_pLevel.get();
    m_kcv.GetBackground(m_pBackground.get());
    const int bgPeak = m_kcv.PeakLevel(m_pBackground.get());
    const int curPeak = m_kcv.PeakLevel(level);
    // When the whole scene warms or cools, the peaks move apart and the threshold rises with them:
    // peaks of 120 and 125 give 8, so the shift of 5 alone does not turn the image into
    // foreground.
    const int threshold = std::abs(curPeak - bgPeak) + 3;
    m_nBgPeak = bgPeak;
    m_nCurPeak = curPeak;
    m_nFgThreshold = threshold;
    m_kcv.AbsDiff(level, foreground);
    m_kcv.Threshold(foreground, threshold);
    const int u = curPeak / 5;  // the scene's most frequent temperature, whole degrees
    // A peak level of 123 gives u = 24 and a heat range of 25 to 36; from u = 28 on the upper end
    // stays at 40.
    m_fHeatLow = static_cast<float>(u + 1);
    m_fHeatHigh = static_cast<float>(std::min(40, u + 12));
    m_kcv.Open(foreground, foreground, area);
    m_kcv.Close(foreground, foreground, area);
}

void CDetectFace::CollectBlobs(const pv::Rect& area) {
    m_blob.SetSizeFilter(100);
    m_blob.Run(m_pForeground.get(), area);
    m_blob.Collect();
    // Blob numbers now mean regions of the new frame, so the mask cached for an old number must
    // not be reused.
    m_nMaskBlob = -1;
    for (int i = 0; i < m_blob.GetBlobCount(); ++i) {
        const pv::Rect r = BlobRect(m_blob.GetBlob(i));
        if (BlobWidth(r) < kMinCandidate || BlobHeight(r) < kMinCandidate)
            continue;
        const bool covered =
            std::any_of(m_objectsBlob.begin(), m_objectsBlob.end(),
                        [&](const STRUCT_IR_OBJECT& o) { return IsCoveredBy(o.rcFace, r); });
        if (covered)
            continue;
        m_objectsBlob.push_back(STRUCT_IR_OBJECT{i, r, r, 0.0f});
    }
}

void CDetectFace::BlobMask(int blob) {
    // The steps ask for the same region's mask again and again.
    if (blob == m_nMaskBlob)
        return;
    // Only the previous region's rows and columns need clearing.
    uint8_t* mask = m_pBlobMask.get();
    // t refers to the member itself, so the clearing must be done before the member is reset.
    const pv::Rect& t = m_rcMaskTouched;
    for (int y = t.top; y < t.bottom && t.left < t.right; ++y)
        std::memset(mask + static_cast<size_t>(y) * m_nWidth + t.left, 0,
                    static_cast<size_t>(t.right - t.left));
    m_rcMaskTouched = pv::Rect{};
    if (!m_blob.DrawMask(blob, m_nWidth, m_nHeight, mask, &m_rcMaskTouched))
        blob = -1;
    // A failed draw leaves -1 here, so the next request for the blob draws again instead of
    // reusing the mask.
    m_nMaskBlob = blob;
}

// r is a region already accepted, b a new one. Besides overlap this catches what lies below r,
// such as a lower piece of the same person: with r over columns 100 to 200 and rows 50 to 150, a b
// of columns 180 to 260 that starts at row 170 counts as covered, while one of columns 80 to 260
// reaches past both sides and does not.
bool CDetectFace::IsCoveredBy(const pv::Rect& r, const pv::Rect& b) {
    auto in = [&](int x, int y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    const bool tl = in(b.left, b.top), tr = in(b.right, b.top);
    const bool bl = in(b.left, b.bottom), br = in(b.right, b.bottom);
    if (tl && tr && bl && br)
        return true;
    if ((tl || tr) && !bl && !br)
        return true;
    if (r.left <= b.left && b.right <= r.right && r.top < b.top)
        return true;
    auto between = [&](int x) { return r.left < x && x < r.right; };
    return (between(b.left) || between(b.right)) && r.bottom < b.top;
}

int CDetectFace::HeatCheck(const pv::Rect& rect, const uint8_t* mask, const uint8_t* levels,
                           float low, float high) const {
    const int w = m_nWidth;
    const int top = std::max(rect.top, 0);
    // Only the top fifth is looked at, where a head should be: 20 of 100 rows.
    const int end = std::min(rect.top + (rect.bottom - rect.top + 1) / 5, m_nHeight);
    const int left = std::max(rect.left, 0), right = std::min(rect.right, w);
    const int lo = LevelBound(low), hi = LevelBound(high);
    int count = 0;
    for (int y = top; y < end; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (int x = left; x < right; ++x) {
            const int v = levels[row + x];
            // Both limits are exclusive: 25 and 36 degrees give 125 and 180, so levels 126 to 179
            // count.
            count += mask[row + x] > 128 && v > lo && v < hi;
        }
    }
    return count >= 100 ? count : 0;
}

// Averages the hottest pixels of the masked region, so its cooler parts do not pull the result
// down. The levels only pick the pixels; the mean uses the float temperatures.
float CDetectFace::HotMean(const pv::Rect& rect, const uint8_t* levels, const uint8_t* mask) const {
    const int w = m_nWidth;
    const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, m_nHeight - 1);
    const int left = std::max(rect.left, 0), right = std::min(rect.right, w - 1);
    int hist[256] = {};
    int pixels = 0;
    for (int y = top; y <= bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (int x = left; x <= right; ++x) {
            if (mask[row + x] > 128) {
                hist[levels[row + x]] += 1;
                pixels += 1;
            }
        }
    }
    // The hottest 5 %: walk down from the highest level until they are reached.
    const int limit = static_cast<int>(pixels * 0.05);
    int highest = 255;
    while (highest > 0 && hist[highest] == 0)
        --highest;
    int threshold = 255;
    int sum = 0;
    // Level 0 is left out: a region with nothing above it keeps threshold 255, finds no pixel and
    // yields NaN.
    for (int l = highest; l >= 1; --l) {
        sum += hist[l];
        // With 1000 pixels limit is 50, so the walk stops at the level that brings the 51st. All
        // pixels of that level are averaged, which can make it more than 5 %.
        if (sum > limit) {
            threshold = l;
            break;
        }
    }
    double total = 0.0;
    int count = 0;
    const float* temp = m_pTemp.get();
    for (int y = top; y <= bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (int x = left; x <= right; ++x) {
            if (mask[row + x] > 128 && levels[row + x] >= threshold) {
                total += temp[row + x];
                count += 1;
            }
        }
    }
    if (count == 0)
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(total / count);
}

// The band at the top gives a first width and from it the height; a strip across the middle then
// gives the final left and right. rect changes only on success.
bool CDetectFace::FitHead(const uint8_t* foreground, const uint8_t* blobMask, pv::Rect& rect) {
    pv::Rect r = rect;
    // A square from the top; it stops at the labellers' bottom row.
    r.bottom = r.top + (r.right - r.left);
    if (r.bottom >= m_nHeight)
        r.bottom = m_nHeight - kBorder;

    const pv::Rect band{r.left, r.top, r.right, r.top + (r.bottom - r.top) / 5};
    m_blobHead.SetSizeFilter(10);
    if (m_blobHead.Run(blobMask, band) == 0)
        return false;
    pv::Rect largest{};
    m_blobHead.GetLargest(largest);
    r.left = largest.left;
    r.right = largest.right;
    r.bottom = r.top + static_cast<int>((r.right - r.left) * 1.25);

    if (!HeadContourCheck(foreground, r))
        return false;

    const int mid = (r.top + r.bottom) / 2;
    const pv::Rect middle{band.left, mid - 2, band.right, mid + 2};
    m_blobHead.SetSizeFilter(10);
    if (m_blobHead.Run(blobMask, middle) == 0)
        return false;
    m_blobHead.GetLargest(largest);
    r.left = largest.left;
    r.right = largest.right;
    rect = r;
    return true;
}

bool CDetectFace::HeadContourCheck(const uint8_t* image, const pv::Rect& rect) {
    const int w = m_nWidth, h = m_nHeight;
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const int mx = (l + r) / 2, my = (t + b) / 2;
    const int gx = (mx + l + 2) / 2, rx = (mx + r - 2) / 2;
    const int gy = (my + t + 2) / 2, ry = (my + b - 2) / 2;
    // The centre, the four edge middles pulled in by 2, and eight points between them. At least 10
    // of the 13 must be foreground, so up to three holes pass; a point outside the image rejects
    // at once.
    const pv::Point points[13] = {{mx, t + 2}, {l + 2, my}, {mx, my}, {r - 2, my}, {mx, b - 2},
                                  {gx, gy},    {rx, gy},    {gx, ry}, {rx, ry},    {mx, gy},
                                  {gx, my},    {rx, my},    {mx, ry}};
    int on = 0;
    for (const pv::Point& p : points) {
        if (p.x < 0 || p.x >= w || p.y < 0 || p.y >= h)
            return false;
        on += image[static_cast<size_t>(p.y) * w + p.x] > 128;
    }
    if (on < 10)
        return false;

    // Shoulders below the head, and no more than one warm thing above it.
    const int f = (b - t) / 5;
    // The strip lies one to two fifths of the head's height below it: for a head over rows 100 to
    // 150, rows 160 to 170. The largest region there must be at least half as wide as the head.
    const pv::Rect below{std::max(l, kBorder), std::max(b + f, kBorder), std::min(r, w - kBorder),
                         std::min(b + 2 * f, h - kBorder)};
    m_blobHead.SetSizeFilter(10);
    if (m_blobHead.Run(image, below) == 0)
        return false;
    pv::Rect largest{};
    m_blobHead.GetLargest(largest);
    if (BlobWidth(largest) < static_cast<int>((r - l) * 0.5))
        return false;

    const pv::Rect above{l, std::max(t - f, kBorder), r, t};
    m_blobHead.SetSizeFilter(20);
    return m_blobHead.Run(image, above) < 2;
}

// Lowers the bottom of a band from the top of the region towards its middle in up to ten steps and
// watches how many separate pieces it holds. Heads side by side show as several pieces that merge
// further down at the shoulders.
void CDetectFace::SplitObject(int index, const pv::Rect& rect, const uint8_t* blobMask) {
    const int step = static_cast<int>((rect.bottom - rect.top + 1) / 20.0);
    const int mid = (rect.top + rect.bottom) / 2;
    pv::Rect parts[kMaxBlobs];
    pv::Rect found[kMaxBlobs];
    int partCount = 0;
    for (int k = 1; k <= 10; ++k) {
        const int bandBottom = std::min(mid, rect.top + k * step);
        // The second labeller keeps the size limit of its last use.
        const int n =
            m_blobHead.Run(blobMask, pv::Rect{rect.left, rect.top, rect.right, bandBottom});
        // Fewer pieces than before means the heads have merged, so the parts found in the band
        // above are kept.
        if (k > 1 && partCount > n)
            break;
        if (n == 1) {
            partCount = 1;
        } else if (n >= 2) {
            m_blobHead.GetRectsByX(found);
            partCount = 0;
            for (int i = 0; i < n; ++i) {
                if (BlobHeight(found[i]) >= 2 && BlobWidth(found[i]) > 10) {
                    parts[partCount++] = found[i];
                }
            }
        }
        if (bandBottom >= mid)
            break;
    }
    if (partCount < 2)
        return;

    // Entries are reached by index, since push_back below may move the vector's storage.
    const int blob = m_objectsSized[index].nBlob;
    for (int i = 0; i < partCount; ++i) {
        pv::Rect part{};
        // Neighbours are cut halfway across their gap: with right at 40 and left at 60, both parts
        // get 50. The outer sides and the bottom stay those of the region.
        part.left = i == 0 ? rect.left : (parts[i - 1].right + parts[i].left) / 2;
        part.right = i == partCount - 1 ? rect.right : (parts[i].right + parts[i + 1].left) / 2;
        part.top = parts[i].top;
        part.bottom = rect.bottom;
        if (i == 0) {
            m_objectsSized[index].rcFace = part;
            m_objectsSized[index].rcBody = part;
        } else {
            m_objectsSized.push_back(STRUCT_IR_OBJECT{blob, part, pv::Rect{0, 0, 0, 0}, 0.0f});
        }
    }
}

// Looks in the body below a fitted head for another one of about the same width and warmth.
// Returns true and fills out for the first that fits.
bool CDetectFace::HeadSearch(const uint8_t* levels, const uint8_t* blobMask, pv::Rect& out,
                             float temperature, const pv::Rect& face, const pv::Rect& body) {
    if (!std::isfinite(temperature))
        return false;
    const int w = m_nWidth, h = m_nHeight;
    const int faceW = face.right - face.left, faceH = face.bottom - face.top;
    int r0 = face.bottom + faceH / 2, r1 = body.bottom - faceH / 2;
    int c0 = body.left + faceW / 2, c1 = body.right - faceW / 2;
    // Half a face is kept off every side, and what remains must still have room for a whole face.
    // A face 40 high ending at row 100 in a body ending at 200 leaves rows 120 to 180.
    if (r1 - r0 < faceH + 1 || c1 - c0 < faceW + 1)
        return false;
    r0 = std::max(r0, 0);
    r1 = std::min(r1, h);
    c0 = std::max(c0, 0);
    c1 = std::min(c1, w);
    if (r1 <= r0 || c1 <= c0)
        return false;

    // Pixels as warm as a face (less 0.8 degrees) between the body's edges.
    // Only the last search's range needs clearing.
    const pv::Rect& t = m_rcSearchTouched;
    for (int y = t.top; y < t.bottom && t.left < t.right; ++y)
        std::memset(m_pSearch.get() + static_cast<size_t>(y) * w + t.left, 0,
                    static_cast<size_t>(t.right - t.left));
    m_rcSearchTouched = pv::Rect{c0, r0, c1, r1};
    // 36.1 degrees less 0.8 give 176.5, so levels from 177 on count as warm.
    const int warm = LevelBound(temperature - 0.8f);
    const int bodyLeft = std::max(body.left, 0), bodyRight = std::min(body.right, w - 1);
    for (int y = r0; y < r1; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        int first = -1, last = -1;
        for (int x = bodyLeft; x <= bodyRight; ++x) {
            if (blobMask[row + x] > 128) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        // Rows where the body is less than 6 pixels across stay 0 from the clearing above.
        if (first < 0 || last - first <= 4)
            continue;
        for (int x = std::max(c0, first); x <= std::min(c1 - 1, last); ++x) {
            m_pSearch[row + x] = levels[row + x] > warm ? 255 : 0;
        }
    }

    const pv::Rect range{c0, r0, c1 - 1, r1 - 1};
    if (!m_blobHead.Setup(w, h, 2 * faceW, range))
        return false;
    const int n = m_blobHead.Run(m_pSearch.get(), range);
    pv::Rect found[kMaxBlobs];
    m_blobHead.GetRects(found);
    const int lo = static_cast<int>(faceW * 0.85), hi = static_cast<int>(faceW * 1.15);
    for (int i = 0; i < n; ++i) {
        const int width = found[i].right - found[i].left;
        if (width >= lo && width <= hi) {
            out = pv::Rect{found[i].left, found[i].top, found[i].right,
                           found[i].top + static_cast<int>(width * 1.25)};
            return true;
        }
    }
    return false;
}

bool CDetectFace::IsInsideDetectionArea(const pv::Rect& rect) const {
    const int ox = m_config.nRadiusOffsetX, oy = m_config.nRadiusOffsetY;
    // The offset cancels out in dx and dy, so the ellipse stays centred on the image and the
    // offset only changes its half axes: at width 640 and offset 10, column 0 gives dx = 10 - 330
    // = -320 against an axis of 330.
    const int mx = (m_nWidth + 2 * ox) / 2, my = (m_nHeight + 2 * oy) / 2;
    const double ax2 = static_cast<double>(m_fAxisX) * m_fAxisX;
    const double ay2 = static_cast<double>(m_fAxisY) * m_fAxisY;
    const pv::Point corners[4] = {{rect.left, rect.top},
                                  {rect.right, rect.top},
                                  {rect.left, rect.bottom},
                                  {rect.right, rect.bottom}};
    // An ellipse is convex, so four corners inside mean the whole rectangle is inside.
    for (const pv::Point& c : corners) {
        const double dy = c.y + oy - my, dx = c.x + ox - mx;
        if (dy * dy / ay2 + dx * dx / ax2 > 1.0)
            return false;
    }
    return true;
}
