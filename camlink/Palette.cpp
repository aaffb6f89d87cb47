// Palettes from colormap.bin and grey images coloured through them.
#include <cstdio>
#include <string>

#include "camlink/irvex.h"
#include "platform/os/module.h"

namespace {

constexpr long kPaletteFileStride = 1536;  // normal and alternate table of one palette

// Writes the colour of each output pixel i from input pixel source(i).
template <typename Pixel, typename Colour>
void MapPixels(const uint8_t* grey, Pixel* out, int32_t width, int32_t height, bool mirror,
               bool flip, const Colour& colour) {
    for (int32_t y = 0; y < height; ++y) {
        const int32_t sy = flip ? height - 1 - y : y;
        const uint8_t* in = grey + static_cast<size_t>(sy) * width;
        Pixel* row = out + static_cast<size_t>(y) * width;
        if (mirror) {
            for (int32_t x = 0; x < width; ++x) {
                row[x] = colour(in[width - 1 - x]);
            }
        } else {
            for (int32_t x = 0; x < width; ++x) {
                row[x] = colour(in[x]);
            }
        }
    }
}

struct Rgb24 {
    uint8_t bytes[3];
};

}  // namespace

int16_t GetImageLUT(uint8_t* lut, int32_t palette, int32_t alternate) {
    if (lut == nullptr) {
        return IRF_ERR_BUFFER;
    }
    const std::string path = pv::ProgramFolder() + "colormap.bin";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    // A palette number outside the file reads nothing, rather than another palette.
    const long offset =
        palette * kPaletteFileStride + (alternate != 0 ? IRF_PALETTE_TABLE_BYTES : 0);
    size_t read = 0;
    if (palette >= 0 && std::fseek(file, offset, SEEK_SET) == 0) {
        read = std::fread(lut, 1, IRF_PALETTE_TABLE_BYTES, file);
    }
    std::fclose(file);
    return read == IRF_PALETTE_TABLE_BYTES ? IRF_OK : IRF_ERR_BUFFER;
}

int16_t DIDER_GetImageLUT(IRF_PALETTE_TYPE_T palette, int32_t alternate, uint8_t* lut) {
    return GetImageLUT(lut, palette, alternate);
}

int16_t GetGrayToPaletteImage(const uint8_t* grey, void* colour, uint16_t width, uint16_t height,
                              const uint8_t* table, int32_t bitsPerPixel, int32_t mirror,
                              int32_t flip) {
    if (grey == nullptr || colour == nullptr || table == nullptr) {
        return IRF_ERR_BUFFER;
    }
    const bool m = mirror != 0;
    const bool f = flip != 0;
    if (bitsPerPixel == 32) {
        uint32_t lut[256];
        for (int v = 0; v < 256; ++v) {
            const uint8_t* c = table + v * 3;
            lut[v] = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
        }
        MapPixels(grey, static_cast<uint32_t*>(colour), width, height, m, f,
                  [&](uint8_t v) { return lut[v]; });
    } else if (bitsPerPixel == 16) {
        uint16_t lut[256];
        for (int v = 0; v < 256; ++v) {
            const uint8_t* c = table + v * 3;
            lut[v] = static_cast<uint16_t>((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
        }
        MapPixels(grey, static_cast<uint16_t*>(colour), width, height, m, f,
                  [&](uint8_t v) { return lut[v]; });
    } else if (bitsPerPixel == 24) {
        // The 24-bit image takes its colours from the far end of the table.
        MapPixels(grey, static_cast<Rgb24*>(colour), width, height, m, f, [&](uint8_t v) {
            const uint8_t* c = table + (255 - v) * 3;
            return Rgb24{{c[0], c[1], c[2]}};
        });
    }
    return IRF_OK;
}
