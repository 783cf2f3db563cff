// The HUD's messages: the objectives panel's lines (an objective, indented
// by its depth, or one completed) and the radio panel's (an ally's line
// under his portrait, or a notice), each shown for its ticks. A tap on the
// message area closes the ones that allow it on the next tick; objective
// lines wait while a completed objective shows. The HUD gives their looks
// (texts, portraits, boxes); the part draws them through the HUD's painter.
#pragma once

#include <cstdint>
#include <vector>

#include "krt/strings/HashString.h"
#include "scene/CHUDTextSprites.h"
#include "scene/THUDBlink.h"

namespace vdl {
namespace GR4 {

class CHUD;
class IHUDPainter;

class CHUDMessages {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    enum EMessage : int32_t {
        eMessageNone = -1,
        eMessageObjective = 0,
        eMessageObjectiveCompleted = 1,
        eMessageAlly = 2,
        eMessageInfo = 3,
    };
    struct TMessage {
        THUDTextSprite mText;
        TName mTextId;
        gfxGuiSpriteDesc mIcon;
        int32_t mTicks = 0;
        uint32_t mValue = 0;
        EMessage mKind = eMessageNone;
        THUDBlink mBlink{2000, 300};
        int32_t mBlinksLeft = 1;
        bool mTapToClose = false;
    };

    explicit CHUDMessages(CHUD& hud) : mHud(&hud) {}
    CHUDMessages(const CHUDMessages&) = delete;
    CHUDMessages& operator=(const CHUDMessages&) = delete;

    // Lists the message, or shows a listed one of the text again, and gives
    // its display time in ticks: the given one, else three a character of a
    // new message's text (90 for none) and 90 for one shown again; the
    // objective kinds add the game's objective message time. 0 when nothing
    // could be shown (no text context). `value` is an objective's depth or
    // a radio line's indent.
    int32_t Add(bool tapToClose, const TName& textId, int32_t ticks, EMessage kind, uint32_t value);
    void ClearObjectives();
    // Whether an objective message is listed: the objectives panel shows
    // while the game layers do.
    bool ListsObjectives() const;
    // Whether a tap closed a message since the last TakeTap; the first form
    // leaves it, the second clears it.
    bool Tapped() const { return mTapped; }
    bool TakeTap() {
        const bool tapped = mTapped;
        mTapped = false;
        return tapped;
    }
    // One tick: taps, blinks and display times.
    void Update();
    // None listed, no tap: a level's start.
    void Clear();

    // The objectives panel and the radio panel; whether a message they show
    // waits for a tap (the skip button then shows, drawn by RenderSkipButton).
    bool Render(IHUDPainter& painter);
    void RenderSkipButton(IHUDPainter& painter) const;

    // In the order they were first listed.
    std::vector<TMessage> mList;
    // Whether a completed objective shows (the last Update's): the other
    // objective lines are hidden and wait.
    bool mObjectiveShown = false;

private:
    CHUD* mHud;
    bool mTapped = false;
};

}  // namespace GR4
}  // namespace vdl
