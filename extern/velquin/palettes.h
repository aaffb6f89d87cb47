// The thirteen display palettes, built from a small table of colour stops.
// The same table makes colormap.bin (tools/mkcolormap) and the ISP object's
// paletted images, so both show the same colours.
#pragma once

#include <cstdint>

namespace velquin {

constexpr int kPaletteCount = 13;
constexpr int kPaletteBytes = 768;  // 256 triplets (red, green, blue), grey level 0 first

// Short English name of a palette, or nullptr for an index outside 0..12.
const char* PaletteName(int index);

// Fills table with palette index (256 RGB triplets). False for an unknown index.
bool BuildPalette(int index, uint8_t table[kPaletteBytes]);

}  // namespace velquin
