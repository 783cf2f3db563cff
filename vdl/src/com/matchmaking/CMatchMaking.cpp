/*
 * Links a match server to a match maker through handles that forward to a shared implementation
 * object and answer false, null or a fixed value when they hold none. CMatchServer sends records
 * about itself, its matches and its players over the match maker's connection. Answers return
 * through the result listener it adds to the match maker, and are paired with requests by id. Init
 * has to come first, because it stores the match maker used for sending and arms End, which the
 * destructor also calls.
 */
#include "com/comMatchMaking.h"

namespace vdl {

namespace com {
TStaticName gid_NewServer("NewServer");
TStaticName gid_ServerLost("ServerLost");
TStaticName gid_ServerCreatesMatch("ServerCreatesMatch");
TStaticName gid_MatchLost("MatchLost");
TStaticName gid_NewPlayer("NewPlayer");
TStaticName gid_PlayerLost("PlayerLost");
}  // namespace com

namespace {
// Empty listeners are dropped here so that the notify loops can call each entry unchecked.
// Duplicates are kept, and a listener added twice is called twice.
template <class TListener>
void AppendListener(std::vector<TListener>& listeners, const TListener& listener) {
    if (!listener.empty()) listeners.push_back(listener);
}
// Removes every equal entry, not just the first. After an erase the next element sits at the same
// index, so the index advances only when nothing was removed: taking a out of a, a, b erases at 0
// twice and then steps over b.
template <class TListener>
void RemoveListener(std::vector<TListener>& listeners, const TListener& listener) {
    for (size_t index = 0; index < listeners.size();) {
        if (listeners[index] == listener) {
            listeners.erase(listeners.begin() + long(index));
        } else {
            ++index;
        }
    }
}
}  // namespace

comMatchMaking::comMatchMaking(com::CMatchMaking* implementation) : mImplementation(implementation) {}

bool comMatchMaking::Init(const comSession* session, const comDirectory* directory, const TResultListener& listener) {
    // An empty handle gets the plain CMatchMaking, whose three-argument Init answers false. The
    // handle stays filled after that failure, so a usable back end has to be put in through the
    // constructor beforehand.
    if (!mImplementation) mImplementation = new com::CMatchMaking();
    return mImplementation && mImplementation->Init(session, directory, listener);
}
// Gives up this handle's share only. Other handles to the same implementation keep working, and
// its own End runs from the destructor once it is destroyed.
void comMatchMaking::End() { mImplementation = nullptr; }
int32_t comMatchMaking::GetState() const { return mImplementation ? mImplementation->GetState() : 2; }
bool comMatchMaking::CreateServer(comMatchServer* server, const comServerInfo& info,
                                  const TMatchServerListener& listener) {
    return mImplementation && mImplementation->CreateServer(server, info, listener);
}
bool comMatchMaking::CreateMatchBrowser(comMatchBrowser* browser, const comGameInfo& game,
                                        const TMatchBrowserListener& listener) {
    return mImplementation && mImplementation->CreateMatchBrowser(browser, game, listener);
}
krtNetConnection* comMatchMaking::GetMatchMakingConnection() const {
    return mImplementation ? mImplementation->GetMatchMakingConnection() : nullptr;
}
krtNetMsgDescContainer* comMatchMaking::GetMsgDescContainer() const {
    return mImplementation ? mImplementation->GetMsgDescContainer() : nullptr;
}
bool comMatchMaking::IsRemote() const { return mImplementation && mImplementation->IsRemote(); }
void comMatchMaking::AddResultDelegate(const TResultListener& listener) {
    if (mImplementation) mImplementation->AddResultDelegate(listener);
}
void comMatchMaking::RemoveResultDelegate(const TResultListener& listener) {
    if (mImplementation) mImplementation->RemoveResultDelegate(listener);
}

comMatchServer::comMatchServer(com::CMatchServer* server) : mServer(server) {}

bool comMatchServer::Init(const comMatchMaking& matchMaking, const comServerInfo& info,
                          const TResultListener& listener) {
    // A handle that already has a server reuses it, and CMatchServer::Init then ends the earlier
    // registration before starting the new one.
    if (!mServer) mServer = new com::CMatchServer();
    return mServer && mServer->Init(matchMaking, info, listener);
}
void comMatchServer::End() { mServer = nullptr; }
krtNetInt64 comMatchServer::CreateMatch(const comMatchInfo& match) {
    return mServer ? mServer->CreateMatch(match) : comMatchIdInvalid;
}
void comMatchServer::RemoveMatch(const krtNetInt64& matchId) {
    if (mServer) mServer->RemoveMatch(matchId);
}
void comMatchServer::NewPlayer(const comPlayerInfo* player) {
    if (mServer) mServer->NewPlayer(player);
}
void comMatchServer::PlayerLost(const comPlayerInfo* player) {
    if (mServer) mServer->PlayerLost(player);
}
void comMatchServer::AddResultDelegate(const TResultListener& listener) {
    if (mServer) mServer->AddResultDelegate(listener);
}
void comMatchServer::RemoveResultDelegate(const TResultListener& listener) {
    if (mServer) mServer->RemoveResultDelegate(listener);
}

namespace com {

// During destruction this reaches CMatchMaking::End even if a derived class has its own, so a
// derived class must do its own clean-up in its own destructor.
CMatchMaking::~CMatchMaking() { End(); }

// The base class has no back end, so this and the two creation calls below refuse and leave their
// arguments untouched.
bool CMatchMaking::Init(const comSession*, const comDirectory*, const TResultListener&) { return false; }
bool CMatchMaking::CreateServer(comMatchServer*, const comServerInfo&, const comMatchMaking::TMatchServerListener&) {
    return false;
}
bool CMatchMaking::CreateMatchBrowser(comMatchBrowser*, const comGameInfo&,
                                      const comMatchMaking::TMatchBrowserListener&) {
    return false;
}

bool CMatchMaking::Init(const TResultListener& listener) {
    // A repeated Init replaces the old listeners. Before the first Init the list is left alone, so
    // listeners added early through AddResultDelegate survive it.
    if (mInitialised) mResultListeners.clear();
    AppendListener(mResultListeners, listener);
    mInitialised = true;
    return true;
}

void CMatchMaking::End() {
    if (!mInitialised) return;
    mResultListeners.clear();
    mInitialised = false;
}

void CMatchMaking::NotifyResult(comMatchMaking::EResult result, const void* datum) {
    // The handle holds this object during the loop, because a listener may drop the last outside
    // one.
    comMatchMaking handle(this);
    for (size_t index = 0; index < mResultListeners.size(); ++index) {
        // The listener is copied because its call may add or remove entries and so move or destroy
        // the stored one. The size is read again on each pass for the same reason, and a listener
        // appended during the report is still called in it.
        const TResultListener listener = mResultListeners[index];
        listener(handle, result, datum);
    }
}

void CMatchMaking::AddResultDelegate(const TResultListener& listener) { AppendListener(mResultListeners, listener); }
void CMatchMaking::RemoveResultDelegate(const TResultListener& listener) {
    RemoveListener(mResultListeners, listener);
}

CMatchServer::CMatchServer() : mInitialised(false) {}

CMatchServer::~CMatchServer() { End(); }

bool CMatchServer::Init(const comMatchMaking& matchMaking, const comServerInfo& info,
                        const TResultListener& listener) {
    // Must run before the members change: End sends the loss of the old server using the old info
    // and the old match maker.
    End();
    mServerInfo = info;
    mServerId = krtNetCreateUnicId();
    mMatchMaking = matchMaking;
    AppendListener(mResultListeners, listener);
    if (mMatchMaking.IsOk()) {
        // Hooked up before the announcement goes out, so that an answer cannot arrive unheard. The
        // listener stores a plain pointer to this server, which End has to take back.
        mMatchMaking.AddResultDelegate(comMatchMaking::TResultListener(this, &CMatchServer::MatchMakingResult));
        if (mMatchMaking.GetMsgDescContainer() != nullptr) {
            comMsgServerInfo record;
            // The fresh mServerId travels as the request id, and MatchMakingResult later
            // recognises the registration by it.
            record.Set(&mServerInfo, mServerId);
            SendRecord(gid_NewServer, krtNetData_Create(record));
        }
    }
    // Reached without a match maker too. Init then still succeeds, and later sends are dropped in
    // SendRecord.
    mInitialised = true;
    return true;
}

void CMatchServer::End() {
    if (!mInitialised) return;
    // The server's own listeners go first, so nothing is reported to them while it shuts down.
    mResultListeners.clear();
    mPendingMatches.clear();
    if (mMatchMaking.IsOk()) {
        // An equal listener is built from the same object and method, which is how RemoveListener
        // finds the one added in Init.
        mMatchMaking.RemoveResultDelegate(comMatchMaking::TResultListener(this, &CMatchServer::MatchMakingResult));
        if (mMatchMaking.GetMsgDescContainer() != nullptr) SendRecord(gid_ServerLost, krtNetData_Create(mServerInfo));
    }
    mInitialised = false;
}

// Returns the new match id at once, whether or not anything could be sent. Registration is
// reported later as eMatchRegistered, and until then the match stays in mPendingMatches.
krtNetInt64 CMatchServer::CreateMatch(const comMatchInfo& match) {
    comMsgMatch record;
    record.Set(&match);
    // Set has copied the caller's ids as well, so the match and server ids are overwritten after
    // it, never before.
    record.mMatchId = krtNetCreateUnicId();
    record.mServerId = mServerInfo.mServerId;
    record.mRequestId = krtNetCreateUnicId();
    // Stored before sending, so that an acknowledgement finds its entry however soon it comes.
    mPendingMatches.push_back(record);
    SendRecord(gid_ServerCreatesMatch, krtNetData_Create(record));
    return record.mMatchId;
}

void CMatchServer::RemoveMatch(const krtNetInt64& matchId) {
    comMatchInServer record;
    record.mMatchId = matchId;
    record.mServerId = mServerInfo.mServerId;
    SendRecord(gid_MatchLost, krtNetData_Create(record));
}

void CMatchServer::NewPlayer(const comPlayerInfo* player) {
    if (player != nullptr) {
        // The cast picks the record type for the data block. Without it the block would be built
        // from comPlayerInfo, which is not the record sent here.
        SendRecord(gid_NewPlayer, krtNetData_Create(static_cast<const comPlayerGameInfo&>(*player)));
    }
}

void CMatchServer::PlayerLost(const comPlayerInfo* player) {
    if (player != nullptr) {
        SendRecord(gid_PlayerLost, krtNetData_Create(static_cast<const comPlayerGameInfo&>(*player)));
    }
}

void CMatchServer::AddResultDelegate(const TResultListener& listener) { AppendListener(mResultListeners, listener); }
void CMatchServer::RemoveResultDelegate(const TResultListener& listener) {
    RemoveListener(mResultListeners, listener);
}

void CMatchServer::MatchMakingResult(comMatchMaking&, comMatchMaking::EResult result, const void* datum) {
    if (datum == nullptr) return;
    // The id is read before the result is looked at, so a non-null datum must point to a
    // krtNetInt64 whatever the result is.
    const krtNetInt64 requestId = *static_cast<const krtNetInt64*>(datum);
    if (result == comMatchMaking::eServerAcknowledged) {
        if (requestId == mServerId) NotifyResult(comMatchServer::eServerRegistered, krtNetInt64(0));
        return;
    }
    if (result != comMatchMaking::eMatchAcknowledged) return;
    // Runs from the newest entry to the oldest, so of two equal request ids the later match is
    // taken. The decrement inside the test keeps the unsigned index valid: with two entries it
    // visits 1, then 0, then stops.
    for (size_t index = mPendingMatches.size(); index-- > 0;) {
        if (mPendingMatches[index].mRequestId == requestId) {
            // Copied out because a listener may change mPendingMatches while it is being told.
            const krtNetInt64 matchId = mPendingMatches[index].mMatchId;
            // NotifyResult holds the server only until it returns, but the lines after it still
            // use members, so a second handle is needed here.
            const comMatchServer keep(this);
            NotifyResult(comMatchServer::eMatchRegistered, matchId);
            // The entry is checked again because a listener may have called End, which empties the
            // list, or moved entries. Listeners still see the match as pending, since it is erased
            // only after they ran.
            if (index < mPendingMatches.size() && mPendingMatches[index].mRequestId == requestId) {
                mPendingMatches.erase(mPendingMatches.begin() + long(index));
            }
            return;
        }
    }
}

// Works like CMatchMaking::NotifyResult: the handle keeps the server alive, and each listener is
// copied before its call so that it may change the list.
void CMatchServer::NotifyResult(comMatchServer::EResult result, const krtNetInt64& id) {
    comMatchServer handle(this);
    for (size_t index = 0; index < mResultListeners.size(); ++index) {
        const TResultListener listener = mResultListeners[index];
        listener(handle, result, id);
    }
}

// Drops the record without a word when the connection or the container is missing or not ready, so
// callers need no checks of their own. An empty mMatchMaking ends here as well, since its getters
// return null.
void CMatchServer::SendRecord(const krt::HashString<krt::CHStrMgrNS>& name, const krtNetData& data) {
    krtNetConnection* connection = mMatchMaking.GetMatchMakingConnection();
    krtNetMsgDescContainer* container = mMatchMaking.GetMsgDescContainer();
    if (connection == nullptr || !connection->IsOk() || container == nullptr || !container->IsOk()) return;
    connection->Send(container->GetMsgDesc(name), data, 0);
}

}  // namespace com
}  // namespace vdl
