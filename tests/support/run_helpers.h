// Shared helpers for tests that run the marquee executable or read its outputs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace marquee::test {

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a shell command line, capturing standard output and error together.
inline CommandResult runCommand(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A fresh directory under the system's temporary directory, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "marquee-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string marqueeBinary() { return MARQUEE_BINARY; }

// A whole file's bytes, in one read (a packed program is tens of megabytes in a sanitizer
// build); empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Writes `text` as the whole of the file, as an author's editor would.
inline void writeText(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The variables through which a child would reach the desktop of whoever runs the tests (a
// terminal there has them all): the display servers, the X authority file, SDL's choices of
// driver. A test's children get none of them but those the test gives.
inline bool isDesktopVariable(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    return name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "XAUTHORITY" ||
           name.substr(0, 4) == "SDL_";
}

// The environment for a child: this process's without the desktop's variables and without
// those `extra` sets, then `extra`. Appending alone would not do: getenv takes the first of
// two entries of one name.
inline std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : extra) {
            replaced = replaced || std::string_view(x).substr(0, x.find('=')) == name;
        }
        if (!replaced && !isDesktopVariable(entry)) {
            env.emplace_back(entry);
        }
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The start of a shell command line that runs its command without the desktop's variables.
inline std::string withoutDesktop() {
    std::string line = "env";
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = entry.substr(0, entry.find('='));
        // Only plain names go into a command line; SDL reads no other.
        if (isDesktopVariable(entry) &&
            name.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
                std::string_view::npos) {
            line += " -u " + std::string(name);
        }
    }
    return line + " ";
}

}  // namespace marquee::test
