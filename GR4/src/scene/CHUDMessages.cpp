// The HUD's messages.
#include "scene/CHUDMessages.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/CGameEngine.h"
#include "core/CSingleton.h"
#include "data/TGameParams.h"
#include "gui/CTranslate.h"
#include "sal/display/ReferenceResolution.h"
#include "scene/CHUDSprites.h"
#include "scene/HUDDraw.h"
#include "scene/IHUDPainter.h"
#include "scene/IHudControls.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

using huddraw::kWhite;

namespace {

// Holds the HUD's timed messages and draws them in two panels, one for objectives and one for
// radio and info lines. Add lists a message or renews the one with the same text id, and Update
// counts the messages down, handles taps and removes those that run out. Render draws from the
// same list, but not every listed message: a completed objective hides the open ones, and an
// ally's line holds back the radio lines after it. mObjectiveShown carries that first rule from
// Update to Render.
bool IsObjective(const CHUDMessages::TMessage& message) {
    return message.mKind == CHUDMessages::eMessageObjective ||
           message.mKind == CHUDMessages::eMessageObjectiveCompleted;
}

}  // namespace

// A text id is listed once. Adding it again keeps its place, icon and laid-out text, and replaces
// its kind, value, time and tap setting. The result is the number of ticks it was given, or 0 when
// a new message could not be laid out and was not listed.
int32_t CHUDMessages::Add(bool tapToClose, const TName& textId, int32_t ticks, EMessage kind, uint32_t value) {
    TMessage* message = nullptr;
    for (TMessage& listed : mList) {
        if (listed.mTextId == textId) {
            message = &listed;
            break;
        }
    }
    if (message == nullptr) {
        if (!mTexts->CanLayOut()) {
            return 0;
        }
        mList.emplace_back();
        message = &mList.back();
        message->mTextId = textId;
        message->mKind = kind;
        CGameEngine* engine = CGameEngine::Existing();
        if (engine != nullptr && engine->mTranslate != nullptr) {
            const char* text = engine->mTranslate->Translate(textId);
            GVec2<int> box(0, 0);
            switch (kind) {
                case eMessageAlly:
                    message->mIcon = Portrait(*mAllies, *mSprites, textId);
                    box = mLayout->radioTextBox;
                    break;
                case eMessageInfo:
                    message->mIcon = mSprites->Desc(38);
                    box = mLayout->radioTextBox;
                    break;
                case eMessageObjective:
                case eMessageObjectiveCompleted:
                    message->mIcon = gfxGuiSpriteDesc();
                    box = mLayout->objectiveTextBox;
                    break;
                default: break;
            }
            mTexts->Create(&message->mText, 5, text, box);
            if (ticks == 0) {
                const size_t bytes = std::strlen(text);
                // With no time given, a new text shows three ticks for each byte: 40 bytes give
                // 120. The test before the product keeps a huge length from overflowing the int.
                ticks = bytes > 0x7FFFFFFFu / 3u ? 0x7FFFFFFF : int32_t(bytes * 3u);
            }
        }
    }
    // 90 ticks stand in where the time is still 0: a listed message added again without a time, an
    // empty text, or no translation at hand.
    int32_t total = ticks != 0 ? ticks : 90;
    message->mKind = kind;
    message->mValue = value;
    message->mTapToClose = tapToClose;
    if (kind == eMessageObjective || kind == eMessageObjectiveCompleted) {
        const TGameParams* params = CSingleton<TGameParams>::GetPointer();
        const int32_t extra = params != nullptr ? params->mObjectiveMessageTime : 60;
        // Objectives stay longer by the game parameters' extra time, or 60 ticks without them, so
        // 120 becomes 180. The sum is capped at the largest int instead of wrapping to a negative
        // time.
        total = total > 0x7FFFFFFF - extra ? 0x7FFFFFFF : total + extra;
    }
    message->mTicks = total;
    if (tapToClose) {
        mTapped = false;
        if (mInput != nullptr) {
            mInput->MessageAreaTapped();
        }
    }
    return total;
}

bool CHUDMessages::ListsObjectives() const { return std::any_of(mList.begin(), mList.end(), IsObjective); }

bool CHUDMessages::ListsRadioLine() const {
    return std::any_of(mList.begin(), mList.end(),
                       [](const TMessage& m) { return m.mKind == eMessageAlly || m.mKind == eMessageInfo; });
}

void CHUDMessages::ClearObjectives() {
    mList.erase(std::remove_if(mList.begin(), mList.end(), IsObjective), mList.end());
}

void CHUDMessages::Update() {
    // This is settled before the countdown, so a completed objective on its last tick still holds
    // the open ones back for this update.
    mObjectiveShown = std::any_of(mList.begin(), mList.end(), [](const TMessage& m) {
        return m.mTicks >= 1 && m.mKind == eMessageObjectiveCompleted;
    });
    IHudControls* input = mInput;
    for (size_t i = 0; i < mList.size();) {
        TMessage& message = mList[i];
        if (message.mTapToClose && input != nullptr && input->MessageAreaTapped()) {
            // One tick is left rather than none, so that the countdown below reaches zero and
            // erases the message in this same update. An objective held back by a completed one
            // keeps its tick and goes once the hold ends.
            message.mTicks = 1;
            mTapped = true;
        }
        // A message with no positive time is never counted down or erased here. A radio or info
        // line added with negative ticks thus stays until it is tapped, if it allows that, or the
        // list is cleared.
        if (message.mTicks < 1) {
            ++i;
            continue;
        }
        // Each update counts as 33 ms for the blink, whatever time really passed.
        message.mBlink.Update(33);
        // An open objective's time stands still while a completed one shows, so it keeps its full
        // remaining time for when it is seen again.
        if (!(message.mKind == eMessageObjective && mObjectiveShown)) {
            --message.mTicks;
        }
        if (message.mTicks == 0) {
            mList.erase(mList.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

void CHUDMessages::Clear() {
    mList.clear();
    mObjectiveShown = false;
    mTapped = false;
}

// Finds the speaking ally from the text's id. The id is split at underscores and each word is
// compared, ignoring case, with the allies' tags; the first word that matches decides. With a tag
// "bob", the id "L1_BOB_3" finds him at its second word, while "L1_BOBBY" does not, as the lengths
// must agree.
gfxGuiSpriteDesc CHUDMessages::Portrait(const std::vector<TAlly>& allies, const CHUDSprites& sprites,
                                        const TName& text) {
    char buffer[80];
    std::strncpy(buffer, text.GetText(), sizeof(buffer) - 1);
    buffer[sizeof(buffer) - 1] = '\0';
    const size_t length = std::strlen(buffer);
    // An empty word, from a leading or doubled underscore, ends the search and leaves the general
    // icon.
    for (size_t start = 0; start < length && buffer[start] != '_';) {
        size_t end = start;
        while (end < length && buffer[end] != '_') {
            ++end;
        }
        const size_t wordLength = end - start;
        for (const TAlly& ally : allies) {
            for (const TName& tag : ally.mTags) {
                if (tag.GetLength() == wordLength && strncasecmp(tag.GetText(), buffer + start, wordLength) == 0) {
                    return ally.mIcon;
                }
            }
        }
        start = end + 1;
    }
    return sprites.Desc(38);
}

// Returns whether a message it came to closes on a tap; an objective that is hidden at the moment
// still counts. It is not const because it restarts the objectives' blinks.
bool CHUDMessages::Render(IHUDPainter& painter) {
    const THUDLayout& L = painter.Layout();
    const bool doubled = sal::ReferenceResolution::mDoubleResolutionSprites;
    const GVec4<float> white = kWhite;
    bool skip = false;
    // The objective panel: which messages, and its measures.
    std::vector<TMessage*> listed;
    for (TMessage& message : mList) {
        if (message.mKind != eMessageObjective && message.mKind != eMessageObjectiveCompleted) {
            continue;
        }
        skip = skip || message.mTapToClose;
        if (mObjectiveShown && message.mKind == eMessageObjective) {
            continue;
        }
        listed.push_back(&message);
        // The first completed objective ends the panel's list, so two of them are never shown
        // together.
        if (message.mKind == eMessageObjectiveCompleted) {
            break;
        }
    }
    const auto lineHeight = [doubled, &L](const THUDTextSprite& text) {
        // Double-resolution texts are laid out at twice the size, so a line height of 40 counts as
        // 20 here, but never less than the layout's minimum.
        const int32_t h = doubled ? text.mLineHeight / 2 : text.mLineHeight;
        return std::max(h, L.objectivesLineHeight);
    };
    int32_t M = 0, T = 0;
    for (const TMessage* message : listed) {
        // A completed objective shows the shared accomplished text in place of its own, so both
        // the measuring and the drawing must pick the same one.
        const THUDTextSprite& text =
            message->mKind == eMessageObjectiveCompleted ? mTexts->mObjectiveAccomplished : message->mText;
        M = std::max(M, int32_t(text.mDesc.mWidth));
        T += text.mExtraLines * lineHeight(text);
    }
    const GVec2<float> box(painter.ScreenWidth() / 2.0f - float(M + L.objectivesPadX) / 2.0f, L.objectivesY);
    const GVec2<float> size(float(M + L.objectivesPadX), float(T + L.objectivesPadY));
    for (const TMessage* message : listed) {
        painter.NoteDrawn(message->mKind == eMessageObjectiveCompleted ? IHUDPainter::eDisplayObjectiveCompleted
                                                                       : IHUDPainter::eDisplayObjectivePanel);
    }
    painter.Drawing(IHUDPainter::eElementObjectivePanel);
    if (T > 0) {
        painter.DrawMessageBox(box, size, GVec4<float>(1.0f, 1.0f, 1.0f, 0.5f), GVec4<float>(0.0f, 0.0f, 0.0f, 0.5f));
    }
    float x = box.x + L.objectivesInset, y = box.y + L.objectivesInset;
    for (TMessage* message : listed) {
        const THUDTextSprite& text =
            message->mKind == eMessageObjectiveCompleted ? mTexts->mObjectiveAccomplished : message->mText;
        // For an objective the value is its indent in steps, which moves the bullet and the text
        // together.
        const float d = float(message->mValue) * L.objectivesIndent;
        const float bulletY = float(message->mText.mLineHeight) * (doubled ? 0.25f : 0.5f);
        painter.DrawSprite(GVec2<float>(x + L.objectivesBulletX + d, y + bulletY), 19, IHUDPainter::eAlignLeft,
                           GVec4<float>(1.0f, 1.0f, 1.0f, message->mBlink.mAlpha), 0.0f, 1.0f);
        // A blink that has ended is started again until mBlinksLeft is used up. Update advances
        // it, but the restart happens here, so the repeats are spent only while the objective is
        // drawn.
        if (!message->mBlink.mActive && message->mBlinksLeft > 0) {
            message->mBlink.mActive = true;
            message->mBlink.mRemaining = int32_t(message->mBlink.mDuration);
            --message->mBlinksLeft;
        }
        painter.AddSprite(GVec2<float>(x + L.objectivesTextX + d, y - (doubled ? 0.0f : L.objectivesTextRise)),
                          text.mDesc, 0.0f, white, GVec2<float>(1.0f, painter.SpriteScaleY()));
        y += float(lineHeight(text) * text.mExtraLines);
    }
    // The radio panel: the messages it lists stand on its bottom edge.
    GVec2<float> radio = L.radio[painter.LeftHanded() ? 1 : 0];
    for (const TMessage& message : mList) {
        if (message.mKind != eMessageAlly && message.mKind != eMessageInfo) continue;
        radio.y -= message.mText.mDesc.mHeight;
        if (message.mKind == eMessageAlly) break;
    }
    bool iconDrawn = false;
    for (const TMessage& message : mList) {
        if (message.mKind != eMessageAlly && message.mKind != eMessageInfo) {
            continue;
        }
        skip = skip || message.mTapToClose;
        painter.NoteDrawn(message.mKind == eMessageAlly ? IHUDPainter::eDisplayRadioMessage
                                                        : IHUDPainter::eDisplayInfoMessage);
        // The panel has a single icon, that of the first drawn message which has one.
        if (message.mIcon.mTexture && !iconDrawn) {
            // The portrait's size is in the frame's units, as the ally panel
            // draws it.
            painter.Drawing(IHUDPainter::eElementRadioPortrait);
            const float k = L.frameScale.y;
            painter.AddSprite(GVec2<float>(radio.x - L.radioIconDx, radio.y), message.mIcon, 0.0f, white,
                              GVec2<float>(k, k * painter.SpriteScaleY()));
            iconDrawn = true;
        }
        painter.Drawing(message.mKind == eMessageAlly ? IHUDPainter::eElementRadioText : IHUDPainter::eElementInfoText);
        painter.AddSprite(GVec2<float>(radio.x + float(message.mValue) * L.radioIndent, radio.y), message.mText.mDesc,
                          0.0f, white, GVec2<float>(1.0f, painter.SpriteScaleY()));
        radio.y += message.mText.mDesc.mHeight;
        // Radio lines after an ally's are not drawn until it goes, though Update keeps counting
        // their time down.
        if (message.mKind == eMessageAlly) {
            break;
        }
    }
    return skip;
}

void CHUDMessages::RenderSkipButton(IHUDPainter& painter) const {
    painter.NoteDrawn(IHUDPainter::eDisplaySkipButton);
    painter.Drawing(IHUDPainter::eElementSkipButton);
    painter.DrawSprite(painter.ControlPoint(23), 49, IHUDPainter::eAlignLeft, kWhite, 0.0f, 1.0f);
}

}  // namespace GR4
}  // namespace vdl
