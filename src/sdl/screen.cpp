#include "sdl/screen.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/monitor.h"
#include "sdl/gpu_choice.h"

namespace marquee {

namespace {

// The window's first size, before the user resizes it.
constexpr int kInitialWidth = 960;
// With the width this makes 4:3, so a window of this size has no bars.
constexpr int kInitialHeight = 720;
// The intermediate of the sharp scaling stays within what covers a 4K screen.
constexpr long kMaxScaledPixels = 16'000'000;

}  // namespace

Screen::~Screen() {
    // closeAll leaves staging_ alone, so it is freed here. surface_ is not freed at all: it
    // belongs to the window and goes with it.
    if (staging_) {
        SDL_FreeSurface(staging_);
    }
    closeAll();
}

bool Screen::open(const std::string& title, bool fullscreen, std::string& error) {
    const char* driver = SDL_getenv("SDL_RENDER_DRIVER");
    if (driver && *driver) {
        // Asked for by name: that renderer, or the window surface for "software".
        if (std::strcmp(driver, "software") == 0) {
            return openSurface(title, fullscreen, error);
        }
        // The name is not passed on, because SDL reads the same variable when it picks a renderer
        // for index -1. A failure here is final, with no fallback to the window surface.
        return openWindow(title, fullscreen, 0, error) && openNamedRenderer(error);
    }
    if (graphicsDevicePresent()) {
        // This can fail with the window already up. closeAll then takes down window and renderer,
        // so openSurface starts afresh and renderer_ is null, as the surface path needs.
        if (openWindow(title, fullscreen, 0, error) && openHardwareRenderer()) {
            return true;
        }
        // A renderer that draws on the processor: the window surface costs less.
        closeAll();
    }
    return openSurface(title, fullscreen, error);
}

void Screen::toggleFullscreen() {
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test also
    // recognises the desktop kind set below.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Screen::setOverlay(const OverlayImage* image) {
    // The surface path draws from this pointer at each present, so the image has to outlive its
    // use. The renderer path draws from a texture filled only here, so a changed image needs
    // another call to show up there.
    overlay_ = image;
    if (!image || !renderer_) {
        return;
    }
    if (!overlayTexture_) {
        overlayTexture_ = makeSource(OverlayImage::kWidth, OverlayImage::kHeight);
    }
    if (overlayTexture_) {
        // In the textures' pixels, as drawOverlay writes them.
        drawOverlay(*image, 1, 0, 0, overlayWords_.data(), OverlayImage::kWidth,
                    OverlayImage::kWidth, OverlayImage::kHeight);
        SDL_UpdateTexture(overlayTexture_, nullptr, overlayWords_.data(), OverlayImage::kWidth * 4);
    }
}

void Screen::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void Screen::present(const IndexedPicture& picture, const bool* changedRows) {
    if (renderer_) {
        presentGpu(picture, changedRows);
    } else {
        presentSurface(picture, changedRows);
    }
}

bool Screen::openWindow(const std::string& title, bool fullscreen, Uint32 extra,
                        std::string& error) {
    // With high DPI allowed, the output can have more pixels than the window's nominal size, so
    // each present takes its measurements from the renderer's output or the surface.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | extra;
    if (fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kInitialWidth, kInitialHeight, flags);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 120);
    return true;
}

bool Screen::openSurface(const std::string& title, bool fullscreen, std::string& error) {
    // The window surface in plain memory, not a texture of a GL context.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return openWindow(title, fullscreen, 0, error);
}

bool Screen::openNamedRenderer(std::string& error) {
    // Vsync and render targets are asked for first, but a renderer without them will do: scaledFor
    // checks for target support, and presentGpu can copy straight to the window.
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    if (!renderer_ || !makeSources()) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

bool Screen::openHardwareRenderer() {
    renderer_ = SDL_CreateRenderer(
        window_, -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    SDL_RendererInfo info{};
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) {
        return false;
    }
    // Asking for a flag does not guarantee it, so the renderer's own report decides. One without
    // vsync is turned down even if it is accelerated.
    const Uint32 needed = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
    if ((info.flags & needed) != needed || (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
        std::strcmp(info.name, "software") == 0) {
        return false;
    }
    // An OpenGL renderer is only as fast as the driver under it, which may rasterise on
    // the processor (Mesa's llvmpipe and softpipe, as under Xvfb).
    if (std::strncmp(info.name, "opengl", 6) == 0 && softwareGl()) {
        return false;
    }
    return makeSources();
}

bool Screen::softwareGl() {
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    // glGetString needs a current context, which creating the OpenGL renderer has left behind.
    // Where the driver cannot be asked, the answer is true, so hardware drawing is given up rather
    // than assumed.
    if (!getString || !SDL_GL_GetCurrentContext()) {
        return true;
    }
    const GLubyte* name = getString(GL_RENDERER);
    if (!name) {
        return true;
    }
    return isSoftwareRasterizer(reinterpret_cast<const char*>(name));
}

bool Screen::graphicsDevicePresent() {
#if defined(__linux__)
    std::error_code ec;
    for (const char* device : {"/dev/dri", "/dev/nvidiactl"}) {
        // The error_code form does not throw on a failed lookup; a path that cannot be examined
        // counts as absent.
        if (std::filesystem::exists(device, ec)) {
            return true;
        }
    }
    return false;
#else
    return true;
#endif
}

bool Screen::makeSources() {
    // One buffer serves both source textures: presentGpu packs each picture into it at the
    // picture's own width.
    sourcePixels_ = std::make_unique<std::uint32_t[]>(kMonitorMaxPixels);
    text_ = makeSource(kTextPixelWidth, kTextPixelHeight);
    graphics_ = makeSource(320, 200);
    return text_ && graphics_;
}

void Screen::closeAll() {
    // Textures go before their renderer, since destroying the renderer frees them too and would
    // leave these pointers dangling. Everything is set to null, so the destructor can run this
    // again after open has.
    for (SDL_Texture** t : {&scaled_, &text_, &graphics_, &overlayTexture_}) {
        if (*t) {
            SDL_DestroyTexture(*t);
            *t = nullptr;
        }
    }
    if (renderer_) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

SDL_Rect Screen::pictureRect(int outW, int outH) {
    const PictureRect r = placePicture(outW, outH);
    return {r.x, r.y, r.width, r.height};
}

void Screen::presentSurface(const IndexedPicture& picture, const bool* changedRows) {
    const int width = picture.width;
    const int height = picture.height;
    // The surface is renewed whenever the window's size changes.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) {
        return;
    }
    const SDL_Rect dst = pictureRect(surface->w, surface->h);
    // The bars are drawn once for each new surface; after that only the picture changes.
    const bool fresh = surface != surface_ || surface->w != surfaceW_ || surface->h != surfaceH_;
    if (fresh) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        // Kept only to recognise the same surface at the next present; drawing goes through the
        // pointer SDL has just returned.
        surface_ = surface;
        surfaceW_ = surface->w;
        surfaceH_ = surface->h;
    }
    // Counted from the picture's corner, with the ends exclusive. It starts as the whole
    // rectangle, which is right for the staging path; the direct path narrows it to what was
    // drawn.
    SharpScaler::Rows rows{0, dst.h, 0, dst.w};
    if (dst.w > 0 && dst.h > 0) {
        // Compared before configure takes the new sizes. After a change of shape the rows on the
        // surface are at the wrong scale, so changedRows cannot be relied on.
        const bool sameShape = scaler_.sourceWidth() == width && scaler_.sourceHeight() == height &&
                               scaler_.width() == dst.w && scaler_.height() == dst.h;
        scaler_.configure(width, height, dst.w, dst.h);
        const Uint32 format = surface->format->format;
        // The palette in the surface's own pixels: indexes go straight to them.
        const PixelTable table = pixelTable(
            picture.palette8, format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888
                                  ? PixelLayout::xbgr
                                  : PixelLayout::xrgb);
        // These four formats hold 32 bits a pixel in one of the table's two layouts, so its words
        // are stored as they are. For other formats the table is xrgb, which suits the ARGB8888
        // staging surface.
        if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ||
            format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888) {
            if (SDL_LockSurface(surface) == 0) {
                // The pitch is in bytes, hence the division by 4. On a 1280x720 surface the
                // picture is 960x720 with dst.x 160 and dst.y 0, so pixels starts 160 words into
                // the first row.
                auto* pixels = static_cast<std::uint32_t*>(surface->pixels) +
                               static_cast<std::size_t>(dst.y) * (surface->pitch / 4) + dst.x;
                // Only the rows that changed, as long as the rest is still on the surface.
                rows = scaler_.scale(picture, table, pixels, surface->pitch / 4,
                                     fresh || !sameShape ? nullptr : changedRows);
                if (overlay_) {
                    // Over the picture, every time: the rows beneath may have been drawn anew.
                    // White on black reads the same in either byte order.
                    const int scale = overlayScale(dst.h);
                    const int inset = overlayInset(scale);
                    const OverlayRows o = drawOverlay(*overlay_, scale, inset, inset, pixels,
                                                      surface->pitch / 4, dst.w, dst.h);
                    // Joins the overlay's rows to the picture's: 100 to 140 and 8 to 60 become 8
                    // to 140. An empty picture range is left out of the minimum, as its first row
                    // means nothing. Only rows are taken from the overlay, so the full width is
                    // sent.
                    if (o.end > o.first) {
                        rows.first =
                            rows.end > rows.first ? std::min(rows.first, o.first) : o.first;
                        rows.end = std::max(rows.end, o.end);
                        rows.left = 0;
                        rows.right = dst.w;
                    }
                }
                SDL_UnlockSurface(surface);
            }
        } else {
            // Another pixel layout: scale into our own surface and let SDL convert.
            if (!staging_ || staging_->w != dst.w || staging_->h != dst.h) {
                if (staging_) {
                    SDL_FreeSurface(staging_);
                }
                // If this fails, staging_ is null and the picture is left out; the next present
                // tries again.
                staging_ =
                    SDL_CreateRGBSurfaceWithFormat(0, dst.w, dst.h, 32, SDL_PIXELFORMAT_ARGB8888);
            }
            if (staging_) {
                // No changedRows are passed, so the whole picture is scaled and blitted each time,
                // in keeping with the full range in rows.
                scaler_.scale(picture, table, static_cast<std::uint32_t*>(staging_->pixels),
                              staging_->pitch / 4);
                if (overlay_) {
                    const int scale = overlayScale(dst.h);
                    const int inset = overlayInset(scale);
                    drawOverlay(*overlay_, scale, inset, inset,
                                static_cast<std::uint32_t*>(staging_->pixels), staging_->pitch / 4,
                                dst.w, dst.h);
                }
                // SDL_BlitSurface writes the clipped rectangle back into its last argument, so it
                // is given a copy.
                SDL_Rect at = dst;
                SDL_BlitSurface(staging_, nullptr, surface, &at);
            }
        }
    }
    // A fresh surface has new bars outside dst, so all of it is sent. Otherwise an empty range
    // sends nothing.
    if (fresh || dst.w <= 0 || dst.h <= 0) {
        SDL_UpdateWindowSurface(window_);
    } else if (rows.end > rows.first && rows.right > rows.left) {
        // Only the rectangle that was drawn goes to the window system.
        const SDL_Rect changed{dst.x + rows.left, dst.y + rows.first, rows.right - rows.left,
                               rows.end - rows.first};
        SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    }
}

void Screen::presentGpu(const IndexedPicture& picture, const bool* changedRows) {
    const int width = picture.width;
    const int height = picture.height;
    // The width alone decides: 320 takes the 320x200 texture, any other width the text one.
    SDL_Texture* source = width == 320 ? graphics_ : text_;
    // Only the rows that changed are converted and sent; the texture keeps the rest, unless
    // the picture switched between the two textures.
    const bool whole = changedRows == nullptr || source != lastSource_;
    // This starts as null, so the first picture is sent whole.
    lastSource_ = source;
    convertRows(picture, pixelTable(picture.palette8, PixelLayout::xrgb), sourcePixels_.get(),
                width, whole ? nullptr : changedRows);
    int first = 0;
    int end = height;
    // Narrows the upload to one span. If rows 3 and 40 changed, rows 3 to 40 are sent, those
    // between coming from earlier conversions still in sourcePixels_. With no row flagged, first
    // reaches height and nothing is sent.
    if (!whole) {
        while (first < height && !changedRows[first]) {
            ++first;
        }
        while (end > first && !changedRows[end - 1]) {
            --end;
        }
    }
    if (end > first) {
        const SDL_Rect rows{0, first, width, end - first};
        SDL_UpdateTexture(source, &rows,
                          sourcePixels_.get() + static_cast<std::size_t>(first) * width, width * 4);
    }
    int outW = 0;
    int outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    const SDL_Rect dst = pictureRect(outW, outH);
    // SDL does not promise to keep the back buffer after a present, so bars, picture and overlay
    // are drawn anew even when no row changed.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (dst.w > 0 && dst.h > 0) {
        SDL_Texture* scaled = scaledFor(width, height, dst.w, dst.h);
        // The first copy enlarges with nearest sampling, the second shrinks to dst with linear.
        // The target has to return to the window in between. Without a usable intermediate, the
        // source is stretched to dst with nearest sampling alone.
        if (scaled && SDL_SetRenderTarget(renderer_, scaled) == 0) {
            SDL_RenderCopy(renderer_, source, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, scaled, nullptr, &dst);
        } else {
            SDL_RenderCopy(renderer_, source, nullptr, &dst);
        }
        if (overlay_ && overlayTexture_) {
            const int scale = overlayScale(dst.h);
            const int inset = overlayInset(scale);
            SDL_Rect at{dst.x + inset, dst.y + inset,
                        std::min(OverlayImage::kWidth * scale, dst.w - inset),
                        std::min(OverlayImage::kHeight * scale, dst.h - inset)};
            // The part of the overlay that fits, rounded up to whole overlay pixels: at scale 2
            // with 101 pixels left, 51 are taken. Cutting the source as well keeps a clipped
            // overlay from being squeezed.
            SDL_Rect from{0, 0, (at.w + scale - 1) / scale, (at.h + scale - 1) / scale};
            if (at.w > 0 && at.h > 0) {
                SDL_RenderCopy(renderer_, overlayTexture_, &from, &at);
            }
        }
    }
    SDL_RenderPresent(renderer_);
}

SDL_Texture* Screen::makeSource(int w, int h) {
    SDL_Texture* t =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (t) {
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
    return t;
}

SDL_Texture* Screen::scaledFor(int srcW, int srcH, int dstW, int dstH) {
    if (!SDL_RenderTargetSupported(renderer_)) {
        return nullptr;
    }
    // Rounds each factor up, so the second step never enlarges. For 320x200 shown at 960x720 the
    // factors are 3 and 4, giving 960x800, which is then shrunk to 720 rows.
    int w = srcW * ((dstW + srcW - 1) / srcW);
    int h = srcH * ((dstH + srcH - 1) / srcH);
    if (static_cast<long>(w) * h > kMaxScaledPixels) {
        return nullptr;
    }
    if (scaled_ && w == scaledW_ && h == scaledH_) {
        return scaled_;
    }
    if (scaled_) {
        SDL_DestroyTexture(scaled_);
    }
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
    // Recorded even when creation failed; the test of scaled_ above makes the next call try again.
    scaledW_ = w;
    scaledH_ = h;
    if (scaled_) {
        SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    }
    return scaled_;
}

}  // namespace marquee
