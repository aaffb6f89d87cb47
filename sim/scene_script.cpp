/*
 * Turns a text script into a scene that follows a timetable. ParseSceneScript reads it line by
 * line into a SceneScript, and ScriptScene cuts the cycle into stretches during which the same
 * people are present, each with a PeopleFrame of its own. Since a stretch needs only a few
 * rendered frames, FrameForSlot maps stream time to them instead of counting through the cycle.
 */
#include "sim/scene_script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "sim/blackbody_scene.h"
#include "sim/people_scene.h"

namespace camsim {
namespace {

// Frames rendered per stretch: the sensor noise alternates between them.
constexpr int kNoiseFrames = 2;

// A number of the line, read in the "C" locale (camsim never sets another).
template <typename T>
bool Read(std::istringstream& in, T* out) {
    in >> *out;
    return !in.fail() && std::isfinite(static_cast<double>(*out));
}

// Always returns false, so that the parser can report and leave in one statement; a null error
// just drops the text.
bool Fail(std::string* error, int line, const std::string& why) {
    if (error != nullptr)
        *error = "line " + std::to_string(line) + ": " + why;
    return false;
}

class ScriptScene : public Scene {
public:
    ScriptScene(const SceneScript& script, double fps, uint32_t seed)
        : m_fps(fps > 0.0 ? fps : 30.0), m_seed(seed) {
        m_length = script.length;
        // Without a length of its own the cycle ends one second after the last person leaves:
        // leave times 10 and 14 give 15 s.
        for (const ScriptPerson& p : script.people)
            m_length = std::max(m_length, script.length > 0.0 ? 0.0 : p.leave + 1.0);
        // A script with neither length nor people would give 0 here, and fmod in FrameForSlot
        // needs a positive length.
        if (m_length <= 0.0)
            m_length = 1.0;
        // Stretches start at 0 and at every enter and leave inside the length.
        m_starts.push_back(0.0);
        for (const ScriptPerson& p : script.people)
            for (double t : {p.enter, p.leave})
                if (t > 0.0 && t < m_length)
                    m_starts.push_back(t);
        // upper_bound in FrameForSlot relies on ascending starts. Dropping duplicates avoids
        // stretches of no duration when two people come or go together.
        std::sort(m_starts.begin(), m_starts.end());
        m_starts.erase(std::unique(m_starts.begin(), m_starts.end()), m_starts.end());
        for (double start : m_starts) {
            PeopleFrame f;
            f.background = script.room;
            for (const ScriptPerson& p : script.people) {
                // Checking the start is enough because nobody comes or goes inside a stretch. The
                // leave time is exclusive: with visits 2 to 5 and 5 to 8, only the second person
                // is there at 5.
                if (p.enter <= start && start < p.leave) {
                    // The drops and shoulderW keep Person's defaults, so shoulders are 96 columns
                    // wide whatever headW says.
                    Person person;
                    person.cx = p.cx;
                    person.top = p.top;
                    person.headW = p.headW;
                    person.headH = p.headH;
                    person.face = p.face;
                    f.people.push_back(person);
                }
            }
            m_frames.push_back(f);
        }
        if (script.blackbody) {
            m_bb.temp = script.blackbodyTemp;
            m_bb.cx = script.blackbodyX;
            m_bb.cy = script.blackbodyY;
            m_hasBlackBody = true;
        }
    }

    int CycleFrames() const override { return static_cast<int>(m_frames.size()) * kNoiseFrames; }

    void Render(int frame, int width, int height, float* celsius) const override {
        std::mt19937 rng(m_seed * 7919u + static_cast<uint32_t>(frame));
        // Two frames belong to each stretch, so halving the number finds the picture, while the
        // full number above seeds the noise and makes the two differ.
        PaintPeople(m_frames[static_cast<size_t>(frame / kNoiseFrames) % m_frames.size()], width,
                    height, rng, celsius);
        if (m_hasBlackBody)
            PaintBlackBody(m_bb, frame, width, height, celsius);
    }

    bool RenderLook(int frame, int width, int height, uint8_t* look) const override {
        PaintPeopleLook(m_frames[static_cast<size_t>(frame / kNoiseFrames) % m_frames.size()],
                        width, height, look);
        return true;
    }

    int FrameForSlot(int64_t slot) const override {
        // At 30 fps with starts 0, 2 and 5, slot 75 is 2.5 s: upper_bound finds the 5, one back is
        // stretch 1, and the odd slot picks frame 3. The start at 0 keeps the subtraction from
        // going below zero.
        const double t = std::fmod(static_cast<double>(slot) / m_fps, m_length);
        const size_t stretch =
            static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), t) -
                                m_starts.begin()) -
            1;
        return static_cast<int>(stretch) * kNoiseFrames + static_cast<int>(slot % kNoiseFrames);
    }

private:
    double m_fps;
    uint32_t m_seed;
    double m_length = 0.0;
    std::vector<double> m_starts;       // seconds, ascending, the first 0
    std::vector<PeopleFrame> m_frames;  // one per stretch
    BlackBody m_bb;
    bool m_hasBlackBody = false;
};

}  // namespace

bool ParseSceneScript(const std::string& text, SceneScript* script, std::string* error) {
    // Filled aside and copied out at the end, so a script with an error leaves the caller's
    // *script as it was.
    SceneScript out;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so that messages name the line an
        // editor shows.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        in.imbue(std::locale::classic());
        std::string word;
        if (!(in >> word))
            continue;
        if (word == "room") {
            if (!Read(in, &out.room))
                return Fail(error, number, "room needs a temperature");
        } else if (word == "blackbody") {
            if (!Read(in, &out.blackbodyTemp) || !Read(in, &out.blackbodyX) ||
                !Read(in, &out.blackbodyY))
                return Fail(error, number, "blackbody needs a temperature and a centre x y");
            out.blackbody = true;
        } else if (word == "length") {
            if (!Read(in, &out.length) || out.length <= 0.0 || out.length > 86400.0)
                return Fail(error, number, "length needs seconds above 0 (at most a day)");
        } else if (word == "person") {
            ScriptPerson p;
            if (!Read(in, &p.cx) || !Read(in, &p.top) || !Read(in, &p.headW) ||
                !Read(in, &p.headH) || !Read(in, &p.face) || !Read(in, &p.enter) ||
                !Read(in, &p.leave))
                return Fail(error, number, "person needs x top width height face enter leave");
            if (p.headW <= 0 || p.headH <= 0 || p.headW > 640 || p.headH > 480)
                return Fail(error, number, "a head is 1..640 wide and 1..480 high");
            if (p.enter < 0.0 || p.leave <= p.enter)
                return Fail(error, number, "a person leaves after entering, from 0 s on");
            out.people.push_back(p);
        } else {
            return Fail(error, number, "unknown word \"" + word + "\"");
        }
        std::string rest;
        // Leftover words are errors too: "length 10 s" is refused for its s.
        if (in >> rest)
            return Fail(error, number, "unexpected \"" + rest + "\"");
    }
    *script = out;
    return true;
}

bool LoadSceneScript(const std::string& path, SceneScript* script, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error != nullptr)
            *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return ParseSceneScript(text.str(), script, error);
}

std::shared_ptr<const Scene> MakeScriptScene(const SceneScript& script, double fps, uint32_t seed) {
    return std::make_shared<ScriptScene>(script, fps, seed);
}

}  // namespace camsim
