// A message about a place in an author's file, printed as "file:line:col: error: message".
#pragma once

#include <string>
#include <vector>

namespace marquee {

struct Diagnostic {
    std::string file;
    unsigned line = 0;  // 0: the message is about the whole file
    unsigned column = 0;
    bool error = true;
    std::string message;

    std::string format() const {
        std::string out = file;
        if (line > 0) {
            out += ":" + std::to_string(line) + ":" + std::to_string(column);
        }
        return out + (error ? ": error: " : ": warning: ") + message;
    }
};

inline bool hasErrors(const std::vector<Diagnostic>& list) {
    for (const auto& d : list) {
        if (d.error) {
            return true;
        }
    }
    return false;
}

}  // namespace marquee
