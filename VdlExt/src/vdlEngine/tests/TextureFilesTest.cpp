// Texture resource files written and read by the engine object on the
// ordinary file system; the written files are checked by an independent
// reader (fixtures/texture_file.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "MesaTextureFixture.h"
#include "TestPaths.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CTextureBase.h"

namespace {

using TextureFiles = enginetest::EngineFixture;

// The pattern the Python reader recomputes.
std::vector<char> Pattern(int width, int height) {
    std::vector<char> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            char* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = char((x * 7 + y * 13) & 255);
            p[1] = char((x * 3 + y) & 255);
            p[2] = char((y * 5 + 1) & 255);
            p[3] = char(255);
        }
    }
    return pixels;
}

std::vector<uint8_t> Padded(const std::vector<char>& pixels, int width, int height, int paddedWidth,
                            int paddedHeight) {
    std::vector<uint8_t> out(size_t(paddedWidth) * paddedHeight * 4, 0);
    for (int y = 0; y < height; ++y) {
        std::memcpy(&out[size_t(y) * paddedWidth * 4], &pixels[size_t(y) * width * 4], size_t(width) * 4);
    }
    return out;
}

// The Python reader's verdict on a file ("ok" or the first difference).
std::string CheckWithReader(const std::string& path, int width, int height, int sourceWidth, int sourceHeight) {
    const std::string command = std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR +
                                "/vdlEngine/tests/fixtures/texture_file.py " + path + " " + std::to_string(width) +
                                " " + std::to_string(height) + " " + std::to_string(sourceWidth) + " " +
                                std::to_string(sourceHeight) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "python3 could not be started";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

TEST_F(TextureFiles, SavedPaddedToPowersOfTwoAndLoadedBackEqual) {
    ASSERT_TRUE(Start());
    const struct {
        int width, height, paddedWidth, paddedHeight;
    } cases[] = {{100, 60, 128, 64}, {64, 32, 64, 32}, {1, 3, 1, 4}};
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        const std::string name = "shot" + std::to_string(row.width) + ".tex";
        const std::vector<char> pixels = Pattern(row.width, row.height);
        // A relative name goes below the file system's working folder.
        mEngine.SaveTextureToStdFilesystem(vdl::krt::io::CFileId(name.c_str()), pixels.data(), row.width,
                                           row.height);
        EXPECT_EQ(CheckWithReader(mFolder.File(name), row.paddedWidth, row.paddedHeight, row.width, row.height),
                  "ok");

        const vdl::galTexture texture =
            mEngine.LoadTextureFromStdFilesystem(vdl::krt::io::CFileId(mFolder.File(name).c_str()));
        ASSERT_NE(texture.GetConst(), nullptr) << "the file loads as a texture";
        EXPECT_EQ(texture.GetConst()->GetWidth(), uint32_t(row.paddedWidth));
        EXPECT_EQ(texture.GetConst()->GetHeight(), uint32_t(row.paddedHeight));
        EXPECT_EQ(guitest::ReadTexture(texture),
                  Padded(pixels, row.width, row.height, row.paddedWidth, row.paddedHeight))
            << "the same pixels, zero padding";
    }
}

TEST_F(TextureFiles, MissingOrGarbageFilesGiveAnEmptyHandle) {
    ASSERT_TRUE(Start());
    std::ofstream(mFolder.File("garbage.tex"), std::ios::binary) << "QNT1 but nothing of a resource";
    std::ofstream(mFolder.File("empty.tex"), std::ios::binary);
    for (const char* name : {"garbage.tex", "empty.tex", "missing.tex"}) {
        const vdl::galTexture texture =
            mEngine.LoadTextureFromStdFilesystem(vdl::krt::io::CFileId(mFolder.File(name).c_str()));
        EXPECT_EQ(texture.GetConst(), nullptr) << name;
    }
    // A resource that is no texture.
    mEngine.SaveTextureToStdFilesystem(vdl::krt::io::CFileId("ok.tex"), Pattern(2, 2).data(), 2, 2);
    EXPECT_NE(mEngine.LoadTextureFromStdFilesystem(vdl::krt::io::CFileId(mFolder.File("ok.tex").c_str())).GetConst(),
              nullptr);
}

TEST_F(TextureFiles, UnwritableFolderWritesNothing) {
    ASSERT_TRUE(Start());
    const std::string path = mFolder.File("no/such/folder/x.tex");
    mEngine.SaveTextureToStdFilesystem(vdl::krt::io::CFileId(path.c_str()), Pattern(4, 4).data(), 4, 4);
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(TextureFiles, AReloadRereadsTheFile) {
    ASSERT_TRUE(Start());
    const vdl::krt::io::CFileId file(mFolder.File("reload.tex").c_str());
    std::vector<char> first = Pattern(4, 4);
    mEngine.SaveTextureToStdFilesystem(file, first.data(), 4, 4);
    const vdl::galTexture texture = mEngine.LoadTextureFromStdFilesystem(file);
    ASSERT_NE(texture.GetConst(), nullptr);

    std::vector<char> second(first.size());
    for (size_t i = 0; i < second.size(); ++i) second[i] = char(255 - uint8_t(first[i]));
    mEngine.SaveTextureToStdFilesystem(file, second.data(), 4, 4);
    vdl::gal::CRenderManager* manager = mEngine.mRenderAPI->GetRenderManager();
    ASSERT_TRUE(manager->UnloadResources());
    EXPECT_TRUE(manager->ReloadResources()) << "every resource reloads, the file texture from its file";
    EXPECT_EQ(guitest::ReadTexture(texture), Padded(second, 4, 4, 4, 4)) << "the reload read the new file";
}

}  // namespace
