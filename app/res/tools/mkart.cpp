// Draws the program's pictures: every entry of view/ResourceIds.h into the
// output folder (<id>.png or <id>.svg), a listing "<id> <type> <file>" of them
// for the resource table, and the splash picture. Icons are written as SVG and
// rasterised with the same renderer, so a PNG and its SVG form agree.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "view/ResourceIds.h"

namespace {

// ---------------------------------------------------------------- palette
// Thermal orange is the program's default highlight colour (238, 118, 41).
constexpr const char* kOrange = "#EE7629";
// Accent of the hot state in the dark theme; LightHot uses plain kOrange instead.
constexpr const char* kOrangeHot = "#FF9A4D";
constexpr const char* kTeal = "#1FB5A8";
// Used for the checked box of the light theme, where GlyphCheck swaps it in for kTeal.
constexpr const char* kTealDeep = "#138F85";

// Glyph colours of one button state.
struct Ink {
    std::string fg;       // strokes
    std::string accent;   // the detail that carries the meaning
    std::string fill;     // quiet fill inside shapes ("none" for none)
    bool thermal = true;  // the palette glyph shows colours, not greys
};

Ink DarkNormal() {
    return {"#BCC3CB", kOrange, "#2C3137"};
}
Ink DarkHot() {
    return {"#FFFFFF", kOrangeHot, "#3A4048"};
}
// Strokes and accent share one grey, so the telling detail loses its colour. With thermal false,
// GlyphPalette takes GreyStops instead of the heat colours.
Ink DarkDisabled() {
    return {"#5B626A", "#5B626A", "none", false};
}
Ink LightNormal() {
    return {"#3A4148", "#D9621A", "#E4E7EA"};
}
Ink LightHot() {
    return {"#101316", kOrange, "#D5DADF"};
}
Ink LightDisabled() {
    return {"#A7ADB3", "#A7ADB3", "none", false};
}

// Formats a number for an SVG attribute with two decimals, so 2.2 becomes 2.20. snprintf cuts off
// anything beyond the buffer.
std::string F(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Wraps shapes in a complete SVG document whose view box equals its pixel size, so one unit in a
// glyph's path is one pixel at natural size. Mark searches the result for the exact text of the
// width and height attributes, so their order and spacing must not change without changing Mark as
// well.
std::string Svg(int w, int h, const std::string& body, const std::string& defs = "") {
    const std::string ws = std::to_string(w), hs = std::to_string(h);
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" baseProfile=\"tiny\" width=\"" +
         ws + "\" height=\"" + hs + "\" viewBox=\"0 0 " + ws + " " + hs + "\">\n";
    if (!defs.empty())
        s += "<defs>" + defs + "</defs>\n";
    return s + body + "</svg>\n";
}

// Stroke attributes of a line glyph.
std::string Stroke(const std::string& colour, double width) {
    return " fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + F(width) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
}

// Runs from the hottest colour at offset 0 to the coldest at 1. The palette bar uses it from top
// to bottom, which puts heat at the top, and the lens uses it from the centre outwards, which puts
// heat in the middle.
std::string ThermalStops() {
    return "<stop offset=\"0\" stop-color=\"#FFF3A0\"/><stop offset=\"0.3\" "
           "stop-color=\"#FFA02E\"/><stop offset=\"0.55\" stop-color=\"#E0461E\"/><stop "
           "offset=\"0.8\" stop-color=\"#7A1E6E\"/><stop offset=\"1\" stop-color=\"#1B0C41\"/>";
}

// Keeps one colour and lets only its opacity fall from 0.9 to 0.2, so the bar still reads as a
// scale when it is grey.
std::string GreyStops(const Ink& ink) {
    return "<stop offset=\"0\" stop-color=\"" + ink.fg +
           "\" stop-opacity=\"0.9\"/><stop offset=\"1\" "
           "stop-color=\"" +
           ink.fg + "\" stop-opacity=\"0.2\"/>";
}

// ---------------------------------------------------------------- glyphs (32 x 32)
std::string GlyphFaceReset(const Ink& k) {
    // Detection brackets round a face, and a turning arrow for "start again".
    std::string s;
    // One path draws all four corners; each M starts a new corner without joining it to the one
    // before.
    const std::string st = Stroke(k.fg, 2.2);
    s += "<path d=\"M4 10 V4 H10 M22 4 H28 V10 M28 22 V28 H22 M10 28 H4 V22\"" + st + "/>\n";
    s += "<path d=\"M21.5 13 A6.2 6.2 0 1 0 22.2 17.5\"" + Stroke(k.accent, 2.4) + "/>\n";
    s += "<path d=\"M18.2 12.6 L22.4 13.4 L23.2 9.2\"" + Stroke(k.accent, 2.4) + "/>\n";
    return Svg(32, 32, s);
}

// The housing is filled with the quiet fill, while the lens ring and its dot carry the accent. The
// shapes are painted in order, so the lens has to follow the housing or the fill would hide it.
std::string GlyphPhoto(const Ink& k) {
    std::string s;
    s += "<path d=\"M4 10.5 Q4 9 5.5 9 H10 L12.2 6 H19.8 L22 9 H26.5 Q28 9 28 10.5 V24.5 Q28 26 "
         "26.5 26 H5.5 Q4 26 4 24.5 Z\" fill=\"" +
         k.fill + "\" stroke=\"" + k.fg + "\" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n";
    s += "<circle cx=\"16\" cy=\"17\" r=\"5.2\"" + Stroke(k.accent, 2.4) + "/>\n";
    s += "<circle cx=\"16\" cy=\"17\" r=\"1.8\" fill=\"" + k.accent + "\"/>\n";
    s += "<circle cx=\"24\" cy=\"12.6\" r=\"1.1\" fill=\"" + k.fg + "\"/>\n";
    return Svg(32, 32, s);
}

// The bell of the alarm tool, body and clapper.
std::string Bell(const std::string& fill, const std::string& line) {
    return "<path d=\"M16 4.5 Q17.4 4.5 17.4 6 Q23.2 7.2 23.2 14 V19.5 L26 23 H6 L8.8 19.5 V14 "
           "Q8.8 "
           "7.2 14.6 6 Q14.6 4.5 16 4.5 Z\" fill=\"" +
           fill + "\" stroke=\"" + line +
           "\" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n<path d=\"M13 25.5 Q16 29 19 "
           "25.5\"" +
           Stroke(line, 2) + "/>\n";
}

std::string GlyphAlarmOff(const Ink& k) {
    // The tool is off: a slash in the accent colour.
    return Svg(32, 32,
               Bell(k.fill, k.fg) + "<path d=\"M5 5 L27 27\"" + Stroke(k.accent, 2.4) + "/>\n");
}

// The accent goes in as both fill and outline, so the whole bell lights up and k.fill plays no
// part. The two side strokes use the ordinary stroke colour.
std::string GlyphAlarmOn(const Ink& k) {
    return Svg(32, 32,
               Bell(k.accent, k.accent) + "<path d=\"M4.5 9 Q3 12 4 15.5 M27.5 9 Q29 12 28 15.5\"" +
                   Stroke(k.fg, 2) + "/>\n");
}

// The gradient's identifier is local to its own SVG document, so the short name cannot clash with
// another picture's. Its coordinates 0 to 1 refer to the filled shape's bounding box, so the
// colours span the full height of the bar.
std::string GlyphPalette(const Ink& k) {
    std::string defs = "<linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">" +
                       (k.thermal ? ThermalStops() : GreyStops(k)) + "</linearGradient>";
    std::string s;
    s += "<rect x=\"7\" y=\"4\" width=\"9\" height=\"24\" rx=\"2\" fill=\"url(#g)\" stroke=\"" +
         k.fg + "\" stroke-width=\"1.6\"/>\n";
    s += "<path d=\"M20 7 H26 M20 13 H24 M20 19 H26 M20 25 H24\"" + Stroke(k.fg, 2) + "/>\n";
    return Svg(32, 32, s, defs);
}

// The left pane is solid and the right one is only an outline, so the two halves stay distinct
// even when both colours are the same grey in the disabled state.
std::string GlyphLayout(const Ink& k) {
    std::string s;
    s += "<rect x=\"3\" y=\"8\" width=\"12\" height=\"16\" rx=\"1.5\" fill=\"" + k.accent +
         "\" fill-opacity=\"0.85\"/>\n";
    s += "<rect x=\"17\" y=\"8\" width=\"12\" height=\"16\" rx=\"1.5\"" + Stroke(k.fg, 2) + "/>\n";
    return Svg(32, 32, s);
}

std::string GlyphFullMode(const Ink& k) {
    std::string s;
    const std::string st = Stroke(k.fg, 2.4);
    s += "<path d=\"M5 12 V5 H12 M20 5 H27 V12 M27 20 V27 H20 M12 27 H5 V20\"" + st + "/>\n";
    s += "<rect x=\"11\" y=\"11\" width=\"10\" height=\"10\" rx=\"1.5\" fill=\"" + k.accent +
         "\"/>\n";
    return Svg(32, 32, s);
}

// Live view overlay glyphs sit on the camera image: a dark halo keeps them readable.
std::string Halo(const std::string& d, double width) {
    // The halo is 2.4 wider than the line it belongs to, which leaves 1.2 showing on each side. It
    // must be placed before the line itself, or it would darken it.
    return "<path d=\"" + d + "\"" + Stroke("#000000", width + 2.4) +
           " stroke-opacity=\"0.55\"/>\n";
}

std::string GlyphViewLayout(const std::string& fg, const std::string& halo) {
    const std::string frame = "M3.5 6.5 H28.5 V25.5 H3.5 Z";
    const std::string pip = "M17 15 H25.5 V22.5 H17 Z";
    std::string s;
    // The same path is drawn twice, wide and translucent first, then narrow on top: 4.6 less 2.2
    // leaves 1.2 of halo on each side. Halo is not used here because its colour is fixed to black,
    // while the light variant needs white.
    s += "<path d=\"" + frame + "\"" + Stroke(halo, 4.6) + " stroke-opacity=\"0.55\"/>\n";
    s += "<path d=\"" + frame + "\"" + Stroke(fg, 2.2) + "/>\n";
    s += "<path d=\"" + pip + "\" fill=\"" + std::string(kOrange) + "\" stroke=\"" + halo +
         "\" stroke-width=\"1\" stroke-opacity=\"0.55\"/>\n";
    return Svg(32, 32, s);
}

std::string GlyphViewFull() {
    const std::string d =
        "M4 11 V4 H11 M4 4 L12 12 M21 4 H28 V11 M28 4 L20 12 M28 21 V28 H21 M28 "
        "28 L20 20 M11 28 H4 V21 M4 28 L12 20";
    return Svg(32, 32, Halo(d, 2.4) + "<path d=\"" + d + "\"" + Stroke("#FFFFFF", 2.4) + "/>\n");
}

// ---------------------------------------------------------------- caption glyphs (32 x 24)
// They sit on the caption band, which is drawn in the highlight colour.
std::string GlyphMonitor(const std::string& fg) {
    std::string s;
    s += "<rect x=\"7\" y=\"4\" width=\"18\" height=\"12\" rx=\"1.5\"" + Stroke(fg, 2) + "/>\n";
    s += "<path d=\"M16 16 V19.5 M11.5 20 H20.5\"" + Stroke(fg, 2) + "/>\n";
    return Svg(32, 24, s);
}

// Returns the outline of a gear as one closed path, with the first tooth pointing right and the
// others following at equal angles. Each tooth gives four points, from the inner radius up to the
// outer one and back, and the line to the next tooth closes the gap between them.
std::string GearPath(double cx, double cy, double outer, double inner, int teeth) {
    std::string d;
    const double step = 2 * M_PI / teeth;
    for (int i = 0; i < teeth; ++i) {
        const double a = i * step;
        // The factors are shares of one tooth's step. With 8 teeth a step is 45 degrees, so a
        // tooth is 27 degrees wide at its foot and 14.4 at its tip, leaving an 18 degree gap. For
        // the settings glyph the first point is (22.42, 10.46).
        const double pts[4][2] = {{a - step * 0.30, inner},
                                  {a - step * 0.16, outer},
                                  {a + step * 0.16, outer},
                                  {a + step * 0.30, inner}};
        for (int j = 0; j < 4; ++j) {
            // Only the very first point moves the pen; a second M would split the gear into
            // separate shapes.
            d += (i == 0 && j == 0) ? "M" : " L";
            d += F(cx + pts[j][1] * std::cos(pts[j][0])) + " " +
                 F(cy + pts[j][1] * std::sin(pts[j][0]));
        }
    }
    return d + " Z";
}

std::string GlyphSettings(const std::string& fg) {
    std::string s;
    s += "<path d=\"" + GearPath(16, 12, 9, 6.6, 8) + "\" fill=\"" + fg + "\"/>\n";
    // The hub is a translucent black disc laid over the gear, not a hole, so it shows as a darker
    // shade of the gear's colour.
    s += "<circle cx=\"16\" cy=\"12\" r=\"3\" fill=\"#000000\" fill-opacity=\"0.35\" stroke=\"" +
         fg + "\" stroke-width=\"0\"/>\n";
    return Svg(32, 24, s);
}

std::string GlyphExit(const std::string& fg) {
    return Svg(32, 24,
               "<path d=\"M10.5 6.5 L21.5 17.5 M21.5 6.5 L10.5 17.5\"" + Stroke(fg, 2.4) + "/>\n");
}

// ---------------------------------------------------------------- check boxes (20 x 20)
std::string GlyphCheck(bool dark, bool checked) {
    // Both states take up nearly the same area, so the box does not seem to jump when toggled: the
    // checked square is 17 wide, and the empty one is 16 plus half of its 1.6 outline on either
    // side, 17.6 in all.
    std::string s;
    if (checked) {
        s += "<rect x=\"1.5\" y=\"1.5\" width=\"17\" height=\"17\" rx=\"3\" fill=\"" +
             std::string(dark ? kTeal : kTealDeep) + "\"/>\n";
        s += "<path d=\"M5.5 10.2 L8.7 13.4 L14.8 6.8\"" + Stroke("#FFFFFF", 2.2) + "/>\n";
    } else {
        s += "<rect x=\"2\" y=\"2\" width=\"16\" height=\"16\" rx=\"3\" fill=\"" +
             std::string(dark ? "#24282D" : "#FFFFFF") + "\" stroke=\"" +
             (dark ? "#8C949D" : "#6B737B") + "\" stroke-width=\"1.6\"/>\n";
    }
    return Svg(20, 20, s);
}

// ---------------------------------------------------------------- start dialog glyphs
std::string GlyphRefresh() {
    std::string s;
    const std::string st = Stroke("#D2D6DA", 2.2);
    s += "<path d=\"M19 8.5 A7.5 7.5 0 0 0 5.2 10.5\"" + st + "/>\n";
    s += "<path d=\"M19.6 4 V9 H14.6\"" + st + "/>\n";
    // This arc and its arrow head are the first pair turned by half a circle about (12, 12): the
    // start (19, 8.5) becomes (5, 15.5). Changing one pair means changing the other to match.
    s += "<path d=\"M5 15.5 A7.5 7.5 0 0 0 18.8 13.5\"" + st + "/>\n";
    s += "<path d=\"M4.4 20 V15 H9.4\"" + st + "/>\n";
    return Svg(24, 24, s);
}

std::string GlyphModelReset() {
    // A turning-back arrow round the blackbody plate of the model.
    std::string s;
    s += "<rect x=\"9\" y=\"9\" width=\"6\" height=\"6\" rx=\"1\" fill=\"" + std::string(kOrange) +
         "\"/>\n";
    s += "<path d=\"M6.2 7 A8 8 0 1 1 4.2 13.5\"" + Stroke("#D2D6DA", 2.2) + "/>\n";
    s += "<path d=\"M3.6 3.6 V8.2 H8.2\"" + Stroke("#D2D6DA", 2.2) + "/>\n";
    return Svg(24, 24, s);
}

// Defines the fill that shapes refer to as url(#lens). A picture that uses this reference must
// pass these definitions to Svg, since each document is parsed alone. The centre lies up and to
// the left of the middle, on the side where the lens highlights are painted.
std::string LensDefs() {
    return "<radialGradient id=\"lens\" cx=\"0.42\" cy=\"0.4\" r=\"0.6\">" + ThermalStops() +
           "</radialGradient>";
}

// A thermal camera seen from the front-left, in a 140 x 118 box.
std::string CameraBody() {
    // Painted from back to front: foot, stand, housing, then lens and lamps, so the housing hides
    // the top of the stand. The picture has its own table entry and is also drawn into both page
    // backgrounds, so a change here shows in all three.
    std::string s;
    s += "<rect x=\"30\" y=\"96\" width=\"80\" height=\"10\" rx=\"3\" fill=\"#3A4047\"/>\n";
    s += "<rect x=\"62\" y=\"80\" width=\"16\" height=\"18\" fill=\"#4A5159\"/>\n";
    s += "<rect x=\"10\" y=\"18\" width=\"120\" height=\"66\" rx=\"10\" fill=\"#4C545D\" "
         "stroke=\"#6E7781\" stroke-width=\"2\"/>\n";
    s += "<rect x=\"10\" y=\"18\" width=\"120\" height=\"14\" rx=\"7\" fill=\"#5E6771\"/>\n";
    s += "<rect x=\"96\" y=\"40\" width=\"24\" height=\"6\" rx=\"3\" fill=\"" + std::string(kTeal) +
         "\"/>\n";
    s += "<circle cx=\"52\" cy=\"52\" r=\"27\" fill=\"#23272C\" stroke=\"#7C8690\" "
         "stroke-width=\"3\"/>\n";
    s += "<circle cx=\"52\" cy=\"52\" r=\"19\" fill=\"url(#lens)\"/>\n";
    s += "<ellipse cx=\"45\" cy=\"44\" rx=\"6\" ry=\"3.5\" fill=\"#FFFFFF\" "
         "fill-opacity=\"0.35\"/>\n";
    s += "<circle cx=\"112\" cy=\"66\" r=\"3\" fill=\"" + std::string(kOrange) + "\"/>\n";
    return Svg(140, 118, s, LensDefs());
}

// A simplified version of CameraBody for a small tile, with the same colours and lens gradient but
// fewer parts.
std::string GlyphThermalTile() {
    std::string s;
    s += "<rect x=\"4\" y=\"12\" width=\"40\" height=\"26\" rx=\"5\" fill=\"#4C545D\" "
         "stroke=\"#7C8690\" stroke-width=\"1.5\"/>\n";
    s += "<circle cx=\"19\" cy=\"25\" r=\"10\" fill=\"#23272C\"/>\n";
    s += "<circle cx=\"19\" cy=\"25\" r=\"7\" fill=\"url(#lens)\"/>\n";
    s += "<rect x=\"32\" y=\"18\" width=\"8\" height=\"3\" rx=\"1.5\" fill=\"" +
         std::string(kTeal) + "\"/>\n";
    s += "<rect x=\"20\" y=\"38\" width=\"8\" height=\"4\" fill=\"#4A5159\"/>\n";
    s += "<rect x=\"13\" y=\"42\" width=\"22\" height=\"3\" rx=\"1.5\" fill=\"#3A4047\"/>\n";
    return Svg(48, 48, s, LensDefs());
}

std::string GlyphVisibleTile(bool selected) {
    // Selection changes two things, the colour of this ring and the tick badge added below, so it
    // does not depend on colour alone.
    const std::string ring = selected ? kTeal : "#9AA3AC";
    std::string s;
    s += "<circle cx=\"24\" cy=\"21\" r=\"15\" fill=\"#3A4047\" stroke=\"" + ring +
         "\" stroke-width=\"2.5\"/>\n";
    s += "<circle cx=\"24\" cy=\"21\" r=\"7\" fill=\"#1B1E22\" stroke=\"#8A949E\" "
         "stroke-width=\"1.5\"/>\n";
    s += "<circle cx=\"21.5\" cy=\"18.5\" r=\"2\" fill=\"#FFFFFF\" fill-opacity=\"0.6\"/>\n";
    s += "<path d=\"M15 42 H33 L29 35 H19 Z\" fill=\"#4A5159\"/>\n";
    // Added last so that the badge covers part of the stand. With its outline it reaches 45.75,
    // still inside the 48 unit box.
    if (selected) {
        s += "<circle cx=\"37\" cy=\"35\" r=\"8\" fill=\"" + std::string(kTeal) +
             "\" stroke=\"#1B1E22\" stroke-width=\"1.5\"/>\n";
        s += "<path d=\"M33.2 35 L36 37.8 L40.8 32.6\"" + Stroke("#FFFFFF", 2) + "/>\n";
    }
    return Svg(48, 48, s);
}

// ---------------------------------------------------------------- history icons (25 x 25)
std::string GlyphHistoryFolder() {
    std::string s;
    s += "<path d=\"M3 7 Q3 5.5 4.5 5.5 H9.5 L11.5 7.5 H20.5 Q22 7.5 22 9 V18.5 Q22 20 20.5 20 "
         "H4.5 Q3 20 3 18.5 Z\" fill=\"" +
         std::string(kOrange) + "\" fill-opacity=\"0.25\" stroke=\"" + kOrange +
         "\" stroke-width=\"1.6\" stroke-linejoin=\"round\"/>\n";
    s += "<path d=\"M3.5 11 H21.5\"" + Stroke(kOrange, 1.4) + "/>\n";
    return Svg(25, 25, s);
}

// The frame's fill is mostly transparent, so the background shows through, while the hill and the
// sun are solid.
std::string GlyphHistoryView() {
    std::string s;
    s += "<rect x=\"3\" y=\"5\" width=\"19\" height=\"15\" rx=\"2\" fill=\"" + std::string(kTeal) +
         "\" fill-opacity=\"0.2\" stroke=\"" + kTeal + "\" stroke-width=\"1.6\"/>\n";
    s += "<path d=\"M5 18 L10 12 L13.5 15.5 L16 13 L20 18 Z\" fill=\"" + std::string(kTeal) +
         "\"/>\n";
    s += "<circle cx=\"16.5\" cy=\"9.5\" r=\"1.8\" fill=\"" + std::string(kOrange) + "\"/>\n";
    return Svg(25, 25, s);
}

// ---------------------------------------------------------------- cursor (32 x 32)
std::string GlyphCursor() {
    // A measuring crosshair, white on a dark edge, open at the centre so the
    // pixel under the hot spot (16, 16) stays visible.
    const std::string d = "M16.5 3 V12 M16.5 21 V30 M3 16.5 H12 M21 16.5 H30";
    std::string s;
    // The attributes are spelled out because Stroke would add round caps, which would lengthen the
    // arms into the open centre. The centre line at 16.5 is the middle of pixel 16, and the dark
    // line shows 1 unit on each side of the white one (3.5 against 1.5).
    s += "<path d=\"" + d + "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"3.5\"/>\n";
    s += "<path d=\"" + d + "\" fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"1.5\"/>\n";
    // The ring's inner radius is 2 less half its stroke, 1.25, which is enough to leave the centre
    // pixel uncovered.
    s += "<circle cx=\"16.5\" cy=\"16.5\" r=\"2\" fill=\"none\" stroke=\"" + std::string(kOrange) +
         "\" stroke-width=\"1.5\"/>\n";
    return Svg(32, 32, s);
}

// ---------------------------------------------------------------- brand mark
// A lens that sees heat: a thermal disc in a dark ring with teal reticle ticks.
std::string Mark(int size) {
    std::string s;
    s += "<circle cx=\"50\" cy=\"50\" r=\"46\" fill=\"#2A2F35\" stroke=\"" + std::string(kTeal) +
         "\" stroke-width=\"3\"/>\n";
    s += "<circle cx=\"50\" cy=\"50\" r=\"34\" fill=\"url(#lens)\"/>\n";
    // The ticks bridge the space between the rim at radius 46 and the thermal disc at radius 34:
    // 50 - 46 = 4 and 50 - 34 = 16.
    s += "<path d=\"M50 4 V16 M50 84 V96 M4 50 H16 M84 50 H96\"" + Stroke(kTeal, 5) + "/>\n";
    s += "<ellipse cx=\"40\" cy=\"37\" rx=\"10\" ry=\"5.5\" fill=\"#FFFFFF\" "
         "fill-opacity=\"0.3\"/>\n";
    std::string svg = Svg(100, 100, s, LensDefs());
    // Scale through the outer size only; the view box stays 100 x 100.
    const std::string from = "width=\"100\" height=\"100\"";
    // The text must be found, since replace throws when given a position past the end. It matches
    // because the drawing above is made at 100 x 100; the view box is written differently and is
    // left alone. Mark(168) thus keeps its coordinates and only its outer size becomes 168 x 168.
    svg.replace(svg.find(from), from.size(),
                "width=\"" + std::to_string(size) + "\" height=\"" + std::to_string(size) + "\"");
    return svg;
}

// Repeats the drawing of Mark with a thicker rim and ticks, 4 and 7 instead of 3 and 5, and
// without the highlight, so that it holds up at small icon sizes. A change to the brand mark has
// to be made in both places.
std::string IconTile() {
    std::string s;
    s += "<rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"48\" fill=\"#1E2226\"/>\n";
    // Doubling the 100 unit mark and shifting it by 28 puts its centre at 50 * 2 + 28 = 128, the
    // middle of the tile.
    s += "<g transform=\"translate(28 28) scale(2)\">"
         "<circle cx=\"50\" cy=\"50\" r=\"46\" fill=\"#2A2F35\" stroke=\"" +
         std::string(kTeal) +
         "\" stroke-width=\"4\"/>"
         "<circle cx=\"50\" cy=\"50\" r=\"34\" fill=\"url(#lens)\"/>"
         "<path d=\"M50 4 V18 M50 82 V96 M4 50 H18 M82 50 H96\"" +
         Stroke(kTeal, 7) + "/></g>\n";
    return Svg(256, 256, s, LensDefs());
}

// ---------------------------------------------------------------- rendering
QImage Render(const std::string& svg, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything translucent is
    // drawn on it.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    // The null image returned here has size 0 x 0, which Generate then rejects in its size check.
    if (!renderer.isValid())
        return {};
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a target box the drawing is stretched over the whole image, so the table's size
    // decides the scale, not the SVG's own size.
    renderer.render(&p);
    return image;
}

// Draws the SVG as vectors straight into the box, so a picture enlarged this way stays sharp.
void DrawSvg(QPainter& p, const std::string& svg, const QRectF& box) {
    QSvgRenderer renderer(QByteArray::fromStdString(svg));
    renderer.render(&p, box);
}

// Sizes are in pixels rather than points, so the layout does not vary with the screen's
// resolution. If the family is not installed, Qt picks another one and the text widths change.
QFont Font(int pixels, int weight, double spacing = 0) {
    QFont f("Liberation Sans");
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (spacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// Leaves its font and pen set on the painter, so a caller that draws lines afterwards must set its
// own pen again, as ModelPage does before its divider.
void Text(QPainter& p, const QRectF& box, int flags, const QFont& font, const QColor& colour,
          const QString& text) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, flags, text);
}

// The wordmark and, when there is room to read it, its line, laid out in a
// box of height h from x.
void Wordmark(QPainter& p, double x, double y, double h, const QColor& word, bool line = true) {
    // All measures are fractions of h, so the wordmark scales as a whole. For h = 160 the word is
    // int(92.8) = 92 pixels high and the line below it int(30.4) = 30.
    Text(p, QRectF(x, y, h * 4.2, h * 0.62), Qt::AlignLeft | Qt::AlignBottom,
         Font(int(h * 0.58), 800, h * 0.035), word, "PYROVANT");
    if (!line)
        return;
    Text(p, QRectF(x + h * 0.03, y + h * 0.66, h * 4.2, h * 0.3), Qt::AlignLeft | Qt::AlignTop,
         Font(int(h * 0.19), 600, h * 0.05), QColor(kTeal), "THERMAL SCREENING");
}

// Callers declare the image before the painter: locals are destroyed in reverse order, and a
// painter has to end before the image it draws on is gone.
void BeginPicture(QPainter& p, QImage& image) {
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

QImage Logo() {
    QImage image(798, 192, QImage::Format_ARGB32_Premultiplied);
    // The logo keeps a transparent background, unlike the pages, where DarkBackground covers every
    // pixel.
    image.fill(Qt::transparent);
    QPainter p;
    BeginPicture(p, image);
    DrawSvg(p, Mark(168), QRectF(12, 12, 168, 168));
    Wordmark(p, 206, 20, 160, QColor("#F2F4F6"));
    return image;
}

// Fills the full w x h area with opaque colours, which is why the pages and the splash picture
// need no clearing first. It must therefore come before everything else, as it wipes out what is
// there. The orange strip takes the top 3 pixels.
void DarkBackground(QPainter& p, int w, int h) {
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor("#22262B"));
    g.setColorAt(1, QColor("#15181B"));
    p.fillRect(0, 0, w, h, g);
    p.fillRect(0, 0, w, 3, QColor(kOrange));
}

void SmallLogo(QPainter& p, double x, double y) {
    DrawSvg(p, Mark(44), QRectF(x, y, 44, 44));
    // The line is left out, as at this height it would be only int(50 * 0.19) = 9 pixels high.
    Wordmark(p, x + 56, y + 6, 50, QColor("#E8EBEE"), false);
}

// A page's title in the box and its line of explanation under it.
void Heading(QPainter& p, const QRectF& box, int align, int titlePixels, const QString& title,
             int linePixels, const QString& line) {
    Text(p, box, align | Qt::AlignVCenter, Font(titlePixels, 700), QColor("#F0F2F4"), title);
    // The explanation starts 4 pixels under the title box and wraps within its width. Its height
    // is five times the font size: 100 pixels for the 20 pixel text of ModelPage.
    Text(p, QRectF(box.left(), box.bottom() + 4, box.width(), linePixels * 5),
         align | Qt::AlignTop | Qt::TextWordWrap, Font(linePixels, 400), QColor("#A9B1B9"), line);
}

// A start dialog page: the dark background under the small logo.
void BeginPage(QPainter& p, QImage& image) {
    BeginPicture(p, image);
    DarkBackground(p, image.width(), image.height());
    SmallLogo(p, 24, 22);
}

// Background of the model pages: the question whether a blackbody is used.
QImage ModelPage() {
    QImage image(1034, 554, QImage::Format_ARGB32_Premultiplied);
    QPainter p;
    BeginPage(p, image);
    Heading(p, QRectF(0, 84, 1034, 44), Qt::AlignHCenter, 32, "Installation model", 20,
            "Is a blackbody reference used beside the thermal camera?");

    // Camera aimed at a blackbody plate, heat rising from it.
    DrawSvg(p, CameraBody(), QRectF(300, 176, 140, 118));
    QPen ray(QColor(kTeal), 2, Qt::DashLine);
    p.setPen(ray);
    p.drawLine(QPointF(440, 228), QPointF(600, 228));
    // The glow must have no outline, or the dashed pen would trace its circle.
    p.setPen(Qt::NoPen);
    QRadialGradient heat(QPointF(660, 228), 70);
    heat.setColorAt(0, QColor(238, 118, 41, 110));
    // The outer stop keeps the same colour with zero opacity, so the glow fades out without
    // shifting in hue.
    heat.setColorAt(1, QColor(238, 118, 41, 0));
    p.setBrush(heat);
    p.drawEllipse(QPointF(660, 228), 70, 70);
    QLinearGradient plate(620, 188, 700, 268);
    plate.setColorAt(0, QColor("#FFB25C"));
    plate.setColorAt(1, QColor("#D4461C"));
    p.setBrush(plate);
    p.setPen(QPen(QColor("#F3D2B0"), 2));
    p.drawRoundedRect(QRectF(622, 190, 76, 76), 8, 8);
    p.setPen(QPen(QColor("#6E7781"), 3));
    p.drawLine(QPointF(660, 266), QPointF(660, 300));
    p.drawLine(QPointF(640, 300), QPointF(680, 300));
    // The captions are centred under their pictures: 560 + 100 = 660 for the plate and 270 + 100 =
    // 370 for the camera.
    Text(p, QRectF(560, 306, 200, 24), Qt::AlignHCenter, Font(15, 600), QColor("#C8CDD2"),
         "BLACKBODY");
    Text(p, QRectF(270, 306, 200, 24), Qt::AlignHCenter, Font(15, 600), QColor("#C8CDD2"),
         "THERMAL CAMERA");
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    p.drawLine(QPointF(60, 350), QPointF(974, 350));
    return image;
}

// Background of the camera page: a guide on the left, the tiles on the right.
QImage CameraPage() {
    QImage image(1034, 554, QImage::Format_ARGB32_Premultiplied);
    QPainter p;
    BeginPage(p, image);
    Heading(p, QRectF(40, 140, 440, 40), Qt::AlignLeft, 28, "Choose a camera", 17,
            "Thermal cameras found on the network appear on the right. Select one to start "
            "screening.");
    // The camera is enlarged by 1.5 both ways, 140 to 210 and 118 to 177, so it keeps its
    // proportions.
    DrawSvg(p, CameraBody(), QRectF(60, 300, 210, 177));
    // Frame of the tiles area.
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.setBrush(QColor(0, 0, 0, 40));
    // Half-pixel coordinates centre the 1 pixel outline on whole pixels, so it stays crisp under
    // antialiasing.
    p.drawRoundedRect(QRectF(509.5, 122.5, 513, 420), 6, 6);
    return image;
}

QImage TilesBack() {
    QImage image(497, 404, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 497, 404);
    g.setColorAt(0, QColor("#1D2125"));
    g.setColorAt(1, QColor("#181B1E"));
    p.fillRect(image.rect(), g);
    QRadialGradient glow(QPointF(497, 404), 300);
    glow.setColorAt(0, QColor(31, 181, 168, 40));
    glow.setColorAt(1, QColor(31, 181, 168, 0));
    // Fills the whole image, yet tints only the lower right corner: beyond the radius of 300 the
    // gradient continues with its last stop, which is fully transparent.
    p.fillRect(image.rect(), glow);
    p.setPen(QPen(QColor(255, 255, 255, 10), 1));
    // The grid starts one step in from the edges and gives 20 columns, up to x = 480, and 16 rows,
    // up to y = 384.
    for (int x = 24; x < 497; x += 24)
        for (int y = 24; y < 404; y += 24)
            p.drawPoint(x, y);
    return image;
}

// The splash picture: a thermal head beside the wordmark.
QImage Splash() {
    const int w = 800, h = 450;
    // No alpha channel is needed, because the dark background fills the picture and it is saved as
    // BMP.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p;
    BeginPicture(p, image);
    DarkBackground(p, w, h);
    QRectF view(40, 60, 300, 330);
    p.fillRect(view, QColor("#1B0C41"));
    p.save();
    // The shoulders reach down to y = 540 while the view ends at 390, so without the clip they
    // would spill over the frame. The restore below lifts the clip again for the drawing that
    // follows.
    p.setClipRect(view);
    auto blob = [&](QPointF c, double rx, double ry, double heat) {
        // The radius comes from the longer axis, so along the shorter one the ellipse ends before
        // the gradient turns transparent, which leaves a firmer edge there.
        QRadialGradient g(c, std::max(rx, ry));
        // The heat sets the hue of the centre: 1.0 gives 0.14, a yellow, and 0.6 gives 0.14 -
        // 0.056 = 0.084, an orange.
        g.setColorAt(0, QColor::fromHsvF(0.14 - 0.14 * (1 - heat), 0.7, 1.0));
        g.setColorAt(0.45, QColor("#E0461E"));
        g.setColorAt(0.8, QColor("#7A1E6E"));
        g.setColorAt(1, QColor(27, 12, 65, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, rx, ry);
    };
    // The shoulders come first so that the head is painted over them.
    blob(QPointF(190, 420), 170, 120, 0.6);  // shoulders
    blob(QPointF(190, 205), 92, 118, 1.0);   // head
    p.restore();
    // Face box and reading, as the live view marks a face.
    p.setPen(QPen(QColor(kTeal), 3));
    p.setBrush(Qt::NoBrush);
    // The box is centred on the head at (190, 205). The label above it is 28 high and starts at
    // 92, so it ends exactly on the box's top edge at 120.
    p.drawRect(QRectF(120, 120, 140, 170));
    p.fillRect(QRectF(120, 92, 90, 28), QColor(kTeal));
    Text(p, QRectF(120, 92, 90, 28), Qt::AlignCenter, Font(18, 700), QColor("#0F1A19"),
         "36.6 \u00B0C");
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.drawRect(view);
    DrawSvg(p, Mark(96), QRectF(380, 120, 96, 96));
    Wordmark(p, 380, 236, 90, QColor("#F2F4F6"));
    Text(p, QRectF(382, 340, 400, 24), Qt::AlignLeft, Font(17, 400), QColor("#A9B1B9"),
         "Skin temperature screening");
    // Uses the colours of ThermalStops in reverse order, cold on the left and hot on the right,
    // but spaced evenly.
    QLinearGradient bar(382, 0, 760, 0);
    bar.setColorAt(0, QColor("#1B0C41"));
    bar.setColorAt(0.25, QColor("#7A1E6E"));
    bar.setColorAt(0.5, QColor("#E0461E"));
    bar.setColorAt(0.75, QColor("#FFA02E"));
    bar.setColorAt(1, QColor("#FFF3A0"));
    p.fillRect(QRectF(382, 376, 378, 8), bar);
    return image;
}

// ---------------------------------------------------------------- the table's drawers
using Drawer = std::function<std::string()>;  // SVG text of one picture
using Painter = std::function<QImage()>;      // for the pictures drawn directly

// Registers one glyph under three identifiers, for its normal, hot and disabled states. The
// closures run later, from Generate, so they must capture by value; the parameters are gone by
// then.
void AddTop(std::map<uint32_t, Drawer>& svg, uint32_t id, std::string (*glyph)(const Ink&),
            bool dark) {
    svg[id] = [=] { return glyph(dark ? DarkNormal() : LightNormal()); };
    svg[id + res::kTopHotOffset] = [=] { return glyph(dark ? DarkHot() : LightHot()); };
    svg[id + res::kTopDisabledOffset] = [=] {
        return glyph(dark ? DarkDisabled() : LightDisabled());
    };
}

// The alarm tool's "on" image is the same in both themes.
void AddTopBoth(std::map<uint32_t, Drawer>& svg, uint32_t id, std::string (*glyph)(const Ink&)) {
    // The dark inks serve both themes here, so there is one identifier per state instead of a dark
    // and a light one.
    svg[id] = [=] { return glyph(DarkNormal()); };
    svg[id + res::kTopHotOffset] = [=] { return glyph(DarkHot()); };
    svg[id + res::kTopDisabledOffset] = [=] { return glyph(DarkDisabled()); };
}

// One button's identifiers in both themes and both formats, tied to a single glyph function so
// that the four cannot drift apart.
struct TopButton {
    uint32_t dark, light, darkSvg, lightSvg;
    std::string (*glyph)(const Ink&);
};

// Fills three maps that tell Generate how to make each picture: rasterised from SVG text, written
// as SVG text, or painted directly. Nothing is drawn yet. Each picture listed in res::kPictures
// needs an entry in the map for its type, or Generate stops; an entry that is not listed there is
// simply not used.
void Drawers(std::map<uint32_t, Drawer>& png, std::map<uint32_t, Drawer>& svg,
             std::map<uint32_t, Painter>& painted) {
    using namespace res;
    const TopButton top[] = {
        {kFaceResetDark, kFaceResetLight, kFaceResetDarkSvg, kFaceResetLightSvg, GlyphFaceReset},
        {kPhotoDark, kPhotoLight, kPhotoDarkSvg, kPhotoLightSvg, GlyphPhoto},
        {kAlarmOffDark, kAlarmOffLight, kAlarmOffDarkSvg, kAlarmOffLightSvg, GlyphAlarmOff},
        {kPaletteDark, kPaletteLight, kPaletteDarkSvg, kPaletteLightSvg, GlyphPalette},
        {kLayoutDark, kLayoutLight, kLayoutDarkSvg, kLayoutLightSvg, GlyphLayout},
        {kFullModeDark, kFullModeLight, kFullModeDarkSvg, kFullModeLightSvg, GlyphFullMode},
    };
    // Each button yields 12 pictures: two themes, two formats and three states.
    for (const TopButton& b : top) {
        AddTop(png, b.dark, b.glyph, true);
        AddTop(png, b.light, b.glyph, false);
        AddTop(svg, b.darkSvg, b.glyph, true);
        AddTop(svg, b.lightSvg, b.glyph, false);
    }
    AddTopBoth(png, kAlarmOn, GlyphAlarmOn);
    AddTopBoth(svg, kAlarmOnSvg, GlyphAlarmOn);

    const struct {
        uint32_t id;
        std::map<uint32_t, Drawer>* to;
        bool dark;
    } checks[] = {{kCheckDark, &png, true},
                  {kCheckLight, &png, false},
                  {kCheckDarkSvg, &svg, true},
                  {kCheckLightSvg, &svg, false}};
    for (const auto& c : checks) {
        // The checked image lies below the empty one, so its offset is subtracted, whereas the top
        // button states add theirs.
        const bool dark = c.dark;
        (*c.to)[c.id] = [=] { return GlyphCheck(dark, false); };
        (*c.to)[c.id - kCheckedOffset] = [=] { return GlyphCheck(dark, true); };
    }

    png[kProgramIcon] = IconTile;
    // A Drawer takes no arguments, so a lambda fixes the colours. The dark theme gets a white
    // glyph with a black halo, and the light theme a dark glyph with a white one.
    png[kViewLayoutDark] = [] { return GlyphViewLayout("#FFFFFF", "#000000"); };
    png[kViewLayoutLight] = [] { return GlyphViewLayout("#1E2226", "#FFFFFF"); };
    png[kViewFullView] = GlyphViewFull;
    png[kLiveCursor] = GlyphCursor;
    png[kCaptionMonitorDark] = [] { return GlyphMonitor("#FFFFFF"); };
    png[kCaptionMonitorLight] = [] { return GlyphMonitor("#202428"); };
    png[kCaptionSettingsDark] = [] { return GlyphSettings("#FFFFFF"); };
    png[kCaptionSettingsLight] = [] { return GlyphSettings("#202428"); };
    png[kCaptionExitDark] = [] { return GlyphExit("#FFFFFF"); };
    png[kCaptionExitLight] = [] { return GlyphExit("#202428"); };
    png[kStartRefresh] = GlyphRefresh;
    png[kStartModelReset] = GlyphModelReset;
    png[kStartCamera] = CameraBody;
    png[kStartThermalTile] = GlyphThermalTile;
    png[kStartVisibleTile] = [] { return GlyphVisibleTile(false); };
    png[kStartVisibleTileSelected] = [] { return GlyphVisibleTile(true); };
    png[kHistoryFolder] = GlyphHistoryFolder;
    png[kHistoryView] = GlyphHistoryView;

    // These are not scaled to the table, so the size fixed in each function must equal the size
    // listed for its identifier.
    painted[kLogo] = Logo;
    painted[kStartModelPage] = ModelPage;
    painted[kStartCameraPage] = CameraPage;
    painted[kStartTilesBack] = TilesBack;
}

// Returns false so that a caller can report and leave in one statement.
bool Fail(const std::string& what) {
    std::fprintf(stderr, "mkart: %s\n", what.c_str());
    return false;
}

bool WriteText(const QString& path, const std::string& text) {
    QFile f(path);
    // The file is written only if it could be opened, and the byte count is compared so that a
    // short write counts as failure. Text mode is not used, so the bytes go out unchanged.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
}

// Goes through the resource table, makes and saves each picture, then writes the splash picture
// and the listing. It stops at the first failure; files already written stay, but art.list is not
// touched.
bool Generate(const QString& dir, const QString& splash) {
    std::map<uint32_t, Drawer> png, svg;
    std::map<uint32_t, Painter> painted;
    Drawers(png, svg, painted);
    std::string listing;
    for (const res::Picture& pic : res::kPictures) {
        // Held as a std::string so that the comparison with res::kSvg is by text. Any type other
        // than SVG is saved as PNG.
        const std::string type = pic.type;
        const std::string id = std::to_string(pic.id);
        const bool isSvg = type == res::kSvg;
        const QString path = dir + "/" + QString::fromStdString(id) + (isSvg ? ".svg" : ".png");
        if (isSvg) {
            auto it = svg.find(pic.id);
            if (it == svg.end())
                return Fail("no drawing for SVG " + id);
            if (!WriteText(path, it->second()))
                return Fail("cannot write " + path.toStdString());
        } else {
            QImage image;
            // The SVG drawings are looked up first, so an identifier in both maps would be
            // rendered, not painted.
            if (auto it = png.find(pic.id); it != png.end())
                image = Render(it->second(), pic.width, pic.height);
            else if (auto pt = painted.find(pic.id); pt != painted.end())
                image = pt->second();
            else
                return Fail("no drawing for " + type + " " + id);
            // Catches both a painted picture that differs from the table and the null image of a
            // failed Render.
            if (image.width() != pic.width || image.height() != pic.height)
                return Fail("wrong size of " + type + " " + id);
            if (!image.save(path, "PNG"))
                return Fail("cannot write " + path.toStdString());
        }
        listing += id + " " + type + " " + path.toStdString() + "\n";
    }
    // The splash picture has its own path and no line in the listing.
    if (!Splash().save(splash, "BMP"))
        return Fail("cannot write " + splash.toStdString());
    // Written last: the build treats the listing as the sign that all is done.
    if (!WriteText(dir + "/art.list", listing))
        return Fail("cannot write the listing");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <splash.bmp>\n", argv[0]);
        return 2;
    }
    // Fonts need a GUI application; no screen is needed. Qt wants a private
    // runtime folder, which a build machine may not give.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::filesystem::path runtime = std::filesystem::path(argv[1]) / ".runtime";
        // Errors are collected in ec and not acted on, so a folder that cannot be made does not
        // stop the program here.
        std::error_code ec;
        std::filesystem::create_directories(runtime, ec);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, ec);
        // Must be set before the QGuiApplication is constructed, as Qt reads it from the
        // environment.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    }
    // Writable static arrays, because Qt takes char** rather than constant strings. The offscreen
    // platform lets the program run without a display.
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    char* args[] = {argv[0], platform, offscreen, nullptr};
    int n = 3;
    // Qt keeps references to n and args and may remove the options it handles, so both are
    // declared before app and outlive it.
    QGuiApplication app(n, args);
    return Generate(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
