#include "win32/files.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace marquee::win32 {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (ok()) {
            CloseHandle(h_);
        }
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

HANDLE openForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string lastErrorText() {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, GetLastError(), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : L"unknown error";
    if (text) {
        LocalFree(text);
    }
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.pop_back();
    }
    return narrow(message);
}

// Reads `count` bytes at `offset`.
bool readAt(HANDLE file, std::uint64_t offset, std::uint8_t* data, std::size_t count) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) {
        return false;
    }
    while (count > 0) {
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 20));
        if (!ReadFile(file, data, ask, &got, nullptr) || got == 0) {
            return false;
        }
        data += got;
        count -= got;
    }
    return true;
}

}  // namespace

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return {};
        }
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring fileName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/:");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring fileStem(const std::wstring& path) {
    std::wstring name = fileName(path);
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) {
        name.resize(dot);
    }
    return name;
}

std::unique_ptr<ShowImage> readShowImageFile(const std::wstring& path, std::string& error) {
    const std::string shown = narrow(path);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = shown + ": is a directory, not a show file";
        return nullptr;
    }
    Handle file(openForReading(path));
    if (!file.ok()) {
        error = shown + ": cannot read: " + lastErrorText();
        return nullptr;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) {
        error = shown + ": cannot read: " + lastErrorText();
        return nullptr;
    }
    if (size.QuadPart != static_cast<LONGLONG>(kShowImageBytes)) {
        error = shown + ": not a show image: it has " + std::to_string(size.QuadPart) +
                " bytes, a show image has exactly " + std::to_string(kShowImageBytes);
        return nullptr;
    }
    auto image = std::make_unique<ShowImage>();
    if (!readAt(file.get(), 0, image->bytes(), kShowImageBytes)) {
        error = shown + ": cannot read: " + lastErrorText();
        return nullptr;
    }
    return image;
}

PackedShow readOwnPackedShow(const std::wstring& self) {
    const std::uint32_t marked = packedFileBytes();
    if (marked == 0) {
        return {};
    }
    Handle file(openForReading(self));
    LARGE_INTEGER size;
    PackedShow r;
    if (!file.ok() || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) {
        r.error = "this program cannot read its own file to check it (" + lastErrorText() + ")";
        return r;
    }
    const auto fileBytes = static_cast<std::uint64_t>(size.QuadPart);
    std::vector<std::uint8_t> bytes;
    if (fileBytes <= kPackMostReadBytes) {
        bytes.resize(static_cast<std::size_t>(fileBytes));
        if (!readAt(file.get(), 0, bytes.data(), bytes.size())) {
            r.error = "this program cannot read its own file to check it (" + lastErrorText() + ")";
            return r;
        }
    }
    return findSealedShow(bytes, fileBytes, marked);
}

}  // namespace marquee::win32
