// What the simulated camera looks at. A scene paints temperatures; the camera
// turns them into raw counts through its active range. Replaceable: later
// scenes (people walking through, a blackbody) implement the same interface.
#pragma once

#include <cstdint>
#include <memory>

namespace camsim {

// What a pixel of the scene is, as a visible camera sees it.
enum Look : uint8_t { kLookRoom = 0, kLookSkin, kLookHair, kLookClothes, kLookObject, kLookMetal };

class Scene {
public:
    virtual ~Scene() = default;
    // Number of distinct frames in one cycle; the camera renders them once and
    // repeats them, so a frame costs nothing to produce while streaming.
    virtual int CycleFrames() const = 0;
    // Paints frame `frame` (0 .. CycleFrames() - 1) as degrees Celsius, row by
    // row, into `celsius` (width x height values).
    virtual void Render(int frame, int width, int height, float* celsius) const = 0;
    // Paints the same frame as a visible camera sees it, one Look per pixel;
    // false for a scene without a visible appearance (its visible picture is
    // then told from the temperatures).
    virtual bool RenderLook(int frame, int width, int height, uint8_t* look) const {
        (void)frame, (void)width, (void)height, (void)look;
        return false;
    }
    // The cycle frame that frame slot `slot` of a stream sends (slots count
    // from 0 at stream start); a scene that follows a timetable maps slots to
    // its frames by time.
    virtual int FrameForSlot(int64_t slot) const {
        const int n = CycleFrames();
        return n > 0 ? static_cast<int>(slot % n) : 0;
    }
};

// A quiet warm room: 22..26 degrees with a gentle diagonal gradient and a
// little sensor noise that differs from frame to frame. Deterministic per seed.
std::shared_ptr<const Scene> MakeWarmRoom(uint32_t seed = 1);

}  // namespace camsim
