// Pieces of the application shell's suites: a program folder of their own
// with the built text library bound, and a kit window that records the
// property grid's change notices.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/config/AppContext.h"
#include "platform/kit/property_grid.h"
#include "platform/kit/window.h"
#include "tests/camera/camera_manager_support.h"
#include "tests/platform/kit/kit_test_util.h"

namespace apptest {

// The texts of the program's own library, for the fixtures' checks.
inline std::string Text(uint32_t id) {
    return CAppContext::GetInstance().LoadText(id);
}

inline void BindTextLibrary() {
    ASSERT_TRUE(CAppContext::GetInstance().LoadResourceLibrary(std::string(PYROVANT_PROGRAM_DIR) +
                                                               CTextLibrary::kFileName));
}

// A top-level window holding a grid; it records every change notice.
class GridHost : public pv::kit::Window {
public:
    static constexpr uint32_t kGridId = 77;
    bool Make() {
        return Create(nullptr, {0, 0, 420, 360}, pv::kit::kStylePopup | pv::kit::kStyleVisible) &&
               grid.Create(this, {0, 0, 420, 360}, kGridId);
    }
    pv::kit::PropertyGrid grid;
    std::vector<pv::kit::Property*> changes;

protected:
    intptr_t OnNotify(uint32_t, uint32_t code, void* info) override {
        if (code == pv::kit::kPropertyChanged)
            changes.push_back(static_cast<pv::kit::Property*>(info));
        return 0;
    }
};

}  // namespace apptest
