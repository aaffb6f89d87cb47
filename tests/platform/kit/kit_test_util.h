// Test helpers for the window kit: one kit application per test program (on
// the offscreen platform) and a way to wait for the event loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/kit/application.h"

namespace pv::kit::test {

class KitAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (Application::Instance() != nullptr)
            return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "kit_test";
        static char* argv[] = {name, nullptr};
        m_app = new Application(argc, argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    Application* m_app = nullptr;
};

inline const bool kKitAppRegistered =
    (::testing::AddGlobalTestEnvironment(new KitAppEnvironment), true);

// Runs the event loop until done() holds; false after timeoutMs.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    return Application::RunUntil(done, timeoutMs);
}

}  // namespace pv::kit::test
