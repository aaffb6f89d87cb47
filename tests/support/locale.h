// A locale with a decimal comma, for number formatting that must not follow it.
#pragma once

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace pv::test {

// Switches the process to de_DE.UTF-8 (decimal comma), generating the locale
// into a private folder when the system lacks it; false when it cannot.
inline bool UseGermanLocale() {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    static const std::string dir = [] {
        char tmpl[] = "/tmp/pv_locale_XXXXXX";
        if (!mkdtemp(tmpl))
            return std::string();
        const std::string d = tmpl;
        const std::string cmd = "localedef -i de_DE -f UTF-8 " + d + "/de_DE.UTF-8 >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0 ? d : std::string();
    }();
    if (dir.empty())
        return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

}  // namespace pv::test
