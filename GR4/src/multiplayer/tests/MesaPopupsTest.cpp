// The friend-request notice and the system-error message drawn on Mesa's
// OpenGL ES 1.1 over the running front end's GUI, against
// level/tests/fixtures/hud_pixels.py: the pop-ups' sprites rasterised with
// the content generator's pictures over the GUI drawn without them, within
// 2 per channel; the message's glyphs and sprite edges left out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/CGameEngine.h"
#include "multiplayer/CInvitationDisplay.h"
#include "multiplayer/CSystemErrorsDisplay.h"
#include "level/tests/SpritePrediction.h"
#include "level/tests/LevelFixture.h"
#include "tests/TestProbes.h"
#include "vdltest/RecordingSpriteBatch.h"
#include "vdltest/TempDir.h"

namespace {

using vdl::GR4::CInvitationDisplay;
using vdl::GR4::CInvitationDisplayProbe;
using vdl::GR4::CSystemErrorsDisplay;
using vdl::GR4::CSystemErrorsDisplayProbe;

class MesaPopups : public leveltest::LevelFixture {
protected:
    void SetUp() override {
        mOnMesa = true;
        LevelFixture::SetUp();
    }
    // Both pop-ups' batches drawn as they stand, with the GUI under them.
    std::vector<uint8_t> Draw() {
        CInvitationDisplay::sInstance->Render();
        CSystemErrorsDisplay::Find(vdl::GR4::CGameEngine::Existing()->mStateManager)->Render();
        return DrawGui(*mLevel, kWidth, kHeight);
    }
    // The drawn frame against the rasteriser's picture of `draws` over
    // `below`; the count of pixels predicted.
    int Compare(const std::vector<uint8_t>& drawn, const std::vector<uint8_t>& below,
                const std::vector<vdltest::TSpriteDraw>& draws, const std::map<const void*, std::string>& named) {
        const std::string state = mDir.File("popups.state");
        leveltest::WriteSpriteState(state, kWidth, kHeight, mDir.File("below.ppm"), draws, named);
        leveltest::WritePpm(mDir.File("below.ppm"), below, kWidth, kHeight);
        int compared = 0;
        EXPECT_EQ(0, leveltest::CompareWithRasterised(state, drawn, kWidth, kHeight, compared))
            << "pixels off by more than 2";
        return compared;
    }
    static int Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int changed = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
            changed += std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 1]) - int(b[i + 1])) +
                           std::abs(int(a[i + 2]) - int(b[i + 2])) >
                       16;
        }
        return changed;
    }

    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;
    vdltest::TempDir mDir;
};

TEST_F(MesaPopups, TheShownNoticeMatchesItsPicturesAtItsPlace) {
    if (HasFatalFailure() || IsSkipped()) return;
    NewLevel("{ }");
    CInvitationDisplay& popup = *CInvitationDisplay::sInstance;
    popup.SetInLevel(false);  // the menus' side: the right edge
    const std::vector<uint8_t> below = Draw();
    popup.OnShowInvitation();
    popup.Update(1000);
    popup.Update(2000);
    ASSERT_EQ(popup.GetState(), CInvitationDisplay::eShown);
    const std::vector<uint8_t> drawn = Draw();
    const std::vector<vdltest::TSpriteDraw> draws = vdltest::CRecordingSpriteBatch(popup.GetBatch()).Draws();
    ASSERT_EQ(draws.size(), 3u) << "box, text, icon";
    EXPECT_EQ(draws[2].mPosition.x, 440.0f) << "the icon at the right edge";
    std::map<const void*, std::string> named;
    named[CInvitationDisplayProbe(popup).GetIconSprite().mTexture.GetConst()] = "Friend_request_icon";
    named[CInvitationDisplayProbe(popup).GetBoxSprite().mTexture.GetConst()] = "Friend_request_background";
    const int compared = Compare(drawn, below, draws, named);
    EXPECT_GT(compared, kWidth * kHeight * 9 / 10) << "the text and edges aside, every pixel is predicted";
    EXPECT_GT(Changed(drawn, below), 40 * 40 / 2) << "the notice shows over the GUI";
}

TEST_F(MesaPopups, TheSystemErrorRestsAboveTheBottomAndChangesNothingElse) {
    if (HasFatalFailure() || IsSkipped()) return;
    NewLevel("{ }");
    CSystemErrorsDisplay& errors = *CSystemErrorsDisplay::Find(vdl::GR4::CGameEngine::Existing()->mStateManager);
    const std::vector<uint8_t> below = Draw();
    errors.ShowSystemError("SDK_ERR_NO_MEM");
    for (int i = 0; i < 150; ++i) errors.Update(0);
    const std::vector<uint8_t> drawn = Draw();
    const std::vector<vdltest::TSpriteDraw> draws =
        vdltest::CRecordingSpriteBatch(CSystemErrorsDisplayProbe(errors).GetBatch()).Draws();
    ASSERT_EQ(draws.size(), 1u);
    const int compared = Compare(drawn, below, draws, {});
    EXPECT_GT(compared, kWidth * (kHeight - 32)) << "all but the message's band is unchanged";
    // The text is drawn within its band, its bottom 20 units over the edge.
    int top = kHeight, bottom = -1;
    for (int row = 0; row < kHeight; ++row) {  // rows bottom first
        for (int col = 0; col < kWidth; ++col) {
            const size_t i = (size_t(row) * kWidth + col) * 4;
            if (std::abs(int(drawn[i]) - int(below[i])) + std::abs(int(drawn[i + 1]) - int(below[i + 1])) > 16) {
                const int y = kHeight - 1 - row;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(bottom, 0) << "the message shows";
    EXPECT_GE(top, int(CSystemErrorsDisplayProbe(errors).GetY()) - 1);
    EXPECT_LE(bottom, 300) << "it rests above the bottom 20 units";
}

}  // namespace
