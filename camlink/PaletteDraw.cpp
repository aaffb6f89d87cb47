// The colour bar with its temperature scale, and the minimum and maximum
// markers, drawn through the platform's device context.
#include <cmath>
#include <memory>
#include <string>

#include "camlink/irvex.h"
#include "platform/dc/dc.h"
#include "platform/os/format.h"

namespace {

using pv::Rect;
using pv::dc::Colour;
using pv::dc::Rgb;

constexpr int32_t kBarMargin = 18;   // label boxes above and below the bar
constexpr int32_t kBarOffset = 130;  // bar's left edge, from the client area's right edge
constexpr int32_t kBitmapWidth = 80;
constexpr int32_t kStripWidth = 40;
constexpr Colour kBlack = 0;
constexpr Colour kWhite = Rgb(255, 255, 255);
constexpr Colour kFrame = 0x00DAAB88;  // red 0x88, green 0xAB, blue 0xDA
// Beyond this the integer scale no longer fits an int, and the bar is no thermometer.
constexpr float kLargestScaleTemp = 1.0e6f;

const pv::dc::Font kLimitFont{"Arial", 17, true};
const pv::dc::Font kTickFont{"Arial", 16, false};

// The limits in the unit, with the degree sign as its two UTF-8 bytes.
bool LimitLabel(float value, int32_t unit, std::string* text) {
    const char lead = char(194), trail = char(176);
    switch (unit) {
        case IRF_UNIT_CELSIUS:
            *text = pv::StrFormat("%.2f%c%cC", value, lead, trail);
            return true;
        case IRF_UNIT_FAHRENHEIT:
            *text = pv::StrFormat("%.2f%c%cF", value, lead, trail);
            return true;
        case IRF_UNIT_KELVIN:
            *text = pv::StrFormat("%.2f%c%cK", value, lead, trail);
            return true;
        default:
            return false;
    }
}

float InUnit(float celsius, int32_t unit) {
    if (unit == IRF_UNIT_FAHRENHEIT) {
        return celsius * 1.8f + 32.0f;
    }
    if (unit == IRF_UNIT_KELVIN) {
        return celsius + 273.15f;
    }
    return celsius;
}

// The axis with major ticks on whole degrees and minor ticks between them.
void DrawScale(pv::dc::DeviceContext* dc, int32_t x0, int32_t height, float top, float bottom) {
    const int32_t barHeight = height - 2 * kBarMargin;
    const int32_t axisX = x0 + 43;
    dc->Line(axisX, kBarMargin, axisX, kBarMargin + barHeight, kBlack);
    if (top == bottom || !std::isfinite(top) || !std::isfinite(bottom) ||
        std::fabs(top) > kLargestScaleTemp || std::fabs(bottom) > kLargestScaleTemp) {
        return;
    }
    const double g = double(barHeight) / (double(top) - double(bottom));  // pixels per degree
    auto yOf = [&](double t) { return int32_t(std::lround(kBarMargin + (top - t) * g)); };

    const int32_t hi = top >= 0 ? int32_t(top) : int32_t(top - 0.9999f);
    const int32_t lo = bottom >= 0 ? int32_t(bottom + 0.9999f) : int32_t(bottom);
    const int32_t s = hi - lo;
    int32_t d = 5;
    int32_t minor = 5;
    if (s >= 26) {
        d = 10;
    } else if (s >= 10) {
        d = 5;
    } else if (s >= 5) {
        d = 2;
        minor = 4;
    } else if (s >= 1) {
        d = 1;
    }
    const int32_t majors = s / d;
    const int32_t r = s % d;
    // More major steps than the bar has pixels would only smear ticks together.
    if (majors > barHeight) {
        return;
    }
    auto major = [&](int32_t y, int32_t label) {
        dc->Line(axisX, y, axisX + 8, y, kBlack);
        dc->Text(x0 + 53, y - 8, pv::StrFormat("%d", label), kTickFont, kBlack);
    };
    const int32_t yTop = yOf(hi - r);
    const int32_t yLo = yOf(lo);
    major(yTop, hi - r);
    if (s != 0) {
        major(yLo, lo);
    }
    const double spacing = majors > 0 ? double(yLo - yTop) / majors : d * g;
    for (int32_t p = 1; p < majors; ++p) {
        major(int32_t(std::lround(yLo - p * spacing)), lo + p * d);
    }

    const double step = spacing / minor;
    if (!(step > 0.0)) {
        return;
    }
    auto minorTick = [&](int32_t k, double y) {
        if (k % minor == 0) {
            return;  // a major tick stands there
        }
        const int32_t length = (minor == 4 && k % minor == 2) ? 5 : 3;
        const int32_t yy = int32_t(std::lround(y));
        dc->Line(axisX, yy, axisX + length, yy, kBlack);
    };
    for (int32_t k = 1;; ++k) {
        const double y = yTop + k * step;
        if (y > kBarMargin + barHeight) {
            break;
        }
        minorTick(k, y);
    }
    for (int32_t k = 1;; ++k) {
        const double y = yTop - k * step;
        if (y <= kBarMargin - 1) {
            break;
        }
        minorTick(k, y);
    }
}

}  // namespace

void DrawColorBar(const pv::dc::Window* window, pv::dc::DeviceContext* dc, const uint8_t* table,
                  float centre, float span, int32_t unit, int32_t hidePalette) {
    if (window == nullptr || dc == nullptr || (table == nullptr && hidePalette == 0)) {
        return;
    }
    const Rect client = window->ClientRect();
    const int32_t height = client.Height();
    const int32_t x0 = client.Width() - kBarOffset;
    const int32_t barHeight = height - 2 * kBarMargin;
    const float top = InUnit(centre + span / 2.0f, unit);
    const float bottom = InUnit(centre - span / 2.0f, unit);

    std::unique_ptr<pv::dc::DeviceContext> bitmap = dc->CreateCompatible(kBitmapWidth, height);
    if (bitmap) {
        bitmap->FillRect(Rect{0, 0, kBitmapWidth, height}, kWhite);
        int32_t strip = 0;
        if (hidePalette == 0) {
            strip = kStripWidth;
            for (int32_t k = 0; k < barHeight; ++k) {
                const uint8_t* c = table + (255 - 255 * k / barHeight) * 3;
                const int32_t y = kBarMargin + k;
                bitmap->Line(strip, y, strip + kStripWidth, y, Rgb(c[0], c[1], c[2]));
            }
            bitmap->Line(0, 0, 0, height, kBlack);
        } else {
            bitmap->FillRect(Rect{kBitmapWidth / 2, 0, kBitmapWidth, height}, kWhite);
        }
        bitmap->FillRect(Rect{strip + 3, 0, strip + 12, height}, kFrame);
        if (hidePalette == 0) {
            dc->Blit(x0, 0, kBitmapWidth, height, *bitmap, 0, 0);
        } else {
            dc->Blit(x0 + kStripWidth, 0, kStripWidth, height, *bitmap, 0, 0);
        }
    }

    dc->FillRect(Rect{x0, 0, x0 + kBitmapWidth, kBarMargin}, kFrame);
    dc->FillRect(Rect{x0, height - kBarMargin, x0 + kBitmapWidth, height}, kFrame);
    std::string label;
    if (LimitLabel(top, unit, &label)) {
        dc->Text(x0, 0, label, kLimitFont, kBlack);
        LimitLabel(bottom, unit, &label);
        dc->Text(x0, height - kBarMargin, label, kLimitFont, kBlack);
    }
    if (barHeight > 0) {
        DrawScale(dc, x0, height, top, bottom);
    }
}

void DrawMinMaxPos(pv::dc::DeviceContext* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   int32_t size) {
    if (dc == nullptr) {
        return;
    }
    constexpr Colour kYellow = Rgb(255, 255, 0);
    const int32_t h = int32_t(size * 1.732);
    dc->GradientTriangle({x1, y1, kYellow}, {x1 - size, y1 - h, Rgb(0, 0, 255)},
                         {x1 + size, y1 - h, Rgb(0, 0, 255)});
    dc->GradientTriangle({x2, y2, kYellow}, {x2 - size, y2 + h, Rgb(255, 0, 0)},
                         {x2 + size, y2 + h, Rgb(255, 0, 0)});
}
