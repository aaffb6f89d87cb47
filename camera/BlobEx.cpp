/*
 * Drives one labeller handle through a cycle: Alloc creates it, Setup gives it the image geometry,
 * and Run labels an image and stores the clamped region count. The rectangle getters then read
 * that run's records afresh into one shared scratch vector and sort them there. Collect keeps a
 * separate sorted copy, and its positions are the indices that GetMask and DrawMask take. Drawing
 * also asks the handle for the region's pixel runs, so Collect has to follow Run, and the masks
 * have to be drawn before the next Run resets the handle.
 */
#include "camera/BlobEx.h"

#include <algorithm>
#include <cstring>

namespace {

GLK_RECT ToGlk(const pv::Rect& r) {
    return GLK_RECT{r.left, r.top, r.right, r.bottom};
}
pv::Rect FromGlk(const GLK_RECT& r) {
    return pv::Rect{r.left, r.top, r.right, r.bottom};
}

}  // namespace

CBlobEx::~CBlobEx() {
    Free();
}

bool CBlobEx::Alloc() {
    // A handle from an earlier Alloc is released first, otherwise its value would be overwritten
    // and lost.
    Free();
    return GLK_Alloc(&m_hBlob) == GLK_OK;
}

void CBlobEx::Free() {
    if (m_hBlob != 0) {
        GLK_Reset(m_hBlob);
        GLK_Free(m_hBlob);
        m_hBlob = 0;
    }
    m_nCount = 0;
    m_pBlobs.clear();
}

bool CBlobEx::Setup(int width, int height, int minSize, const pv::Rect& rect) {
    GLK_RECT r = ToGlk(rect);
    r.left = std::max(r.left, 1);
    r.top = std::max(r.top, 1);
    // Both bounds are inclusive, so for a width of 640 the last column is 639 and right stops at
    // 638.
    r.right = std::min(r.right, width - 2);
    r.bottom = std::min(r.bottom, height - 2);
    const GLK_SETTINGS settings{width, height, 1, 1, minSize, r, 128, r};
    return GLK_Set(m_hBlob, &settings) == GLK_OK;
}

bool CBlobEx::SetSizeFilter(int minSize) {
    return GLK_SetSizeFilter(m_hBlob, minSize) == GLK_OK;
}

int CBlobEx::Run(const uint8_t* image, const pv::Rect& rect) {
    m_nCount = 0;
    GLK_Reset(m_hBlob);
    const GLK_RECT r = ToGlk(rect);
    if (GLK_SetRect(m_hBlob, &r) != GLK_OK)
        return 0;
    const int n = GLK_Run(m_hBlob, image, 0);
    // A negative result counts as no regions, and 45 regions become 30.
    m_nCount = std::clamp(n, 0, kMaxBlobs);
    return m_nCount;
}

void CBlobEx::FetchRecords() {
    m_records.resize(m_nCount);
    int kept = 0;
    for (int i = 0; i < m_nCount; ++i) {
        // Labels start at 1. When a read fails, kept stays put and the next record takes that
        // slot, so the vector has no gaps.
        if (GLK_Get(m_hBlob, i + 1, &m_records[kept]) == GLK_OK)
            ++kept;
    }
    m_records.resize(kept);
}

void CBlobEx::GetRects(pv::Rect* out) {
    FetchRecords();
    for (size_t i = 0; i < m_records.size(); ++i)
        out[i] = FromGlk(m_records[i].rect);
}

bool CBlobEx::GetLargest(pv::Rect& out) {
    FetchRecords();
    if (m_records.empty())
        return false;
    // The sort takes inclusive first and last indices, hence size minus one; the empty case has
    // already returned.
    GLK_SortByArea(m_records.data(), 0, static_cast<int32_t>(m_records.size()) - 1,
                   GLK_ORDER_DESCENDING);
    out = FromGlk(m_records[0].rect);
    return true;
}

void CBlobEx::GetRectsByX(pv::Rect* out) {
    FetchRecords();
    if (m_records.empty())
        return;
    GLK_SortByCx(m_records.data(), 0, static_cast<int32_t>(m_records.size()) - 1,
                 GLK_ORDER_ASCENDING);
    for (size_t i = 0; i < m_records.size(); ++i)
        out[i] = FromGlk(m_records[i].rect);
}

void CBlobEx::Collect() {
    FetchRecords();
    m_pBlobs = m_records;
    if (m_pBlobs.size() >= 2) {
        GLK_SortByArea(m_pBlobs.data(), 0, static_cast<int32_t>(m_pBlobs.size()) - 1,
                       GLK_ORDER_DESCENDING);
    }
}

bool CBlobEx::GetMask(int index, int width, int height, uint8_t* mask) {
    if (m_nCount < 1 || index < 0 || index >= static_cast<int>(m_pBlobs.size()))
        return false;
    std::memset(mask, 0, static_cast<size_t>(width) * height);
    return DrawMask(index, width, height, mask, nullptr);
}

bool CBlobEx::DrawMask(int index, int width, int height, uint8_t* mask, pv::Rect* touched) {
    if (m_nCount < 1 || index < 0 || index >= static_cast<int>(m_pBlobs.size()))
        return false;
    const STRUCT_BLOB_INFO& blob = m_pBlobs[index];
    // The first call passes no buffer and only asks for the number of runs; the second fills
    // m_runs, sized to match.
    const int count = GLK_GetRuns(m_hBlob, blob.label, nullptr, 0);
    m_runs.resize(std::max(count, 0));
    const int n = count > 0 ? GLK_GetRuns(m_hBlob, blob.label, m_runs.data(), count) : 0;
    // No more pixels than the record counts, as a point list of that size holds.
    int budget = std::max(blob.count, 0);
    for (int i = 0; i < n && budget > 0; ++i) {
        const GLK_RUN& run = m_runs[i];
        // With a budget of 5, a run from 10 to 19 ends at 14; the budget then drops to -5 and the
        // loop stops.
        const int last = std::min(run.x1, run.x0 + budget - 1);
        // The full run is charged, including columns that the clipping below leaves out.
        budget -= run.x1 - run.x0 + 1;
        const int x0 = std::max(run.x0, 0), x1 = std::min(last, width - 1);
        if (run.y < 0 || run.y >= height || x0 > x1)
            continue;
        std::memset(mask + static_cast<size_t>(run.y) * width + x0, 255,
                    static_cast<size_t>(x1 - x0 + 1));
        if (touched) {
            // An empty rectangle is replaced, not merged, so its old corner does not stretch the
            // result.
            if (touched->right <= touched->left) {
                *touched = pv::Rect{x0, run.y, x1 + 1, run.y + 1};
            } else {
                touched->left = std::min(touched->left, x0);
                touched->top = std::min(touched->top, run.y);
                touched->right = std::max(touched->right, x1 + 1);
                touched->bottom = std::max(touched->bottom, run.y + 1);
            }
        }
    }
    return true;
}
