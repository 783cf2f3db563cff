// What every client-side player has, in a joined game or a listed one: its
// id, team, attributes, custom data and one reference on its user in the
// user manager's cache, taken at construction and given back at
// destruction. Without a user manager, or with its cache full, the player
// holds no user and keeps the record's name instead.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/shared/framework/tdf/tdfblob.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"
#include "VexorSDK/usercontainer.h"

#include "gamebrowser.h"
#include "gamemanager.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {

class GameManagerAPI;

class PlayerBase : private UserManager::UserContainer {
public:
    typedef TdfPrimitiveMap<TdfString<33>, TdfString<257>, false, false, TdfStringCompareIgnoreCase> PlayerAttributeMap;
    enum : uint16_t { INVALID_TEAM_INDEX = 0xFFFF, INVALID_TEAM_ID = 0xFFFF };

    // A joined game's player keeps the record's custom data; a listed one has none.
    PlayerBase(GameManagerAPI* api, const ReplicatedGamePlayer& rep, MemoryGroupId memGroupId);
    PlayerBase(GameManagerAPI* api, const GameBrowserPlayerData& data, MemoryGroupId memGroupId);
    virtual ~PlayerBase();
    PlayerBase(const PlayerBase&) = delete;
    PlayerBase& operator=(const PlayerBase&) = delete;

    uint32_t getId() const { return mPlayerId; }
    // The cached user's name; the record's without a user.
    const char* getName() const;
    uint16_t getTeamId() const { return mTeamId; }
    uint16_t getTeamIndex() const { return mTeamIndex; }
    const UserManager::User* getUser() const { return mUser; }
    GameManagerAPI* getGameManagerAPI() const { return mGameManagerApi; }
    // Null when absent; only the first 32 characters of the name count, case
    // ignored. The text is the map's, valid until the map changes.
    const char* getPlayerAttributeValue(const char* name) const;
    const PlayerAttributeMap& getPlayerAttributeMap() const { return mPlayerAttributeMap; }
    const TdfBlob& getCustomData() const { return mCustomData; }

protected:
    GameManagerAPI* mGameManagerApi;
    uint32_t mPlayerId;
    uint16_t mTeamId;
    uint16_t mTeamIndex;
    UserManager::User* mUser;
    PlayerAttributeMap mPlayerAttributeMap;
    TdfBlob mCustomData;

private:
    // Set only when no user is held.
    TdfString<257> mPlayerName;
    template <typename Record>
    void takeUser(const Record& record);
};

}  // namespace GameManager
}  // namespace Vexor
