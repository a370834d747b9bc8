#include "win32/screenshot.h"

#include <windows.h>

#include <wincodec.h>

#include <cstdio>
#include <vector>

namespace marquee::win32 {

namespace {

template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) {
            p->Release();
        }
    }
};

std::wstring freeName() {
    wchar_t name[32];
    for (int n = 1; n < 10000; ++n) {
        std::swprintf(name, 32, L"marquee-%04d.png", n);
        if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == ERROR_FILE_NOT_FOUND) {
            return name;
        }
    }
    return {};
}

// The PNG into `path`.
HRESULT encode(const std::uint8_t* rgb, int width, int height, const std::wstring& path) {
    Released<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&factory.p));
    Released<IWICStream> stream;
    if (SUCCEEDED(hr)) {
        hr = factory.p->CreateStream(&stream.p);
    }
    if (SUCCEEDED(hr)) {
        hr = stream.p->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    }
    Released<IWICBitmapEncoder> encoder;
    if (SUCCEEDED(hr)) {
        hr = factory.p->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.p);
    }
    if (SUCCEEDED(hr)) {
        hr = encoder.p->Initialize(stream.p, WICBitmapEncoderNoCache);
    }
    Released<IWICBitmapFrameEncode> frame;
    if (SUCCEEDED(hr)) {
        hr = encoder.p->CreateNewFrame(&frame.p, nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = frame.p->Initialize(nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = frame.p->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
    }
    // WIC's 24-bit PNG format is blue first: the monitor's RGB is turned around.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) {
        hr = frame.p->SetPixelFormat(&format);
    }
    if (SUCCEEDED(hr) && format != GUID_WICPixelFormat24bppBGR) {
        hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) {
            bgr[i] = rgb[i + 2];
            bgr[i + 1] = rgb[i + 1];
            bgr[i + 2] = rgb[i];
        }
        const UINT stride = static_cast<UINT>(width) * 3;
        hr = frame.p->WritePixels(static_cast<UINT>(height), stride,
                                  stride * static_cast<UINT>(height), bgr.data());
    }
    if (SUCCEEDED(hr)) {
        hr = frame.p->Commit();
    }
    if (SUCCEEDED(hr)) {
        hr = encoder.p->Commit();
    }
    return hr;
}

}  // namespace

std::wstring writeScreenshot(const std::uint8_t* rgb, int width, int height, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "nothing shown yet";
        return {};
    }
    const std::wstring name = freeName();
    if (name.empty()) {
        error = "marquee-0001.png to marquee-9999.png all exist";
        return {};
    }
    const HRESULT hr = encode(rgb, width, height, name);
    if (FAILED(hr)) {
        DeleteFileW(name.c_str());
        char text[64];
        std::snprintf(text, sizeof text, "cannot write %ls (error %08lX)", name.c_str(),
                      static_cast<unsigned long>(hr));
        error = text;
        return {};
    }
    return name;
}

}  // namespace marquee::win32
