// The HUD's part of a match: the players' name tags, the kill feed (the last
// kMaxKills lines, each shown DEFAULT_MP_KILL_TICKS), and the panel's two
// rankings (the own line and the leading other's: rank, name and score,
// blinking when they change) and its limits (the clock, the kills of the
// leader against the limit). Its texts are laid out by the HUD's text part;
// it draws them through the HUD's painter: the tags with the world marks, the
// kill feed after the messages and the panel last.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gfx/gfxScnCam.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "sal/display/GVec2.h"
#include "scene/THUDBlink.h"

namespace vdl {
namespace GR4 {

class CHUDTextSprites;
class IHUDPainter;

// Ticks a kill-feed line shows (2.5 s).
extern int32_t DEFAULT_MP_KILL_TICKS;
// The kill feed's weapon icons' width: 152 on iPad, 43 otherwise; set by
// the HUD's constructor.
extern int32_t WEAPON_ICON_WIDTH;

// The multiplayer panel's data of one tick.
struct THUDMultiplayerInfo {
    char mOtherName[33] = {0};
    int64_t mOtherId = -1;
    uint32_t mOtherScore = 0;
    uint32_t mOtherRank = 0;
    uint32_t mMyRank = 0;
    uint32_t mMyScore = 0;
    int32_t mSecondsLeft = -1;
    int32_t mKillLimit = -1;
    int32_t mTopKills = 0;
};

class CHUDMatch {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    static constexpr int32_t kMaxKills = 3;

    struct TMultiplayerPlayer {
        gfxGuiSpriteDesc mName;
        GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
        bool mVisible = false;
        bool mTeammate = false;
        int32_t mTicksVisible = 0;
        float mAlpha = 0.0f;
    };
    struct TMultiplayerKill {
        gfxGuiSpriteDesc mFirstName;
        gfxGuiSpriteDesc mSecondName;
        int32_t mWeaponSprite = 41;
        int32_t mTicks = 0;
    };
    struct TMPRanking {
        bool IsOk() const { return mRank.mTexture && mName.mTexture && mScore.mTexture; }
        void Reset();

        gfxGuiSpriteDesc mRank;
        gfxGuiSpriteDesc mName;
        gfxGuiSpriteDesc mScore;
        char mNameText[32] = {0};
        int64_t mPlayerId = -1;
        uint32_t mLastRank = 0xFFFFFFFFu;
        uint32_t mLastScore = 0xFFFFFFFFu;
        GVec2<int> mNameSize{0, 0};
        THUDBlink mBlink{1500, 300};
        bool mScoreOnly = false;
    };
    struct TMPLimit {
        void Reset();

        gfxGuiSpriteDesc mTimeText;
        gfxGuiSpriteDesc mKillsText;
        int32_t mLastKills = -1;
        int32_t mLastSeconds = -1;
        GVec2<int> mTimeSize{0, 0};
        GVec2<int> mKillsSize{0, 0};
    };

    explicit CHUDMatch(const CHUDTextSprites& texts) : mTexts(&texts) {}
    CHUDMatch(const CHUDMatch&) = delete;
    CHUDMatch& operator=(const CHUDMatch&) = delete;

    // The name tags, by the player's entity id: a new tag (hidden), its
    // place and, for an enemy, the ticks it shows after he was targeted and
    // its fade; a teammate's fades from 50 to 60 m.
    void AddPlayer(uint32_t id, const char* name, const GVec3<float>& position, bool teammate);
    void UpdatePlayer(uint32_t id, const GVec3<float>& tag, const GVec3<float>& localPlayer, bool targeted);
    void SetPlayerVisible(uint32_t id, bool visible);
    void RemovePlayer(uint32_t id);
    // A kill-feed line (an empty name: none; weapon sprite -1: the skull),
    // the oldest dropped past kMaxKills.
    void AddKill(const TName& first, const TName& second, int32_t weaponSprite);
    // The panel of the tick: the own line as "YOU" (its translation), the
    // other's while he has a score, the limits' texts remade when they
    // change.
    void SetInfo(const THUDMultiplayerInfo& info);
    // One ranking line: its texts remade and its blink started when the
    // player, his name, score or rank changed.
    void UpdateRanking(const char* name, int64_t id, uint32_t rank, uint32_t score, TMPRanking* line);
    // One tick: the kill lines' time and the rankings' blinks.
    void Tick(uint32_t milliseconds);
    // The panel emptied: a level's start.
    void ResetPanel();
    // The panel emptied and the tags and kill lines gone: a level's end.
    void EndLevel();

    // The shown tags over their players as the camera sees them (none
    // without one, or behind it), the teammates' blue, the enemies' red.
    void RenderNames(IHUDPainter& painter, const gfxScnCam& camera) const;
    // The kill lines from the top, in the player's hand's corner.
    void RenderKillFeed(IHUDPainter& painter) const;
    // The rankings, the leader first, and the limits in the middle.
    void RenderPanel(IHUDPainter& painter) const;

    std::map<uint32_t, TMultiplayerPlayer> mPlayers;
    std::vector<TMultiplayerKill> mKills;
    TMPRanking mMyRanking;
    TMPRanking mOtherRanking;
    TMPLimit mLimit;

private:
    const CHUDTextSprites* mTexts;
};

}  // namespace GR4
}  // namespace vdl
