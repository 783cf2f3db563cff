// The HUD's messages: the objectives panel's lines (an objective, indented
// by its depth, or one completed) and the radio panel's (an ally's line
// under his portrait, or a notice), each shown for its ticks. A tap on the
// message area closes the ones that allow it on the next tick; objective
// lines wait while a completed objective shows. Their texts are laid out by
// the HUD's text part in the device layout's boxes, the allies' portraits
// found by the HUD's table of them; the part draws them through the HUD's
// painter and tells the player's controls of a message that waits for a tap.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/gfxGuiSpriteBatchObj.h"
#include "krt/strings/HashString.h"
#include "scene/CHUDTextSprites.h"
#include "scene/THUDBlink.h"

namespace vdl {
namespace GR4 {

class CHUDSprites;
class IHUDPainter;
class IHudControls;
struct THUDLayout;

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

    // An ally's portrait and the words of the message names it goes by.
    struct TAlly {
        std::vector<TName> mTags;
        gfxGuiSpriteDesc mIcon;
    };

    // The texts, sprites, layout and allies are the HUD's and outlive the
    // part.
    CHUDMessages(CHUDTextSprites& texts, const CHUDSprites& sprites, const THUDLayout& layout,
                 const std::vector<TAlly>& allies)
        : mTexts(&texts), mSprites(&sprites), mLayout(&layout), mAllies(&allies) {}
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
    // Whether a radio line or a notice is listed (the tank's position gives
    // way to it).
    bool ListsRadioLine() const;
    // Whether a tap closed a message since the last TakeTap; clears it.
    bool TakeTap() {
        const bool tapped = mTapped;
        mTapped = false;
        return tapped;
    }
    // One tick: taps, blinks and display times.
    void Update();
    // None listed, no tap: a level's start.
    void Clear();
    // The player's controls whose message area closes messages; not owned,
    // null for none.
    void SetInput(IHudControls* input) { mInput = input; }

    // The objectives panel and the radio panel; whether a message they show
    // waits for a tap (the skip button then shows, drawn by RenderSkipButton).
    bool Render(IHUDPainter& painter);
    void RenderSkipButton(IHUDPainter& painter) const;

    // The portrait of the first ally one of whose tags is a word of the
    // text (split at '_', case aside), else the notice's (sprite 38).
    static gfxGuiSpriteDesc Portrait(const std::vector<TAlly>& allies, const CHUDSprites& sprites,
                                     const TName& text);

    // In the order they were first listed.
    std::vector<TMessage> mList;
    // Whether a completed objective shows (the last Update's): the other
    // objective lines are hidden and wait.
    bool mObjectiveShown = false;

private:
    friend struct CHUDMessagesProbe;
    CHUDTextSprites* mTexts;
    const CHUDSprites* mSprites;
    const THUDLayout* mLayout;
    const std::vector<TAlly>* mAllies;
    IHudControls* mInput = nullptr;
    bool mTapped = false;
};

}  // namespace GR4
}  // namespace vdl
