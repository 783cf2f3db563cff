#include "VexorSDK/associationlists/associationlistapi.h"

#include "VexorSDK/associationlists/associationlist.h"
#include "VexorSDK/associationlists/associationlistmember.h"
#include "VexorSDK/componentmanager.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "associationlists.h"
#include "associationlistscomponent.h"

#include <cstring>

namespace Vexor {
namespace Association {

const char* const FRIEND_LIST = "friendList";
const char* const RECENT_PLAYER_LIST = "recentPlayerList";
const char* const MUTE_LIST = "persistentMuteList";
const char* const BLOCK_LIST = "communicationBlockList";

bool NameKeyLess::operator()(const char* first, const char* second) const { return std::strcmp(first, second) < 0; }

void AssociationListAPI::createAPI(VexorHub* hub, const AssociationListApiParams& params,
                                   QX::Allocator::ICoreAllocator* allocator) {
    if (!prepareCreate(hub, API_ID, MEM_GROUP_ASSOCIATIONLIST, allocator,
                       "[AssociationListAPI] Warning: Ignoring attempt to recreate API\n",
                       &AssociationListsComponent::createComponent))
        return;
    if (AssociationListAPI* api =
            createInGroup<AssociationListAPI>(hub, API_ID, MEM_GROUP_ASSOCIATIONLIST, "AssociationListAPI")) {
        api->mParams = params;
        if (params.mListPoolSize != 0)
            api->mListPool.reserve(params.mListPoolSize, "ALAPI::AssociationListPool");
    }
}

AssociationListAPI::AssociationListAPI(VexorHub* hub, MemoryGroupId memGroupId)
    : GroupAPI(hub, memGroupId),
      mComponent(nullptr),
      mAssocListByNameMap(memGroupId, "AssociationListAPI::mAssocListByNameMap"),
      mAssocListByTypeMap(memGroupId, "AssociationListAPI::mAssocListByTypeMap"),
      mListPool(memGroupId) {
    ComponentManager* manager = hub->getComponentManager(0);
    mComponent = manager ? static_cast<AssociationListsComponent*>(manager->getAssociationListsComponent()) : nullptr;
    hub->addUserGroupProvider(LIST_OBJECT_TYPE, this);
    if (mComponent != nullptr) {
        mComponent->setNotifyListMemberUpdatedHandler(MakeFunctor(this, &AssociationListAPI::onNotifyMemberUpdated));
        mComponent->setNotifyListMemberRemovedHandler(MakeFunctor(this, &AssociationListAPI::onNotifyMembersRemoved));
    }
}

AssociationListAPI::~AssociationListAPI() {
    getVexorHub()->removeUserGroupProvider(LIST_OBJECT_TYPE, this);
    releaseAssociationList();
    if (mComponent != nullptr) {
        mComponent->clearNotifyListMemberUpdatedHandler();
        mComponent->clearNotifyListMemberRemovedHandler();
    }
    getVexorHub()->getScheduler()->removeByAssociatedObject(this);
    getVexorHub()->getScheduler()->clearFunctorsFromDirectoryByObject(this);
}

JobId AssociationListAPI::getLists(const TdfStructVector<ListSetting>& settings, const GetListsCb& callback) {
    if (mComponent == nullptr)
        return JobId();
    GetUserLists request(MEM_GROUP_FRAMEWORK_TEMP);
    request.getListSettingVector() = settings;
    uint32_t callbackId = getVexorHub()->getScheduler()->addFunctorToDirectory(callback);
    return mComponent->getLists<uint32_t>(request, MakeFunctor(this, &AssociationListAPI::getListsCb), callbackId,
                                          JobId(), 10000);
}

void AssociationListAPI::getListsCb(const AssociationListCollectionInfo* reply, VexorError error, JobId jobId,
                                    uint32_t callbackId) {
    if (error == ERR_OK && reply != nullptr) {
        for (const auto& entry : reply->getAssociationListInfoByNameMap()) {
            const AssociationListInfo& info = *entry.second;
            if (AssociationList* list = getListByName(info.getName()))
                list->resetList(info);
            else
                createAssociationList(info);
        }
    }
    GetListsCb callback;
    if (!getVexorHub()->getScheduler()->getFunctorFromDirectory(callbackId, callback, true))
        return;
    callback(error, jobId, error == ERR_OK ? &mAssocListByNameMap : nullptr);
}

AssociationList* AssociationListAPI::createAssociationList(const AssociationListInfo& info) {
    void* node = mListPool.alloc("OverflowMem");
    if (node == nullptr)
        return nullptr;
    auto* list = new (node) AssociationList(this, info, getListType(info.getName()), getMemGroupId());
    if (!mAssocListByNameMap.insert({list->getName(), list}).second) {
        mListPool.free(list);
        return nullptr;
    }
    mAssocListByTypeMap.insert({list->getListType(), list});
    return list;
}

void AssociationListAPI::releaseAssociationList() {
    mAssocListByTypeMap.clear();
    // Taken out of the map first: nothing reaches a list while it is destroyed.
    while (!mAssocListByNameMap.empty()) {
        AssociationList* list = mAssocListByNameMap.back().second;
        mAssocListByNameMap.pop_back();
        mListPool.free(list);
    }
}

JobId AssociationListAPI::getListForUser(uint32_t vexorId, const char* listName, const GetListForUserCb& callback) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    if (listName == nullptr || listName[0] == 0 || mComponent == nullptr) {
        JobId id = scheduler->reserveJobId();
        scheduler->scheduleFunctor(
            callback, nullptr,
            mComponent ? VexorError(ASSOCIATIONLIST_ERR_INVALID_LIST_NAME) : VexorError(SDK_ERR_NOT_CONNECTED), id,
            nullptr, 0, id);
        return id;
    }
    GetListForUser request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setListName(listName);
    request.setVexorId(vexorId);
    uint32_t callbackId = scheduler->addFunctorToDirectory(callback);
    return mComponent->getListForUser<uint32_t>(request, MakeFunctor(this, &AssociationListAPI::getListForUserCb),
                                                callbackId, JobId(), 10000);
}

void AssociationListAPI::getListForUserCb(const AssociationListInfo* reply, VexorError error, JobId jobId,
                                          uint32_t callbackId) {
    GetListForUserCb callback;
    if (getVexorHub()->getScheduler()->getFunctorFromDirectory(callbackId, callback, true))
        callback(error == ERR_OK ? reply : nullptr, error, jobId);
}

AssociationList* AssociationListAPI::getListByName(const char* name) const {
    if (name == nullptr || name[0] == 0) {
        Debug::Logf("[AssociationListAPI: getListByName]list name is empty\n");
        return nullptr;
    }
    auto found = mAssocListByNameMap.find(name);
    return found != mAssocListByNameMap.end() ? found->second : nullptr;
}

AssociationList* AssociationListAPI::getListByType(ListType type) const {
    auto found = mAssocListByTypeMap.find(type);
    return found != mAssocListByTypeMap.end() ? found->second : nullptr;
}

AssociationList* AssociationListAPI::getListByObjId(VexorObjectId id) const {
    for (const auto& entry : mAssocListByNameMap)
        if (entry.second->getVexorObjectId() == id)
            return entry.second;
    return nullptr;
}

UserGroup* AssociationListAPI::getUserGroupById(VexorObjectId id) {
    return getVexorObjectType(id) == LIST_OBJECT_TYPE ? getListByObjId(id) : nullptr;
}

ListType AssociationListAPI::getListType(const char* name) {
    if (name == nullptr || name[0] == 0)
        return OTHER_LIST_TYPE;
    const char* const names[] = {FRIEND_LIST, RECENT_PLAYER_LIST, MUTE_LIST, BLOCK_LIST};
    for (ListType type = 0; type < 4; ++type)
        if (vexor_stricmp(name, names[type]) == 0)
            return type;
    return OTHER_LIST_TYPE;
}

void AssociationListAPI::onNotifyMemberUpdated(const MemberInfo* member) {
    if (member == nullptr)
        return;
    for (uint32_t i = 0; i < mAssocListByNameMap.size(); ++i) {
        AssociationList* list = (mAssocListByNameMap.begin() + i)->second;
        if (AssociationListMember* found = list->getMemberByVexorId(member->getVexorId())) {
            if (member->getVexorId() == 0)
                continue;
            found->setOnline(member->getIsOnline() != 0);
            mDispatcher.dispatch(&AssociationListAPIListener::onMemberUpdated, list, found);
        }
    }
}

void AssociationListAPI::onNotifyMembersRemoved(const AssociationListInfo* info) {
    if (info == nullptr)
        return;
    AssociationList* list = getListByName(info->getName());
    if (list == nullptr) {
        Debug::Logf(
            "[AssociationListAPI:%p].onNotifyMemberRemoved : Association list with name %s does not exist for the "
            "user or has already been removed. \n",
            static_cast<void*>(this), info->getName());
        return;
    }
    list->onMembersRemoved(info->getListMemberInfoVector());
    mDispatcher.dispatch(&AssociationListAPIListener::onMembersRemoved, list);
}

void AssociationListAPI::onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState,
                                            VexorState newState, VexorError error) {
    API::onVexorStateChange(provider, userIndex, oldState, newState, error);
    if (oldState >= AUTHENTICATED && newState <= AUTHENTICATE_TRANSITION) {
        Debug::Logf(
            "[AssociationListAPI:%p].onVexorStateChange : Previous vexor state is: %d, new vexor state is: %d\n",
            static_cast<void*>(this), static_cast<int>(oldState), static_cast<int>(newState));
        releaseAssociationList();
    }
}

}  // namespace Association

Association::AssociationListAPI* VexorHub::getAssociationListAPI() const {
    return static_cast<Association::AssociationListAPI*>(getAPI(Association::AssociationListAPI::API_ID));
}

}  // namespace Vexor
