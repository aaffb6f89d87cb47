// Writes colormap.bin: for each palette n, 1536 bytes at n x 1536: the normal
// table (256 RGB triplets, grey level 0 first), then the alternate table, which
// is the normal one in reverse order (the inverted palette).
#include <cstdio>

#include "extern/velquin/palettes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkcolormap OUTPUT\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = true;
    for (int n = 0; n < velquin::kPaletteCount && ok; ++n) {
        uint8_t normal[velquin::kPaletteBytes];
        uint8_t alternate[velquin::kPaletteBytes];
        velquin::BuildPalette(n, normal);
        for (int level = 0; level < 256; ++level) {
            for (int c = 0; c < 3; ++c) {
                alternate[level * 3 + c] = normal[(255 - level) * 3 + c];
            }
        }
        ok = std::fwrite(normal, 1, sizeof normal, out) == sizeof normal &&
             std::fwrite(alternate, 1, sizeof alternate, out) == sizeof alternate;
    }
    if (std::fclose(out) != 0) {
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "mkcolormap: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
