// The built-in show's picture, drawn by code: a sunset over the sea, with palette ranges laid
// out for the show's colours and cycling.
//
//   0        black          32       text colour (warm white)
//   1-15     the CGA colours 64-95    a gold ramp for gradient text
//   96-127   the sun, top to bottom  128-143  sea shimmer (cycled)
//   144-159  the sun's reflection (cycled)  160-223  the sky, top to horizon
//   224-231  mountains      232-247  a rainbow (cycled for text)
#include <cmath>
#include <cstdint>
#include <cstring>

namespace marquee {

namespace {

// Stores one entry as three bytes, each rounded and held to 0-63, the range of a VGA DAC
// component.
void set(std::uint8_t* palette, int entry, double r, double g, double b) {
    auto c = [](double v) {
        const long q = std::lround(v);
        return static_cast<std::uint8_t>(q < 0 ? 0 : q > 63 ? 63 : q);
    };
    palette[entry * 3 + 0] = c(r);
    palette[entry * 3 + 1] = c(g);
    palette[entry * 3 + 2] = c(b);
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

// The caller provides 768 palette bytes and 64000 pixel bytes. Later layers overwrite earlier
// ones, and the fixed seed makes every call draw the same picture.
void drawBuiltinPicture(std::uint8_t* palette, std::uint8_t* pixels) {
    // Entries not set below, such as 16-31 and 248-255, stay black.
    std::memset(palette, 0, 768);
    constexpr int cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i) {
        set(palette, i, cga[i][0], cga[i][1], cga[i][2]);
    }
    set(palette, 32, 63, 60, 52);
    for (int i = 0; i < 32; ++i) {
        const double t = i / 31.0;
        // The sine rises and falls once, so the gold ramp is dark at both ends: entry 64 is (40,
        // 22, 4) and the middle comes close to (63, 58, 30).
        const double s = std::sin(t * 3.14159);
        set(palette, 64 + i, mix(40, 63, s), mix(22, 58, s), mix(4, 30, s * s));
        set(palette, 96 + i, 63, mix(60, 18, t), mix(20, 40, t));
    }
    for (int i = 0; i < 16; ++i) {
        // Dividing by 16, not 15, spreads one full cosine over the range, so the last entry leads
        // back into the first and cycling shows no seam.
        const double w = 0.5 + 0.5 * std::cos(i / 16.0 * 2 * 3.14159);
        set(palette, 128 + i, mix(4, 14, w), mix(8, 24, w), mix(24, 42, w));
        set(palette, 144 + i, mix(40, 63, w), mix(12, 40, w), mix(18, 20, w));
    }
    for (int i = 0; i < 64; ++i) {
        // The powers of t hold red and green back until near the horizon, while blue rises evenly.
        const double t = i / 63.0;
        set(palette, 160 + i, mix(6, 63, t * t), mix(2, 30, t * t * t), mix(20, 26, t));
    }
    for (int i = 0; i < 8; ++i) {
        set(palette, 224 + i, 8 + i * 2, 3 + i, 14 + i * 2);
    }
    for (int i = 0; i < 16; ++i) {
        // Six sectors make the colour wheel. For i = 4, h is 1.5, so sector 1 with f = 0.5 gives
        // (42, 63, 20).
        const double h = i / 16.0 * 6.0;
        const int sector = static_cast<int>(h);
        const double f = h - sector;
        double r = 0, g = 0, b = 0;
        switch (sector) {
            case 0: r = 1; g = f; break;
            case 1: r = 1 - f; g = 1; break;
            case 2: g = 1; b = f; break;
            case 3: g = 1 - f; b = 1; break;
            case 4: r = f; b = 1; break;
            default: r = 1; b = 1 - f; break;
        }
        set(palette, 232 + i, 20 + 43 * r, 20 + 43 * g, 20 + 43 * b);
    }

    constexpr int horizon = 124;
    constexpr int sunX = 160, sunY = 92, sunR = 40;
    std::uint32_t seed = 12345;
    auto random = [&seed] {
        // Unsigned overflow wraps by definition, which this generator relies on. The result comes
        // from the higher bits, as the low ones repeat quickly.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            std::uint8_t c;
            if (y < horizon) {
                // Row 0 gives 160 and row 123 gives 222, so the sky stays inside its range.
                c = static_cast<std::uint8_t>(160 + y * 63 / horizon);
                const int dx = x - sunX, dy = y - sunY;
                // A striped sun: the stripes widen toward its lower edge.
                const bool stripe = dy > 4 && ((dy - 4) % 7) < (dy - 4) / 9 + 1;
                // Stripe pixels keep the sky colour already chosen. Gaps start at dy 11, 18 and 25
                // and are 1, 2 and 3 rows high.
                if (dx * dx + dy * dy <= sunR * sunR && !stripe) {
                    c = static_cast<std::uint8_t>(96 + (dy + sunR) * 31 / (2 * sunR));
                }
                // The sines add up to at most 17 either way, so the crest stays between rows 85
                // and 119, above the horizon.
                const double ridge = 102 + 9 * std::sin(x * 0.031) + 5 * std::sin(x * 0.083 + 1) +
                                     3 * std::sin(x * 0.21);
                // In the middle columns the mountains start 8 rows lower, leaving more of the sun
                // uncovered.
                if (y > ridge && (x < 96 || x > 224 || y > ridge + 8)) {
                    c = static_cast<std::uint8_t>(224 + std::min(7, (y - static_cast<int>(ridge)) / 3));
                }
            } else {
                const int depth = y - horizon;
                const int wave = static_cast<int>(3 * std::sin(x * 0.09 + depth * 0.5));
                // The mask keeps the entry within 128-143, even for a negative wave. Bands widen
                // from 2 pixels at the horizon to 11 at the bottom row.
                c = static_cast<std::uint8_t>(128 + ((x / (2 + depth / 8) + depth * 3 + wave) & 15));
                // The sun's glitter: short wavy dashes that widen toward the viewer.
                const int spread = 16 + depth / 2;
                const int jitter = static_cast<int>(6 * std::sin(depth * 1.7) + 4 * std::sin(x * 0.3));
                // Two rows in every six are left out, at depths 4 and 5, 10 and 11 and so on,
                // which breaks the glitter into dashes.
                if (std::abs(x - sunX + jitter) < spread && ((depth / 2) % 3 != 2)) {
                    c = static_cast<std::uint8_t>(144 + ((x + depth * 5) & 15));
                }
            }
            pixels[y * 320 + x] = c;
        }
    }
    // Stars in the upper sky.
    for (int i = 0; i < 60; ++i) {
        // Each star takes two numbers, column first, so an extra call or a swapped order would
        // move the stars. Rows end at 59, clear of the mountains.
        const int x = static_cast<int>(random() % 320);
        const int y = static_cast<int>(random() % 60);
        pixels[y * 320 + x] = (i % 3 == 0) ? 15 : 7;
    }
}

}  // namespace marquee
