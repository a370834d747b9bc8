// Files on Windows, by the wide-character API: a show file, and the player's own end where a
// packed show sits. (The standard library's filesystem layer would double the program's size
// for the little needed here.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/pack_trailer.h"
#include "layout/show_image.h"

namespace marquee::win32 {

// The player's own file.
std::wstring ownPath();
// The last part of a path, and the same without its extension.
std::wstring fileName(const std::wstring& path);
std::wstring fileStem(const std::wstring& path);
std::string narrow(const std::wstring& wide);
std::wstring widen(const std::string& text);

// A show file: exactly 128474 bytes. On failure null, with `error` naming the file.
std::unique_ptr<ShowImage> readShowImageFile(const std::wstring& path, std::string& error);

// This player's own show when it was packed (its file at `self` checked whole, as on Linux);
// none when it was not.
PackedShow readOwnPackedShow(const std::wstring& self);

}  // namespace marquee::win32
