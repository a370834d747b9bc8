// The players' headless refresh stream (live/headless.h), read back and compared with the
// refreshes `marquee render --capture refreshes` writes for the same show, byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "layout/show_image.h"
#include "support/desktop.h"

namespace marquee::test {

struct Refresh {
    std::uint32_t index = 0;
    int width = 0;
    int height = 0;
    std::string rgb;
};

// Each record's pixels, those of the one before when it says they are the same.
inline std::vector<Refresh> parseStream(const std::string& s, std::string& error) {
    std::vector<Refresh> out;
    std::size_t at = 0;
    while (at < s.size()) {
        if (s.size() - at < 9) {
            error = "a record cut short at byte " + std::to_string(at);
            return out;
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.data() + at);
        Refresh r;
        r.index = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        r.width = p[4] | p[5] << 8;
        r.height = p[6] | p[7] << 8;
        at += 9;
        if (p[8] == 1) {
            const std::size_t bytes = static_cast<std::size_t>(r.width) * r.height * 3;
            if (s.size() - at < bytes) {
                error = "pixels cut short in refresh " + std::to_string(r.index);
                return out;
            }
            r.rgb = s.substr(at, bytes);
            at += bytes;
        } else if (out.empty()) {
            error = "the first record has no pixels";
            return out;
        } else {
            r.rgb = out.back().rgb;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// The stream against the refresh PNGs in `pngDir`, refresh by refresh, every byte.
inline void expectSameAsRender(const std::vector<Refresh>& stream,
                               const std::filesystem::path& pngDir) {
    std::size_t pngs = 0;
    for (const auto& e : std::filesystem::directory_iterator(pngDir)) {
        pngs += e.path().filename().string().rfind("refresh-", 0) == 0;
    }
    ASSERT_EQ(stream.size(), pngs);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const Refresh& r = stream[i];
        ASSERT_EQ(r.index, i + 1);
        char name[32];
        std::snprintf(name, sizeof name, "refresh-%06u.png", r.index);
        const auto png = readPicture(pngDir / name);
        ASSERT_TRUE(png.has_value()) << name;
        ASSERT_EQ(r.width, png->width) << name;
        ASSERT_EQ(r.height, png->height) << name;
        ASSERT_TRUE(std::memcmp(r.rgb.data(), png->rgb.data(), r.rgb.size()) == 0)
            << name << " differs";
    }
}

// A program's standard output (the stream, with --capture -), and its status and standard
// error.
inline std::string captureOutput(const std::string& command, const std::filesystem::path& dir,
                                 int& status, std::string& errors) {
    const auto errorsFile = dir / "player-errors.txt";
    std::FILE* pipe = popen((command + " 2>" + errorsFile.string()).c_str(), "r");
    std::string out;
    status = -1;
    if (pipe) {
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        const int s = pclose(pipe);
        status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
    errors = slurp(errorsFile);
    return out;
}

// The shows both players' refresh tests play: the built-in show whole, and small shows through
// the other effects and transitions, from other times of day (the tune and the cursor follow
// the tick phase).
struct HeadlessCase {
    const char* name;
    int textEffect;  // -1: the built-in show as it is
    int openTransition;
    int closeTransition;
    std::uint64_t frames;
    std::uint32_t startTicks;
};

inline void PrintTo(const HeadlessCase& c, std::ostream* os) { *os << c.name; }

inline const auto kHeadlessCases = ::testing::Values(
    HeadlessCase{"builtIn", -1, 0, 0, 350, 0}, HeadlessCase{"slideAndRows", 2, 6, 5, 30, 0x0A0000},
    HeadlessCase{"fadeAndColumns", 1, 8, 7, 20, 0x17FFF0},
    HeadlessCase{"wipesAndLiveFade", 3, 3, 10, 12, 12345});

inline std::string headlessCaseName(const ::testing::TestParamInfo<HeadlessCase>& c) {
    return c.param.name;
}

// The case's show: `image` with its effect and transitions.
inline void applyHeadlessCase(const HeadlessCase& c, ShowImage& image) {
    if (c.textEffect >= 0) {
        image.textEffect = static_cast<std::uint8_t>(c.textEffect);
        image.openTransition = static_cast<std::uint8_t>(c.openTransition);
        image.closeTransition = static_cast<std::uint8_t>(c.closeTransition);
    }
}

}  // namespace marquee::test
