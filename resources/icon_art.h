// The two icons, drawn at compile time into 24-bit pixel rows (top row first, blue-green-red):
// the maker's monogram "K" (32 x 32) and a tank with its liquid level over a pressure cell (48 x 48).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvr::module::art {

struct Rgb {
    uint8_t r, g, b;
};

template <int W, int H>
struct Canvas {
    static constexpr int width = W;
    static constexpr int height = H;
    std::array<uint8_t, static_cast<std::size_t>(W* H * 3)> pixels{};

    constexpr void dot(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= W || y >= H) return;
        const std::size_t i = static_cast<std::size_t>((y * W + x) * 3);
        pixels[i] = c.b;
        pixels[i + 1] = c.g;
        pixels[i + 2] = c.r;
    }
    // Inclusive corners.
    constexpr void box(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) dot(x, y, c);
    }
    // A straight stroke of the given half-width between two points.
    constexpr void stroke(double ax, double ay, double bx, double by, double half_width, Rgb c) {
        const double dx = bx - ax, dy = by - ay;
        const double len2 = dx * dx + dy * dy;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
                t = t < 0 ? 0 : t > 1 ? 1 : t;
                const double ex = ax + t * dx - px, ey = ay + t * dy - py;
                if (ex * ex + ey * ey <= half_width * half_width) dot(x, y, c);
            }
    }
};

constexpr Rgb kMakerBlue{0x0B, 0x3D, 0x91};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};
constexpr Rgb kSteel{0x5A, 0x63, 0x6E};
constexpr Rgb kPaper{0xF4, 0xF6, 0xF8};
constexpr Rgb kLiquid{0x1E, 0x88, 0xE5};
constexpr Rgb kSurface{0x90, 0xCA, 0xF9};
constexpr Rgb kCell{0xE6, 0x7E, 0x22};

constexpr Canvas<32, 32> maker_monogram() {
    Canvas<32, 32> c;
    c.box(0, 0, 31, 31, kWhite);
    c.box(1, 1, 30, 30, kMakerBlue);
    c.box(8, 6, 11, 25, kWhite);                    // stem
    c.stroke(11.5, 16.0, 23.5, 6.5, 1.8, kWhite);   // upper arm
    c.stroke(13.0, 14.5, 23.5, 25.5, 1.8, kWhite);  // leg
    return c;
}

constexpr Canvas<48, 48> device_tank() {
    Canvas<48, 48> c;
    c.box(0, 0, 47, 47, kPaper);
    c.box(10, 4, 37, 39, kSteel);                   // tank walls
    c.box(12, 4, 35, 37, kPaper);                   // open inside
    c.box(12, 17, 35, 37, kLiquid);                 // liquid up to the level
    c.box(12, 17, 35, 18, kSurface);                // its surface
    c.stroke(40.5, 17.5, 45.5, 17.5, 0.6, kSteel);  // level mark beside the tank
    c.box(21, 40, 26, 45, kCell);                   // pressure cell under the bottom
    c.box(23, 38, 24, 39, kCell);
    return c;
}

}  // namespace qvr::module::art
