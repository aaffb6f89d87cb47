/*
 * Paints an empty room whose temperature rises from the top left to the bottom right, with fresh
 * but repeatable noise per frame.
 */
#include "sim/scene.h"

#include <random>

namespace camsim {
namespace {

class WarmRoom : public Scene {
public:
    explicit WarmRoom(uint32_t seed) : m_seed(seed) {}

    int CycleFrames() const override { return 8; }

    void Render(int frame, int width, int height, float* celsius) const override {
        std::mt19937 noiseSource(m_seed * 7919u + static_cast<uint32_t>(frame));
        std::normal_distribution<float> noise(0.0f, 0.05f);
        // Steps of 1 / (size - 1) let the last column and row reach the full rise, 22.3 to 25.7
        // degrees before noise; a single column or row gets 0 instead of a division by zero.
        const float dx = width > 1 ? 1.0f / static_cast<float>(width - 1) : 0.0f;
        const float dy = height > 1 ? 1.0f / static_cast<float>(height - 1) : 0.0f;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Cooler near the ceiling and the window side, warmer low and inside.
                const float base = 22.3f + 2.2f * (y * dy) + 1.2f * (x * dx);
                celsius[y * width + x] = base + noise(noiseSource);
            }
        }
    }

private:
    uint32_t m_seed;
};

}  // namespace

std::shared_ptr<const Scene> MakeWarmRoom(uint32_t seed) {
    return std::make_shared<WarmRoom>(seed);
}

}  // namespace camsim
