/*
 * Draws people as warm shapes in front of a room, once as temperatures and once as the looks a
 * visible camera would see. PaintShapes walks the shapes of a PeopleFrame back to front and hands
 * each pixel to a callback, so PaintPeople and PaintPeopleLook share one geometry and their
 * outlines agree. The two scenes differ in where the PeopleFrame comes from: a stored list, or a
 * calculation in PeopleDemoFrame.
 */
#include "sim/people_scene.h"

#include <algorithm>
#include <cmath>

namespace camsim {
namespace {

class ScriptedPeople : public Scene {
public:
    ScriptedPeople(std::vector<PeopleFrame> frames, uint32_t seed)
        : m_frames(std::move(frames)), m_seed(seed) {}

    int CycleFrames() const override { return std::max<int>(1, m_frames.size()); }

    void Render(int frame, int width, int height, float* celsius) const override {
        // A fresh generator per call makes the noise depend on seed and frame alone, not on the
        // order of rendering. The factor keeps neighbouring seeds apart: seed 1 starts at 7919,
        // seed 2 at 15838.
        std::mt19937 rng(m_seed * 7919u + static_cast<uint32_t>(frame));
        if (m_frames.empty()) {
            PaintPeople(PeopleFrame{}, width, height, rng, celsius);
            return;
        }
        PaintPeople(m_frames[static_cast<size_t>(frame) % m_frames.size()], width, height, rng,
                    celsius);
    }

    bool RenderLook(int frame, int width, int height, uint8_t* look) const override {
        PaintPeopleLook(m_frames.empty() ? PeopleFrame{}
                                         : m_frames[static_cast<size_t>(frame) % m_frames.size()],
                        width, height, look);
        return true;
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

    bool RenderLook(int frame, int width, int height, uint8_t* look) const override {
        PaintPeopleLook(PeopleDemoFrame(m_seed, frame, width, height), width, height, look);
        return true;
    }

private:
    uint32_t m_seed;
};

// One visit: walk in, stand, walk out; frames relative to the visit's start.
constexpr int kVisitStart[2] = {90, 160};
// A visit lasts 25 + 25 + 25 = 75 frames, so the two cover frames 90 to 164 and 160 to 234: for
// five frames one group leaves while the next arrives.
constexpr int kWalkFrames = 25;
constexpr int kStandFrames = 25;

}  // namespace

namespace {

enum class Part { kPatch, kBody, kHead };

// The shapes of a frame of people, back to front, through
// put(x, y, part, person, value): the patches (person null, value the
// patch's temperature), then per person the neck and shoulders, and the head
// (value the distance from the head's centre, 1 at its rim).
template <typename Put>
void PaintShapes(const PeopleFrame& s, int w, int h, Put&& put) {
    // Right and bottom are exclusive, and the clipping here lets patches and people reach past the
    // picture's edges without writing outside it.
    auto rect = [&](int l, int t, int r, int b, Part part, const Person* person, float v) {
        for (int y = std::max(t, 0); y < std::min(b, h); ++y)
            for (int x = std::max(l, 0); x < std::min(r, w); ++x)
                put(x, y, part, person, v);
    };
    for (const Patch& p : s.patches)
        rect(p.left, p.top, p.right, p.bottom, Part::kPatch, nullptr, p.temp);
    for (const Person& p : s.people) {
        const int neckHalf = p.headW / 4;
        // For a 40 x 50 head the neck is 21 columns wide and starts 4 rows above the chin, so no
        // gap shows under the curved head, which is drawn over it.
        rect(p.cx - neckHalf, p.top + p.headH - 4, p.cx + neckHalf + 1, p.top + p.headH + 6,
             Part::kBody, &p, 0.0f);
        if (p.shoulderW > 0) {
            rect(p.cx - p.shoulderW / 2, p.top + p.headH + 6, p.cx + p.shoulderW / 2 + 1, h,
                 Part::kBody, &p, 0.0f);
        }
        const float ax = p.headW / 2.0f, ay = p.headH / 2.0f;
        const float cy = p.top + ay;
        for (int y = p.top; y < p.top + p.headH; ++y) {
            for (int x = p.cx - p.headW / 2; x <= p.cx + p.headW / 2; ++x) {
                if (x < 0 || x >= w || y < 0 || y >= h)
                    continue;
                // The head is an ellipse. Its vertical centre falls between two rows when headH is
                // even, hence the half row; cx is itself a column and needs none.
                const float dx = (x - p.cx) / ax, dy = (y + 0.5f - cy) / ay;
                const float rn = std::sqrt(dx * dx + dy * dy);
                if (rn > 1.0f)
                    continue;
                put(x, y, Part::kHead, &p, rn);
            }
        }
    }
}

}  // namespace

// Order matters: background, shapes, then noise, so that people and patches get noise too. A later
// person covers an earlier one.
void PaintPeople(const PeopleFrame& s, int width, int height, std::mt19937& rng, float* celsius) {
    const int w = width, h = height;
    float* img = celsius;
    std::fill(img, img + static_cast<size_t>(w) * h, s.background);
    PaintShapes(s, w, h, [&](int x, int y, Part part, const Person* p, float v) {
        // The face keeps its full temperature out to half the radius, then cools evenly: at 0.75
        // with a face of 36.5 and a rimDrop of 3 it is 35.0, at the rim 33.5.
        float& out = img[y * w + x];
        if (part == Part::kPatch)
            out = v;
        else if (part == Part::kBody)
            out = p->face - p->bodyDrop;
        else
            out = p->face - p->rimDrop * std::max(0.0f, (v - 0.5f) / 0.5f);
    });
    if (s.noise > 0.0f) {
        std::uniform_real_distribution<float> jitter(-s.noise, s.noise);
        for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i)
            img[i] += jitter(rng);
    }
}

void PaintPeopleLook(const PeopleFrame& s, int width, int height, uint8_t* look) {
    std::fill(look, look + static_cast<size_t>(width) * height, kLookRoom);
    PaintShapes(s, width, height, [&](int x, int y, Part part, const Person* p, float v) {
        uint8_t& out = look[y * width + x];
        if (part == Part::kPatch)
            out = kLookObject;
        else if (part == Part::kBody)
            out = kLookClothes;
        else  // hair over the upper rim of the head
            out = v > 0.75f && y < p->top + p->headH * 2 / 5 ? kLookHair : kLookSkin;
    });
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
        // The order of the draws is part of the result: adding or moving one changes what is drawn
        // after it for a given seed.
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
            // The position scales with the picture, the head does not: top lies in 120..180 at 480
            // rows and 72..108 at 288.
            p.top = height / 4 + top(rng) * height / 480;
            if (i > 0)
                groupW += gap(rng);
            // Columns count from the group's left edge for now. Two visitors with 96 wide
            // shoulders and a gap of 20 get centres 48 and 164, and groupW ends at 212.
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
        // At width 640, one visitor 96 wide with no offset entering from the left moves from -106
        // at t = 0 to 272 at t = 25, and reaches 650 at t = 74; the + 1 makes the last frame
        // arrive fully outside.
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
