// Two steps of the processing thread after face detection: the list of recent
// face temperatures with the shift it drives, and the compensation of each
// face by how many of its pixels lie near the reference temperature.
#include <algorithm>
#include <cmath>

#include "camera/CameraManager.h"
#include "core/config/ConfigIni.h"
#include "core/log/LoggerEx.h"

namespace {

// Faces are listed only well inside the image.
constexpr int kSideBand = 50;
constexpr int kTopBand = 30;
// Offsets are differences, so turning them from Fahrenheit into Celsius steps takes only this
// divisor, without the 32: 0.9 becomes 0.5.
constexpr float kFahrenheitStep = 1.8f;
constexpr float kReferenceBand = 3.0f;
constexpr uint8_t kForeground = 255;

}  // namespace

// Runs before the frame is shifted, so the list holds unshifted temperatures and the mean does not
// feed on its own correction. New faces go in at the end, which keeps the entries in order of age
// and lets the expiry below work from the front.
void CCameraManager::CollectTemperatures() {
    const CConfigIni& cfg = Config();
    const pv::Rect area{kSideBand, kTopBand, ThermalWidth() - kSideBand,
                        ThermalHeight() - kTopBand};
    const uint32_t now = Now();
    for (int i = 0; i < m_nTargetCount; ++i) {
        STRUCT_TARGET_INFO& target = m_targets[i];
        pv::Rect inside;
        // The overlap must equal the face itself: a face that crosses the margin is skipped, not
        // clipped.
        if (!pv::IntersectRect(inside, target.rcFace, area) || !(inside == target.rcFace))
            continue;
        // Too hot means left out; too cold means raised to the minimum and still listed, and the
        // raised value also stays in m_targets. A NaN passes both comparisons and is removed at
        // the end.
        if (target.fTemp > cfg.m_fCutlineMaxTemp)
            continue;
        if (target.fTemp < cfg.m_fCutlineMinTemp)
            target.fTemp = cfg.m_fCutlineMinTemp;
        auto* item = new STRUCT_TEMP_ITEM;
        item->nFrame = static_cast<int>(static_cast<uint32_t>(m_nFrameCount));
        item->fTemp = target.fTemp;
        item->dwTick = now;
        m_vTempList.emplace_back(item);
        if (static_cast<long>(m_vTempList.size()) > cfg.m_nMaxListCount)
            m_vTempList.erase(m_vTempList.begin());
    }

    const uint32_t threshold = static_cast<uint32_t>(cfg.m_nListDelThresholdTime);
    size_t i = 0;
    while (i < m_vTempList.size()) {
        // Unsigned subtraction stays right when the tick counter wraps: an entry of 0xFFFFFFF0
        // seen at 0x10 is 32 ticks old.
        if (now - m_vTempList[i]->dwTick <= threshold) {
            ++i;
            continue;
        }
        // Expired entries stay while the list is no longer than the keep count, so the mean still
        // has something to rest on when no new face comes. With seven expired entries and a keep
        // count of five, two go and the loop ends.
        if (static_cast<long>(m_vTempList.size()) <= cfg.m_nListKeepCount)
            break;
        if (i != 0)
            CLoggerEx::GetInstance().AddLog(" m_vTempList erase idx is Not 0");
        m_vTempList.erase(m_vTempList.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // An infinite (or undefined) value would carry into every shifted pixel.
    std::erase_if(m_vTempList, [](const CCountedPtr<STRUCT_TEMP_ITEM>& item) {
        return !std::isfinite(item->fTemp);
    });
}

// Moves both temperature planes and the faces by the same amount, so a face still agrees with its
// pixels. The frame's face count is used for m_targets too, so both arrays must list the same
// faces in the same order.
void CCameraManager::ShiftFrame(float shift) {
    if (shift == 0.0f)
        return;
    STRUCT_IR_FRAME* frame = m_pWriteFrame;
    const size_t pixels = static_cast<size_t>(ThermalWidth()) * ThermalHeight();
    for (size_t i = 0; i < pixels; ++i) {
        frame->pMeasuredTemp[i] += shift;
        frame->pDisplayTemp[i] += shift;
    }
    const int count = std::clamp(frame->nTargetCount, 0, kMaxTargets);
    for (int i = 0; i < count; ++i) {
        frame->targets[i].fTemp += shift;
        m_targets[i].fTemp += shift;
    }
}

void CCameraManager::UpdateTempList() {
    CollectTemperatures();
    const CConfigIni& cfg = Config();
    STRUCT_CAMERA_RECORD& record = *m_pCameraRecord;
    float mean = 0.0f, offset = 0.0f;
    if (!m_vTempList.empty()) {
        float sum = 0.0f;
        for (const auto& item : m_vTempList)
            sum += item->fTemp;
        if (sum > 0.0f) {
            mean = sum / static_cast<float>(m_vTempList.size());
            record.fListMeanTemp = mean;
            offset = cfg.m_fFixBaseTemp - mean;
            record.fBaseOffset = offset;
        }
    }
    m_fTempMean = mean;
    m_fBaseOffset = offset;
    float zero = record.imageConfig.ZERO_OFFSET;
    if (record.env.TEMPERATURE_FORMAT != 0)
        zero /= kFahrenheitStep;
    // A base of 0 switches the whole shift off, ZERO_OFFSET included, though the mean is already
    // stored by then.
    if (cfg.m_fFixBaseTemp == 0.0f)
        return;
    ShiftFrame(zero + offset);
    const int frameNumber = static_cast<int>(static_cast<uint32_t>(m_nFrameCount));
    for (auto& item : m_vTempList) {
        if (item->nFrame != frameNumber)
            continue;
        item->fOffset = offset;
        item->fCorrected = item->fTemp + offset + zero;
        item->fMean = mean;
    }
    m_nTempListCount = static_cast<int>(m_vTempList.size());
}

// Has no pull towards a base: ZERO_OFFSET alone shifts the frame, and the mean is merely recorded.
// When the list is empty, m_fTempMean keeps its last value instead of dropping to 0 as in
// UpdateTempList.
void CCameraManager::UpdateTempListEx() {
    CollectTemperatures();
    STRUCT_CAMERA_RECORD& record = *m_pCameraRecord;
    if (!m_vTempList.empty()) {
        float sum = 0.0f;
        for (const auto& item : m_vTempList)
            sum += item->fTemp;
        const float mean = sum / static_cast<float>(m_vTempList.size());
        m_fTempMean = mean;
        record.fListMeanTemp = mean;
    }
    float zero = record.imageConfig.ZERO_OFFSET;
    if (record.env.TEMPERATURE_FORMAT != 0)
        zero /= kFahrenheitStep;
    ShiftFrame(zero);
    m_nTempListCount = static_cast<int>(m_vTempList.size());
}

void CCameraManager::ApplyPixelCountCompensation() {
    const STRUCT_CAMERA_RECORD& record = *m_pCameraRecord;
    if (!record.imageConfig.USE_QDX)
        return;
    const int select = record.imageConfig.QDX_TC_SELECT;
    if (select < 0 || select >= STRUCT_QDX_DATA::kTcCount)
        return;
    const STRUCT_QDX_TC_DATA& preset = record.qdx.tc[select];
    const int p[6] = {preset.PIXEL_COUNT1, preset.PIXEL_COUNT2, preset.PIXEL_COUNT3,
                      preset.PIXEL_COUNT4, preset.PIXEL_COUNT5, preset.PIXEL_COUNT6};
    const float o[7] = {preset.OFFSET1, preset.OFFSET2, preset.OFFSET3, preset.OFFSET4,
                        preset.OFFSET5, preset.OFFSET6, preset.OFFSET7};
    const float reference = m_fTempMean + record.imageConfig.ZERO_OFFSET;
    const float low = reference - kReferenceBand, high = reference + kReferenceBand;

    STRUCT_IR_FRAME* frame = m_pWriteFrame;
    const int width = ThermalWidth(), height = ThermalHeight();
    const int count = std::clamp(frame->nTargetCount, 0, kMaxTargets);
    for (int i = 0; i < count; ++i) {
        STRUCT_TARGET_INFO& target = frame->targets[i];
        const pv::Rect& r = target.rcFace;
        int k = 0;
        // Columns and rows stop two short of right and bottom: a face from 10 to 20 is counted
        // over 10 to 18.
        const int y0 = std::max(r.top, 0), y1 = std::min(r.bottom - 2, height - 1);
        const int x0 = std::max(r.left, 0), x1 = std::min(r.right - 2, width - 1);
        for (int y = y0; y <= y1; ++y) {
            const size_t row = static_cast<size_t>(y) * width;
            for (int x = x0; x <= x1; ++x) {
                const float t = frame->pMeasuredTemp[row + x];
                if (t >= low && t < high && frame->pDetect[row + x] == kForeground)
                    ++k;
            }
        }
        // The first count that k stays below picks the rule.
        int s = 0;
        // For s from 1 to 5 this leaves k at or above p[s - 1] and below p[s], so the divisor of
        // the interpolation is above zero even if two counts are equal. With counts 100 and 200,
        // offsets 0.2 and 0.4 and k at 150, s is 1 and e is 0.3.
        while (s < 6 && k >= p[s])
            ++s;
        float e;
        if (s == 0)
            e = o[0];
        else if (s < 6)
            e = o[s - 1] + static_cast<float>(k - p[s - 1]) * (o[s] - o[s - 1]) /
                               static_cast<float>(p[s] - p[s - 1]);
        else if (k > p[5])
            e = o[6];
        else
            e = o[5];  // k at the last count: where the interpolation ends
        target.fCompensation = e;
        target.nPixelCount = k;
        target.fTemp += e;
    }
}
