/*
 * Picks a decoder by the leading bytes of the data, lets it fill the image, then multiplies the
 * colours by alpha in one shared last step. Both decoders keep the same order: header, size check,
 * allocation of mPixels, rows, and width and height last. libpng's simplified API reports errors
 * by return value, while libjpeg reports them through callbacks that jump back into the step that
 * was running. The reason for a refusal travels up in `error`, and DecodeBannerImage() drops
 * whatever a failed decoder left in the image.
 */
#include "news/BannerImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace vdl {
namespace GR4 {

namespace {

bool SizeAccepted(uint32_t width, uint32_t height, std::string& error) {
    if (width == 0 || height == 0 || width > TBannerImage::kMaxSide || height > TBannerImage::kMaxSide) {
        error = "image size " + std::to_string(width) + " x " + std::to_string(height) + " outside 1 to " +
                std::to_string(TBannerImage::kMaxSide);
        return false;
    }
    return true;
}

// Rounds to nearest, halves up: (c * a + 127) / 255.
void Premultiply(std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const uint32_t alpha = pixels[i + 3];
        if (alpha == 255) {
            continue;
        }
        for (size_t c = 0; c < 3; ++c) {
            // A colour of 200 with alpha 128 becomes (25600 + 127) / 255 = 100, and with alpha 0
            // any colour becomes 0.
            pixels[i + c] = uint8_t((pixels[i + c] * alpha + 127u) / 255u);
        }
    }
}

bool DecodePng(const uint8_t* data, size_t size, TBannerImage& image, std::string& error) {
    png_image png;
    // Zeroing leaves libpng's internal pointer null, so png_image_free() has nothing to release if
    // reading never got started.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size) == 0) {
        error = std::string("PNG: ") + png.message;
        png_image_free(&png);
        return false;
    }
    if (!SizeAccepted(png.width, png.height, error)) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image.mPixels.assign(uint64_t(png.width) * png.height * 4u, 0);
    // Row stride 0 means packed rows, top row first, which is exactly the size allocated above. On
    // success libpng releases its own state, so no png_image_free() follows.
    if (png_image_finish_read(&png, nullptr, image.mPixels.data(), 0, nullptr) == 0) {
        error = std::string("PNG: ") + png.message;
        png_image_free(&png);
        return false;
    }
    image.mWidth = png.width;
    image.mHeight = png.height;
    return true;
}

struct TJpegErrors {
    // Must stay the first member: the callbacks cast info->err, which points at this manager, to
    // the whole TJpegErrors.
    jpeg_error_mgr mManager;
    jmp_buf mJump;
    char mMessage[JMSG_LENGTH_MAX];
    // Set by a warning: corrupt or missing data that the decoder would fill in.
    bool mDamaged;
};

// libjpeg requires that error_exit does not return. The jump lands in whichever of the two read
// steps set mJump last, and that step then returns false.
void JpegFail(j_common_ptr info) {
    TJpegErrors* errors = reinterpret_cast<TJpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->mMessage);
    longjmp(errors->mJump, 1);
}

// Nothing is printed; a warning (level -1) marks the picture as damaged.
void JpegMessage(j_common_ptr info, int level) {
    TJpegErrors* errors = reinterpret_cast<TJpegErrors*>(info->err);
    if (level < 0 && !errors->mDamaged) {
        errors->mDamaged = true;
        (*info->err->format_message)(info, errors->mMessage);
    }
}

// The two steps below hold only plain data across setjmp: the pixel buffer is
// allocated between them, by the caller.
bool ReadJpegHeader(jpeg_decompress_struct& info, TJpegErrors& errors, const uint8_t* data, size_t size) {
    if (setjmp(errors.mJump) != 0) {
        return false;
    }
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Comes after jpeg_read_header(), which sets the default output format, and before the
    // dimensions are computed, so that output_components counts 4 bytes a pixel.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_calc_output_dimensions(&info);
    return true;
}

bool ReadJpegRows(jpeg_decompress_struct& info, TJpegErrors& errors, uint8_t* pixels) {
    if (setjmp(errors.mJump) != 0) {
        return false;
    }
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 4u;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Reads on to the end marker, so a file cut after its last row still raises a warning and is
    // refused through mDamaged.
    jpeg_finish_decompress(&info);
    return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, TBannerImage& image, std::string& error) {
    jpeg_decompress_struct info;
    TJpegErrors errors;
    std::memset(&info, 0, sizeof info);
    std::memset(&errors, 0, sizeof errors);
    info.err = jpeg_std_error(&errors.mManager);
    errors.mManager.error_exit = &JpegFail;
    errors.mManager.emit_message = &JpegMessage;
    jpeg_create_decompress(&info);
    bool good = ReadJpegHeader(info, errors, data, size) && info.output_components == 4 &&
                SizeAccepted(info.output_width, info.output_height, error);
    if (good) {
        image.mPixels.assign(uint64_t(info.output_width) * info.output_height * 4u, 0);
        good = ReadJpegRows(info, errors, image.mPixels.data()) && !errors.mDamaged;
    }
    if (good) {
        image.mWidth = info.output_width;
        image.mHeight = info.output_height;
    } else if (error.empty()) {
        error = std::string("JPEG: ") + (errors.mMessage[0] != 0 ? errors.mMessage : "unsupported colour space");
    }
    jpeg_destroy_decompress(&info);
    return good;
}

}  // namespace

bool DecodeBannerImage(const uint8_t* data, size_t size, TBannerImage& image, std::string& error) {
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    image = TBannerImage();
    error.clear();
    bool good = false;
    if (data != nullptr && size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) {
        good = DecodePng(data, size, image, error);
    } else if (data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        good = DecodeJpeg(data, size, image, error);
    } else {
        error = "neither PNG nor JPEG";
    }
    if (!good) {
        image = TBannerImage();
        return false;
    }
    Premultiply(image.mPixels);
    return true;
}

}  // namespace GR4
}  // namespace vdl
