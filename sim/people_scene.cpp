#include "sim/people_scene.h"

#include <algorithm>
#include <cmath>

namespace camsim {
namespace {

void FillRect(float* img, int w, int h, int l, int t, int r, int b, float v) {
    for (int y = std::max(t, 0); y < std::min(b, h); ++y)
        for (int x = std::max(l, 0); x < std::min(r, w); ++x)
            img[y * w + x] = v;
}

class ScriptedPeople : public Scene {
public:
    ScriptedPeople(std::vector<PeopleFrame> frames, uint32_t seed)
        : m_frames(std::move(frames)), m_seed(seed) {}

    int CycleFrames() const override { return std::max<int>(1, m_frames.size()); }

    void Render(int frame, int width, int height, float* celsius) const override {
        std::mt19937 rng(m_seed * 7919u + static_cast<uint32_t>(frame));
        if (m_frames.empty()) {
            PaintPeople(PeopleFrame{}, width, height, rng, celsius);
            return;
        }
        PaintPeople(m_frames[static_cast<size_t>(frame) % m_frames.size()], width, height, rng,
                    celsius);
    }

private:
    std::vector<PeopleFrame> m_frames;
    uint32_t m_seed;
};

class PeopleDemo : public Scene {
public:
    explicit PeopleDemo(uint32_t seed) : m_seed(seed) {}

    int CycleFrames() const override { return kPeopleDemoFrames; }

    void Render(int frame, int width, int height, float* celsius) const override {
        std::mt19937 rng(m_seed * 7919u + static_cast<uint32_t>(frame));
        PaintPeople(PeopleDemoFrame(m_seed, frame, width, height), width, height, rng, celsius);
    }

private:
    uint32_t m_seed;
};

// One visit: walk in, stand, walk out; frames relative to the visit's start.
constexpr int kVisitStart[2] = {90, 160};
constexpr int kWalkFrames = 25;
constexpr int kStandFrames = 25;

}  // namespace

void PaintPeople(const PeopleFrame& s, int width, int height, std::mt19937& rng, float* celsius) {
    const int w = width, h = height;
    float* img = celsius;
    std::fill(img, img + static_cast<size_t>(w) * h, s.background);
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
        for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i)
            img[i] += jitter(rng);
    }
}

std::vector<float> RenderPeople(const PeopleFrame& frame, std::mt19937& rng) {
    std::vector<float> img(static_cast<size_t>(frame.width) * frame.height);
    PaintPeople(frame, frame.width, frame.height, rng, img.data());
    return img;
}

std::shared_ptr<const Scene> MakePeopleScene(std::vector<PeopleFrame> frames, uint32_t seed) {
    return std::make_shared<ScriptedPeople>(std::move(frames), seed);
}

PeopleFrame PeopleDemoFrame(uint32_t seed, int frame, int width, int height) {
    PeopleFrame out;
    out.width = width;
    out.height = height;
    out.background = 24.5f;
    out.noise = 0.1f;
    for (int visit = 0; visit < 2; ++visit) {
        // Each visit draws its own people from the seed, the same every cycle.
        std::mt19937 rng(seed * 104729u + static_cast<uint32_t>(visit) * 15485863u);
        std::uniform_int_distribution<int> headW(35, 50), extraH(10, 14), top(0, 60);
        std::uniform_int_distribution<int> stand(-60, 60), gap(14, 30);
        std::uniform_real_distribution<float> face(35.0f, 36.5f), fever(37.8f, 39.0f);
        std::uniform_real_distribution<float> bodyDrop(1.2f, 4.0f), chance(0.0f, 1.0f);
        const bool pair = chance(rng) < 0.35f;
        const bool fromLeft = chance(rng) < 0.5f;
        const int count = pair ? 2 : 1;
        std::vector<Person> group;
        int groupW = 0;
        for (int i = 0; i < count; ++i) {
            Person p;
            p.headW = headW(rng);
            p.headH = std::min(60, std::max(45, p.headW + extraH(rng)));
            p.face = chance(rng) < 0.2f ? fever(rng) : face(rng);
            p.rimDrop = 3.0f;
            p.bodyDrop = bodyDrop(rng);
            p.shoulderW = p.headW * 12 / 5;
            p.top = height / 4 + top(rng) * height / 480;
            if (i > 0)
                groupW += gap(rng);
            p.cx = groupW + p.shoulderW / 2;
            groupW += p.shoulderW;
            group.push_back(p);
        }
        const int t = frame - kVisitStart[visit];
        if (t < 0 || t >= 2 * kWalkFrames + kStandFrames)
            continue;
        // The group's left edge: off screen, then standing, then off the other side.
        const int standLeft = (width - groupW) / 2 + stand(rng) * width / 640;
        const int outside = fromLeft ? -groupW - 10 : width + 10;
        const int beyond = fromLeft ? width + 10 : -groupW - 10;
        int left = standLeft;
        if (t < kWalkFrames)
            left = outside + (standLeft - outside) * t / kWalkFrames;
        else if (t >= kWalkFrames + kStandFrames)
            left = standLeft +
                   (beyond - standLeft) * (t - kWalkFrames - kStandFrames + 1) / kWalkFrames;
        for (Person p : group) {
            p.cx += left;
            out.people.push_back(p);
        }
    }
    return out;
}

std::shared_ptr<const Scene> MakePeopleDemo(uint32_t seed) {
    return std::make_shared<PeopleDemo>(seed);
}

}  // namespace camsim
