/*
 * Expands short lists of colour stops into full tables of 256 RGB colours. A palette number
 * selects an entry of kPalettes, which points to its stops; BuildPalette walks the grey levels
 * upwards, finds the two stops around each level and lets Mix blend every channel between them.
 * The data is constant and there is no other state, so calls need no lock and no set-up. Numbers
 * outside the table are refused by both public functions.
 */
#include "extern/velquin/palettes.h"

#include <cstddef>

namespace velquin {
namespace {

// Levels must rise strictly, since BuildPalette divides by the difference between neighbours.
struct Stop {
    uint8_t level;  // grey level the colour belongs to; stops ascend, first 0, last 255
    uint8_t r, g, b;
};

// Points at constant arrays and string literals, so nothing is owned. At least two stops are
// needed, because BuildPalette reads a pair even at level 0.
struct Palette {
    const char* name;
    const Stop* stops;
    size_t count;
};

// Colours between two stops are interpolated linearly.
constexpr Stop kWhiteHot[] = {{0, 0, 0, 0}, {255, 255, 255, 255}};
constexpr Stop kIron[] = {{0, 0, 0, 0},        {32, 30, 0, 110},    {80, 130, 0, 150},
                          {128, 210, 40, 90},  {170, 240, 100, 20}, {210, 252, 175, 0},
                          {240, 255, 230, 90}, {255, 255, 255, 240}};
constexpr Stop kRainbow[] = {{0, 0, 0, 96},    {36, 0, 0, 255},     {88, 0, 220, 255},
                             {128, 0, 220, 0}, {168, 255, 255, 0},  {212, 255, 64, 0},
                             {240, 255, 0, 0}, {255, 255, 255, 255}};
// With only two stops the search in BuildPalette does not advance, and the whole range is one
// ramp.
constexpr Stop kBlackHot[] = {{0, 255, 255, 255}, {255, 0, 0, 0}};
constexpr Stop kHotMetal[] = {
    {0, 0, 0, 0}, {96, 200, 0, 0}, {176, 255, 160, 0}, {224, 255, 240, 64}, {255, 255, 255, 255}};
constexpr Stop kArctic[] = {{0, 0, 8, 32},        {80, 0, 70, 170},     {140, 60, 170, 240},
                            {180, 200, 230, 255}, {200, 255, 210, 100}, {230, 255, 150, 20},
                            {255, 255, 255, 200}};
constexpr Stop kLava[] = {{0, 16, 16, 40},     {64, 40, 80, 140},  {110, 60, 150, 120},
                          {150, 200, 180, 60}, {190, 230, 90, 30}, {230, 200, 20, 20},
                          {255, 255, 255, 255}};
// Two hue cycles: more visible steps for small temperature differences.
constexpr Stop kRainbowHighContrast[] = {
    {0, 0, 0, 0},        {25, 0, 0, 255},  {50, 0, 255, 255},  {75, 0, 255, 0},
    {100, 255, 255, 0},  {125, 255, 0, 0}, {150, 255, 0, 255}, {175, 0, 0, 255},
    {200, 0, 255, 255},  {215, 0, 255, 0}, {230, 255, 255, 0}, {245, 255, 0, 0},
    {255, 255, 255, 255}};
constexpr Stop kFusion[] = {
    {0, 0, 0, 0}, {64, 60, 0, 120}, {128, 200, 30, 90}, {192, 250, 150, 30}, {255, 255, 255, 220}};
constexpr Stop kAmber[] = {{0, 0, 0, 0}, {128, 160, 80, 0}, {255, 255, 220, 140}};
constexpr Stop kSepia[] = {{0, 20, 10, 0}, {128, 150, 100, 60}, {255, 255, 240, 210}};
constexpr Stop kGreen[] = {{0, 0, 0, 0}, {160, 0, 190, 40}, {255, 200, 255, 200}};
constexpr Stop kCoolWarm[] = {{0, 30, 40, 160}, {128, 235, 235, 235}, {255, 180, 10, 30}};

// Counts the stops with sizeof, so it must be given the array itself; a pointer would yield a
// wrong count.
#define VELQUIN_PALETTE(name, stops) \
    { name, stops, sizeof(stops) / sizeof(stops[0]) }
// Index order is the palette number of colormap.bin and IRF_PALETTE_TYPE_T.
constexpr Palette kPalettes[kPaletteCount] = {
    VELQUIN_PALETTE("White hot", kWhiteHot),
    VELQUIN_PALETTE("Iron", kIron),
    VELQUIN_PALETTE("Rainbow", kRainbow),
    VELQUIN_PALETTE("Black hot", kBlackHot),
    VELQUIN_PALETTE("Hot metal", kHotMetal),
    VELQUIN_PALETTE("Arctic", kArctic),
    VELQUIN_PALETTE("Lava", kLava),
    VELQUIN_PALETTE("Rainbow high contrast", kRainbowHighContrast),
    VELQUIN_PALETTE("Fusion", kFusion),
    VELQUIN_PALETTE("Amber", kAmber),
    VELQUIN_PALETTE("Sepia", kSepia),
    VELQUIN_PALETTE("Green", kGreen),
    VELQUIN_PALETTE("Cool warm", kCoolWarm),
};
#undef VELQUIN_PALETTE

uint8_t Mix(uint8_t a, uint8_t b, int num, int den) {
    // Rounded a + (b - a) * num / den, in integers so every build makes the same bytes.
    int v = a * den + (b - a) * num;
    // Adding den / 2 rounds to nearest. This relies on den > 0 and 0 <= num <= den, which keep v
    // from going negative. Blue of Iron at level 2 runs from 0 to 110 over 32 levels: 220 + 16 =
    // 236, and 236 / 32 gives 7.
    return static_cast<uint8_t>((v + den / 2) / den);
}

}  // namespace

// The name is a string literal, valid for the life of the program; an unknown index gives null.
const char* PaletteName(int index) {
    return index >= 0 && index < kPaletteCount ? kPalettes[index].name : nullptr;
}

bool BuildPalette(int index, uint8_t table[kPaletteBytes]) {
    if (index < 0 || index >= kPaletteCount || !table) {
        return false;
    }
    const Palette& p = kPalettes[index];
    // Kept across levels: they only rise, so the search resumes from the current segment.
    size_t s = 0;
    for (int level = 0; level < 256; ++level) {
        // The first test keeps s + 1 a valid index. Because the second is a strict >, a level
        // equal to a stop ends its segment with num == den and gets that stop's exact colour.
        while (s + 2 < p.count && level > p.stops[s + 1].level) {
            ++s;
        }
        const Stop& a = p.stops[s];
        const Stop& b = p.stops[s + 1];
        int den = b.level - a.level;
        int num = level - a.level;
        // For Iron at level 56 the stops are 32 and 80, so num = 24 and den = 48: red lies halfway
        // from 30 to 130, which is 80.
        table[level * 3 + 0] = Mix(a.r, b.r, num, den);
        table[level * 3 + 1] = Mix(a.g, b.g, num, den);
        table[level * 3 + 2] = Mix(a.b, b.b, num, den);
    }
    return true;
}

}  // namespace velquin
