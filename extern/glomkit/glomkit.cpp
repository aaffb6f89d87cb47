// Run-based two-pass labelling: each row's runs of region pixels are joined to
// the runs of the row above that touch them (8-connectivity) with a union-find,
// then the roots are numbered in the order their first pixel is met.
#include "extern/glomkit/glomkit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// These structs cross the C interface as plain memory, so a changed size or offset must stop the
// build rather than shift fields for callers.
static_assert(sizeof(GLK_SETTINGS) == 56, "set-up block layout");
static_assert(sizeof(GLK_BLOB_INFO) == 48, "region record layout");
static_assert(offsetof(GLK_BLOB_INFO, rect) == 32, "region record layout");

namespace {

// Both ends are inclusive: x0 3 and x1 5 are three pixels. Between the provisional and the final
// label, the label field holds an index into regions.
struct Run {
    int32_t y;
    int32_t x0;     // first column
    int32_t x1;     // last column
    int32_t label;  // provisional label, then the final one (0 = dropped)
};

struct Region {
    // Coordinate sums for the centroid. They need 64 bits: a filled 4000 x 4000 region sums to
    // about 3.2e10 in x.
    int64_t sumX = 0;
    int64_t sumY = 0;
    int32_t count = 0;
    int32_t runs = 0;
    int32_t firstX = 0;
    int32_t firstY = 0;
    GLK_RECT rect{};
};

struct Labeller {
    bool isSet = false;
    GLK_SETTINGS settings{};
    // The rectangle and minimum size in force. They start as copies from the settings and can be
    // replaced on their own, so labelling reads these and not the settings block.
    GLK_RECT rect{};
    int32_t minSize = 0;
    // Work of the last run, kept so later runs reuse the memory.
    std::vector<Run> runs;
    // Union-find over provisional labels: an entry that holds its own index is a root, and any
    // other points to an older label.
    std::vector<int32_t> parent;
    // Scratch map that Label uses for three purposes in turn; each refill ends the previous
    // meaning.
    std::vector<int32_t> compact;
    std::vector<Region> regions;
    // Entry l - 1 describes label l. The query functions check labels against this size, so
    // clearing it also hides the run lists.
    std::vector<GLK_BLOB_INFO> records;
    // Runs of each kept region: labelRuns[labelStart[l - 1] .. labelStart[l]) for label l.
    std::vector<int32_t> labelStart;
    std::vector<int32_t> labelRuns;
};

// A handle carries the slot number plus 1 in its low 16 bits and the slot's generation in the high
// 16.
constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;

struct Slot {
    // Outlives the labeller, so a handle to a freed slot stops matching when the slot is reused:
    // the first slot gives 0x00010001, then 0x00020001.
    uint32_t generation = 0;
    std::unique_ptr<Labeller> labeller;
};

std::mutex g_tableLock;
std::vector<Slot> g_slots;  // guarded by g_tableLock; slot i has handle low bits i + 1

// The lock covers the lookup and is released on return. The caller must therefore keep other calls
// on the same handle, GLK_Free above all, from running while the pointer is in use.
Labeller* Find(GLK_HANDLE handle) {
    uint32_t slot = (handle & kSlotMask);
    // Slot numbers start at 1, so the handle 0 that a failed GLK_Alloc leaves behind is refused
    // here.
    if (slot == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_tableLock);
    if (slot > g_slots.size())
        return nullptr;
    Slot& s = g_slots[slot - 1];
    if (!s.labeller || s.generation != (handle >> kSlotBits))
        return nullptr;
    return s.labeller.get();
}

// Edges are inclusive, hence width - 1. A rectangle outside the image comes out reversed: left 120
// in a width of 100 gives right 99, which Label treats as empty.
GLK_RECT Clip(const GLK_RECT& r, int32_t width, int32_t height) {
    GLK_RECT c;
    c.left = std::max(r.left, 0);
    c.top = std::max(r.top, 0);
    c.right = std::min(r.right, width - 1);
    c.bottom = std::min(r.bottom, height - 1);
    return c;
}

// memcpy allows a load from any address. The word is only compared with 0, so byte order does not
// matter.
uint64_t LoadWord(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int32_t Root(std::vector<int32_t>& parent, int32_t a) {
    while (parent[a] != a) {
        // Halves the path while climbing: with 3 -> 2 -> 1 -> 0, entry 3 is pointed at 1 and the
        // walk goes on from there. It ends because parents are never newer than their children.
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

void Join(std::vector<int32_t>& parent, int32_t a, int32_t b) {
    // Linking the roots merges the whole sets; two labels already in one set change nothing.
    a = Root(parent, a);
    b = Root(parent, b);
    // The older label stays the root, so roots keep raster order.
    if (a < b) {
        parent[b] = a;
    } else if (b < a) {
        parent[a] = b;
    }
}

// Works in three steps: find and join runs row by row, sum the runs of each root into regions,
// then filter, number and index the regions. Returns the number of regions kept.
int32_t Label(Labeller& lb, const uint8_t* image, int32_t stride) {
    lb.runs.clear();
    lb.parent.clear();
    // Cleared before the empty-rectangle return, so no records of an earlier run remain readable.
    lb.records.clear();
    const GLK_RECT& r = lb.rect;
    if (r.left > r.right || r.top > r.bottom)
        return 0;
    // GLK_Set admits 0 to 254, so the cast keeps the value and a pixel of 255 always passes.
    const uint8_t threshold = static_cast<uint8_t>(lb.settings.threshold);

    size_t prevBegin = 0, prevEnd = 0;  // runs of the row above
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        // Rows and columns count from the image's origin, not the rectangle's, so results are in
        // image coordinates.
        const uint8_t* row = image + static_cast<size_t>(y) * stride;
        const size_t rowBegin = lb.runs.size();
        size_t p = prevBegin;
        int32_t x = r.left;
        while (x <= r.right) {
            // Background is mostly zeros: skip them eight at a time.
            while (x + 8 <= r.right + 1 && LoadWord(row + x) == 0)
                x += 8;
            // Goes on byte by byte through nonzero background and through the last columns, where
            // an eight-byte load would pass the rectangle's right edge.
            while (x <= r.right && row[x] <= threshold)
                ++x;
            if (x > r.right)
                break;
            const int32_t x0 = x;
            while (x <= r.right && row[x] > threshold)
                ++x;
            const int32_t x1 = x - 1;

            int32_t label = -1;
            // Runs above that end before x0 - 1 touch neither this run nor a later one.
            while (p < prevEnd && lb.runs[p].x1 < x0 - 1)
                ++p;
            // Diagonal contact counts: a run 4 to 6 touches one above that ends at 3 or starts at
            // 7. q advances instead of p because a run above may also touch the next run of this
            // row.
            for (size_t q = p; q < prevEnd && lb.runs[q].x0 <= x1 + 1; ++q) {
                if (label < 0) {
                    label = lb.runs[q].label;
                } else {
                    // A run that bridges two regions merges them: the bottom of a U takes the
                    // first arm's label and joins the second arm's to it.
                    Join(lb.parent, label, lb.runs[q].label);
                }
            }
            if (label < 0) {
                // A run with nothing above it starts a new set as its own root.
                label = static_cast<int32_t>(lb.parent.size());
                lb.parent.push_back(label);
            }
            lb.runs.push_back(Run{y, x0, x1, label});
        }
        // A row without runs leaves this range empty, so regions on either side of a blank row
        // stay apart.
        prevBegin = rowBegin;
        prevEnd = lb.runs.size();
    }

    // Sum up each root's region; roots are numbered in raster order of first pixels.
    const int32_t provisional = static_cast<int32_t>(lb.parent.size());
    // First use of compact: root to region index, with -1 for a root not met yet.
    lb.compact.assign(provisional, -1);
    lb.regions.clear();
    for (Run& run : lb.runs) {
        const int32_t root = Root(lb.parent, run.label);
        int32_t& id = lb.compact[root];
        if (id < 0) {
            id = static_cast<int32_t>(lb.regions.size());
            Region reg;
            // Runs are visited in raster order, so a root's first run holds the region's first
            // pixel and its top row.
            reg.firstX = run.x0;
            reg.firstY = run.y;
            reg.rect = GLK_RECT{run.x0, run.y, run.x1, run.y};
            lb.regions.push_back(reg);
        }
        Region& reg = lb.regions[id];
        const int32_t n = run.x1 - run.x0 + 1;
        reg.count += n;
        reg.runs += 1;
        // Sum of the columns without a loop: for 3 to 5, (3 + 5) * 3 / 2 = 12.
        reg.sumX += static_cast<int64_t>(run.x0 + run.x1) * n / 2;  // (x0 + x1) * n is even
        reg.sumY += static_cast<int64_t>(run.y) * n;
        reg.rect.left = std::min(reg.rect.left, run.x0);
        reg.rect.right = std::max(reg.rect.right, run.x1);
        // Rows never decrease along the list, so the latest run is the lowest and top needs no
        // update.
        reg.rect.bottom = run.y;
        run.label = id;
    }

    // Keep the regions that pass the size filter, numbered 1..n in the same order.
    std::vector<int32_t>& finalLabel = lb.compact;
    // Second use of compact: region index to final label. The root map can go because the runs now
    // hold region indexes.
    finalLabel.assign(lb.regions.size(), 0);
    for (size_t i = 0; i < lb.regions.size(); ++i) {
        const Region& reg = lb.regions[i];
        // A region of exactly minSize pixels is kept, and a minSize of 0 keeps them all.
        if (reg.count < lb.minSize)
            continue;
        GLK_BLOB_INFO info{};
        info.label = static_cast<int32_t>(lb.records.size()) + 1;
        info.count = reg.count;
        info.cx = static_cast<float>(static_cast<double>(reg.sumX) / reg.count);
        info.cy = static_cast<float>(static_cast<double>(reg.sumY) / reg.count);
        info.firstX = reg.firstX;
        info.firstY = reg.firstY;
        info.runs = reg.runs;
        info.rect = reg.rect;
        finalLabel[i] = info.label;
        lb.records.push_back(info);
    }
    const size_t kept = lb.records.size();
    // Counts the runs per label, then adds them up to start positions: 2, 1 and 3 runs give 0, 2,
    // 3, 6.
    lb.labelStart.assign(kept + 1, 0);
    for (Run& run : lb.runs) {
        run.label = finalLabel[run.label];
        if (run.label > 0)
            lb.labelStart[run.label] += 1;
    }
    for (size_t l = 1; l <= kept; ++l)
        lb.labelStart[l] += lb.labelStart[l - 1];
    lb.labelRuns.resize(lb.labelStart[kept]);
    std::vector<int32_t>& next = lb.compact;  // where each label's next run goes
    // The write positions are a copy because labelStart must keep its bounds for later queries.
    // Filling in list order keeps each label's runs in raster order.
    next.assign(lb.labelStart.begin(), lb.labelStart.end() - 1);
    for (size_t i = 0; i < lb.runs.size(); ++i) {
        const int32_t label = lb.runs[i].label;
        if (label > 0)
            lb.labelRuns[next[label - 1]++] = static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(kept);
}

// Sorts the caller's own array from first to last, both inclusive and counted from 0; the
// labeller's records are not touched. A last below first is an empty range and succeeds.
template <typename Key>
int32_t SortRecords(GLK_BLOB_INFO* records, int32_t first, int32_t last, int32_t order, Key key) {
    if (!records || first < 0)
        return GLK_ERR_ARG;
    if (order != GLK_ORDER_DESCENDING && order != GLK_ORDER_ASCENDING)
        return GLK_ERR_ARG;
    if (last < first)
        return GLK_OK;
    GLK_BLOB_INFO* begin = records + first;
    GLK_BLOB_INFO* end = records + last + 1;
    try {
        if (order == GLK_ORDER_ASCENDING) {
            std::stable_sort(begin, end, [&](const GLK_BLOB_INFO& a, const GLK_BLOB_INFO& b) {
                return key(a) < key(b);
            });
        } else {
            std::stable_sort(begin, end, [&](const GLK_BLOB_INFO& a, const GLK_BLOB_INFO& b) {
                // Swapping the arguments instead of reversing the result keeps records with equal
                // keys in their earlier order in both directions.
                return key(b) < key(a);
            });
        }
    } catch (const std::bad_alloc&) {
        return GLK_ERR_MEMORY;
    }
    return GLK_OK;
}

}  // namespace

extern "C" {

GLK_API int32_t GLK_Alloc(GLK_HANDLE* handle) {
    if (!handle)
        return GLK_ERR_ARG;
    *handle = 0;
    try {
        // Built before the lock is taken, so other handles do not wait for this allocation.
        auto labeller = std::make_unique<Labeller>();
        std::lock_guard<std::mutex> guard(g_tableLock);
        size_t i = 0;
        while (i < g_slots.size() && g_slots[i].labeller)
            ++i;
        if (i == g_slots.size()) {
            // Slot number plus 1 must fit into 16 bits, which limits the table to 65535 slots.
            if (g_slots.size() >= kSlotMask)
                return GLK_ERR_MEMORY;
            g_slots.emplace_back();
        }
        Slot& s = g_slots[i];
        s.generation = (s.generation + 1) & 0xFFFF;
        s.labeller = std::move(labeller);
        *handle = (s.generation << kSlotBits) | static_cast<uint32_t>(i + 1);
    } catch (const std::bad_alloc&) {
        return GLK_ERR_MEMORY;
    }
    return GLK_OK;
}

GLK_API int32_t GLK_Free(GLK_HANDLE handle) {
    // Declared before the guard so that it is destroyed after it: the memory is released once the
    // table is unlocked.
    std::unique_ptr<Labeller> gone;
    std::lock_guard<std::mutex> guard(g_tableLock);
    const uint32_t slot = handle & kSlotMask;
    if (slot == 0 || slot > g_slots.size())
        return GLK_ERR_HANDLE;
    Slot& s = g_slots[slot - 1];
    if (!s.labeller || s.generation != (handle >> kSlotBits))
        return GLK_ERR_HANDLE;
    gone = std::move(s.labeller);
    return GLK_OK;
}

// Drops the results but keeps the settings, so GLK_Run can follow without another GLK_Set.
GLK_API int32_t GLK_Reset(GLK_HANDLE handle) {
    Labeller* lb = Find(handle);
    if (!lb)
        return GLK_ERR_HANDLE;
    lb->runs.clear();
    lb->records.clear();
    return GLK_OK;
}

GLK_API int32_t GLK_Set(GLK_HANDLE handle, const GLK_SETTINGS* settings) {
    Labeller* lb = Find(handle);
    if (!lb)
        return GLK_ERR_HANDLE;
    if (!settings)
        return GLK_ERR_ARG;
    const GLK_SETTINGS& s = *settings;
    const bool sameRect = s.rect.left == s.rectCopy.left && s.rect.top == s.rectCopy.top &&
                          s.rect.right == s.rectCopy.right && s.rect.bottom == s.rectCopy.bottom;
    // All checks come before the first write, so a refused block leaves the earlier settings and
    // results in force. The rectangle may reach outside the image, as it is clipped below.
    if (s.width <= 0 || s.height <= 0 || s.width > 65535 || s.height > 65535 || s.channels != 1 ||
        s.version != 1 || s.minSize < 0 || s.threshold < 0 || s.threshold > 254 || !sameRect) {
        return GLK_ERR_SETTINGS;
    }
    lb->settings = s;
    lb->rect = Clip(s.rect, s.width, s.height);
    lb->minSize = s.minSize;
    lb->runs.clear();
    lb->records.clear();
    lb->isSet = true;
    return GLK_OK;
}

// Clips against the full image, so a later call can widen the area again. Results of the last run
// stay readable until the next one.
GLK_API int32_t GLK_SetRect(GLK_HANDLE handle, const GLK_RECT* rect) {
    Labeller* lb = Find(handle);
    if (!lb)
        return GLK_ERR_HANDLE;
    if (!rect)
        return GLK_ERR_ARG;
    if (!lb->isSet)
        return GLK_ERR_NOT_SET;
    lb->rect = Clip(*rect, lb->settings.width, lb->settings.height);
    return GLK_OK;
}

// Takes effect at the next GLK_Run. A later GLK_Set overwrites it with the block's own minimum.
GLK_API int32_t GLK_SetSizeFilter(GLK_HANDLE handle, int32_t minSize) {
    Labeller* lb = Find(handle);
    if (!lb)
        return GLK_ERR_HANDLE;
    if (minSize < 0)
        return GLK_ERR_ARG;
    lb->minSize = minSize;
    return GLK_OK;
}

GLK_API int32_t GLK_Run(GLK_HANDLE handle, const uint8_t* image, int32_t stride) {
    Labeller* lb = Find(handle);
    if (!lb)
        return GLK_ERR_HANDLE;
    if (!lb->isSet)
        return GLK_ERR_NOT_SET;
    // A stride of 0 means rows without padding and is replaced by the width below.
    if (!image || stride < 0 || (stride != 0 && stride < lb->settings.width))
        return GLK_ERR_ARG;
    try {
        return Label(*lb, image, stride == 0 ? lb->settings.width : stride);
    } catch (const std::bad_alloc&) {
        // A run cut short may leave partial lists; clearing them makes later queries report no
        // regions.
        lb->runs.clear();
        lb->records.clear();
        return GLK_ERR_MEMORY;
    }
}

GLK_API int32_t GLK_Get(GLK_HANDLE handle, int32_t index, GLK_BLOB_INFO* info) {
    Labeller* lb = Find(handle);
    if (!lb)
        return GLK_ERR_HANDLE;
    if (!info)
        return GLK_ERR_ARG;
    // Indexes start at 1 and match the label in the record.
    if (index < 1 || index > static_cast<int32_t>(lb->records.size()))
        return GLK_ERR_INDEX;
    *info = lb->records[index - 1];
    return GLK_OK;
}

// Writes the region's pixels in raster order and returns how many were written. A buffer of the
// record's count holds them all; a smaller one is filled to its capacity.
GLK_API int32_t GLK_GetPoint(GLK_HANDLE handle, int32_t label, GLK_POINT* points,
                             int32_t capacity) {
    Labeller* lb = Find(handle);
    if (!lb)
        return GLK_ERR_HANDLE;
    if (!points || capacity < 0)
        return GLK_ERR_ARG;
    if (label < 1 || label > static_cast<int32_t>(lb->records.size()))
        return GLK_ERR_INDEX;
    int32_t written = 0;
    for (int32_t k = lb->labelStart[label - 1]; k < lb->labelStart[label]; ++k) {
        const Run& run = lb->runs[lb->labelRuns[k]];
        for (int32_t x = run.x0; x <= run.x1 && written < capacity; ++x) {
            points[written++] = GLK_POINT{x, run.y};
        }
        if (written == capacity)
            break;
    }
    return written;
}

// Null runs with capacity 0 return the number of runs, so a caller can size its buffer and call
// again.
GLK_API int32_t GLK_GetRuns(GLK_HANDLE handle, int32_t label, GLK_RUN* runs, int32_t capacity) {
    Labeller* lb = Find(handle);
    if (!lb)
        return GLK_ERR_HANDLE;
    if ((!runs && capacity != 0) || capacity < 0)
        return GLK_ERR_ARG;
    if (label < 1 || label > static_cast<int32_t>(lb->records.size()))
        return GLK_ERR_INDEX;
    const int32_t first = lb->labelStart[label - 1], count = lb->labelStart[label] - first;
    if (!runs)
        return count;
    const int32_t written = std::min(count, capacity);
    for (int32_t k = 0; k < written; ++k) {
        const Run& run = lb->runs[lb->labelRuns[first + k]];
        runs[k] = GLK_RUN{run.y, run.x0, run.x1};
    }
    return written;
}

// After sorting, a record's position no longer tells its label; use its label field for
// GLK_GetPoint and GLK_GetRuns.
GLK_API int32_t GLK_SortByArea(GLK_BLOB_INFO* records, int32_t first, int32_t last, int32_t order) {
    return SortRecords(records, first, last, order, [](const GLK_BLOB_INFO& r) { return r.count; });
}

GLK_API int32_t GLK_SortByCx(GLK_BLOB_INFO* records, int32_t first, int32_t last, int32_t order) {
    return SortRecords(records, first, last, order, [](const GLK_BLOB_INFO& r) { return r.cx; });
}

}  // extern "C"
