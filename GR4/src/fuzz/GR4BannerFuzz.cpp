// Feeds news banner records to the front end over a started engine: the
// identifier (4 bytes, little-endian), the link's length (1 byte) and the
// link, then the picture's bytes. The picture goes through the decoder, the
// cache ("banner.tex" in a temporary write folder) and the loader; the same
// bytes are also written as the cache file and loaded, as a damaged cache
// would be. A decoded banner must fit 2048 x 2048, and the shown sprite must
// lie inside its texture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "frontend/CEngine.h"
#include "QXMTX_Records.h"
#include "VdlExt/gui/CBannerButton.h"
#include "gui/CSettings.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/stats/Stats.h"
#include "sal/display/iPhone/GLLayer.h"
#include "sal/platform/info.h"
#include "vdltest/GLSeam.h"
#include "vdltest/TempDir.h"
#include "tests/TestProbes.h"

namespace {

enum : int32_t { kBannerEvent = 21 };

vdl::GR4::CEngine* gEngine = nullptr;

// Only the engine under the front end runs (settings, textures, the write
// folder); it ends before the leak check.
void StopEngine() {
    gEngine->vdlEngine::End();
    delete gEngine;
    gEngine = nullptr;
}

void StartEngine() {
    static vdltest::gl::CTableLayer layer(nullptr, &vdltest::gl::NullTable());
    // Made before StopEngine is registered, so removed after the engine ends.
    static vdltest::TempDir writeFolder("gr4-banner-fuzz");
    const std::string& folder = writeFolder.Path();
    vdl::krt::PropRegistryInit();
    vdl::krt::Stats_Init();
    if (!vdl::sal::host::SetAppFolders(folder.c_str(), folder.c_str())) std::abort();
    vdl::sal::gAEGLLayer = &layer;
    gEngine = new vdl::GR4::CEngine();
    vdl::GR4::CEngine& engine = *gEngine;
    engine.vdlEngine::Init(vdl::GVec2<int>(480, 320));
    if (engine.mSettings == nullptr) std::abort();
    // One good banner first (1 x 1 PNG), so that the loader runs for every
    // input.
    static const uint8_t kPng1x1[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
        0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xD0,
        0x00, 0x00, 0x04, 0x81, 0x01, 0x80, 0x2C, 0x55, 0xCE, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
        0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    QXMTX_Banner seed;
    seed.m_URL = "https://shop.example/seed";
    seed.m_ImgData.assign(reinterpret_cast<const char*>(kPng1x1), sizeof kPng1x1);
    engine.News().OnNewsEvent(kBannerEvent, &seed);
    if (!vdl::GR4::CFrontEndNewsProbe(engine.News()).IsBannerReady()) std::abort();
    std::atexit(&StopEngine);
}

void CheckSprite() {
    const vdl::gfxGuiSpriteDesc& sprite = vdl::gui::gBannerSprite;
    if (sprite.mTexture && !(sprite.mU1 > 0.0f && sprite.mU1 <= 1.0f && sprite.mV1 > 0.0f && sprite.mV1 <= 1.0f)) {
        std::abort();
    }
}

}  // namespace

// The front end starts outside the inputs, so that what it keeps is not
// counted as an input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vdl::GR4::CEngine* engine = gEngine;
    if (size < 5 || size > (1u << 20)) return 0;
    QXMTX_Banner banner;
    banner.m_iBannerId = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                 uint32_t(data[3]) << 24);
    const size_t linkLength = data[4];
    if (5 + linkLength > size) return 0;
    banner.m_URL.assign(reinterpret_cast<const char*>(data + 5), linkLength);
    banner.m_ImgData.assign(reinterpret_cast<const char*>(data + 5 + linkLength), size - 5 - linkLength);

    // The bytes as a damaged cache file.
    const std::string cache = std::string(vdl::sal::GetAppWritePath()) + "banner.tex";
    if (FILE* file = std::fopen(cache.c_str(), "wb")) {
        std::fwrite(banner.m_ImgData.data(), 1, banner.m_ImgData.size(), file);
        std::fclose(file);
    }
    engine->News().LoadBannerTexture();
    CheckSprite();

    engine->News().OnNewsEvent(kBannerEvent, &banner);
    const vdl::gui::CSettings::TStr width("banner_width"), height("banner_height");
    if (engine->mSettings->GetTReal(width) > 2048.0f || engine->mSettings->GetTReal(height) > 2048.0f) std::abort();
    CheckSprite();
    return 0;
}
