/*
 * Keeps a float sum of 8-bit images as the background model and writes 8-bit results into buffers
 * the caller owns. Init must succeed first; until then the image methods do nothing and PeakLevel
 * gives 0. Learning runs through Accumulate and GetBackground, detection through AbsDiff and then
 * Threshold, which share m_result. Every buffer passed in must hold width x height bytes with no
 * padding between rows.
 */
#include "camera/Kcv.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

bool CKcv::Init(int width, int height, int channels) {
    // Releasing first means a refused size or channel count leaves the object uninitialised, not
    // on its old images.
    Release();
    if (width <= 0 || height <= 0 || channels != 1)
        return false;
    m_nWidth = width;
    m_nHeight = height;
    m_nChannels = channels;
    m_work = cv::Mat::zeros(height, width, CV_8UC1);
    m_result = cv::Mat::zeros(height, width, CV_8UC1);
    m_accum = cv::Mat::zeros(height, width, CV_32FC1);
    m_background = cv::Mat::zeros(height, width, CV_8UC1);
    m_full = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
    m_nFrames = 0;
    m_bInit = true;
    return true;
}

void CKcv::Release() {
    m_work.release();
    m_result.release();
    m_accum.release();
    m_background.release();
    m_full.release();
    m_nWidth = m_nHeight = m_nChannels = m_nFrames = 0;
    m_bInit = false;
}

void CKcv::Reset() {
    if (!m_bInit)
        return;
    m_accum.setTo(0);
    m_nFrames = 0;
}

cv::Mat CKcv::Wrap(const uint8_t* data) const {
    // The matrix only borrows the memory. The cast is needed because cv::Mat takes no const data;
    // inputs wrapped this way are only read.
    return cv::Mat(m_nHeight, m_nWidth, CV_8UC1, const_cast<uint8_t*>(data));
}

void CKcv::Morph(const uint8_t* src, uint8_t* dst, const pv::Rect& rect, int op, int size) {
    if (!m_bInit)
        return;
    // Working in m_work lets src and dst be the same buffer, and pixels outside rect reach dst
    // unchanged.
    Wrap(src).copyTo(m_work);
    const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int right = std::min(rect.right, m_nWidth), bottom = std::min(rect.bottom, m_nHeight);
    // The clipped rectangle must not be empty or leave the image, or taking the sub-matrix would
    // throw. With nothing left, dst gets a plain copy of src.
    if (right > left && bottom > top) {
        cv::Mat roi = m_work(cv::Rect(left, top, right - left, bottom - top));
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(size, size));
        cv::morphologyEx(roi, roi, op, kernel, cv::Point(-1, -1), 1);
    }
    // out already has the right size and type, so copyTo writes into the caller's memory and does
    // not allocate.
    cv::Mat out = Wrap(dst);
    m_work.copyTo(out);
}

void CKcv::Open(const uint8_t* src, uint8_t* dst, const pv::Rect& rect) {
    Morph(src, dst, rect, cv::MORPH_OPEN, 3);
}

void CKcv::Close(const uint8_t* src, uint8_t* dst, const pv::Rect& rect) {
    Morph(src, dst, rect, cv::MORPH_CLOSE, 5);
}

void CKcv::Accumulate(const uint8_t* image) {
    if (!m_bInit)
        return;
    cv::accumulate(Wrap(image), m_accum);
    m_nFrames += 1;
}

void CKcv::Accumulate(const uint8_t* image, const uint8_t* mask, double weight) {
    if (!m_bInit)
        return;
    // Masked pixels (targets' bodies) keep their background.
    cv::subtract(m_full, Wrap(mask), m_work);
    // m_work is 255 where mask is 0 and 0 where mask is 255, and only its nonzero pixels are
    // blended. With weight 0.1, a model value of 100 and an image level of 200 give 110. The frame
    // count stays as it is.
    cv::accumulateWeighted(Wrap(image), m_accum, weight, m_work);
}

void CKcv::GetBackground(uint8_t* dst) {
    if (!m_bInit)
        return;
    // No frame accumulated yet: an empty (zero) background.
    m_accum.convertTo(m_background, CV_8U, m_nFrames > 0 ? 1.0 / m_nFrames : 0.0);
    // The conversion rounds: levels 10, 11 and 11 sum to 32, and 32 / 3 gives 11.
    cv::Mat out = Wrap(dst);
    m_background.copyTo(out);
}

void CKcv::AbsDiff(const uint8_t* image, uint8_t* dst) {
    if (!m_bInit)
        return;
    m_accum.convertTo(m_background, CV_8U, 1.0);
    cv::absdiff(Wrap(image), m_background, m_result);
    cv::Mat out = Wrap(dst);
    m_result.copyTo(out);
}

void CKcv::Threshold(uint8_t* dst, int threshold) {
    if (!m_bInit)
        return;
    // Works on what AbsDiff left in m_result, so AbsDiff must run first. A difference equal to the
    // threshold becomes 0.
    cv::threshold(m_result, m_result, threshold, 255, cv::THRESH_BINARY);
    cv::Mat out = Wrap(dst);
    m_result.copyTo(out);
}

int CKcv::PeakLevel(const uint8_t* image) const {
    if (!m_bInit)
        return 0;
    // One bin per level; four part histograms keep runs of equal levels from
    // waiting on each other. The fullest bin, the first on ties.
    const size_t n = static_cast<size_t>(m_nWidth) * m_nHeight;
    uint32_t part[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        part[0][image[i]]++;
        part[1][image[i + 1]]++;
        part[2][image[i + 2]]++;
        part[3][image[i + 3]]++;
    }
    // The last one to three pixels when n is no multiple of 4: for n = 10 the loop above takes 0
    // to 7, this one 8 and 9.
    for (; i < n; ++i)
        part[0][image[i]]++;
    int best = 0;
    uint32_t bestCount = 0;
    for (int level = 0; level < 256; ++level) {
        const uint32_t count = part[0][level] + part[1][level] + part[2][level] + part[3][level];
        if (count > bestCount) {
            best = level;
            bestCount = count;
        }
    }
    return best;
}
