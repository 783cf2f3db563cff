// The association-list API (id 11, memory group 12): fetches the local user's
// lists by name, keeps one AssociationList per fetched list (by name and by
// type), keeps their members current from the member-updated (1) and
// members-removed (2) notifications and tells its listeners. It owns every
// list; list pointers stay valid until the user leaves AUTHENTICATED or the
// API is destroyed. Answers always come on a later idle, never inside a call.
#pragma once

#include "VexorSDK/api.h"
#include "VexorSDK/associationlists/associationlist.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfvector.h"
#include "VexorSDK/vexorhub.h"

namespace Vexor {
namespace Association {

class AssociationList;
class AssociationListMember;
class AssociationListsComponent;
class AssociationListCollectionInfo;
class AssociationListInfo;
class ListSetting;
class MemberInfo;

typedef uint32_t ListType;
enum : ListType {
    FRIEND_LIST_TYPE = 0,
    RECENT_PLAYER_LIST_TYPE = 1,
    MUTE_LIST_TYPE = 2,
    BLOCK_LIST_TYPE = 3,
    OTHER_LIST_TYPE = 4
};
extern const char* const FRIEND_LIST;
extern const char* const RECENT_PLAYER_LIST;
extern const char* const MUTE_LIST;
extern const char* const BLOCK_LIST;

enum : int32_t { ASSOCIATIONLIST_ERR_INVALID_LIST_NAME = 0x000A0019 };

class AssociationListAPIListener {
public:
    virtual ~AssociationListAPIListener() = default;
    virtual void onMembersRemoved(AssociationList* list) = 0;
    virtual void onMemberUpdated(AssociationList* list, AssociationListMember* member) = 0;
};

struct NameKeyLess {
    bool operator()(const char* first, const char* second) const;
};

class AssociationListAPI : public GroupAPI, public UserGroupProvider {
public:
    enum : uint16_t { API_ID = 11 };
    enum : VexorObjectType { LIST_OBJECT_TYPE = 0x190001 };
    // Member storage reserved per list at most: a list's MaxSize comes from
    // the server, so larger lists grow on demand.
    enum : uint32_t { MEMBER_RESERVE_LIMIT = 100 };
    struct AssociationListApiParams {
        uint32_t mListPoolSize = 100;
    };
    typedef vector_map<const char*, AssociationList*, NameKeyLess> ListByNameMap;
    typedef Functor3<VexorError, JobId, ListByNameMap*> GetListsCb;
    typedef Functor3<const AssociationListInfo*, VexorError, JobId> GetListForUserCb;

    // Creates and registers the hub's one instance; a second call only logs.
    static void createAPI(VexorHub* hub, const AssociationListApiParams& params,
                          QX::Allocator::ICoreAllocator* allocator);
    static void createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator) {
        createAPI(hub, AssociationListApiParams(), allocator);
    }

    AssociationListAPI(VexorHub* hub, MemoryGroupId memGroupId);
    ~AssociationListAPI() override;

    JobId getLists(const TdfStructVector<ListSetting>& settings, const GetListsCb& callback);
    JobId getListForUser(uint32_t vexorId, const char* listName, const GetListForUserCb& callback);

    AssociationList* getListByName(const char* name) const;
    AssociationList* getListByType(ListType type) const;
    AssociationList* getListByObjId(VexorObjectId id) const;
    UserGroup* getUserGroupById(VexorObjectId id) override;
    static ListType getListType(const char* name);

    void addListener(AssociationListAPIListener* listener) { mDispatcher.addDispatchee(listener); }
    void removeListener(AssociationListAPIListener* listener) { mDispatcher.removeDispatchee(listener); }

    const AssociationListApiParams& getApiParams() const { return mParams; }
    AssociationListsComponent* getAssociationListComponent() const { return mComponent; }
    uint32_t getListCount() const { return mAssocListByNameMap.size(); }

    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState, VexorState newState,
                            VexorError error) override;

    // Notification handlers, public for the fuzz target and tests.
    void onNotifyMemberUpdated(const MemberInfo* member);
    void onNotifyMembersRemoved(const AssociationListInfo* list);
    // What a getLists reply does per list it names; public for the fuzz target.
    AssociationList* createAssociationList(const AssociationListInfo& info);

private:
    void releaseAssociationList();
    void getListsCb(const AssociationListCollectionInfo* reply, VexorError error, JobId jobId, uint32_t callbackId);
    void getListForUserCb(const AssociationListInfo* reply, VexorError error, JobId jobId, uint32_t callbackId);

    AssociationListsComponent* mComponent;
    AssociationListApiParams mParams;
    ListByNameMap mAssocListByNameMap;
    vector_map<ListType, AssociationList*, qxstl::less<ListType>> mAssocListByTypeMap;
    // mListPoolSize lists reserved at creation; more come from the group's allocator.
    MemPool<AssociationList> mListPool;
    Dispatcher<AssociationListAPIListener, 8> mDispatcher;
};

}  // namespace Association
}  // namespace Vexor
