/*
 * Turns values into short texts, splits texts and places rectangles, with free functions that keep
 * no state between calls. The pair lookup builds on the splitter, and today's date on the general
 * date formatter, so a change to either shows in both. Texts and rectangles come back by value;
 * the splitter appends to the caller's vector without clearing it.
 */
#include "core/util/Util.h"

#include "platform/os/format.h"
#include "platform/os/module.h"

namespace {

// The program's file version; an ELF file carries no version block.
constexpr int kFileVersion[4] = {1, 0, 5, 5};

// The sides are widened before the product: 70000 x 70000 is 4900000000, too large for 32 bits.
int64_t Area(const pv::Rect& r) {
    return static_cast<int64_t>(r.right - r.left) * static_cast<int64_t>(r.bottom - r.top);
}

}  // namespace

int SplitString(const std::string& text, char delimiter, std::vector<std::string>& out) {
    int count = 0;
    size_t start = 0;
    for (;;) {
        const size_t pos = text.find(delimiter, start);
        // "a,b," gives "a" and "b"; "," gives one empty piece, since count is already 1 at the
        // end.
        if (pos == std::string::npos) {
            // A delimiter at the very end leaves no empty last piece, but an
            // empty text is one empty piece.
            if (start < text.size() || count == 0) {
                out.push_back(text.substr(start));
                ++count;
            }
            return count;
        }
        out.push_back(text.substr(start, pos - start));
        ++count;
        start = pos + 1;
    }
}

// "k=v" gives "v"; "k=" is one piece and "a=b=c" three, so both give the empty string.
std::string GetValueOfPair(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    return SplitString(text, delimiter, pieces) == 2 ? pieces[1] : std::string();
}

// Red is the lowest byte: 0x00FF8000 gives "RGB(0, 128, 255)". The top byte is ignored.
std::string FormatRGB(uint32_t colorRef) {
    return pv::StrFormat("RGB(%d, %d, %d)", static_cast<int>(colorRef & 0xFF),
                         static_cast<int>((colorRef >> 8) & 0xFF),
                         static_cast<int>((colorRef >> 16) & 0xFF));
}

std::string GetModuleFolder() {
    std::string folder = pv::ProgramFolder();
    // The size test keeps a root folder "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string GetFileVersionText() {
    return pv::StrFormat("Ver[%d.%d.%d.%d]", kFileVersion[0], kFileVersion[1], kFileVersion[2],
                         kFileVersion[3]);
}

std::string FormatDateText(const pv::LocalTime& t) {
    return pv::StrFormat("%.4d%.2d%.2d", t.year, t.month, t.day);
}

std::string GetTodayText() {
    return FormatDateText(pv::GetLocalTime());
}

std::string GetTimeStamp() {
    // One clock reading serves all three fields, so they belong to the same second.
    const pv::LocalTime t = pv::GetLocalTime();
    return pv::StrFormat("[%.2d:%.2d:%.2d]", t.hour, t.minute, t.second);
}

std::string FormatTimeHMS(const pv::LocalTime& t) {
    return pv::StrFormat("%.2d:%.2d:%.2d", t.hour, t.minute, t.second);
}

std::string FormatDateTime(int order, const pv::LocalTime& t) {
    switch (order) {
        case 0:
            return pv::StrFormat("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour,
                                 t.minute, t.second);
        case 1:
            return pv::StrFormat("%.2d-%.2d-%.4d %.2d:%.2d:%.2d", t.month, t.day, t.year, t.hour,
                                 t.minute, t.second);
        case 2:
            return pv::StrFormat("%.2d-%.2d-%.4d %.2d:%.2d:%.2d", t.day, t.month, t.year, t.hour,
                                 t.minute, t.second);
        default:
            return std::string();
    }
}

float GetOverlapPercent(const pv::Rect& a, const pv::Rect& b) {
    pv::Rect overlap;
    if (!pv::IntersectRect(overlap, a, b))
        return 0.0f;
    // The share is of a, so the order matters: a 10 x 10 square inside a 20 x 20 one gives 100,
    // and 25 with the arguments swapped.
    return static_cast<float>(static_cast<double>(Area(overlap)) * 100.0 /
                              static_cast<double>(Area(a)));
}

pv::Rect KeepRectInside(const pv::Rect& bounds, const pv::Rect& r) {
    pv::Rect overlap;
    if (pv::IntersectRect(overlap, r, bounds)) {
        if (overlap == r)
            return r;
        // The overlap has lost what stuck out, so the opposite edge is moved to restore the size.
        // With bounds 0 to 100, columns -10 to 30 become 0 to 40, and 80 to 120 become 60 to 100.
        pv::Rect out = overlap;
        if (r.left < 0)
            out.right = r.Width();
        if (r.top < 0)
            out.bottom = r.Height();
        if (out.right < r.right)
            out.left = out.right - r.Width();
        if (out.bottom < r.bottom)
            out.top = out.bottom - r.Height();
        return out;
    }
    // Without an overlap, both edges of an axis shift by the same distance, which keeps the size:
    // columns 150 to 190 in bounds 0 to 100 move by 90 to 60 to 100.
    pv::Rect out = r;
    if (out.left < bounds.left) {
        const int32_t dx = bounds.left - out.left;
        out.left += dx;
        out.right += dx;
    }
    if (out.top < bounds.top) {
        const int32_t dy = bounds.top - out.top;
        out.top += dy;
        out.bottom += dy;
    }
    if (out.right > bounds.right) {
        const int32_t dx = out.right - bounds.right;
        out.left -= dx;
        out.right -= dx;
    }
    if (out.bottom > bounds.bottom) {
        const int32_t dy = out.bottom - bounds.bottom;
        out.top -= dy;
        out.bottom -= dy;
    }
    return out;
}
