// The files a manifest names. A manifest may come from anyone, and building it copies what it
// names into a show that is then shared: so by default only files inside the manifest's own
// folder are read, whatever the name says (absolute, "..", a symbolic link leading out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace marquee {

enum class OutsideFiles { refuse, allow };

// Reads `name`, as the manifest writes it, relative to `folder`. Unless `outside` allows it,
// a name whose real path (every link followed) is not inside the folder is refused, checked
// once before the file is opened and again on the file that was opened, so a link changed in
// between cannot slip through. Anything but a regular file (a pipe, a device, a socket) is
// refused either way: reading one could block or never end. More than `limit` bytes is an
// error. Errors name the path as the user would type it (folder joined to name).
bool readNamedFile(const std::filesystem::path& folder, const std::string& name,
                   OutsideFiles outside, std::size_t limit, std::vector<std::uint8_t>& bytes,
                   std::string& error);

// What to look at to see a named file change, without looking outside the folder: the file's
// real path when it may be read (or would be, once it exists), else the link inside the folder
// that leads out (its own times, not its target's), else nothing.
struct NamedFileWatch {
    std::filesystem::path path;
    bool followLinks = true;
};
std::optional<NamedFileWatch> watchNamedFile(const std::filesystem::path& folder,
                                             const std::string& name, OutsideFiles outside);

}  // namespace marquee
