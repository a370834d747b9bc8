// Wine as the tests and the benchmarks start it, in the prefix they share
// (tests/wine/make_prefix.sh): no add-on installers, no desktop integration, a home of its
// own and no font folders (it draws with the fonts it ships), so that it opens nothing the
// set-up does not install and writes nothing of this machine into the prefix.
#pragma once

#include <string>
#include <vector>

namespace marquee::test {

inline const std::string kWineFontConfig =
    std::string(MARQUEE_SOURCE_DIR) + "/tests/support/no-fonts.conf";

// `home` is the prefix's own beside it unless given; `dllOverrides` what Wine leaves out (by
// default its sound drivers too: nothing here has a sound server).
inline std::vector<std::string> wineEnvironment(
    const std::string& prefix, const std::string& home = {},
    const std::string& dllOverrides =
        "mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv,winepulse.drv=d") {
    return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=" + dllOverrides,
            "HOME=" + (home.empty() ? prefix + "/../wine-home" : home),
            "FONTCONFIG_FILE=" + kWineFontConfig};
}

}  // namespace marquee::test
