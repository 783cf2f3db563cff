// The HUD's GUI context and glyphs, and the multiplayer name tags, kill feed
// and panel.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/CGameEngine.h"
#include "scene/CHUD.h"
#include "VdlExt/game/GameGlobals.h"
#include "gfx/CAPI.h"
#include "gui/CContext.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "gui/CTranslate.h"
#include "res/CResManager.h"
#include "sal/display/ReferenceResolution.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CHUD::TName;

}  // namespace

// ---------------------------------------------------------------- context

void CHUD::SetContext(gui::CContext* context) {
    mTexts.SetContext(context);
    mRegistry.SetContext(context);
    if (context == nullptr) {
        mSpriteBatch.Clear();
        mSpriteElements.clear();
        return;
    }
    CGameEngine* engine = CGameEngine::Existing();
    if (engine != nullptr) {
        mWhiteTexture = engine->mWhiteTexture;
    }
    gui::CTextProvider* provider = context->mTextProvider;
    const bool doubleSprites = sal::ReferenceResolution::mDoubleResolutionSprites;
    if (provider != nullptr) {
        for (int f = 0; f < 2; ++f) {
            provider->SetFont(Layout().digitFont[f]);
            const gui::ETextEffect effect = Layout().digitStroke[f] ? gui::eTextEffectStroke : gui::eTextEffectNone;
            // The ten lines of the tablet's large digits run past 256 rows
            // (a shorter box cuts its 4 and drops 5 to 9): the box is tall
            // enough for any digit font, the texture no taller than the text.
            const gui::CTextGen digits = provider->CreateTextGen("0\n1\n2\n3\n4\n5\n6\n7\n8\n9", GVec2<int>(256, 1024),
                                                                 gui::eTextAlignLeft, effect, nullptr);
            gui::CText lines;
            digits.GenerateText(lines);
            const galTexture texture = digits.CreateTexture(context, false);
            if (engine != nullptr) {
                for (int pass = 0; pass < 64 && engine->mResManager.Garbage(-1) > 0; ++pass) {
                }
            }
            const auto& entries = lines.GetLines();
            const float height = entries.size() >= 2 ? float(entries[1].mY - entries[0].mY) : 0.0f;
            const float top = Layout().digitTop[f];
            for (int d = 0; d < 10; ++d) {
                float y = (uint32_t(d) < entries.size() ? float(entries[uint32_t(d)].mY) : 0.0f) + top;
                float h = height;
                if (doubleSprites) {
                    y *= 0.5f;
                    h *= 0.5f;
                }
                gfxGuiSpriteDesc glyph(texture, Layout().digitMetrics[f][d][0], y, Layout().digitMetrics[f][d][1] + 4.0f, h);
                if (doubleSprites) {
                    glyph.mU0 *= 2.0f;
                    glyph.mV0 *= 2.0f;
                    glyph.mU1 *= 2.0f;
                    glyph.mV1 *= 2.0f;
                }
                mDigits[f][d] = glyph;
            }
            mFontPoints[f] = provider->CreateTextGen(".", GVec2<int>(64, 64), gui::eTextAlignLeft,
                                                     gui::eTextEffectStroke, nullptr)
                                 .CreateSprite(context, false);
        }
        provider->SetFont(0);
        mDecimalPoint =
            provider->CreateTextGen(".", GVec2<int>(64, 64), gui::eTextAlignLeft, gui::eTextEffectStroke, nullptr)
                .CreateSprite(context, false);
    }
    // The context's GUI, else the engine's.
    gfxGui gui = context->mGfxGui != nullptr ? *context->mGfxGui : gfxGui();
    if (gui.IsEmpty() && engine != nullptr && engine->mGraphics.Get() != nullptr) {
        gui = gfxGui(engine->mGraphics.Get()->GetGui());
    }
    if (mSpriteBatch.IsEmpty() && !gui.IsEmpty()) {
        mSpriteBatch = gui.CreateSpriteBatchObj(gfxGui::TName("Numbers"));
        mLayer = gui.CreateLayer(gfxGui::TName("GR4_HUD"), false);
        mLayer.AddObj(mSpriteBatch);
    }
    mSpriteBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
}

// ---------------------------------------------------------------- multiplayer

void CHUD::AddMPPlayer(uint32_t id, const char* name, const GVec3<float>& position, bool teammate) {
    TMultiplayerPlayer& player = mMPPlayers[id];
    player = TMultiplayerPlayer();
    player.mTeammate = teammate;
    player.mPosition = position;
    player.mName = mTexts.Strip(name, GVec2<int>(150, 32), nullptr, "%s", "%s...");
}

void CHUD::SetMPPlayerVisible(uint32_t id, bool visible) {
    TMultiplayerPlayer& player = mMPPlayers[id];
    player.mVisible = visible;
    if (!visible) {
        player.mTicksVisible = 0;
    }
}

void CHUD::UpdateMPPlayer(uint32_t id, const GVec3<float>& tag, const GVec3<float>& localPlayer, bool targeted) {
    static const int32_t sTicksVisible = int32_t(float(TICKS_PER_SECOND) * 3.0f);
    TMultiplayerPlayer& player = mMPPlayers[id];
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

void CHUD::RemoveMPPlayer(uint32_t id) { mMPPlayers.erase(id); }

void CHUD::AddMultiplayerKill(const TName& first, const TName& second, int32_t weaponSprite) {
    if (mMPKills.size() >= size_t(kMaxKills)) {
        mMPKills.erase(mMPKills.begin());
    }
    TMultiplayerKill kill;
    kill.mWeaponSprite = weaponSprite == -1 ? 41 : weaponSprite;
    kill.mTicks = DEFAULT_MP_KILL_TICKS;
    if (!first.IsEmpty()) {
        kill.mFirstName = mTexts.Strip(first.GetText(), GVec2<int>(128, 32), nullptr, "%s", "%s...");
    }
    if (!second.IsEmpty()) {
        kill.mSecondName = mTexts.Strip(second.GetText(), GVec2<int>(128, 32), nullptr, "%s", "%s...");
    }
    mMPKills.push_back(kill);
}

void CHUD::UpdateMPPlayerRanking(const char* name, int64_t id, uint32_t rank, uint32_t score, TMPRanking* line) {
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
        line->mName = mTexts.Strip(given, GVec2<int>(100, 32), &line->mNameSize, "%s:", "%s...:");
        std::snprintf(line->mNameText, sizeof(line->mNameText), "%s", given);
        line->mScoreOnly = false;
    }
    if (!isNew && score == line->mLastScore && rank == line->mLastRank) {
        return;
    }
    auto number = [&](uint32_t value) {
        if (!mTexts.CanLayOut()) {
            return gfxGuiSpriteDesc();
        }
        char text[16];
        std::snprintf(text, sizeof(text), "%d", int32_t(value));
        mTexts.Context()->mTextProvider->SetFont(5);
        const gfxGuiSpriteDesc sprite =
            mTexts.Context()->mTextProvider
                ->CreateTextGen(text, GVec2<int>(150, 32), gui::eTextAlignLeft, gui::eTextEffectStroke, nullptr)
                .CreateSprite(mTexts.Context(), false);
        mTexts.Context()->mTextProvider->SetFont(0);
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

void CHUD::SetMultiplayerInfo(const THUDMultiplayerInfo& info) {
    const char* you = "YOU";
    CGameEngine* engine = CGameEngine::Existing();
    if (engine != nullptr && engine->mTranslate != nullptr) {
        you = engine->mTranslate->Translate(TName("YOU"));
    }
    UpdateMPPlayerRanking(you, mMyRanking.mPlayerId, info.mMyRank, info.mMyScore, &mMyRanking);
    if (info.mOtherId == -1 || info.mOtherScore == 0) {
        mOtherRanking.Reset();
    } else {
        char other[sizeof(info.mOtherName)];
        std::memcpy(other, info.mOtherName, sizeof(other));
        other[sizeof(other) - 1] = '\0';
        UpdateMPPlayerRanking(other, info.mOtherId, info.mOtherRank, info.mOtherScore, &mOtherRanking);
    }
    auto text = [&](const char* value, GVec2<int>* size) {
        if (!mTexts.CanLayOut()) {
            return gfxGuiSpriteDesc();
        }
        mTexts.Context()->mTextProvider->SetFont(5);
        const gfxGuiSpriteDesc sprite =
            mTexts.Context()->mTextProvider
                ->CreateTextGen(value, GVec2<int>(150, 32), gui::eTextAlignLeft, gui::eTextEffectStroke, size)
                .CreateSprite(mTexts.Context(), false);
        mTexts.Context()->mTextProvider->SetFont(0);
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

}  // namespace GR4
}  // namespace vdl
