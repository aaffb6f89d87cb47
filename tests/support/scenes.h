// Scenes that tests and benchmarks share.
#pragma once

#include <vector>

#include "sim/people_scene.h"

namespace pv::test {

// Up to three people side by side across a 640-wide view, each a little lower
// than the one before.
inline std::vector<camsim::Person> PeopleSideBySide(int count) {
    std::vector<camsim::Person> people;
    const int cx[] = {160, 320, 480};
    for (int i = 0; i < count && i < 3; ++i) {
        camsim::Person p;
        p.cx = cx[i];
        p.top = 110 + 20 * i;
        people.push_back(p);
    }
    return people;
}

}  // namespace pv::test
