// The news banner's picture: PNG or JPEG bytes from the news server decoded
// into a zeroed buffer of 8-bit RGBA with premultiplied alpha (alpha last),
// rows of width pixels without gaps. The bytes are outside input: the size is
// read from the header and bounded before the pixels are allocated, and
// decoder errors come back as a refusal with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vdl {
namespace GR4 {

struct TBannerImage {
    // Largest accepted width and height, in pixels.
    static constexpr uint32_t kMaxSide = 2048;

    std::vector<uint8_t> mPixels;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
};

// False, with `image` emptied and `error` saying why, for bytes that are not a
// whole PNG or JPEG, a size of 0 or over kMaxSide on a side, or a decoder error.
bool DecodeBannerImage(const uint8_t* data, size_t size, TBannerImage& image, std::string& error);

}  // namespace GR4
}  // namespace vdl
