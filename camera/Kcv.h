// The face detector's background model and the OpenCV operations it needs on
// the thermal level image: morphology, running average, difference, threshold
// and histogram peak. One 8-bit channel; used on the processing thread only.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "platform/os/geometry.h"

class CKcv {
public:
    // Only one channel is supported; false for any other count.
    bool Init(int width, int height, int channels);
    void Release();
    bool IsInit() const { return m_bInit; }
    // Empties the background model (sum and count 0), as before learning.
    void Reset();

    // Copy src into the work image, open (3 x 3) or close (5 x 5) it over rect
    // (right and bottom exclusive, clipped to the image) and copy it to dst.
    void Open(const uint8_t* src, uint8_t* dst, const pv::Rect& rect);
    void Close(const uint8_t* src, uint8_t* dst, const pv::Rect& rect);
    // Adds the image to the background sum and counts one frame.
    void Accumulate(const uint8_t* image);
    // Blends the image into the model with `weight` wherever mask is 0.
    void Accumulate(const uint8_t* image, const uint8_t* mask, double weight);
    // Background = sum / frame count, as 8 bits, into the background image and dst.
    void GetBackground(uint8_t* dst);
    // |image - background| (the sum as 8 bits) into the result image and dst.
    void AbsDiff(const uint8_t* image, uint8_t* dst);
    // Result image above threshold -> 255, else 0, in place and into dst.
    void Threshold(uint8_t* dst, int threshold);
    // The most frequent level of an 8-bit image (the lowest on ties).
    int PeakLevel(const uint8_t* image) const;

    int GetFrames() const { return m_nFrames; }

private:
    cv::Mat Wrap(const uint8_t* data) const;
    void Morph(const uint8_t* src, uint8_t* dst, const pv::Rect& rect, int op, int size);

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nChannels = 0;
    int m_nFrames = 0;
    bool m_bInit = false;
    cv::Mat m_work;        // 8-bit
    cv::Mat m_result;      // 8-bit
    cv::Mat m_accum;       // 32-bit float background sum
    cv::Mat m_background;  // 8-bit
    cv::Mat m_full;        // 8-bit, all 255
};
