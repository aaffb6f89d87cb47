// One handle of the region labeller (glomkit): labels the 255-regions of a byte
// image and hands back their rectangles, the largest, the left-to-right order
// or one region's pixels as a mask. Used on the processing thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "extern/glomkit/glomkit.h"
#include "platform/os/geometry.h"

// One region record as the labeller fills it: label, pixel count and bounding
// rectangle are what the detector reads.
using STRUCT_BLOB_INFO = GLK_BLOB_INFO;
static_assert(sizeof(STRUCT_BLOB_INFO) == 48);

// Regions that one run hands on; the rest of a run is ignored.
constexpr int kMaxBlobs = 30;

// Rectangles here are the labeller's: right and bottom are the last column and
// row, inclusive, for search rectangles and region bounds alike.
class CBlobEx {
public:
    CBlobEx() = default;
    ~CBlobEx();
    CBlobEx(const CBlobEx&) = delete;
    CBlobEx& operator=(const CBlobEx&) = delete;

    bool Alloc();
    // Resets and frees the handle; the records go too.
    void Free();
    bool HasHandle() const { return m_hBlob != 0; }

    // Image size, minimum region size and search rectangle; the rectangle is
    // kept one pixel inside the image.
    bool Setup(int width, int height, int minSize, const pv::Rect& rect);
    // Replaces the minimum size; it stays for later runs.
    bool SetSizeFilter(int minSize);
    // Forgets the last run, sets the search rectangle (it stays for later runs)
    // and labels the image; returns the region count, at most kMaxBlobs.
    int Run(const uint8_t* image, const pv::Rect& rect);
    int GetCount() const { return m_nCount; }

    // out receives GetCount() rectangles in label order.
    void GetRects(pv::Rect* out);
    // The largest region's rectangle; false when there is none.
    bool GetLargest(pv::Rect& out);
    // out receives GetCount() rectangles ordered by ascending centre x.
    void GetRectsByX(pv::Rect* out);

    // Keeps the records of the last run, largest first.
    void Collect();
    int GetBlobCount() const { return static_cast<int>(m_pBlobs.size()); }
    const STRUCT_BLOB_INFO& GetBlob(int index) const { return m_pBlobs[index]; }
    // Clears the width x height mask and sets the pixels of collected region
    // `index` to 255. False when no region exists or the index is not collected.
    bool GetMask(int index, int width, int height, uint8_t* mask);
    // Sets the pixels of region `index` to 255, run by run, and leaves the rest
    // of the mask as it is; `touched` (optional) grows to cover what was written
    // (right and bottom exclusive, empty while right <= left). False as GetMask.
    bool DrawMask(int index, int width, int height, uint8_t* mask, pv::Rect* touched);

private:
    // Records of the last run in label order, into m_records.
    void FetchRecords();

    int m_nCount = 0;
    GLK_HANDLE m_hBlob = 0;
    std::vector<STRUCT_BLOB_INFO> m_pBlobs;  // collected records, largest first
    std::vector<STRUCT_BLOB_INFO> m_records;
    std::vector<GLK_RUN> m_runs;
};
