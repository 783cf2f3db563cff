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
#include "gfx/CScnCam.h"
#include "scene/CHUDTextSprites.h"
#include "scene/HUDDraw.h"
#include "scene/IHUDPainter.h"
#include "scene/THUDLayout.h"
#include "VdlExt/game/GameGlobals.h"
#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {

using huddraw::Clamp11;
using huddraw::kWhite;

// Keeps a match's name tags, kill lines and panel texts as ready sprites between ticks and draws
// them. The methods that take new data lay the texts out; the const Render methods only place and
// tint the results. SetInfo feeds both rankings through UpdateRanking, which remakes a text when
// its value differs from the last one kept, while Tick runs down the kill lines and the blinks. A
// tag needs AddPlayer for its name, SetPlayerVisible to show at all, and UpdatePlayer for its
// place and alpha.
int32_t DEFAULT_MP_KILL_TICKS = int32_t(30.0f * 2.5f);

void CHUDMatch::TMPRanking::Reset() {
    mRank = mName = mScore = gfxGuiSpriteDesc();
    mNameText[0] = '\0';
    mPlayerId = -1;
    // 0xFFFFFFFF stands for no rank or score yet, so the next real value differs from it and gets
    // its text made.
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

// An unknown id gets a blank entry here, which RenderNames passes over because it has no name
// sprite. Hiding also drops an enemy's remaining ticks, so his tag stays away after he is visible
// again until he is next targeted.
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
    // The countdown runs in the same call that refills it, so an enemy targeted on every tick
    // stays one tick below the full count, just under full alpha.
    if (player.mTicksVisible > 0) {
        --player.mTicksVisible;
    }
    if (player.mTeammate) {
        const float d = Length(tag - localPlayer);
        // The teammate's fade is linear over the ten metres: at 55 m it is 1 - 5/10 = 0.5.
        player.mAlpha = d <= 50.0f ? 1.0f : (d <= 60.0f ? 1.0f - (d - 50.0f) / 10.0f : 0.0f);
    } else {
        // The fade eases out, slow at first and quicker towards the end: with half the ticks left,
        // e is 0.5 and the alpha 0.5 x 1.5 = 0.75. The inner test keeps the division from a zero
        // count.
        const float e = float(player.mTicksVisible) / float(sTicksVisible > 0 ? sTicksVisible : 1);
        player.mAlpha = e * (2.0f - e);
    }
}

void CHUDMatch::RemovePlayer(uint32_t id) { mPlayers.erase(id); }

void CHUDMatch::AddKill(const TName& first, const TName& second, int32_t weaponSprite) {
    // Room is made before the push, so the list never grows past kMaxKills here. New lines go to
    // the back, which leaves the oldest at the front to be dropped.
    if (mKills.size() >= size_t(kMaxKills)) {
        mKills.erase(mKills.begin());
    }
    TMultiplayerKill kill;
    kill.mWeaponSprite = weaponSprite == -1 ? 41 : weaponSprite;
    // 30 x 2.5 gives 75, and Tick takes one off per call, so by default the line goes in the 75th
    // Tick.
    kill.mTicks = DEFAULT_MP_KILL_TICKS;
    if (!first.IsEmpty()) {
        kill.mFirstName = mTexts->Strip(first.GetText(), GVec2<int>(128, 32), nullptr, "%s", "%s...");
    }
    if (!second.IsEmpty()) {
        kill.mSecondName = mTexts->Strip(second.GetText(), GVec2<int>(128, 32), nullptr, "%s", "%s...");
    }
    mKills.push_back(kill);
}

// Brings one ranking line up to date in three steps: the name, then the score, then the rank. The
// order matters for mScoreOnly, which tells RenderPanel whether the score blinks alone; the last
// step that applies decides it. A score going from 5 to 6 at the same rank blinks alone, but if
// the rank moves too, the whole line blinks.
void CHUDMatch::UpdateRanking(const char* name, int64_t id, uint32_t rank, uint32_t score, TMPRanking* line) {
    if (line == nullptr) {
        return;
    }
    // The name is cut to 31 characters, the same as mNameText holds, so a longer name still
    // compares equal on the next tick instead of being remade each time.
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
        // With no name sprite the text is tried again on each call, which covers a line just reset
        // and a time when texts could not be laid out.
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
    // Most ticks change nothing and end here, before any number text is laid out.
    if (!isNew && score == line->mLastScore && rank == line->mLastRank) {
        return;
    }
    auto number = [&](uint32_t value) {
        if (!mTexts->CanLayOut()) {
            return gfxGuiSpriteDesc();
        }
        char text[16];
        std::snprintf(text, sizeof(text), "%d", int32_t(value));
        // The font belongs to the text provider, which other texts share, so it is put back to 0
        // once the sprite is made.
        mTexts->Context()->mTextProvider->SetFont(5);
        const gfxGuiSpriteDesc sprite =
            mTexts->Context()->mTextProvider
                ->CreateTextGen(text, GVec2<int>(150, 32), gui::eTextAlignLeft, gui::eTextEffectStroke, nullptr)
                .CreateSprite(mTexts->Context(), false);
        mTexts->Context()->mTextProvider->SetFont(0);
        return sprite;
    };
    // A score of 0 gets no sprite. After a Reset the line therefore fails IsOk and stays off the
    // panel until the first point is scored.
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
    // The own line passes its stored id back, so it never counts as a new player; its name is
    // first made because the sprite is missing.
    UpdateRanking(you, mMyRanking.mPlayerId, info.mMyRank, info.mMyScore, &mMyRanking);
    // A reset line forgets its player, so when the other has a score again he is taken as new and
    // all his texts are remade.
    if (info.mOtherId == -1 || info.mOtherScore == 0) {
        mOtherRanking.Reset();
    } else {
        char other[sizeof(info.mOtherName)];
        std::memcpy(other, info.mOtherName, sizeof(other));
        // The copied name may fill its whole array, so the last byte is forced to zero before it
        // is read as a string.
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
    // -1 means that the match has no clock. Other negative values show as 0:00, and 125 seconds
    // show as 2:05. The text is remade only when the second changes, not on each tick.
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
            // The next line slides into index i, so i moves on only when nothing was erased.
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

// ---------------------------------------------------------------- drawing

void CHUDMatch::RenderNames(IHUDPainter& painter, const gfxScnCam& view) const {
    const gfx::CScnCam* camera = view.Get();
    if (camera == nullptr) {
        return;
    }
    for (const auto& entry : mPlayers) {
        const TMultiplayerPlayer& tag = entry.second;
        // A visible teammate's tag shows without being targeted, while an enemy's needs ticks left
        // from UpdatePlayer.
        if (!tag.mName.mTexture || !tag.mVisible || !(tag.mTeammate || tag.mTicksVisible > 0)) {
            continue;
        }
        const GVec3<float> p = camera->Project(tag.mPosition);
        if (p.z > 1.0f) {
            continue;
        }
        // The perspective division is left out at a depth of exactly zero, which would otherwise
        // give infinities.
        const float x = Clamp11(p.z != 0.0f ? p.x / p.z : p.x), y = Clamp11(p.z != 0.0f ? p.y / p.z : p.y);
        const GVec2<float> point = painter.ScreenPoint(x, y);
        painter.NoteDrawn(IHUDPainter::eDisplayMPNames);
        const GVec4<float> colour =
            tag.mTeammate ? GVec4<float>(0.0f, 0.5f, 1.0f, tag.mAlpha) : GVec4<float>(1.0f, 0.0f, 0.0f, tag.mAlpha);
        // The sprite is centred across the point and lifted by its height, so the name stands
        // above the tag's place.
        painter.AddSprite(GVec2<float>(point.x - tag.mName.mWidth / 2.0f, point.y - tag.mName.mHeight), tag.mName, 0.0f,
                          colour, GVec2<float>(1.0f, painter.SpriteScaleY()));
    }
}

void CHUDMatch::RenderPanel(IHUDPainter& painter) const {
    const THUDLayout& L = painter.Layout();
    const GVec2<float> sc = L.frameScale;
    const float X = L.matchPanelX[painter.LeftHanded() ? 1 : 0] * sc.x, Y = L.matchPanelY * sc.y;
    const GVec2<float> scale(1.0f, painter.SpriteScaleY());
    const auto line = [&](const TMPRanking& ranking, float y) {
        // When only the score changed, rank and name are drawn steady and the score alone takes
        // the blink's alpha.
        const float blink = ranking.mBlink.mAlpha;
        const GVec4<float> lead(1.0f, 1.0f, 1.0f, ranking.mScoreOnly ? 1.0f : blink);
        const GVec4<float> count(1.0f, 1.0f, 1.0f, blink);
        painter.AddSprite(GVec2<float>(X, y), ranking.mRank, 0.0f, lead, scale);
        painter.AddSprite(GVec2<float>(X + L.matchNameDx * sc.x, y), ranking.mName, 0.0f, lead, scale);
        painter.AddSprite(
            GVec2<float>(X + L.matchNameDx * sc.x + float(ranking.mNameSize.x) + L.matchScoreGap * sc.x, y),
            ranking.mScore, 0.0f, count, scale);
    };
    const TMPRanking &my = mMyRanking, &others = mOtherRanking;
    const TMPLimit& limit = mLimit;
    const bool mine = my.IsOk(), other = others.IsOk();
    if (mine && other) {
        // On equal ranks the player's own line comes first.
        const bool mineFirst = my.mLastRank <= others.mLastRank;
        line(mineFirst ? my : others, Y);
        line(mineFirst ? others : my, Y + L.matchLineStep * sc.y);
    } else if (mine) {
        line(my, Y);
    } else if (other) {
        line(others, Y);
    }
    const float cx = painter.ScreenCenter().x;
    // The kills text moves down a step only if the clock is drawn; without a clock it takes the
    // clock's place at the top.
    float y = Y;
    if (limit.mTimeText.mTexture) {
        painter.AddSprite(GVec2<float>(cx - limit.mTimeText.mWidth / 2.0f, Y), limit.mTimeText, 0.0f, kWhite, scale);
        y = Y + L.matchLimitStep * sc.y;
    }
    if (limit.mKillsText.mTexture) {
        const float half = limit.mKillsText.mWidth / 2.0f;
        painter.DrawSprite(GVec2<float>(cx - L.matchKillsIconDx * sc.x - half, y), 41, IHUDPainter::eAlignLeft, kWhite,
                           0.0f, 1.0f);
        painter.AddSprite(GVec2<float>(cx - half, y), limit.mKillsText, 0.0f, kWhite, scale);
    }
}

void CHUDMatch::RenderKillFeed(IHUDPainter& painter) const {
    const THUDLayout& L = painter.Layout();
    const GVec2<float> sc = L.frameScale;
    const GVec4<float> white = kWhite;
    const float startX = L.killFeedX[painter.LeftHanded() ? 1 : 0] * sc.x;
    // The oldest line is drawn at the top, so the lines below move up a step when it expires.
    float kx = startX, ky = L.killFeedY * sc.y;
    painter.Drawing(IHUDPainter::eElementKillFeed);
    for (const TMultiplayerKill& kill : mKills) {
        painter.NoteDrawn(IHUDPainter::eDisplayKillFeed);
        if (kill.mFirstName.mTexture) {
            painter.AddSprite(GVec2<float>(kx, ky), kill.mFirstName, 0.0f, white,
                              GVec2<float>(1.0f, painter.SpriteScaleY()));
            kx += kill.mFirstName.mWidth + L.killFeedGap * sc.x;
        }
        painter.DrawSprite(GVec2<float>(kx, ky - L.killFeedIconRise), kill.mWeaponSprite, IHUDPainter::eAlignLeft,
                           white, 0.0f, 1.0f);
        // The step past the icon is the fixed WEAPON_ICON_WIDTH, not the sprite's own width, so
        // the gap to the second name depends on which weapon is shown.
        kx += float(WEAPON_ICON_WIDTH) + L.killFeedGap * sc.x;
        if (kill.mSecondName.mTexture) {
            painter.AddSprite(GVec2<float>(kx, ky), kill.mSecondName, 0.0f, GVec4<float>(1.0f, 0.0f, 0.0f, 1.0f),
                              GVec2<float>(1.0f, painter.SpriteScaleY()));
        }
        kx = startX;
        ky += L.killFeedStep * sc.y;
    }
}

}  // namespace GR4
}  // namespace vdl
