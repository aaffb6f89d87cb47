/*
 * Overlays a round heat source on another scene, in the temperature picture and in the visible
 * one. BlackBodyScene wraps a base scene and forwards the frame timing to it; Render lets the base
 * paint first and then calls PaintBlackBody, while RenderLook marks the same disc as metal. Placed
 * works out the disc's position for each picture size, so both pictures agree on it. The two
 * factory functions differ in whether the disc stays at given coordinates or follows the corner.
 */
#include "sim/blackbody_scene.h"

#include <algorithm>
#include <random>
#include <utility>

#include "sim/people_scene.h"
#include "sim/wire.h"

namespace camsim {
namespace {

class BlackBodyScene : public Scene {
public:
    // cornerInset > 0 places the disc that far in from the top-right corner of
    // whatever size the camera renders at.
    BlackBodyScene(std::shared_ptr<const Scene> base, BlackBody bb, int cornerInset)
        : m_base(std::move(base)), m_bb(bb), m_nCornerInset(cornerInset) {}

    int CycleFrames() const override { return m_base->CycleFrames(); }
    int FrameForSlot(int64_t slot) const override { return m_base->FrameForSlot(slot); }

    void Render(int frame, int width, int height, float* celsius) const override {
        m_base->Render(frame, width, height, celsius);
        PaintBlackBody(Placed(width, height), frame, width, height, celsius);
    }

    bool RenderLook(int frame, int width, int height, uint8_t* look) const override {
        // Without a visible picture from the base there is nothing to paint on, and the caller
        // learns so from the false.
        if (!m_base->RenderLook(frame, width, height, look))
            return false;
        const BlackBody bb = Placed(width, height);
        const float r = bb.diameter * 0.5f;
        const float cx = bb.cx + (bb.diameter % 2 ? 0.5f : 0.0f);
        const float cy = bb.cy + (bb.diameter % 2 ? 0.5f : 0.0f);
        for (int y = std::max(bb.cy - bb.diameter, 0); y < std::min(bb.cy + bb.diameter, height);
             ++y) {
            for (int x = std::max(bb.cx - bb.diameter, 0); x < std::min(bb.cx + bb.diameter, width);
                 ++x) {
                const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                if (dx * dx + dy * dy <= r * r)
                    look[y * width + x] = kLookMetal;
            }
        }
        return true;
    }

private:
    // With an inset of 60, a 640x480 picture puts the centre at (580, 60); at 320x240 the limit
    // 240 / 7 = 34 applies and gives (286, 34).
    BlackBody Placed(int width, int height) const {
        BlackBody bb = m_bb;
        if (m_nCornerInset > 0) {
            // Smaller sensors bring the heads higher up: keep above them.
            const int inset = std::min(m_nCornerInset, height / 7);
            bb.cx = width - inset;
            bb.cy = inset;
        }
        return bb;
    }

    std::shared_ptr<const Scene> m_base;
    BlackBody m_bb;
    int m_nCornerInset;
};

}  // namespace

float RawError(const Range& range, int counts) {
    // A range without a positive span yields no error instead of a division by zero. For example,
    // 100 degrees spread over 10000 counts make 50 counts worth 0.5 degrees.
    const int span = static_cast<int>(range.rawMax) - static_cast<int>(range.rawMin);
    if (span <= 0)
        return 0.0f;
    return static_cast<float>(static_cast<double>(counts) * (range.highest - range.lowest) / span);
}

void PaintBlackBody(const BlackBody& bb, int frame, int width, int height, float* celsius) {
    // Seeding from the frame number makes a repeated rendering of one frame give identical noise.
    std::mt19937 rng(104723u + static_cast<uint32_t>(frame));
    std::uniform_real_distribution<float> jitter(-bb.noise, bb.noise);
    const float r = bb.diameter * 0.5f;
    // The disc's centre in pixel coordinates (pixel x covers x .. x + 1).
    const float cx = bb.cx + (bb.diameter % 2 ? 0.5f : 0.0f);
    const float cy = bb.cy + (bb.diameter % 2 ? 0.5f : 0.0f);
    // One pixel beyond the half diameter; the circle test below trims the corners. A diameter of
    // 12 gives a reach of 7.
    const int reach = bb.diameter / 2 + 1;
    for (int y = std::max(bb.cy - reach, 0); y <= std::min(bb.cy + reach, height - 1); ++y) {
        for (int x = std::max(bb.cx - reach, 0); x <= std::min(bb.cx + reach, width - 1); ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            // Squared distance from the centre as a share of the squared radius: 0 in the middle,
            // 1 at the rim. With the defaults the temperature falls from 40.8 to 40.2 degrees.
            const float rr = (dx * dx + dy * dy) / (r * r);
            if (rr > 1.0f)
                continue;
            const float v = bb.temp - bb.peak * rr;
            celsius[y * width + x] = bb.noise > 0.0f ? v + jitter(rng) : v;
        }
    }
    // Added after the disc is painted, so the disc drifts along with the rest of the frame.
    if (bb.error != 0.0f) {
        for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i)
            celsius[i] += bb.error;
    }
}

std::shared_ptr<const Scene> WithBlackBody(std::shared_ptr<const Scene> base, BlackBody bb) {
    return std::make_shared<BlackBodyScene>(base ? std::move(base) : MakeWarmRoom(), bb, 0);
}

std::shared_ptr<const Scene> MakeDemoScene(const Settings& settings, int rawError, uint32_t seed) {
    BlackBody bb;
    // Converted once, from the settings given here; the scene keeps this value in degrees if the
    // active range changes later.
    bb.error = RawError(wire::ActiveRange(settings), rawError);
    return std::make_shared<BlackBodyScene>(MakePeopleDemo(seed), bb, 60);
}

}  // namespace camsim
