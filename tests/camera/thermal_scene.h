// Synthetic thermal scenes for the face detector's tests and benchmark: a warm
// room with a little noise, people (a rounded head with a hot face core, a neck
// and shoulders down to the bottom edge) and plain warm patches.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace scene {

struct Person {
    int cx = 320;   // head centre column
    int top = 120;  // first row of the head
    int headW = 40;
    int headH = 50;
    float face = 36.5f;     // face core
    float rimDrop = 3.0f;   // the head's rim (hair, edge blur) is this much cooler
    float bodyDrop = 4.0f;  // neck and clothed shoulders are this much cooler
    int shoulderW = 96;     // 0: none (a patch may stand in)
};

// A filled rectangle, right and bottom exclusive.
struct Patch {
    int left, top, right, bottom;
    float temp;
};

struct Scene {
    int width = 640;
    int height = 480;
    float background = 24.5f;
    float noise = 0.1f;  // uniform, plus or minus
    std::vector<Person> people;
    std::vector<Patch> patches;
};

inline void FillRect(std::vector<float>& img, int w, int h, int l, int t, int r, int b, float v) {
    for (int y = std::max(t, 0); y < std::min(b, h); ++y)
        for (int x = std::max(l, 0); x < std::min(r, w); ++x)
            img[y * w + x] = v;
}

// Renders one frame; the noise comes from rng.
inline std::vector<float> Render(const Scene& s, std::mt19937& rng) {
    const int w = s.width, h = s.height;
    std::vector<float> img(static_cast<size_t>(w) * h, s.background);
    for (const Patch& p : s.patches)
        FillRect(img, w, h, p.left, p.top, p.right, p.bottom, p.temp);
    for (const Person& p : s.people) {
        const float body = p.face - p.bodyDrop;
        const int neckHalf = p.headW / 4;
        FillRect(img, w, h, p.cx - neckHalf, p.top + p.headH - 4, p.cx + neckHalf + 1,
                 p.top + p.headH + 6, body);
        if (p.shoulderW > 0) {
            FillRect(img, w, h, p.cx - p.shoulderW / 2, p.top + p.headH + 6,
                     p.cx + p.shoulderW / 2 + 1, h, body);
        }
        const float ax = p.headW / 2.0f, ay = p.headH / 2.0f;
        const float cy = p.top + ay;
        for (int y = p.top; y < p.top + p.headH; ++y) {
            for (int x = p.cx - p.headW / 2; x <= p.cx + p.headW / 2; ++x) {
                if (x < 0 || x >= w || y < 0 || y >= h)
                    continue;
                const float dx = (x - p.cx) / ax, dy = (y + 0.5f - cy) / ay;
                const float rn = std::sqrt(dx * dx + dy * dy);
                if (rn > 1.0f)
                    continue;
                img[y * w + x] = p.face - p.rimDrop * std::max(0.0f, (rn - 0.5f) / 0.5f);
            }
        }
    }
    if (s.noise > 0.0f) {
        std::uniform_real_distribution<float> jitter(-s.noise, s.noise);
        for (float& v : img)
            v += jitter(rng);
    }
    return img;
}

}  // namespace scene
