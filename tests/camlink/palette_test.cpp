// Palettes from colormap.bin, grey-to-palette images, and the colour bar and
// markers drawn into an image.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "camlink/irvex.h"
#include "platform/dc/dc.h"
#include "platform/gfx/dc_qt.h"
#include "platform/os/module.h"

namespace {

// Text needs a running GUI application; the tests draw off screen.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A platform already chosen in the environment is kept. The variable must be set before
        // the application is built, because Qt reads it in the constructor.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these are static and not locals of SetUp.
        static int argc = 1;
        static char name[] = "camlink_palette_test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application while the test program is still running, not during static
    // destruction at exit.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QGuiApplication> m_app;
};
// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* g_qt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A file that cannot be opened gives an empty vector and no error, which is why the callers check
// the size before they use the content.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

class PaletteFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test programs running at the same time out of each
        // other's folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("irvex_palette_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        // The program folder is a global setting, so it must stop naming m_dir before that folder
        // is removed.
        pv::SetProgramFolder("");
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path m_dir;
};

TEST_F(PaletteFile, TablesComeFromTheirOffsets) {
    pv::SetProgramFolder(PYROVANT_PROGRAM_DIR);
    // The macro is joined to the name as adjacent string literals, so it must itself be a literal
    // that ends in a separator.
    const std::vector<uint8_t> file = ReadFile(PYROVANT_PROGRAM_DIR "colormap.bin");
    // Thirteen palettes of two tables each, a table being 256 entries of 3 bytes: 2 * 768 = 1536,
    // and 19968 bytes in all. The check also keeps the iterator arithmetic below within the file.
    ASSERT_EQ(file.size(), 13u * 1536u) << "colormap.bin is built beside the program";
    for (int32_t n = 0; n < IRF_PALETTE_COUNT; ++n) {
        for (int32_t alternate : {0, 1}) {
            uint8_t lut[768];
            ASSERT_EQ(GetImageLUT(lut, n, alternate), IRF_OK);
            // The normal table comes first and the alternate right behind it. Palette 2's
            // alternate table, for example, starts at 2 * 1536 + 768 = 3840.
            const size_t at = n * 1536 + alternate * 768;
            EXPECT_TRUE(std::equal(lut, lut + 768, file.begin() + at)) << n << " " << alternate;
            uint8_t viaDider[768];
            // Multiplying by 7 passes 0 or 7, which shows that a nonzero value other than 1 also
            // selects the alternate table. Note that the destination is the last argument here and
            // the first in GetImageLUT.
            ASSERT_EQ(DIDER_GetImageLUT(IRF_PALETTE_TYPE_T(n), alternate * 7, viaDider), IRF_OK);
            EXPECT_TRUE(std::equal(lut, lut + 768, viaDider));
        }
    }
    // Palette 12's alternate table is the file's last 768 bytes, 19200..19967.
    uint8_t last[768];
    ASSERT_EQ(GetImageLUT(last, 12, 1), IRF_OK);
    EXPECT_TRUE(std::equal(last, last + 768, file.begin() + 19200));
    // The alternate table is the normal one upside down.
    uint8_t iron[768], ironAlt[768];
    ASSERT_EQ(GetImageLUT(iron, IRF_PALETTE_IRON, 0), IRF_OK);
    ASSERT_EQ(GetImageLUT(ironAlt, IRF_PALETTE_IRON, 1), IRF_OK);
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c) {
            // Whole entries swap places, but the three bytes inside an entry keep their order.
            ASSERT_EQ(iron[v * 3 + c], ironAlt[(255 - v) * 3 + c]);
        }
    // Grey runs black to white, its inverse white to black.
    uint8_t grey[768], inverse[768];
    ASSERT_EQ(GetImageLUT(grey, IRF_PALETTE_WHITE_HOT, 0), IRF_OK);
    ASSERT_EQ(GetImageLUT(inverse, IRF_PALETTE_BLACK_HOT, 0), IRF_OK);
    for (int v = 0; v < 256; ++v) {
        // One byte of each entry is sampled, the first for grey and the second for its inverse.
        EXPECT_EQ(grey[v * 3], v);
        EXPECT_EQ(inverse[v * 3 + 1], 255 - v);
    }
}

TEST_F(PaletteFile, MissingShortFileAndBadArguments) {
    uint8_t lut[768];
    // m_dir is still empty at this point, so the lookup finds no file to open.
    pv::SetProgramFolder(m_dir.string());
    EXPECT_EQ(GetImageLUT(lut, 0, 0), IRF_ERR_FILE_OPEN) << "no colormap.bin";
    EXPECT_EQ(DIDER_GetImageLUT(IRF_PALETTE_IRON, 0, lut), IRF_ERR_FILE_OPEN);

    // One byte short of thirteen palettes.
    std::vector<uint8_t> file = ReadFile(PYROVANT_PROGRAM_DIR "colormap.bin");
    ASSERT_EQ(file.size(), 13u * 1536u);
    {
        std::ofstream out(m_dir / "colormap.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size() - 1));
    }
    // This table needs bytes 19200 to 19967, and the last of them is missing.
    EXPECT_EQ(GetImageLUT(lut, 12, 1), IRF_ERR_BUFFER);
    // The same palette's normal table ends at byte 19199 and is complete. A short file is
    // therefore refused only for a table that it cannot fill, not as a whole.
    EXPECT_EQ(GetImageLUT(lut, 12, 0), IRF_OK);
    struct Case {
        int32_t palette;
        int16_t expected;
    } cases[] = {
        {0, IRF_OK}, {13, IRF_ERR_BUFFER}, {-1, IRF_ERR_BUFFER}, {1000000, IRF_ERR_BUFFER}};
    // Palette 13 would start at 19968, past the end, and -1 would start before the file. The
    // offset for 1000000 is 1,536,000,000, which still fits in 32 bits, so that row tests the
    // range and not overflow.
    for (const Case& c : cases) {
        EXPECT_EQ(GetImageLUT(lut, c.palette, 0), c.expected) << c.palette;
        // Any 32-bit number is a palette number the forwarder may be handed.
        EXPECT_EQ(DIDER_GetImageLUT(IRF_PALETTE_TYPE_T(c.palette), 0, lut), c.expected)
            << c.palette;
    }
    EXPECT_EQ(GetImageLUT(nullptr, 0, 0), IRF_ERR_BUFFER);
}

// A table whose entry v is (v, 255 - v, v / 2), so every entry is told apart.
std::vector<uint8_t> RampTable() {
    // Entry 200, for example, is (200, 55, 100). The channels differ as well, so a swapped byte
    // order shows.
    std::vector<uint8_t> t(768);
    for (int v = 0; v < 256; ++v) {
        t[v * 3] = uint8_t(v);
        t[v * 3 + 1] = uint8_t(255 - v);
        t[v * 3 + 2] = uint8_t(v / 2);
    }
    return t;
}

struct Arrangement {
    // Mirror reverses the pixels within each row, flip reverses the order of the rows, and both
    // together make half a turn.
    int32_t mirror, flip;
    std::vector<uint8_t> source;  // input grey value behind each output pixel
};

TEST(GreyToPalette, EveryDepthMirrorAndFlip) {
    const auto table = RampTable();
    // 3 x 2 image 10..15: rows and columns told apart.
    const std::vector<uint8_t> grey = {10, 11, 12, 13, 14, 15};
    const Arrangement arrangements[] = {
        {0, 0, {10, 11, 12, 13, 14, 15}},
        {1, 0, {12, 11, 10, 15, 14, 13}},
        {0, 1, {13, 14, 15, 10, 11, 12}},
        {1, 1, {15, 14, 13, 12, 11, 10}},
    };
    for (const Arrangement& a : arrangements) {
        // Six pixels and a seventh element as a guard, whose fill value must survive the call. The
        // other depths do the same; at 24 bits the guard is byte 18.
        std::vector<uint32_t> c32(7, 0xAAAAAAAA);
        ASSERT_EQ(GetGrayToPaletteImage(grey.data(), c32.data(), 3, 2, table.data(), 32, a.mirror,
                                        a.flip),
                  IRF_OK);
        std::vector<uint16_t> c16(7, 0xAAAA);
        ASSERT_EQ(GetGrayToPaletteImage(grey.data(), c16.data(), 3, 2, table.data(), 16, a.mirror,
                                        a.flip),
                  IRF_OK);
        std::vector<uint8_t> c24(19, 0xAA);
        ASSERT_EQ(GetGrayToPaletteImage(grey.data(), c24.data(), 3, 2, table.data(), 24, a.mirror,
                                        a.flip),
                  IRF_OK);
        for (int i = 0; i < 6; ++i) {
            const int v = a.source[i];
            const uint8_t* e = &table[v * 3];
            // The first table byte goes to bits 16 to 23 and the top byte is zero. Grey 10 has the
            // entry (10, 245, 5) and becomes 0x000AF505.
            EXPECT_EQ(c32[i], uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2])
                << a.mirror << a.flip << " pixel " << i;
            // Packs 5, 6 and 5 bits by dropping the low ones. Grey 10 gives 1 << 11 | 61 << 5 | 0,
            // which is 0x0FA0.
            EXPECT_EQ(c16[i], (e[0] >> 3) << 11 | (e[1] >> 2) << 5 | e[2] >> 3)
                << a.mirror << a.flip << " pixel " << i;
            // 24 bits: the bytes of entry 255 - v, in table order.
            const uint8_t* f = &table[(255 - v) * 3];
            // Grey 10 uses entry 245 here, so its bytes are 245, 10, 122. Pixels are indexed
            // without row padding: the second row starts at byte 9, not at 12 as it would in an
            // image with rows aligned to 4 bytes.
            EXPECT_EQ(c24[i * 3 + 0], f[0]) << a.mirror << a.flip << " pixel " << i;
            EXPECT_EQ(c24[i * 3 + 1], f[1]);
            EXPECT_EQ(c24[i * 3 + 2], f[2]);
        }
        EXPECT_EQ(c32[6], 0xAAAAAAAAu);
        EXPECT_EQ(c16[6], 0xAAAA);
        EXPECT_EQ(c24[18], 0xAA);
    }
}

TEST(GreyToPalette, TwoByTwoAndSixteenBitPacking) {
    std::vector<uint8_t> table(768, 0);
    const uint8_t colours[4][3] = {
        {0xFF, 0x80, 0x08}, {0x07, 0x03, 0xF8}, {0x00, 0xFC, 0x00}, {0x12, 0x34, 0x56}};
    // Only the first four entries get a colour, and the grey values are 0 to 3, so each pixel
    // shows one chosen colour.
    for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 3; ++c) {
            table[v * 3 + c] = colours[v][c];
        }
    const uint8_t grey[4] = {0, 1, 2, 3};
    uint32_t c32[4];
    ASSERT_EQ(GetGrayToPaletteImage(grey, c32, 2, 2, table.data(), 32, 1, 1), IRF_OK);
    EXPECT_EQ(c32[0], 0x123456u);  // half a turn: 3, 2, 1, 0
    EXPECT_EQ(c32[1], 0x00FC00u);
    EXPECT_EQ(c32[2], 0x0703F8u);
    EXPECT_EQ(c32[3], 0xFF8008u);
    uint16_t c16[4];
    ASSERT_EQ(GetGrayToPaletteImage(grey, c16, 2, 2, table.data(), 16, 0, 0), IRF_OK);
    EXPECT_EQ(c16[0], 0xFC01);  // 11111 100000 00001
    EXPECT_EQ(c16[1], 0x001F);  // low bits of red and green dropped
    EXPECT_EQ(c16[2], 0x07E0);
    // 0x12 >> 3 is 2, 0x34 >> 2 is 13 and 0x56 >> 3 is 10, giving 0x1000 | 0x01A0 | 0x000A.
    EXPECT_EQ(c16[3], 0x11AA);
}

TEST(GreyToPalette, MissingBuffersAndOtherDepths) {
    const auto table = RampTable();
    const uint8_t grey[4] = {1, 2, 3, 4};
    uint32_t out[4] = {7, 7, 7, 7};
    EXPECT_EQ(GetGrayToPaletteImage(nullptr, out, 2, 2, table.data(), 32, 0, 0), IRF_ERR_BUFFER);
    EXPECT_EQ(GetGrayToPaletteImage(grey, nullptr, 2, 2, table.data(), 32, 0, 0), IRF_ERR_BUFFER);
    EXPECT_EQ(GetGrayToPaletteImage(grey, out, 2, 2, nullptr, 32, 0, 0), IRF_ERR_BUFFER);
    // An unsupported depth still returns IRF_OK and leaves the output alone, so a caller cannot
    // tell from the status that no image was made.
    for (int32_t bpp : {8, 15, 0, -32}) {
        EXPECT_EQ(GetGrayToPaletteImage(grey, out, 2, 2, table.data(), bpp, 0, 0), IRF_OK) << bpp;
    }
    for (uint32_t v : out) {
        EXPECT_EQ(v, 7u) << "nothing written";
    }
}

// A device context that records what it is asked to draw.
class Recorder : public pv::dc::DeviceContext, public pv::dc::Window {
public:
    struct TextCall {
        int32_t x, y;
        std::string text;
        pv::dc::Font font;
    };
    Recorder(int32_t w, int32_t h) : m_w(w), m_h(h) {}
    // One Recorder serves as both context and window, so the size given to its constructor is also
    // the client area from which the bar is laid out.
    pv::Rect ClientRect() const override { return {0, 0, m_w, m_h}; }
    // The new context keeps its own lists and Blit copies nothing, so only calls made directly on
    // the outer Recorder reach the tests.
    std::unique_ptr<pv::dc::DeviceContext> CreateCompatible(int32_t w, int32_t h) override {
        return std::make_unique<Recorder>(w, h);
    }
    void FillRect(const pv::Rect&, pv::dc::Colour) override {}
    void Line(int32_t, int32_t y0, int32_t x1, int32_t, pv::dc::Colour) override {
        // Keeps the end x and the start y only. That is enough for horizontal ticks, whose length
        // follows from the axis position.
        m_lines.push_back({x1, y0});
    }
    void Text(int32_t x, int32_t y, const std::string& text, const pv::dc::Font& font,
              pv::dc::Colour) override {
        m_texts.push_back({x, y, text, font});
    }
    void GradientTriangle(const pv::dc::Vertex&, const pv::dc::Vertex&,
                          const pv::dc::Vertex&) override {}
    void Blit(int32_t, int32_t, int32_t, int32_t, const pv::dc::DeviceContext&, int32_t,
              int32_t) override {}

    std::vector<TextCall> m_texts;
    std::vector<std::pair<int32_t, int32_t>> m_lines;  // end x, y of each line

private:
    int32_t m_w, m_h;
};

constexpr int32_t kW = 400, kH = 300;  // bar at x0 = 270; 264 rows of bar from y 18
// The bar area starts 130 pixels from the right edge. The 264 rows are the height less an 18-pixel
// label box at the top and another at the bottom.
constexpr int32_t kX0 = kW - 130;

// The expected row of a temperature, linear from top at row 18 to bottom at row kH - 18. For 20 to
// 40 degrees, 30 gives 18 + 10 * 264 / 20 = 150, and 31 gives 136.8, rounded to 137.
int32_t YOf(float t, float top, float bottom) {
    return int32_t(std::lround(18 + (top - t) * (kH - 36) / (top - bottom)));
}

TEST(ColorBar, LabelsAndMajorTicks) {
    const auto table = RampTable();
    struct Case {
        const char* what;
        // Both are in Celsius whatever the unit. The limits are centre plus and minus half the
        // span, converted afterwards: 30 and 20 give 20 to 40, or 68 to 104 in Fahrenheit.
        float centre, span;
        int32_t unit;
        // The degree sign is written as its two UTF-8 bytes. The literals are split after it
        // because C and F are hex digits and would otherwise be taken into the \xB0 escape.
        std::string topLabel, bottomLabel;
        // The topmost tick is drawn first, then the others from the bottom up. They start at the
        // first whole degree within the limits: Kelvin starts at 294 for a limit of 293.15 and
        // goes in steps of 5 to 309, since 314 would be above the range.
        std::vector<std::string> ticks;  // in drawing order
    } cases[] = {
        {"20 to 40 Celsius",
         30,
         20,
         IRF_UNIT_CELSIUS,
         "40.00\xC2\xB0"
         "C",
         "20.00\xC2\xB0"
         "C",
         {"40", "20", "25", "30", "35"}},
        {"68 to 104 Fahrenheit",
         30,
         20,
         IRF_UNIT_FAHRENHEIT,
         "104.00\xC2\xB0"
         "F",
         "68.00\xC2\xB0"
         "F",
         {"98", "68", "78", "88"}},
        {"Kelvin",
         30,
         20,
         IRF_UNIT_KELVIN,
         "313.15\xC2\xB0"
         "K",
         "293.15\xC2\xB0"
         "K",
         {"309", "294", "299", "304"}},
        {"narrow: steps of 1",
         36.5f,
         3,
         IRF_UNIT_CELSIUS,
         "38.00\xC2\xB0"
         "C",
         "35.00\xC2\xB0"
         "C",
         {"38", "35", "36", "37"}},
        {"steps of 2",
         30,
         8,
         IRF_UNIT_CELSIUS,
         "34.00\xC2\xB0"
         "C",
         "26.00\xC2\xB0"
         "C",
         {"34", "26", "28", "30", "32"}},
        {"below zero",
         -5,
         9,
         IRF_UNIT_CELSIUS,
         "-0.50\xC2\xB0"
         "C",
         "-9.50\xC2\xB0"
         "C",
         {"-1", "-9", "-7", "-5", "-3"}},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so texts 0 and 1 are the limits and everything from index
        // 2 on is a tick label.
        Recorder rec(kW, kH);
        DrawColorBar(&rec, &rec, table.data(), c.centre, c.span, c.unit, 0);
        ASSERT_GE(rec.m_texts.size(), 2u) << c.what;
        EXPECT_EQ(rec.m_texts[0].text, c.topLabel) << c.what;
        EXPECT_EQ(rec.m_texts[0].x, kX0);
        EXPECT_EQ(rec.m_texts[0].y, 0);
        EXPECT_EQ(rec.m_texts[0].font.face, "Arial");
        EXPECT_EQ(rec.m_texts[0].font.height, 17);
        EXPECT_TRUE(rec.m_texts[0].font.bold);
        EXPECT_EQ(rec.m_texts[1].text, c.bottomLabel) << c.what;
        EXPECT_EQ(rec.m_texts[1].y, kH - 18);
        std::vector<std::string> ticks;
        for (size_t i = 2; i < rec.m_texts.size(); ++i) {
            const auto& t = rec.m_texts[i];
            ticks.push_back(t.text);
            // The axis is at 43 and a major tick is 8 long, which leaves 2 pixels between the tick
            // and its label.
            EXPECT_EQ(t.x, kX0 + 53);
            EXPECT_EQ(t.font.height, 16);
            EXPECT_FALSE(t.font.bold);
        }
        EXPECT_EQ(ticks, c.ticks) << c.what;
    }
}

TEST(ColorBar, TickPositions) {
    const auto table = RampTable();
    Recorder rec(kW, kH);
    DrawColorBar(&rec, &rec, table.data(), 30, 20, IRF_UNIT_CELSIUS, 0);
    // Major labels stand 8 pixels above their ticks at y(T).
    for (size_t i = 2; i < rec.m_texts.size(); ++i) {
        const int t = std::stoi(rec.m_texts[i].text);
        // One pixel of tolerance allows for rounding that differs from YOf.
        EXPECT_NEAR(rec.m_texts[i].y + 8, YOf(float(t), 40, 20), 1) << t;
    }
    // Ticks run right from the axis: majors 8 long, minors 3 at every degree.
    int majors = 0, minors = 0;
    for (const auto& [endX, y] : rec.m_lines) {
        // Ticks are recognised by where they end, 321 for majors and 316 for minors; other lines,
        // such as the axis, are passed over.
        if (endX == kX0 + 43 + 8) {
            ++majors;
        }
        if (endX == kX0 + 43 + 3) {
            ++minors;
            EXPECT_GE(y, 18);
            EXPECT_LE(y, kH - 18);
        }
    }
    EXPECT_EQ(majors, 5);
    // 20 to 40 holds 21 whole degrees, and 5 of them carry a major tick.
    EXPECT_EQ(minors, 16);  // 4 between each pair of majors
}

TEST(ColorBar, DegenerateRangesStillDraw) {
    const auto table = RampTable();
    struct Case {
        const char* what;
        float centre, span;
        int32_t unit;
        // Two texts are the limits alone. The unknown unit gives the reverse: the five tick labels
        // of 20 to 40 without the limits.
        size_t texts;
    } cases[] = {
        {"zero span: limits only", 30, 0, IRF_UNIT_CELSIUS, 2},
        {"unknown unit: no limits", 30, 20, 7, 5},
        {"far too wide for a scale", 0, 1e12f, IRF_UNIT_CELSIUS, 2},
        {"not a number", NAN, 20, IRF_UNIT_CELSIUS, 2},
    };
    for (const Case& c : cases) {
        Recorder rec(kW, kH);
        DrawColorBar(&rec, &rec, table.data(), c.centre, c.span, c.unit, 0);
        EXPECT_EQ(rec.m_texts.size(), c.texts) << c.what;
    }
    Recorder small(200, 20);  // shorter than the two label boxes
    // The height left for the bar is 20 - 36 = -16, so this passes by returning at all; no result
    // is checked.
    DrawColorBar(&small, &small, table.data(), 30, 20, IRF_UNIT_CELSIUS, 0);
    Recorder none(kW, kH);
    DrawColorBar(&none, &none, nullptr, 30, 20, IRF_UNIT_CELSIUS, 0);
    EXPECT_TRUE(none.m_texts.empty()) << "no table, palette shown: nothing drawn";
    DrawColorBar(&none, &none, nullptr, 30, 20, IRF_UNIT_CELSIUS, 1);
    EXPECT_FALSE(none.m_texts.empty()) << "no table needed when the palette is hidden";
    // A missing context or window must be noticed before it is used. These two calls have no
    // result to compare and pass if they return.
    DrawColorBar(nullptr, &none, table.data(), 30, 20, 0, 0);
    DrawColorBar(&none, nullptr, table.data(), 30, 20, 0, 0);
}

// Red is in the lowest byte, so this is red 0x88, green 0xAB, blue 0xDA. The marker test below
// takes pixels apart in the same order.
constexpr pv::dc::Colour kFrame = 0x00DAAB88;

TEST(ColorBar, PixelsOfTheBar) {
    const auto table = RampTable();
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    pv::gfx::ImageDC dc(&image);
    DrawColorBar(&dc, &dc, table.data(), 30, 20, IRF_UNIT_CELSIUS, 0);
    auto colourOf = [&](int entry) {
        return pv::dc::Rgb(table[entry * 3], table[entry * 3 + 1], table[entry * 3 + 2]);
    };
    // The same 264 rows that YOf scales over, here for whole pixel rows.
    const int32_t bar = kH - 36;
    for (int32_t k : {0, 1, bar / 2, bar - 1}) {
        // Row 0 shows entry 255 and the entries fall going down: row 132 gives 255 - 127 = 128.
        // Integer division makes the last row, 263, entry 1 and not 0.
        EXPECT_EQ(dc.Pixel(kX0 + 78, 18 + k), colourOf(255 - 255 * k / bar)) << "row " << k;
    }
    EXPECT_EQ(dc.Pixel(kX0, 150), 0u) << "black left edge";
    EXPECT_EQ(dc.Pixel(kX0 + 20, 150), 0x00FFFFFFu) << "white beside the bar";
    EXPECT_EQ(dc.Pixel(kX0 + 46, 100), kFrame) << "frame strip";
    EXPECT_EQ(dc.Pixel(kX0 + 52, 100), colourOf(255 - 255 * 82 / bar)) << "bar right of the strip";
    EXPECT_EQ(dc.Pixel(kX0 + 43, 100), 0u) << "axis";
    EXPECT_EQ(dc.Pixel(kX0 - 1, 100), pv::dc::Rgb(10, 20, 30)) << "left of the bar untouched";
    EXPECT_EQ(dc.Pixel(kX0 + 80, 100), pv::dc::Rgb(10, 20, 30)) << "right of the bar untouched";
    EXPECT_EQ(dc.Pixel(kX0 + 79, 1), kFrame) << "top label box";
    EXPECT_EQ(dc.Pixel(kX0 + 79, kH - 1), kFrame) << "bottom label box";
    // The major tick at 30 degrees is 8 pixels long, the minor one at 31 is 3.
    const int32_t y30 = YOf(30, 40, 20), y31 = YOf(31, 40, 20);
    // A tick includes the axis pixel and excludes its end: the major one covers x0 + 43 to x0 +
    // 50, the minor one x0 + 43 to x0 + 45. The pixel after each must be frame colour again.
    EXPECT_EQ(dc.Pixel(kX0 + 50, y30), 0u);
    EXPECT_EQ(dc.Pixel(kX0 + 51, y30), kFrame);
    EXPECT_EQ(dc.Pixel(kX0 + 45, y31), 0u);
    EXPECT_EQ(dc.Pixel(kX0 + 46, y31), kFrame);
    // The labels are drawn: dark pixels in the top box.
    int dark = 0;
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = kX0; x < kX0 + 80; ++x) {
            // Tests the red byte only. The frame's red is 0x88, so the box itself does not count,
            // only the text on it.
            dark += (dc.Pixel(x, y) & 0xFF) < 0x40;
        }
    // A low threshold, because the number of dark pixels depends on the font the machine provides.
    EXPECT_GT(dark, 20);
}

TEST(ColorBar, HiddenPaletteKeepsOnlyTheScale) {
    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    pv::gfx::ImageDC dc(&image);
    const auto table = RampTable();
    DrawColorBar(&dc, &dc, table.data(), 30, 20, IRF_UNIT_CELSIUS, 1);
    EXPECT_EQ(dc.Pixel(kX0 + 20, 150), pv::dc::Rgb(10, 20, 30)) << "left half not copied";
    // With the palette shown the strip is checked from x0 + 46; here it already shows at x0 + 44.
    // Row 151 is used because the major tick for 30 degrees lies on row 150 and would be black
    // there.
    EXPECT_EQ(dc.Pixel(kX0 + 44, 151), kFrame) << "strip copied to x0 + 43";
    EXPECT_EQ(dc.Pixel(kX0 + 70, 151), 0x00FFFFFFu) << "no colours";
    EXPECT_EQ(dc.Pixel(kX0 + 43, 100), 0u) << "axis";
}

TEST(Markers, TrianglesBlendToYellowAtTheirTips) {
    pv::gfx::ImageDC dc(100, 100);
    // With the tips on row 50, the minimum's base is at row 33 and the maximum's at row 67. The
    // rows sampled below lie just inside or just outside these.
    DrawMinMaxPos(&dc, 30, 50, 70, 50, 10);  // base 17 pixels from each tip
    auto red = [&](int x, int y) { return dc.Pixel(x, y) & 0xFF; };
    auto green = [&](int x, int y) { return (dc.Pixel(x, y) >> 8) & 0xFF; };
    auto blue = [&](int x, int y) { return (dc.Pixel(x, y) >> 16) & 0xFF; };
    // Minimum: tip at the point, base above, blue at the base.
    EXPECT_EQ(dc.Pixel(30, 50), pv::dc::Rgb(255, 255, 0));
    // Row 34 is one row from the base, so the colour is still about 16/17 blue. Row 48 is two rows
    // from the tip and mostly yellow, which means high red and little blue. The wide limits leave
    // room for differences in interpolation.
    EXPECT_GT(blue(30, 34), 200u);
    EXPECT_LT(red(30, 34), 60u);
    EXPECT_GT(red(30, 48), 200u);
    EXPECT_LT(blue(30, 48), 60u);
    EXPECT_EQ(dc.Pixel(30, 52), 0x00FFFFFFu) << "nothing below the tip";
    EXPECT_EQ(dc.Pixel(30, 31), 0x00FFFFFFu) << "nothing above the base";
    EXPECT_EQ(dc.Pixel(21, 45), 0x00FFFFFFu) << "outside the sloping edge";
    // Maximum: tip at the point, base below, red at the base.
    EXPECT_EQ(dc.Pixel(70, 50), pv::dc::Rgb(255, 255, 0));
    EXPECT_GT(red(70, 66), 200u);
    EXPECT_LT(green(70, 66), 60u);
    // Red and yellow both lack blue, so a blend between them must stay near zero here, halfway
    // down the triangle.
    EXPECT_LT(blue(70, 60), 10u);
    EXPECT_EQ(dc.Pixel(70, 48), 0x00FFFFFFu);
    EXPECT_EQ(dc.Pixel(70, 69), 0x00FFFFFFu);
    // A null context has to be ignored; returning without a crash is the whole check.
    DrawMinMaxPos(nullptr, 1, 1, 2, 2, 3);
}

}  // namespace
