// The HUD's part of a match.
#include "scene/CHUDMatch.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/CGameEngine.h"
#include "gui/CContext.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "scene/CHUDTextSprites.h"
#include "VdlExt/game/GameGlobals.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

int32_t DEFAULT_MP_KILL_TICKS = int32_t(30.0f * 2.5f);

void CHUDMatch::TMPRanking::Reset() {
    mRank = mName = mScore = gfxGuiSpriteDesc();
    mNameText[0] = '\0';
    mPlayerId = -1;
    mLastRank = mLastScore = 0xFFFFFFFFu;
}

void CHUDMatch::TMPLimit::Reset() {
    mTimeText = mKillsText = gfxGuiSpriteDesc();
    mLastKills = mLastSeconds = -1;
}

void CHUDMatch::AddPlayer(uint32_t id, const char* name, const GVec3<float>& position, bool teammate) {
    TMultiplayerPlayer& player = mPlayers[id];
    player = TMultiplayerPlayer();
    player.mTeammate = teammate;
    player.mPosition = position;
    player.mName = mTexts->Strip(name, GVec2<int>(150, 32), nullptr, "%s", "%s...");
}

void CHUDMatch::SetPlayerVisible(uint32_t id, bool visible) {
    TMultiplayerPlayer& player = mPlayers[id];
    player.mVisible = visible;
    if (!visible) {
        player.mTicksVisible = 0;
    }
}

void CHUDMatch::UpdatePlayer(uint32_t id, const GVec3<float>& tag, const GVec3<float>& localPlayer, bool targeted) {
    static const int32_t sTicksVisible = int32_t(float(TICKS_PER_SECOND) * 3.0f);
    TMultiplayerPlayer& player = mPlayers[id];
    player.mPosition = tag;
    if (targeted && !player.mTeammate) {
        player.mTicksVisible = sTicksVisible;
    }
    if (player.mTicksVisible > 0) {
        --player.mTicksVisible;
    }
    if (player.mTeammate) {
        const float d = Length(tag - localPlayer);
        player.mAlpha = d <= 50.0f ? 1.0f : (d <= 60.0f ? 1.0f - (d - 50.0f) / 10.0f : 0.0f);
    } else {
        const float e = float(player.mTicksVisible) / float(sTicksVisible > 0 ? sTicksVisible : 1);
        player.mAlpha = e * (2.0f - e);
    }
}

void CHUDMatch::RemovePlayer(uint32_t id) { mPlayers.erase(id); }

void CHUDMatch::AddKill(const TName& first, const TName& second, int32_t weaponSprite) {
    if (mKills.size() >= size_t(kMaxKills)) {
        mKills.erase(mKills.begin());
    }
    TMultiplayerKill kill;
    kill.mWeaponSprite = weaponSprite == -1 ? 41 : weaponSprite;
    kill.mTicks = DEFAULT_MP_KILL_TICKS;
    if (!first.IsEmpty()) {
        kill.mFirstName = mTexts->Strip(first.GetText(), GVec2<int>(128, 32), nullptr, "%s", "%s...");
    }
    if (!second.IsEmpty()) {
        kill.mSecondName = mTexts->Strip(second.GetText(), GVec2<int>(128, 32), nullptr, "%s", "%s...");
    }
    mKills.push_back(kill);
}

void CHUDMatch::UpdateRanking(const char* name, int64_t id, uint32_t rank, uint32_t score, TMPRanking* line) {
    if (line == nullptr) {
        return;
    }
    char given[32];
    std::snprintf(given, sizeof(given), "%s", name != nullptr ? name : "");
    bool isNew = false;
    bool remake = false;
    if (id != line->mPlayerId) {
        line->mPlayerId = id;
        isNew = true;
        remake = true;
        if (line->mName.mTexture) {
            line->mBlink.Start();
        }
    } else if (!line->mName.mTexture) {
        remake = true;
    } else if (strcasecmp(given, line->mNameText) != 0) {
        remake = true;
        line->mBlink.Start();
    }
    if (remake) {
        line->mName = mTexts->Strip(given, GVec2<int>(100, 32), &line->mNameSize, "%s:", "%s...:");
        std::snprintf(line->mNameText, sizeof(line->mNameText), "%s", given);
        line->mScoreOnly = false;
    }
    if (!isNew && score == line->mLastScore && rank == line->mLastRank) {
        return;
    }
    auto number = [&](uint32_t value) {
        if (!mTexts->CanLayOut()) {
            return gfxGuiSpriteDesc();
        }
        char text[16];
        std::snprintf(text, sizeof(text), "%d", int32_t(value));
        mTexts->Context()->mTextProvider->SetFont(5);
        const gfxGuiSpriteDesc sprite =
            mTexts->Context()->mTextProvider
                ->CreateTextGen(text, GVec2<int>(150, 32), gui::eTextAlignLeft, gui::eTextEffectStroke, nullptr)
                .CreateSprite(mTexts->Context(), false);
        mTexts->Context()->mTextProvider->SetFont(0);
        return sprite;
    };
    if ((isNew || score != line->mLastScore) && score != 0) {
        line->mScore = number(score);
        line->mScoreOnly = true;
        line->mLastScore = score;
        line->mBlink.Start();
    }
    if (isNew || rank != line->mLastRank) {
        line->mRank = number(rank);
        line->mScoreOnly = false;
        line->mLastRank = rank;
        line->mBlink.Start();
    }
}

void CHUDMatch::SetInfo(const THUDMultiplayerInfo& info) {
    const char* you = "YOU";
    CGameEngine* engine = CGameEngine::Existing();
    if (engine != nullptr && engine->mTranslate != nullptr) {
        you = engine->mTranslate->Translate(TName("YOU"));
    }
    UpdateRanking(you, mMyRanking.mPlayerId, info.mMyRank, info.mMyScore, &mMyRanking);
    if (info.mOtherId == -1 || info.mOtherScore == 0) {
        mOtherRanking.Reset();
    } else {
        char other[sizeof(info.mOtherName)];
        std::memcpy(other, info.mOtherName, sizeof(other));
        other[sizeof(other) - 1] = '\0';
        UpdateRanking(other, info.mOtherId, info.mOtherRank, info.mOtherScore, &mOtherRanking);
    }
    auto text = [&](const char* value, GVec2<int>* size) {
        if (!mTexts->CanLayOut()) {
            return gfxGuiSpriteDesc();
        }
        mTexts->Context()->mTextProvider->SetFont(5);
        const gfxGuiSpriteDesc sprite =
            mTexts->Context()->mTextProvider
                ->CreateTextGen(value, GVec2<int>(150, 32), gui::eTextAlignLeft, gui::eTextEffectStroke, size)
                .CreateSprite(mTexts->Context(), false);
        mTexts->Context()->mTextProvider->SetFont(0);
        return sprite;
    };
    char buffer[64];
    if (info.mSecondsLeft != -1 && (!mLimit.mTimeText.mTexture || info.mSecondsLeft != mLimit.mLastSeconds)) {
        const int32_t seconds = info.mSecondsLeft > 0 ? info.mSecondsLeft : 0;
        std::snprintf(buffer, sizeof(buffer), "%d:%02d", seconds / 60, seconds % 60);
        mLimit.mTimeText = text(buffer, &mLimit.mTimeSize);
        mLimit.mLastSeconds = info.mSecondsLeft;
    }
    if (info.mKillLimit != -1 && (!mLimit.mKillsText.mTexture || info.mTopKills != mLimit.mLastKills)) {
        std::snprintf(buffer, sizeof(buffer), "%d/%d", info.mTopKills, info.mKillLimit);
        mLimit.mKillsText = text(buffer, &mLimit.mKillsSize);
        mLimit.mLastKills = info.mTopKills;
    }
}

void CHUDMatch::Tick(uint32_t milliseconds) {
    for (size_t i = 0; i < mKills.size();) {
        if (mKills[i].mTicks > 0) {
            --mKills[i].mTicks;
        }
        if (mKills[i].mTicks <= 0) {
            mKills.erase(mKills.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    for (TMPRanking* line : {&mMyRanking, &mOtherRanking}) {
        if (line->mName.mTexture) {
            line->mBlink.Update(milliseconds);
        }
    }
}

void CHUDMatch::ResetPanel() {
    mMyRanking.Reset();
    mOtherRanking.Reset();
    mLimit.Reset();
}

void CHUDMatch::EndLevel() {
    ResetPanel();
    mKills.clear();
    mPlayers.clear();
}

}  // namespace GR4
}  // namespace vdl
