/*
 * Plays a real wavelet clip once intact and then with one byte altered at a time. Only the intact
 * run's result is checked; for the altered ones, passing means that loading and playing end
 * without a crash.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnmPlayHarness.h"
#include "AnmTestWorld.h"
#include "TestPaths.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "vdltest/NotifyCapture.h"

namespace {

// Every byte of the compiled wavelet walk, flipped in three ways, is refused
// or read safely (the sanitizer build runs this too).
TEST(AnimCorruption, SingleByteChangesOfTheWaveletWalkAreRefusedOrReadSafely) {
    anmtest::World world;
    vdltest::NotifyCapture quiet;
    anmtest::ContentPackage package;
    ASSERT_TRUE(package.Mounted());

    std::ifstream file(std::string(VDL_CONTENT_DIR) + "/../content-stage/iphone/anim/walk_wavelet.bin", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that could not be opened gives an empty vector and stops here.
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_NE(anmtest::PlayBytes(bytes.data(), bytes.size(), "anim/walk_wavelet.bin"), 0.0f)
        << "the intact file plays";
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
            // Starting from the intact bytes keeps the changes from adding up.
            std::vector<uint8_t> changed = bytes;
            changed[i] ^= flip;
            anmtest::PlayBytes(changed.data(), changed.size(), "anim/walk_wavelet.bin");
        }
    }
}

}  // namespace
