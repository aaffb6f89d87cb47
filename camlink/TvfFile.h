// Shared by the two kinds of TVF recording file.
#pragma once

namespace irvex {

// True for a name of at least 4 characters ending in ".tvf" in any case; the
// name itself is never changed.
bool IsTvfName(const char* name);

}  // namespace irvex
