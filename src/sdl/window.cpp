#include "sdl/window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "live/bios_keys.h"
#include "sdl/gpu_choice.h"
#include "sdl/quiet_alsa.h"
#include "files/png_writer.h"
#include "live/realtime.h"
#include "record/render.h"
#include "live/sharp_scale.h"
#include "live/speaker_synth.h"
#include "platform/cost_model.h"
#include "platform/monitor.h"
#include "show/show.h"

namespace marquee {

// SDL's scancodes are the USB HID usages the key map is written in.
static_assert(SDL_SCANCODE_A == hid::a && SDL_SCANCODE_0 == hid::digit0 &&
              SDL_SCANCODE_F12 == hid::f12 && SDL_SCANCODE_KP_PERIOD == hid::padPeriod);

namespace {

constexpr int kInitialWidth = 960;
constexpr int kInitialHeight = 720;
// From a speaker change in virtual time to the device: room for the show's thread to be late
// by a host refresh, plus the device's own block.
constexpr std::int64_t kAudioLatencySamples = 960;  // 20 ms
constexpr Uint16 kAudioBlockSamples = 240;          // 5 ms: a whole number of ms
// The intermediate of the sharp scaling stays within what covers a 4K screen.
constexpr long kMaxScaledPixels = 16'000'000;

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) { stopRequested = 1; }

std::int64_t wallNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The speaker through the audio device: the synthesiser runs on the show's thread and fills
// the queue; SDL's callback drains it.
class AudioOut final : public SpeakerSynth::Sink {
public:
    explicit AudioOut(double amplitude) : amplitude_(amplitude), synth_(amplitude) {}
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;
    ~AudioOut() override { close(); }

    bool open(std::string& error) {
        quietAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = SpeakerSynth::kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kAudioBlockSamples;
        want.callback = &AudioOut::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            error = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    }

    void start(std::int64_t offsetNs) {
        queue_->setTiming(offsetNs, kAudioLatencySamples);
        if (device_ != 0) {
            SDL_PauseAudioDevice(device_, 0);
        }
    }
    void retime(std::int64_t offsetNs) { queue_->setTiming(offsetNs, kAudioLatencySamples); }

    // The show is being abandoned: its sound fades out within a few milliseconds.
    void silence() { queue_->fadeOut(); }

    // A new machine's clock starts from zero again: once the old sound has faded, the
    // synthesiser and the queue start afresh. start() then times the new show.
    void restart() {
        if (device_ == 0) {
            return;
        }
        queue_->fadeOut();
        SDL_Delay(8);
        auto fresh = std::make_unique<SampleQueue>();
        SDL_LockAudioDevice(device_);
        queue_.swap(fresh);
        SDL_UnlockAudioDevice(device_);
        synth_ = SpeakerSynth(amplitude_);
    }

    void change(std::int64_t timePs, bool sounding, std::uint16_t divisor) {
        if (device_ != 0) {
            synth_.change(timePs, sounding, divisor, *this);
        }
    }
    void advance(std::int64_t timePs) {
        if (device_ != 0) {
            synth_.advance(timePs, *this);
        }
    }

    // Fades out over a few milliseconds, so that ending mid-note does not click, then closes.
    void close() {
        if (device_ == 0) {
            return;
        }
        queue_->fadeOut();
        SDL_Delay(8);
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void samples(const std::int16_t* data, std::size_t count) override {
        queue_->push(data, count);
    }

private:
    static void callback(void* self, Uint8* stream, int bytes) {
        auto* out = static_cast<AudioOut*>(self);
        out->queue_->pull(reinterpret_cast<std::int16_t*>(stream),
                         static_cast<std::size_t>(bytes) / sizeof(std::int16_t), wallNowNs());
    }

    double amplitude_;
    SpeakerSynth synth_;
    // Swapped only while the device is locked, so the callback never sees it change.
    std::unique_ptr<SampleQueue> queue_ = std::make_unique<SampleQueue>();
    SDL_AudioDeviceID device_ = 0;
};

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
    ~Screen() {
        if (staging_) {
            SDL_FreeSurface(staging_);
        }
        closeAll();
    }

    bool open(const std::string& title, bool fullscreen, std::string& error) {
        const char* driver = SDL_getenv("SDL_RENDER_DRIVER");
        if (driver && *driver) {
            // Asked for by name: that renderer, or the window surface for "software".
            if (std::strcmp(driver, "software") == 0) {
                return openSurface(title, fullscreen, error);
            }
            return openWindow(title, fullscreen, 0, error) && openNamedRenderer(error);
        }
        if (graphicsDevicePresent()) {
            if (openWindow(title, fullscreen, 0, error) && openHardwareRenderer()) {
                return true;
            }
            // A renderer that draws on the processor: the window surface costs less.
            closeAll();
        }
        return openSurface(title, fullscreen, error);
    }

    void toggleFullscreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    // `changedRows` flags the source rows that differ from the last picture presented, or is
    // null when all are to be drawn.
    void present(const std::uint8_t* rgb, int width, int height, const bool* changedRows) {
        if (renderer_) {
            presentGpu(rgb, width, height);
        } else {
            presentSurface(rgb, width, height, changedRows);
        }
    }

private:
    bool openWindow(const std::string& title, bool fullscreen, Uint32 extra, std::string& error) {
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

    bool openSurface(const std::string& title, bool fullscreen, std::string& error) {
        // The window surface in plain memory, not a texture of a GL context.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        return openWindow(title, fullscreen, 0, error);
    }

    bool openNamedRenderer(std::string& error) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC |
                                                        SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) {
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        }
        if (!renderer_ || !makeSources()) {
            error = SDL_GetError();
            return false;
        }
        return true;
    }

    // A renderer that draws on the graphics processor and presents in step with the display's
    // refresh; false (and nothing kept) when only a software one is to be had.
    bool openHardwareRenderer() {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED |
                                                        SDL_RENDERER_PRESENTVSYNC |
                                                        SDL_RENDERER_TARGETTEXTURE);
        SDL_RendererInfo info{};
        if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) {
            return false;
        }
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

    static bool softwareGl() {
        using GetString = const GLubyte*(APIENTRY*)(GLenum);
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        if (!getString || !SDL_GL_GetCurrentContext()) {
            return true;
        }
        const GLubyte* name = getString(GL_RENDERER);
        if (!name) {
            return true;
        }
        return isSoftwareRasterizer(reinterpret_cast<const char*>(name));
    }

    // Hardware drawing needs a graphics device. Looking for one first keeps a host without
    // any from loading a GL driver only to find it rasterises in software, whose libraries
    // stay mapped (tens of megabytes) even once it is given up.
    static bool graphicsDevicePresent() {
#if defined(__linux__)
        std::error_code ec;
        for (const char* device : {"/dev/dri", "/dev/nvidiactl"}) {
            if (std::filesystem::exists(device, ec)) {
                return true;
            }
        }
        return false;
#else
        return true;
#endif
    }

    bool makeSources() {
        text_ = makeSource(kTextPixelWidth, kTextPixelHeight);
        graphics_ = makeSource(320, 200);
        return text_ && graphics_;
    }

    void closeAll() {
        for (SDL_Texture** t : {&scaled_, &text_, &graphics_}) {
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

    // The largest 4:3 rectangle, centred in an area of outW x outH.
    static SDL_Rect pictureRect(int outW, int outH) {
        SDL_Rect dst{0, 0, outW, outW * 3 / 4};
        if (dst.h > outH) {
            dst.h = outH;
            dst.w = outH * 4 / 3;
        }
        dst.x = (outW - dst.w) / 2;
        dst.y = (outH - dst.h) / 2;
        return dst;
    }

    void presentSurface(const std::uint8_t* rgb, int width, int height, const bool* changedRows) {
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
            surface_ = surface;
            surfaceW_ = surface->w;
            surfaceH_ = surface->h;
        }
        SharpScaler::Rows rows{0, dst.h};
        if (dst.w > 0 && dst.h > 0) {
            const bool sameShape = scaler_.sourceWidth() == width &&
                                   scaler_.sourceHeight() == height && scaler_.width() == dst.w &&
                                   scaler_.height() == dst.h;
            scaler_.configure(width, height, dst.w, dst.h);
            const Uint32 format = surface->format->format;
            if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
                if (SDL_LockSurface(surface) == 0) {
                    auto* pixels = static_cast<std::uint32_t*>(surface->pixels) +
                                   static_cast<std::size_t>(dst.y) * (surface->pitch / 4) + dst.x;
                    // Only the rows that changed, as long as the rest is still on the surface.
                    rows = scaler_.scale(rgb, pixels, surface->pitch / 4,
                                         fresh || !sameShape ? nullptr : changedRows);
                    SDL_UnlockSurface(surface);
                }
            } else {
                // Another pixel layout: scale into our own surface and let SDL convert.
                if (!staging_ || staging_->w != dst.w || staging_->h != dst.h) {
                    if (staging_) {
                        SDL_FreeSurface(staging_);
                    }
                    staging_ = SDL_CreateRGBSurfaceWithFormat(0, dst.w, dst.h, 32,
                                                              SDL_PIXELFORMAT_ARGB8888);
                }
                if (staging_) {
                    scaler_.scale(rgb, static_cast<std::uint32_t*>(staging_->pixels),
                                  staging_->pitch / 4);
                    SDL_Rect at = dst;
                    SDL_BlitSurface(staging_, nullptr, surface, &at);
                }
            }
        }
        if (fresh || dst.w <= 0 || dst.h <= 0) {
            SDL_UpdateWindowSurface(window_);
        } else if (rows.end > rows.first) {
            const SDL_Rect changed{dst.x, dst.y + rows.first, dst.w, rows.end - rows.first};
            SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
        }
    }

    void presentGpu(const std::uint8_t* rgb, int width, int height) {
        SDL_Texture* source = width == 320 ? graphics_ : text_;
        SDL_UpdateTexture(source, nullptr, rgb, width * 3);
        int outW = 0;
        int outH = 0;
        SDL_GetRendererOutputSize(renderer_, &outW, &outH);
        const SDL_Rect dst = pictureRect(outW, outH);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (dst.w > 0 && dst.h > 0) {
            SDL_Texture* scaled = scaledFor(width, height, dst.w, dst.h);
            if (scaled && SDL_SetRenderTarget(renderer_, scaled) == 0) {
                SDL_RenderCopy(renderer_, source, nullptr, nullptr);
                SDL_SetRenderTarget(renderer_, nullptr);
                SDL_RenderCopy(renderer_, scaled, nullptr, &dst);
            } else {
                SDL_RenderCopy(renderer_, source, nullptr, &dst);
            }
        }
        SDL_RenderPresent(renderer_);
    }

    SDL_Texture* makeSource(int w, int h) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (t) {
            SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
        }
        return t;
    }

    // The source enlarged by the smallest whole factors that reach the final size on each axis.
    SDL_Texture* scaledFor(int srcW, int srcH, int dstW, int dstH) {
        if (!SDL_RenderTargetSupported(renderer_)) {
            return nullptr;
        }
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
        scaledW_ = w;
        scaledH_ = h;
        if (scaled_) {
            SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        }
        return scaled_;
    }

    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    int surfaceW_ = 0;
    int surfaceH_ = 0;
    SharpScaler scaler_;
    SDL_Surface* staging_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* text_ = nullptr;
    SDL_Texture* graphics_ = nullptr;
    SDL_Texture* scaled_ = nullptr;
    int scaledW_ = 0;
    int scaledH_ = 0;
};

// A file name in the current folder that is not taken yet.
std::filesystem::path freeScreenshotName() {
    char name[32];
    for (int n = 1; n < 10000; ++n) {
        std::snprintf(name, sizeof name, "marquee-%04d.png", n);
        std::error_code ec;
        if (!std::filesystem::exists(name, ec) && !ec) {
            return name;
        }
    }
    return {};
}

// Restarting a show in the same window. The show runs on this thread inside runShow and the
// core has no way out but its own exit, so a show being replaced is abandoned by letting it
// finish unseen: from the moment a new show arrives nothing more is presented or played,
// no wait sleeps, and the program's next key query finds a key waiting. It then closes and
// exits at emulation speed (its closing transition is a few seconds of virtual time, run in
// milliseconds) while the window keeps the last picture, and the new show starts on a fresh
// machine. The window's events are still handled meanwhile, so closing it always works.
constexpr std::int64_t kFeedPollNs = 50'000'000;
// A machine that never catches up still shows a picture this often.
constexpr std::int64_t kStalePresentNs = 50'000'000;
constexpr std::int64_t kDrainPumpNs = 20'000'000;
constexpr std::int64_t kDrainNoticeNs = 2'000'000'000;
constexpr std::uint16_t kEscapeKeystroke = 0x011B;

class WindowSession final : public MachineObserver {
public:
    WindowSession(Screen& screen, AudioOut* audio, ShowFeed* feed = nullptr)
        : screen_(screen),
          audio_(audio),
          feed_(feed),
          snapshot_(std::make_unique<EmulatedPc>(MachineSettings{})),
          rgb_(std::make_unique<std::uint8_t[]>(kMonitorMaxBytes)),
          shown_(std::make_unique<std::uint8_t[]>(kMonitorMaxBytes)) {}

    void start(EmulatedPc& pc) {
        pacer_.start(wallNowNs(), pc.nowPs());
        if (audio_) {
            audio_->start(pacer_.wallAt(0));
        }
        // The DOS screen at once, before the machine's first refresh.
        *snapshot_ = pc;
        snapshot_->setObserver(nullptr);
        snapshotRefresh_ = 0;
        snapshotDueNs_ = wallNowNs();
        snapshotFresh_ = true;
        presentDue();
    }

    void finish() {
        if (audio_) {
            audio_->close();
        }
    }

    // The show was abandoned for the one returned.
    bool abandoned() const { return abandoning_; }
    std::unique_ptr<ShowImage> takeNext() { return std::move(next_); }

    // MachineObserver
    void onRefresh(EmulatedPc& pc, std::uint64_t index) override {
        checkStop();
        if (abandoning_) {
            return;
        }
        // What the monitor showed at this refresh, shown in the window when its time comes.
        *snapshot_ = pc;
        snapshot_->setObserver(nullptr);
        snapshotRefresh_ = index;
        snapshotDueNs_ = pacer_.wallAt(pc.nowPs());
        snapshotFresh_ = true;
    }

    void onSpeaker(std::int64_t timePs, bool sounding, std::uint16_t divisor) override {
        if (audio_ && !abandoning_) {
            audio_->change(timePs, sounding, divisor);
        }
    }

    void onKeyQuery(EmulatedPc& pc, std::uint64_t) override {
        if (abandoning_ && pc.keysInBuffer() == 0) {
            pc.typeKey(kEscapeKeystroke);
        }
    }

    void onWait(EmulatedPc& pc, std::int64_t untilPs) override {
        checkStop();
        if (abandoning_) {
            drainWait(pc);
            return;
        }
        // Nothing changes the speaker before the wait's end: its samples can go out now.
        if (audio_) {
            audio_->advance(untilPs);
        }
        pumpEvents(pc);
        if (pollFeed()) {
            return;
        }
        for (;;) {
            const std::int64_t now = wallNowNs();
            const std::uint64_t resyncs = pacer_.resyncs();
            std::int64_t wait = pacer_.waitNs(now, untilPs);
            if (pacer_.resyncs() != resyncs) {
                if (audio_) {
                    audio_->retime(pacer_.wallAt(0));
                }
                snapshotDueNs_ = std::min(snapshotDueNs_, now);
            }
            // Behind the wall clock (as after a present that waited for the display's
            // refresh), the machine catches up first and the latest refresh is shown then:
            // a refresh not yet shown when a newer one completes is skipped, never queued.
            if (snapshotFresh_ && snapshotDueNs_ <= now &&
                (wait > 0 || now - snapshotDueNs_ > kStalePresentNs)) {
                presentDue();
                continue;
            }
            if (wait == 0) {
                return;
            }
            if (snapshotFresh_) {
                wait = std::min(wait, snapshotDueNs_ - now);
            }
            std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            checkStop();
            pumpEvents(pc);
            if (pollFeed()) {
                return;
            }
        }
    }

private:
    // True when a new show has come and this one is now abandoned.
    bool pollFeed() {
        if (!feed_) {
            return false;
        }
        const std::int64_t now = wallNowNs();
        if (now < nextPollNs_) {
            return false;
        }
        std::unique_ptr<ShowImage> next = feed_->poll(now);
        nextPollNs_ = wallNowNs() + kFeedPollNs;
        if (!next) {
            return false;
        }
        next_ = std::move(next);
        abandoning_ = true;
        snapshotFresh_ = false;
        abandonedAtNs_ = wallNowNs();
        lastPumpNs_ = abandonedAtNs_;
        if (audio_) {
            audio_->silence();
        }
        return true;
    }

    // A wait of the abandoned show: no sleep, and only now and then a look at the window.
    void drainWait(EmulatedPc& pc) {
        // Waits come by the million in a long delay; the clock is read for one in many.
        if (++drainWaits_ % 256 != 0) {
            return;
        }
        const std::int64_t now = wallNowNs();
        if (now - lastPumpNs_ < kDrainPumpNs) {
            return;
        }
        lastPumpNs_ = now;
        pumpEvents(pc);
        if (!drainNoticed_ && now - abandonedAtNs_ > kDrainNoticeNs) {
            drainNoticed_ = true;
            std::fprintf(stderr, "marquee: the show is slow to end; the new one starts when it has\n");
        }
    }

    void presentDue() {
        snapshotFresh_ = false;
        // In mode 13h the picture is the framebuffer and the DAC: when neither changed, the
        // refresh shows what the window already does (as between the two refreshes of a frame).
        const EmulatedPc& pc = *snapshot_;
        if (pc.displayMode() == DisplayMode::graphics) {
            const bool same = !redraw_ && lastGraphics_ && pc.displayEnabled() == lastEnabled_ &&
                              std::memcmp(pc.framebuffer().data(), lastPixels_.get(), 64000) == 0 &&
                              std::memcmp(pc.dac().data(), lastPixels_.get() + 64000, 768) == 0;
            if (same) {
                return;
            }
            std::memcpy(lastPixels_.get(), pc.framebuffer().data(), 64000);
            std::memcpy(lastPixels_.get() + 64000, pc.dac().data(), 768);
            lastEnabled_ = pc.displayEnabled();
            lastGraphics_ = true;
        } else {
            lastGraphics_ = false;
        }
        const MonitorFrame f =
            renderMonitor(*snapshot_, snapshotRefresh_, {rgb_.get(), kMonitorMaxBytes});
        const std::size_t bytes = static_cast<std::size_t>(f.width) * f.height * 3;
        // Only what changed is drawn again; an unchanged picture not at all.
        const bool sameShape = !redraw_ && f.width == shownW_ && f.height == shownH_;
        bool any = !sameShape;
        const std::size_t rowBytes = static_cast<std::size_t>(f.width) * 3;
        for (int y = 0; y < f.height; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * rowBytes;
            changed_[static_cast<std::size_t>(y)] =
                !sameShape || std::memcmp(rgb_.get() + at, shown_.get() + at, rowBytes) != 0;
            any = any || changed_[static_cast<std::size_t>(y)];
        }
        if (!any) {
            return;
        }
        std::memcpy(shown_.get(), rgb_.get(), bytes);
        shownW_ = f.width;
        shownH_ = f.height;
        screen_.present(shown_.get(), shownW_, shownH_, redraw_ ? nullptr : changed_.data());
        redraw_ = false;
    }

    void redrawNow() {
        if (shownW_ > 0) {
            screen_.present(shown_.get(), shownW_, shownH_, nullptr);
        }
    }

    void checkStop() {
        if (stopRequested) {
            endNow();
        }
    }

    // Closing the window or a signal ends marquee at once, as a user expects: the show is not
    // unwound, the devices are given back and nothing is left on disk.
    [[noreturn]] void endNow() {
        finish();
        SDL_Quit();
        std::fflush(nullptr);
        std::exit(0);
    }

    void screenshot() {
        if (shownW_ == 0) {
            return;
        }
        const std::filesystem::path name = freeScreenshotName();
        std::string error;
        if (name.empty() || !writeRgbPng(name, shownW_, shownH_, shown_.get(), error)) {
            std::fprintf(stderr, "marquee: no screenshot: %s\n",
                         name.empty() ? "marquee-0001.png to marquee-9999.png all exist"
                                      : error.c_str());
            return;
        }
        std::printf("marquee: screenshot %s\n", name.string().c_str());
        std::fflush(stdout);
    }

    void pumpEvents(EmulatedPc& pc) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: endNow();
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                        endNow();
                    }
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        redrawNow();
                    }
                    break;
                case SDL_KEYDOWN: key(pc, e.key.keysym); break;
                default: break;
            }
        }
    }

    void key(EmulatedPc& pc, const SDL_Keysym& k) {
        const bool alt = (k.mod & KMOD_ALT) != 0;
        // The host's own keys never reach the show.
        if (k.sym == SDLK_F11 || (alt && (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER))) {
            screen_.toggleFullscreen();
            return;
        }
        if (k.sym == SDLK_F12) {
            screenshot();
            return;
        }
        // Keys for an abandoned show would only reach a machine about to be thrown away.
        if (abandoning_) {
            return;
        }
        KeyModifiers mods;
        mods.shift = (k.mod & KMOD_SHIFT) != 0;
        mods.ctrl = (k.mod & KMOD_CTRL) != 0;
        mods.alt = alt;
        mods.capsLock = (k.mod & KMOD_CAPS) != 0;
        mods.numLock = (k.mod & KMOD_NUM) != 0;
        if (const std::uint16_t stroke = biosKeystroke(k.scancode, mods)) {
            pc.typeKey(stroke);
        }
    }

    Screen& screen_;
    AudioOut* audio_;
    ShowFeed* feed_;
    std::int64_t nextPollNs_ = 0;
    std::unique_ptr<ShowImage> next_;
    bool abandoning_ = false;
    std::int64_t abandonedAtNs_ = 0;
    std::int64_t lastPumpNs_ = 0;
    bool drainNoticed_ = false;
    std::uint64_t drainWaits_ = 0;
    WallPacer pacer_;
    std::unique_ptr<EmulatedPc> snapshot_;
    std::uint64_t snapshotRefresh_ = 0;
    std::int64_t snapshotDueNs_ = 0;
    bool snapshotFresh_ = false;
    std::unique_ptr<std::uint8_t[]> rgb_;
    std::unique_ptr<std::uint8_t[]> shown_;
    int shownW_ = 0;
    int shownH_ = 0;
    std::array<bool, kTextPixelHeight> changed_{};
    // The framebuffer and DAC behind the last mode 13h picture.
    std::unique_ptr<std::uint8_t[]> lastPixels_ = std::make_unique<std::uint8_t[]>(64000 + 768);
    bool lastGraphics_ = false;
    bool lastEnabled_ = false;
    bool redraw_ = true;
};

// No show has built yet: a black window until the feed offers one (true) or the user ends
// marquee (false) by closing the window, a key or a signal.
bool waitForShow(Screen& screen, ShowFeed& feed, std::unique_ptr<ShowImage>& next) {
    const std::vector<std::uint8_t> black(static_cast<std::size_t>(320 * 200 * 3), 0);
    screen.present(black.data(), 320, 200, nullptr);
    std::int64_t nextPollNs = 0;
    for (;;) {
        if (stopRequested) {
            return false;
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: return false;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                        return false;
                    }
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        screen.present(black.data(), 320, 200, nullptr);
                    }
                    break;
                case SDL_KEYDOWN: {
                    const SDL_Keysym& k = e.key.keysym;
                    if (k.sym == SDLK_F11 || ((k.mod & KMOD_ALT) != 0 &&
                                              (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER))) {
                        screen.toggleFullscreen();
                    } else if (k.sym != SDLK_F12 && biosKeystroke(k.scancode, {}) != 0) {
                        // A key ends marquee, as it would the show that is not there.
                        return false;
                    }
                    break;
                }
                default: break;
            }
        }
        const std::int64_t now = wallNowNs();
        if (now >= nextPollNs) {
            next = feed.poll(now);
            if (next) {
                return true;
            }
            nextPollNs = wallNowNs() + kFeedPollNs;
        }
        SDL_WaitEventTimeout(nullptr, 20);
    }
}

WindowResult runWindowWith(const ShowImage* first, const WindowOptions& options, ShowFeed* feed) {
    WindowResult result;
    // Our own handlers, so that a signal ends the run wherever the show is.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action{};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
#if defined(__unix__) && !defined(__APPLE__)
    // Without a display server to talk to, say so rather than let SDL probe the console.
    if ((!asked || !*asked) && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        result.end = WindowEnd::noDisplay;
        result.error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return result;
    }
    // Only the display servers named in the environment are tried.
    if (!asked || !*asked) {
        std::string drivers;
        if (SDL_getenv("DISPLAY")) {
            drivers = "x11";
        }
        if (SDL_getenv("WAYLAND_DISPLAY")) {
            drivers += drivers.empty() ? "wayland" : ",wayland";
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
#endif
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        result.end = WindowEnd::noDisplay;
        result.error = SDL_GetError();
        return result;
    }
    // SDL falls back to drawing into memory when there is no display at all; that is no
    // window, unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (!asked || !*asked) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_Quit();
        result.end = WindowEnd::noDisplay;
        result.error = "no display found";
        return result;
    }
    auto screen = std::make_unique<Screen>();
    std::string error;
    if (!screen->open("marquee - " + options.showName, options.fullscreen, error)) {
        screen.reset();
        SDL_Quit();
        result.end = WindowEnd::noDisplay;
        result.error = error;
        return result;
    }
    std::unique_ptr<AudioOut> audio;
    if (!options.mute) {
        audio = std::make_unique<AudioOut>(std::clamp(options.volume, 0, 100) / 100.0 * 0.9);
        if (!audio->open(error)) {
            std::fprintf(stderr, "marquee: no audio device (%s); the show runs silent\n",
                         error.c_str());
            audio.reset();
        }
    }

    std::unique_ptr<ShowImage> image = first ? std::make_unique<ShowImage>(*first) : nullptr;
    for (;;) {
        if (!image) {
            if (!feed || !waitForShow(*screen, *feed, image)) {
                result.end = WindowEnd::closed;
                break;
            }
            continue;
        }
        MachineSettings settings = options.machine;
        if (options.hostClock) {
            settings.startTicks = hostTimeOfDayTicks();
        }
        auto pc = std::make_unique<EmulatedPc>(settings);
        WindowSession session(*screen, audio.get(), feed);
        session.start(*pc);
        pc->setObserver(&session);
        pc->loadProgram();
        Show show{*image, *pc, nullptr};
        runShow(show);
        pc->setObserver(nullptr);
        if (session.abandoned()) {
            image = session.takeNext();
            if (audio) {
                audio->restart();
            }
            continue;
        }
        result.end = WindowEnd::finished;
        result.exitCode = pc->exitCode();
        break;
    }
    audio.reset();
    screen.reset();
    SDL_Quit();
    return result;
}

}  // namespace

WindowResult runWindow(const ShowImage& image, const WindowOptions& options) {
    return runWindowWith(&image, options, nullptr);
}

WindowResult runWindow(const ShowImage* first, const WindowOptions& options, ShowFeed& feed) {
    return runWindowWith(first, options, &feed);
}

}  // namespace marquee
