// The SDL window and what draws into it.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "live/author_keys.h"
#include "live/picture.h"
#include "live/sharp_scale.h"

namespace marquee {

// The window and the scaling: the monitor's image, 4:3 at the largest size the window holds,
// drawn sharp, with black bars around it. Where the graphics processor draws, it goes through
// an SDL renderer that presents in step with the display's refresh, so nothing tears:
// enlarged by whole factors with nearest sampling into a texture, then linear down to the
// final size. Where only a software rasteriser is to be had (no GPU, or Xvfb, whose OpenGL is
// llvmpipe), the scaled picture is written straight into the window's own surface instead: a
// few frames a second of it cost far less memory and processor time than a software GL
// context does. SDL_RENDER_DRIVER chooses by name ("software" for the window surface).
class Screen {
public:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    ~Screen();

    bool open(const std::string& title, bool fullscreen, std::string& error);
    void toggleFullscreen();

    // `changedRows` flags the source rows that differ from the last picture presented, or is
    // null when all are to be drawn.
    void present(const IndexedPicture& picture, const bool* changedRows);
    // Drawn over the picture from the next present on; null: none. Kept by pointer.
    void setOverlay(const OverlayImage* image);
    void setTitle(const std::string& title);

private:
    bool openWindow(const std::string& title, bool fullscreen, Uint32 extra, std::string& error);
    bool openSurface(const std::string& title, bool fullscreen, std::string& error);
    bool openNamedRenderer(std::string& error);

    // A renderer that draws on the graphics processor and presents in step with the display's
    // refresh; false (and nothing kept) when only a software one is to be had.
    bool openHardwareRenderer();
    static bool softwareGl();

    // Hardware drawing needs a graphics device. Looking for one first keeps a host without
    // any from loading a GL driver only to find it rasterises in software, whose libraries
    // stay mapped (tens of megabytes) even once it is given up.
    static bool graphicsDevicePresent();
    bool makeSources();
    void closeAll();

    // The largest 4:3 rectangle, centred in an area of outW x outH.
    static SDL_Rect pictureRect(int outW, int outH);
    void presentSurface(const IndexedPicture& picture, const bool* changedRows);
    void presentGpu(const IndexedPicture& picture, const bool* changedRows);
    SDL_Texture* makeSource(int w, int h);

    // The source enlarged by the smallest whole factors that reach the final size on each axis.
    SDL_Texture* scaledFor(int srcW, int srcH, int dstW, int dstH);

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    int surfaceW_ = 0;
    int surfaceH_ = 0;
    SharpScaler scaler_;
    // The picture in the textures' pixels, for the rows that changed.
    std::unique_ptr<std::uint32_t[]> sourcePixels_;
    SDL_Texture* lastSource_ = nullptr;
    SDL_Surface* staging_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* text_ = nullptr;
    SDL_Texture* graphics_ = nullptr;
    SDL_Texture* scaled_ = nullptr;
    int scaledW_ = 0;
    int scaledH_ = 0;
    const OverlayImage* overlay_ = nullptr;
    SDL_Texture* overlayTexture_ = nullptr;
    std::array<std::uint32_t,
               static_cast<std::size_t>(OverlayImage::kWidth) * OverlayImage::kHeight>
        overlayWords_{};
};

}  // namespace marquee
