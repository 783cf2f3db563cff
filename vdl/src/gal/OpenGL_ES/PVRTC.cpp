#include "gal/PVRTC.h"

#include <cstring>
#include <vector>

namespace vdl {
namespace gal {
namespace PVRTC {
namespace {

// A block colour: red, green, blue on 5 bits, alpha on 4.
struct TColor5554 {
    int r, g, b, a;
};

int Widen4To5(int v) { return (v << 1) | (v >> 3); }

// Colour A sits in bits 1..15 of the colour word, colour B in bits 16..31;
// the top bit of each half says opaque (RGB 5:5:5, B of A 4 bits) or
// translucent (ARGB 3:4:4:4, B of A 3 bits).
TColor5554 UnpackA(uint32_t word) {
    if ((word & 0x8000u) != 0) {
        return {int(word >> 10 & 31u), int(word >> 5 & 31u), Widen4To5(int(word >> 1 & 15u)), 15};
    }
    const int b3 = int(word >> 1 & 7u);
    return {Widen4To5(int(word >> 8 & 15u)), Widen4To5(int(word >> 4 & 15u)), (b3 << 2) | (b3 >> 1),
            int(word >> 12 & 7u) << 1};
}

TColor5554 UnpackB(uint32_t word) {
    if ((word & 0x80000000u) != 0) {
        return {int(word >> 26 & 31u), int(word >> 21 & 31u), int(word >> 16 & 31u), 15};
    }
    return {Widen4To5(int(word >> 24 & 15u)), Widen4To5(int(word >> 20 & 15u)), Widen4To5(int(word >> 16 & 15u)),
            int(word >> 28 & 7u) << 1};
}

// Index of block (x, y) in Morton order: y bits on even positions, x bits on
// odd ones, the larger side's remaining bits above.
uint64_t Morton(uint32_t x, uint32_t y, uint32_t blocksX, uint32_t blocksY) {
    const uint32_t minSide = blocksX < blocksY ? blocksX : blocksY;
    uint64_t index = 0;
    uint32_t shift = 0;
    for (uint32_t bit = 1; bit < minSide; bit <<= 1, ++shift) {
        if ((y & bit) != 0) index |= uint64_t(1) << (2 * shift);
        if ((x & bit) != 0) index |= uint64_t(1) << (2 * shift + 1);
    }
    const uint32_t rest = (blocksX > blocksY ? x : y) >> shift;
    return index | (uint64_t(rest) << (2 * shift));
}

// Blocks along a side: at least 2, rounded up to a power of two (the Morton
// order covers a power-of-two grid).
uint32_t Blocks(uint32_t pixels, uint32_t blockSide) {
    const uint64_t needed = (uint64_t(pixels) + blockSide - 1) / blockSide;
    uint64_t blocks = 2;
    while (blocks < needed) blocks <<= 1;
    return uint32_t(blocks);
}

// Expands an interpolated channel (scale `scale` times a `bits`-bit value) to
// 8 bits, rounded.
uint8_t To8(int value, int scale, int maxValue) {
    const int64_t den = int64_t(scale) * maxValue;
    return uint8_t((int64_t(value) * 255 + den / 2) / den);
}

}  // namespace

uint64_t LevelBytes(uint32_t width, uint32_t height, bool twoBpp) {
    if (width == 0 || height == 0) return 0;
    return uint64_t(Blocks(width, twoBpp ? 8 : 4)) * Blocks(height, 4) * 8;
}

bool Decode(const void* data, size_t size, uint32_t width, uint32_t height, bool twoBpp, uint8_t* rgba) {
    if (data == nullptr || rgba == nullptr || width == 0 || height == 0) return false;
    if (uint64_t(size) < LevelBytes(width, height, twoBpp)) return false;
    const uint32_t blockW = twoBpp ? 8 : 4;
    const uint32_t blocksX = Blocks(width, blockW);
    const uint32_t blocksY = Blocks(height, 4);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    struct TBlock {
        uint32_t mModulation, mColor;
    };
    auto block = [&](uint32_t bx, uint32_t by) {
        const uint8_t* at = bytes + 8 * Morton(bx, by, blocksX, blocksY);
        TBlock b;
        std::memcpy(&b.mModulation, at, 4);
        std::memcpy(&b.mColor, at + 4, 4);
        return b;
    };

    // Modulation weights in eighths (0 to 8) per pixel of the padded image;
    // -1 marks a punch-through pixel (weight 4, alpha 0). For 2 bpp blocks of
    // the interpolated mode, pixels off the stored checkerboard are filled in
    // a second pass.
    const uint32_t fullW = blocksX * blockW;
    const uint32_t fullH = blocksY * 4;
    std::vector<int8_t> weights(size_t(fullW) * fullH, 0);
    std::vector<uint8_t> fillMode(size_t(fullW) * fullH, 0);  // 0 stored, 1 four, 2 vertical, 3 horizontal
    static const int8_t kStandard[4] = {0, 3, 5, 8};
    static const int8_t kPunch[4] = {0, 4, -1, 8};
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            const TBlock b = block(bx, by);
            const bool modeFlag = (b.mColor & 1u) != 0;
            for (uint32_t py = 0; py < 4; ++py) {
                for (uint32_t px = 0; px < blockW; ++px) {
                    const size_t at = size_t(by * 4 + py) * fullW + bx * blockW + px;
                    if (!twoBpp) {
                        const uint32_t v = b.mModulation >> (2 * (py * 4 + px)) & 3u;
                        weights[at] = modeFlag ? kPunch[v] : kStandard[v];
                    } else if (!modeFlag) {
                        weights[at] = (b.mModulation >> (py * 8 + px) & 1u) != 0 ? 8 : 0;
                    }
                }
            }
            if (!twoBpp || !modeFlag) continue;
            uint32_t bits = b.mModulation;
            uint8_t mode = 1;
            if ((bits & 1u) != 0) {
                mode = (bits & (1u << 20)) != 0 ? 3 : 2;
                // Bit 20 flagged the mode; the pixel's own low bit copies bit 21.
                bits = (bits & (1u << 21)) != 0 ? bits | (1u << 20) : bits & ~(1u << 20);
            }
            bits = (bits & 2u) != 0 ? bits | 1u : bits & ~1u;
            uint32_t stored = 0;
            for (uint32_t py = 0; py < 4; ++py) {
                for (uint32_t px = 0; px < 8; ++px) {
                    const size_t at = size_t(by * 4 + py) * fullW + bx * 8 + px;
                    if (((px ^ py) & 1u) == 0) {
                        weights[at] = kStandard[bits >> (2 * stored) & 3u];
                        ++stored;
                    } else {
                        fillMode[at] = mode;
                    }
                }
            }
        }
    }
    if (twoBpp) {
        auto weightAt = [&](int64_t x, int64_t y) {
            x = (x % fullW + fullW) % fullW;
            y = (y % fullH + fullH) % fullH;
            return int(weights[size_t(y) * fullW + size_t(x)]);
        };
        std::vector<int8_t> filled(weights);
        for (uint32_t y = 0; y < fullH; ++y) {
            for (uint32_t x = 0; x < fullW; ++x) {
                const size_t at = size_t(y) * fullW + x;
                const int64_t ix = x;
                const int64_t iy = y;
                switch (fillMode[at]) {
                    case 1:
                        filled[at] = int8_t((weightAt(ix - 1, iy) + weightAt(ix + 1, iy) + weightAt(ix, iy - 1) +
                                             weightAt(ix, iy + 1) + 2) / 4);
                        break;
                    case 2: filled[at] = int8_t((weightAt(ix, iy - 1) + weightAt(ix, iy + 1) + 1) / 2); break;
                    case 3: filled[at] = int8_t((weightAt(ix - 1, iy) + weightAt(ix + 1, iy) + 1) / 2); break;
                    default: break;
                }
            }
        }
        weights.swap(filled);
    }

    // Colours A and B at every pixel: bilinear between the centres of the
    // four nearest blocks, wrapping at the edges.
    const int halfW = int(blockW / 2);
    const int scale = int(blockW) * 4;
    for (uint32_t y = 0; y < height; ++y) {
        const int sy = int(y) - 2;
        const int by0 = sy >= 0 ? sy / 4 : (sy - 3) / 4;
        const int fy = sy - by0 * 4;
        for (uint32_t x = 0; x < width; ++x) {
            const int sx = int(x) - halfW;
            const int bx0 = sx >= 0 ? sx / int(blockW) : (sx - int(blockW) + 1) / int(blockW);
            const int fx = sx - bx0 * int(blockW);
            TColor5554 sumA = {0, 0, 0, 0};
            TColor5554 sumB = {0, 0, 0, 0};
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 2; ++i) {
                    const int w = (i == 0 ? int(blockW) - fx : fx) * (j == 0 ? 4 - fy : fy);
                    if (w == 0) continue;
                    const uint32_t bx = uint32_t((bx0 + i + int(blocksX)) % int(blocksX));
                    const uint32_t by = uint32_t((by0 + j + int(blocksY)) % int(blocksY));
                    const uint32_t color = block(bx, by).mColor;
                    const TColor5554 a = UnpackA(color);
                    const TColor5554 b = UnpackB(color);
                    sumA = {sumA.r + w * a.r, sumA.g + w * a.g, sumA.b + w * a.b, sumA.a + w * a.a};
                    sumB = {sumB.r + w * b.r, sumB.g + w * b.g, sumB.b + w * b.b, sumB.a + w * b.a};
                }
            }
            const uint8_t a8[4] = {To8(sumA.r, scale, 31), To8(sumA.g, scale, 31), To8(sumA.b, scale, 31),
                                   To8(sumA.a, scale, 15)};
            const uint8_t b8[4] = {To8(sumB.r, scale, 31), To8(sumB.g, scale, 31), To8(sumB.b, scale, 31),
                                   To8(sumB.a, scale, 15)};
            const int weight = weights[size_t(y) * fullW + x];
            const bool punch = weight < 0;
            const int w8 = punch ? 4 : weight;
            uint8_t* out = rgba + (size_t(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) out[c] = uint8_t((a8[c] * (8 - w8) + b8[c] * w8 + 4) / 8);
            if (punch) out[3] = 0;
        }
    }
    return true;
}

}  // namespace PVRTC
}  // namespace gal
}  // namespace vdl
