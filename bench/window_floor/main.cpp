// The least a window can cost on this machine for what the window player does: an SDL window
// surface (as the player uses without a graphics device) that, some number of times a second,
// writes a number of whole rows of pixels, hands them to the display server and sleeps until
// the next. No emulation, no scaling, no sound. bench/window_cpu.sh runs it with the built-in
// show's own rate and rows beside the player, so that the player's figure can be read against
// what the window system alone takes.
//
//   marquee_window_floor PRESENTS_PER_SECOND ROWS      (a 960x720 window; runs until killed)
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PRESENTS_PER_SECOND ROWS\n", argv[0]);
        return 2;
    }
    const double rate = std::atof(argv[1]);
    const int rows = std::atoi(argv[2]);
    constexpr int kWidth = 960;
    constexpr int kHeight = 720;
    if (rate <= 0 || rate > 1000 || rows < 0 || rows > kHeight) {
        std::fprintf(stderr, "%s: a rate of 0-1000 a second and 0-%d rows\n", argv[0], kHeight);
        return 2;
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0], SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          kWidth, kHeight, 0);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4) {
        std::fprintf(stderr, "%s: no 32-bit window surface (%s)\n", argv[0], SDL_GetError());
        return 1;
    }
    const auto periodNs = static_cast<long long>(1e9 / rate);
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (std::uint32_t frame = 0;; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                return 0;
            }
        }
        // A band of rows that moves, so that the same lines are not always the ones written.
        const int first = rows < kHeight ? static_cast<int>(frame * 37 % (kHeight - rows)) : 0;
        for (int y = first; y < first + rows; ++y) {
            auto* p =
                reinterpret_cast<std::uint32_t*>(static_cast<char*>(surface->pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * surface->pitch);
            for (int x = 0; x < kWidth; ++x) {
                p[x] = 0xFF000000u | (frame * 77u + static_cast<std::uint32_t>(x));
            }
        }
        const SDL_Rect changed{0, first, kWidth, rows};
        if (rows > 0) {
            SDL_UpdateWindowSurfaceRects(window, &changed, 1);
        }
        const long long ns = due.tv_nsec + periodNs;
        due.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
        due.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    }
}
