// What the processor offers beyond the baseline the build assumes, for loops
// that carry an AVX2 form beside the plain one.
#pragma once

// True when the processor runs AVX2; asked once.
inline bool HasAvx2() {
    static const bool s_avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return s_avx2;
}
