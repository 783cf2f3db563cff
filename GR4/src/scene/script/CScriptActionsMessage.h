// Script actions that speak to the player: an ally's radio messages on the
// HUD with their voice lines, a question in the front end's message box
// whose answer goes into a GUI setting, and a HUD countdown.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/script/CScriptAction.h"
#include "res/resFileId.h"

namespace vdl {
namespace GR4 {

// One or more radio messages of the speaker ("ally", else the level's ally),
// each due at once, at a tick ("wait") or once the speaker's life falls to a
// threshold ("ally_life"). A message's voice line is "sound", else
// "sounds_ally/<text key>.wav" (lower-cased) when the file exists. Completes
// once every message was shown and the longest display time ran out or the
// player tapped a skippable message away; its voice lines stop then.
class CScriptAction_ShowMsg : public CScriptAction {
public:
    struct TMessage {
        bool shown = false;
        int32_t duration = 0;
        int32_t waitTick = 0;
        uint32_t lifeThreshold = 0;
        TStr text;
        TStr soundTag;
        bool skippable = false;
        int32_t sound = -1;
        int32_t instance = -1;
        resFileId voice;  // the registered voice line's file

        // Stops the voice line and releases its file.
        void ReleaseSound();
    };

    ~CScriptAction_ShowMsg() override;
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    // Its tests read the messages through CScriptAction_ShowMsgProbe.
    friend struct CScriptAction_ShowMsgProbe;

    std::vector<TMessage> mMessages;
    uint32_t mDisplayTicks = 0;
    uint32_t mTicks = 0;
    TStr mSpeaker;
};

// Raises the GUI action "msgbox" with "msgbox_title" and "msgbox_text" set
// and "msgbox_result" at -1, and completes once the box writes an answer of
// 0 or more, stored in "setting" when one is named. A skipped one asks
// nothing.
class CScriptAction_PlayerChoice : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;
    void FastForward() override { SetState(eCompleted); }

private:
    TStr mMessage;
    TStr mTitle;
    TStr mSetting;
    bool mRaised = false;
};

// Shows "time" seconds running down on the HUD: T, T-1, ..., 0 ticks, then
// hides it and completes.
class CScriptAction_Countdown : public CScriptAction {
public:
    bool Load(const TStr& name, EScriptActionType type, const res::CResLock& dict, IScriptLevel& level) override;
    void Update() override;

private:
    int32_t mTotal = 0;
    int32_t mRemaining = 0;
};

}  // namespace GR4
}  // namespace vdl
