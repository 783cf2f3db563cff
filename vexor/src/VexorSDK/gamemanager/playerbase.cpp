/*
 * Builds a player from either a joined game's record or a browser listing, and ties it to a cached
 * user for its lifetime. Both constructors copy the ids and team first, then share takeUser, which
 * leaves either a user or a stored name behind. getName relies on that split, and the destructor
 * gives the user back.
 */
#include "VexorSDK/gamemanager/playerbase.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/gamemanager/gamebase.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/user.h"

namespace Vexor {
namespace GameManager {

// A template because the two record types offer the same getters. It may write mPlayerName, the
// last member, so it runs in the constructor body, once all members exist.
template <typename Record>
void PlayerBase::takeUser(const Record& record) {
    UserManager::UserManager* users = mGameManagerApi ? mGameManagerApi->getUserManager() : nullptr;
    mUser = addUser(users, record.getPlayerId(), record.getPlayerName(), record.getExternalId(),
                    record.getAccountLocale(), nullptr);
    if (mUser)
        return;
    // Without a user manager the fallback is silent; the warning is for a manager that yielded no
    // user.
    if (users)
        Debug::Logf("[GAME] Warning: no cached user for player(%u); it keeps its name.\n", record.getPlayerId());
    mPlayerName.set(record.getPlayerName());
}

PlayerBase::PlayerBase(GameManagerAPI* api, const ReplicatedGamePlayer& rep, MemoryGroupId memGroupId)
    : mGameManagerApi(api),
      mPlayerId(rep.getPlayerId()),
      mTeamId(rep.getTeamId()),
      mTeamIndex(rep.getTeamIndex()),
      mUser(nullptr),
      mPlayerAttributeMap(Allocator::getAllocator(memGroupId), memGroupId, "PlayerBase::mPlayerAttributeMap"),
      mCustomData(memGroupId),
      mPlayerName(memGroupId) {
    takeUser(rep);
    mPlayerAttributeMap = rep.getPlayerAttribs();
    rep.getCustomData().copyInto(mCustomData);
}

PlayerBase::PlayerBase(GameManagerAPI* api, const GameBrowserPlayerData& data, MemoryGroupId memGroupId)
    : mGameManagerApi(api),
      mPlayerId(data.getPlayerId()),
      mTeamId(data.getTeamId()),
      mTeamIndex(data.getTeamIndex()),
      mUser(nullptr),
      mPlayerAttributeMap(Allocator::getAllocator(memGroupId), memGroupId, "PlayerBase::mPlayerAttributeMap"),
      mCustomData(memGroupId),
      mPlayerName(memGroupId) {
    takeUser(data);
    mPlayerAttributeMap = data.getPlayerAttribs();
}

PlayerBase::~PlayerBase() {
    // The user manager is reached through the API, so the API must outlive its players.
    removeUser(mGameManagerApi ? mGameManagerApi->getUserManager() : nullptr, mUser);
    mUser = nullptr;
}

const char* PlayerBase::getName() const { return mUser ? mUser->getName() : mPlayerName.c_str(); }

const char* PlayerBase::getPlayerAttributeValue(const char* name) const {
    return FindAttributeValue(mPlayerAttributeMap, name);
}

}  // namespace GameManager
}  // namespace Vexor
