/*
 * Publishes, browses and resolves DNS-SD services through an Avahi client driven by a simple poll.
 * Requests create library objects at once, and their results arrive as callbacks while Poll
 * iterates the loop. Callbacks get a raw pointer to TState or one of its heap objects as userdata,
 * so those must stay alive as long as a callback can reach them. A sink may call back into the
 * class from inside a callback, so resolvers, browsers and stopped browses are parked while
 * mInPoll is set and released after the passes. A failed client is dropped outside the passes, and
 * its publications are kept for the next client.
 */
#include "sal/net/CNetZeroConfAvahi.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>

#include <cstdio>
#include <vector>

namespace vdl {
namespace sal {

namespace {

// D-Bus traffic is handled in a few non-blocking passes per poll.
constexpr int kIterationsPerPoll = 8;
// Alternative names tried for one publication before it gives up.
constexpr int kMaxCollisions = 64;

// Packs both values into one number that Resolve splits again with >> 2 and & 3. Interface 3 with
// protocol 1 gives 3 * 4 + 1 = 13; 13 >> 2 is 3 and 13 & 3 is 1. One service seen on two
// interfaces therefore gets two different values.
int32_t InterfaceKey(AvahiIfIndex interface, AvahiProtocol protocol) {
    return static_cast<int32_t>((interface << 2) | (protocol & 3));
}

}  // namespace

struct CNetZeroConfAvahi::TState {
    // The entry group holds the address of this object as its userdata. The object lives behind a
    // unique_ptr, so moving that pointer into the map leaves the address unchanged.
    struct TPublication {
        TState* mState = nullptr;
        int32_t mId = -1;
        std::string mName;  // registered (after collisions, the alternative)
        std::string mType;
        std::string mDomain;
        uint16_t mPort = 0;
        // Null until Register makes it, and again after DropClient. A null or empty group is what
        // tells ClientEvent to register the publication.
        AvahiEntryGroup* mGroup = nullptr;
        // Counts local collisions from Register and remote ones from GroupEvent together.
        int mCollisions = 0;
    };
    // Ties a resolver to the key it was asked for. The resolver's userdata is the browse, so
    // ResolveEvent finds the key by comparing resolver pointers.
    struct TResolve {
        TZeroConfKey mKey;
        AvahiServiceResolver* mResolver = nullptr;
    };
    struct TBrowse {
        TState* mState = nullptr;
        int32_t mId = -1;
        // Not owned. StopBrowse sets it to null, which silences callbacks that still reach a
        // parked browse.
        INetZeroConfBrowseSink* mSink = nullptr;
        AvahiServiceBrowser* mBrowser = nullptr;
        std::vector<std::unique_ptr<TResolve>> mResolves;
    };

    AvahiSimplePoll* mPoll = nullptr;
    AvahiClient* mClient = nullptr;
    // Set in ClientEvent and acted on later by Poll or EnsureClient, because the client must not
    // be freed inside its own callback.
    bool mClientFailed = false;
    bool mInPoll = false;
    bool mReported = false;
    // Publications and browses draw from the same counter, so their ids do not overlap.
    int32_t mNextId = 1;
    std::map<int32_t, std::unique_ptr<TPublication>> mPublications;
    std::map<int32_t, std::unique_ptr<TBrowse>> mBrowses;
    // Freed after the poll pass that may still be inside their callbacks.
    std::vector<AvahiServiceResolver*> mDeadResolvers;
    std::vector<AvahiServiceBrowser*> mDeadBrowsers;
    std::vector<std::unique_ptr<TBrowse>> mDeadBrowses;

    // Frees resolvers and browsers before the browses, because the library objects carry pointers
    // to those browses. Parked objects must be freed before their client: avahi_client_free
    // releases whatever is still attached, and the pointers left here would dangle.
    void Collect() {
        for (AvahiServiceResolver* resolver : mDeadResolvers) avahi_service_resolver_free(resolver);
        mDeadResolvers.clear();
        for (AvahiServiceBrowser* browser : mDeadBrowsers) avahi_service_browser_free(browser);
        mDeadBrowsers.clear();
        mDeadBrowses.clear();
    }
    // During a poll pass this may be the resolver whose callback is running, so it is parked for
    // Collect. The caller must drop its own pointer afterwards in both cases.
    void FreeResolver(AvahiServiceResolver* resolver) {
        if (resolver == nullptr) return;
        if (mInPoll) {
            mDeadResolvers.push_back(resolver);
        } else {
            avahi_service_resolver_free(resolver);
        }
    }
    void FreeBrowser(AvahiServiceBrowser* browser) {
        if (browser == nullptr) return;
        if (mInPoll) {
            mDeadBrowsers.push_back(browser);
        } else {
            avahi_service_browser_free(browser);
        }
    }

    // Registers the publication's service in its group, moving to the next
    // alternative name while the name is taken locally.
    bool Register(TPublication& publication) {
        if (mClient == nullptr) return false;
        if (publication.mGroup == nullptr) {
            // The new group may report its state before this call returns, so GroupEvent can run
            // while mGroup is still null.
            publication.mGroup = avahi_entry_group_new(mClient, &TState::GroupEvent, &publication);
            if (publication.mGroup == nullptr) return false;
        }
        for (;;) {
            const int result = avahi_entry_group_add_service(
                publication.mGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                publication.mName.c_str(), publication.mType.c_str(), publication.mDomain.c_str(), nullptr,
                publication.mPort, static_cast<const char*>(nullptr));
            // The count rises only on a collision. With a limit of 64, the 65th collision fails
            // this test, falls through to the error branch and ends the attempts. From "Printer"
            // the names go on to "Printer #2", "Printer #3" and so on.
            if (result == AVAHI_ERR_COLLISION && ++publication.mCollisions <= kMaxCollisions) {
                NextName(publication);
                continue;
            }
            if (result < 0) {
                std::printf("NetZeroConf: publishing '%s' refused: %s\n", publication.mName.c_str(),
                            avahi_strerror(result));
                return false;
            }
            // The commit only starts the announcement. A conflict with another host is reported
            // later through GroupEvent, so true does not mean that the name is final.
            return avahi_entry_group_commit(publication.mGroup) >= 0;
        }
    }

    // Leaves the name as it was when no alternative is returned; the collision count of the
    // callers still ends the retries. The string comes from Avahi's allocator, hence avahi_free.
    static void NextName(TPublication& publication) {
        char* alternative = avahi_alternative_service_name(publication.mName.c_str());
        if (alternative != nullptr) {
            publication.mName = alternative;
            avahi_free(alternative);
        }
    }

    static void GroupEvent(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
        auto* publication = static_cast<TPublication*>(userdata);
        // A null mGroup is let through because the event can come from within
        // avahi_entry_group_new.
        if (publication->mGroup != group && publication->mGroup != nullptr) return;
        if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            // Another host holds the name: the next alternative name.
            if (++publication->mCollisions > kMaxCollisions) return;
            NextName(*publication);
            // The reset removes the entries under the old name, so that the same group can take
            // the new one.
            avahi_entry_group_reset(group);
            // Stored before Register, which would make a second group if mGroup were still null.
            publication->mGroup = group;
            publication->mState->Register(*publication);
        } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
            std::printf("NetZeroConf: publishing '%s' failed: %s\n", publication->mName.c_str(),
                        avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
        }
    }

    static void ClientEvent(AvahiClient* client, AvahiClientState state, void* userdata) {
        auto* self = static_cast<TState*>(userdata);
        // Register needs mClient, and this first event comes before EnsureClient has received the
        // pointer.
        if (self->mClient == nullptr) self->mClient = client;  // called from inside avahi_client_new
        switch (state) {
            case AVAHI_CLIENT_S_RUNNING:
                for (auto& entry : self->mPublications) {
                    TPublication& publication = *entry.second;
                    // A group that still has entries is skipped, so a service is not added twice.
                    // Groups emptied by the reset below are filled again here, as are publications
                    // made before the daemon was running or kept from a dropped client.
                    if (publication.mGroup == nullptr || avahi_entry_group_is_empty(publication.mGroup)) {
                        self->Register(publication);
                    }
                }
                break;
            case AVAHI_CLIENT_S_COLLISION:
            case AVAHI_CLIENT_S_REGISTERING:
                // The host name changes: registered anew once running.
                for (auto& entry : self->mPublications) {
                    if (entry.second->mGroup != nullptr) avahi_entry_group_reset(entry.second->mGroup);
                }
                break;
            case AVAHI_CLIENT_FAILURE:
                self->mClientFailed = true;
                break;
            default:
                break;
        }
    }

    static void BrowseEvent(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                            AvahiLookupResultFlags, void* userdata) {
        auto* browse = static_cast<TBrowse*>(userdata);
        // Events that report the end of a listing or a failure carry no name and stop here.
        if (browse->mSink == nullptr || name == nullptr || type == nullptr || domain == nullptr) return;
        TZeroConfKey key;
        key.mInterface = InterfaceKey(interface, protocol);
        key.mName = name;
        key.mType = type;
        key.mDomain = domain;
        if (event == AVAHI_BROWSER_NEW) {
            browse->mSink->OnServiceAdded(key);
        } else if (event == AVAHI_BROWSER_REMOVE) {
            browse->mSink->OnServiceRemoved(key);
        }
    }

    static void ResolveEvent(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                             const char*, const char*, const char*, const char*, const AvahiAddress* address,
                             uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* userdata) {
        auto* browse = static_cast<TBrowse*>(userdata);
        TState* self = browse->mState;
        TZeroConfKey key;
        bool found = false;
        for (auto resolve = browse->mResolves.begin(); resolve != browse->mResolves.end(); ++resolve) {
            if ((*resolve)->mResolver == resolver) {
                key = (*resolve)->mKey;
                // The key is copied first because erasing destroys the entry. Erasing before the
                // sink is called lets the sink start or cancel resolutions of this browse, which
                // changes the vector.
                browse->mResolves.erase(resolve);
                found = true;
                break;
            }
        }
        // A resolver not listed any more was cancelled and is freed already.
        if (!found) return;
        // One event ends a resolution, whether found or failed, so a Resolve call is answered at
        // most once.
        self->FreeResolver(resolver);
        if (browse->mSink == nullptr) return;
        if (event != AVAHI_RESOLVER_FOUND || address == nullptr) {
            browse->mSink->OnResolveFailed(key);
            return;
        }
        std::vector<TZeroConfAddress> addresses(1);
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        addresses[0].mIPv4 = address->proto == AVAHI_PROTO_INET;
        addresses[0].mText = text;
        browse->mSink->OnServiceResolved(key, addresses, port);
    }

    // Detaches the library objects before freeing the client, because avahi_client_free also frees
    // what is attached and would leave dangling pointers here. The entries stay in their maps; a
    // publication whose group is null is registered by the next client's running event.
    void DropClient() {
        for (auto& entry : mBrowses) {
            TBrowse& browse = *entry.second;
            for (auto& resolve : browse.mResolves) FreeResolver(resolve->mResolver);
            browse.mResolves.clear();
            FreeBrowser(browse.mBrowser);
            browse.mBrowser = nullptr;
        }
        for (auto& entry : mPublications) {
            if (entry.second->mGroup != nullptr) avahi_entry_group_free(entry.second->mGroup);
            entry.second->mGroup = nullptr;
        }
        if (!mInPoll) Collect();
        if (mClient != nullptr) avahi_client_free(mClient);
        mClient = nullptr;
        mClientFailed = false;
    }
};

CNetZeroConfAvahi::CNetZeroConfAvahi() : mState(new TState()) {}

CNetZeroConfAvahi::~CNetZeroConfAvahi() {
    // With the publications gone, DropClient finds no groups to free, and avahi_client_free takes
    // them along with the client. The poll object goes last because the client keeps its watches
    // and timeouts in it.
    mState->mPublications.clear();
    mState->DropClient();
    mState->mBrowses.clear();
    mState->Collect();
    if (mState->mPoll != nullptr) avahi_simple_poll_free(mState->mPoll);
}

bool CNetZeroConfAvahi::EnsureClient() {
    // A failed client is replaced only outside a poll pass. Inside one it stays, and the next line
    // answers false.
    if (mState->mClient != nullptr && mState->mClientFailed && !mState->mInPoll) mState->DropClient();
    if (mState->mClient != nullptr) return !mState->mClientFailed;
    if (mState->mPoll == nullptr) mState->mPoll = avahi_simple_poll_new();
    if (mState->mPoll == nullptr) return false;
    int error = 0;
    AvahiClient* client = avahi_client_new(avahi_simple_poll_get(mState->mPoll), AvahiClientFlags(0),
                                           &TState::ClientEvent, mState.get(), &error);
    if (client == nullptr) {
        // ClientEvent may already have stored the pointer of a client whose creation then failed.
        mState->mClient = nullptr;
        if (!mState->mReported) {
            mState->mReported = true;
            std::printf("NetZeroConf: no zero-configuration daemon (%s): publishing and browsing are off\n",
                        avahi_strerror(error));
        }
        return false;
    }
    mState->mClient = client;
    mState->mClientFailed = false;
    return true;
}

// Writes the id only on success. True while the daemon is still starting means that the request is
// kept, not that the service is registered.
bool CNetZeroConfAvahi::Publish(int32_t& id, uint16_t port, const char* domain, const char* type, const char* name) {
    if (!EnsureClient()) return false;
    std::unique_ptr<TState::TPublication> publication(new TState::TPublication());
    publication->mState = mState.get();
    publication->mId = mState->mNextId++;
    publication->mName = name;
    publication->mType = type;
    publication->mDomain = domain;
    publication->mPort = port;
    // Before the daemon runs, the client's state change registers it.
    if (avahi_client_get_state(mState->mClient) == AVAHI_CLIENT_S_RUNNING && !mState->Register(*publication)) {
        // The group points at the publication, which is destroyed on return, so the group must go
        // first.
        if (publication->mGroup != nullptr) avahi_entry_group_free(publication->mGroup);
        return false;
    }
    id = publication->mId;
    mState->mPublications[id] = std::move(publication);
    return true;
}

// Freeing the group withdraws the service. An unknown id is ignored.
void CNetZeroConfAvahi::Unpublish(int32_t id) {
    auto found = mState->mPublications.find(id);
    if (found == mState->mPublications.end()) return;
    if (found->second->mGroup != nullptr) avahi_entry_group_free(found->second->mGroup);
    mState->mPublications.erase(found);
}

// May differ from the name given to Publish, and can change during a later Poll when GroupEvent
// moves to an alternative. An unknown id gives an empty string.
std::string CNetZeroConfAvahi::PublishedName(int32_t id) const {
    auto found = mState->mPublications.find(id);
    return found != mState->mPublications.end() ? found->second->mName : std::string();
}

bool CNetZeroConfAvahi::Browse(int32_t& id, const char* domain, const char* type, INetZeroConfBrowseSink* sink) {
    if (sink == nullptr || !EnsureClient()) return false;
    std::unique_ptr<TState::TBrowse> browse(new TState::TBrowse());
    browse->mState = mState.get();
    browse->mId = mState->mNextId++;
    browse->mSink = sink;
    browse->mBrowser = avahi_service_browser_new(mState->mClient, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type, domain,
                                                 AvahiLookupFlags(0), &TState::BrowseEvent, browse.get());
    if (browse->mBrowser == nullptr) {
        std::printf("NetZeroConf: browsing '%s' refused: %s\n", type,
                    avahi_strerror(avahi_client_errno(mState->mClient)));
        return false;
    }
    id = browse->mId;
    mState->mBrowses[id] = std::move(browse);
    return true;
}

void CNetZeroConfAvahi::StopBrowse(int32_t id) {
    auto found = mState->mBrowses.find(id);
    if (found == mState->mBrowses.end()) return;
    TState::TBrowse& browse = *found->second;
    browse.mSink = nullptr;
    for (auto& resolve : browse.mResolves) mState->FreeResolver(resolve->mResolver);
    browse.mResolves.clear();
    mState->FreeBrowser(browse.mBrowser);
    browse.mBrowser = nullptr;
    // Inside a pass, a callback further up the stack may still be using this browse. Ownership
    // moves to mDeadBrowses before the map entry, which then holds null, is erased.
    if (mState->mInPoll) mState->mDeadBrowses.push_back(std::move(found->second));
    mState->mBrowses.erase(found);
}

bool CNetZeroConfAvahi::Resolve(int32_t browseId, const TZeroConfKey& key) {
    auto found = mState->mBrowses.find(browseId);
    if (found == mState->mBrowses.end() || mState->mClient == nullptr || mState->mClientFailed) return false;
    TState::TBrowse& browse = *found->second;
    std::unique_ptr<TState::TResolve> resolve(new TState::TResolve());
    resolve->mKey = key;
    // Undoes InterfaceKey, so the lookup uses the interface and protocol on which the service was
    // seen, and asks for an IPv4 address.
    resolve->mResolver = avahi_service_resolver_new(
        mState->mClient, AvahiIfIndex(key.mInterface >> 2), AvahiProtocol(key.mInterface & 3), key.mName.c_str(),
        key.mType.c_str(), key.mDomain.c_str(), AVAHI_PROTO_INET, AvahiLookupFlags(0), &TState::ResolveEvent, &browse);
    if (resolve->mResolver == nullptr) return false;
    browse.mResolves.push_back(std::move(resolve));
    return true;
}

void CNetZeroConfAvahi::CancelResolve(int32_t browseId, const TZeroConfKey& key) {
    auto found = mState->mBrowses.find(browseId);
    if (found == mState->mBrowses.end()) return;
    auto& resolves = found->second->mResolves;
    for (auto resolve = resolves.begin(); resolve != resolves.end(); ++resolve) {
        // Stops at the first match: two Resolve calls for one key make two resolvers, and one call
        // here cancels one of them. ResolveEvent no longer finds the erased entry, so the sink
        // hears nothing of it.
        if ((*resolve)->mKey == key) {
            mState->FreeResolver((*resolve)->mResolver);
            resolves.erase(resolve);
            return;
        }
    }
}

void CNetZeroConfAvahi::Poll() {
    if (mState->mPoll == nullptr || mState->mClient == nullptr) return;
    mState->mInPoll = true;
    for (int pass = 0; pass < kIterationsPerPoll; ++pass) {
        // With a timeout of 0 the call does not wait for events. A nonzero result means quit or
        // error and ends the passes early.
        if (avahi_simple_poll_iterate(mState->mPoll, 0) != 0) break;
    }
    // Cleared before Collect and DropClient, so that FreeResolver and FreeBrowser free directly
    // instead of parking objects whose client is about to go.
    mState->mInPoll = false;
    mState->Collect();
    if (mState->mClientFailed) {
        // The error text is read from the client, so this must come before DropClient frees it.
        std::printf("NetZeroConf: the zero-configuration daemon went away: %s\n",
                    avahi_strerror(avahi_client_errno(mState->mClient)));
        mState->DropClient();
    }
}

}  // namespace sal
}  // namespace vdl
