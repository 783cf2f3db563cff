#include "krt/net/krtNetMsgReg.h"

#include <algorithm>
#include <cstring>

#include "krt/net/krtNetInt64.h"

namespace vdl {
namespace krt {

StaticHashString<CHStrMgrNS> gid___dummy_error_msg__("__dummy_error_msg__");
StaticHashString<CHStrMgrNS> gid_InfMasterReady("InfMasterReady");
StaticHashString<CHStrMgrNS> gid_AskMessagesTable("AskMessagesTable");
StaticHashString<CHStrMgrNS> gid_ResMessagesTable("ResMessagesTable");
StaticHashString<CHStrMgrNS> gid_MCastHello("MCastHello");
StaticHashString<CHStrMgrNS> gid_AskMCastHello("AskMCastHello");
StaticHashString<CHStrMgrNS> gid_BehalfRemoteConn("BehalfRemoteConn");
StaticHashString<CHStrMgrNS> gid_InfRegisterMessage("InfRegisterMessage");
StaticHashString<CHStrMgrNS> gid_Ping("Ping");
StaticHashString<CHStrMgrNS> gid_Pong("Pong");
StaticHashString<CHStrMgrNS> gid_AskVersionOk("AskVersionOk");
StaticHashString<CHStrMgrNS> gid_ResVersionOk("ResVersionOk");
StaticHashString<CHStrMgrNS> gid_Reconnecting("Reconnecting");
StaticHashString<CHStrMgrNS> gid_ResReconnecting("ResReconnecting");
StaticHashString<CHStrMgrNS> gid_InfKeepAlive("InfKeepAlive");
StaticHashString<CHStrMgrNS> gid_InfConnectionId("InfConnectionId");
StaticHashString<CHStrMgrNS> gid_AskLocalBroadcastingEnabled("AskLocalBroadcastingEnabled");

namespace {

constexpr uint32_t kMaxNameLength = 62;
constexpr size_t kMaxDescriptors = 0xFFFD;  // ids 0 .. 0xFFFC

struct TKernelMsg {
    const StaticHashString<CHStrMgrNS>* mName;
    dtl::TTypeId mTypeId;
    uint16_t mItemSize;
};

// Indexed by id.
const TKernelMsg* KernelMessages() {
    static const TKernelMsg sKernel[kNetKernelMsgCount] = {
        {&gid___dummy_error_msg__, nullptr, 0},
        {&gid_InfMasterReady, nullptr, 0},
        {&gid_AskMessagesTable, nullptr, 0},
        {&gid_ResMessagesTable, dtl::TypeId<TListenerInfoMsg>(), sizeof(TListenerInfoMsg)},
        {&gid_MCastHello, dtl::TypeId<TMCastHelloMsg>(), sizeof(TMCastHelloMsg)},
        {&gid_AskMCastHello, nullptr, 0},
        {&gid_BehalfRemoteConn, dtl::TypeId<unsigned char>(), krtNetMsgVariableSize},
        {&gid_InfRegisterMessage, dtl::TypeId<TListenerInfoMsg>(), sizeof(TListenerInfoMsg)},
        {&gid_Ping, dtl::TypeId<int>(), sizeof(int)},
        {&gid_Pong, dtl::TypeId<int>(), sizeof(int)},
        {&gid_AskVersionOk, dtl::TypeId<int>(), sizeof(int)},
        {&gid_ResVersionOk, dtl::TypeId<bool>(), sizeof(bool)},
        {&gid_Reconnecting, dtl::TypeId<krtNetInt64>(), sizeof(krtNetInt64)},
        {&gid_ResReconnecting, dtl::TypeId<bool>(), sizeof(bool)},
        {&gid_InfKeepAlive, dtl::TypeId<bool>(), sizeof(bool)},
    };
    return sKernel;
}

template <class T>
void RemoveEqual(std::vector<T>& list, const T& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

CNetMsgDesc::CNetMsgDesc(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                         const krtNetDataRW* dataRW, CNetMsgRegImp* registry)
    : mMsgId(krtNetMsgIdNone),
      mName(name),
      mDataTypeId(dataTypeId),
      mDataTypeSize(itemSize),
      mDataRW(dataRW),
      mRegistry(registry) {}

CNetMsgRegImp::CNetMsgRegImp()
    : mInitialised(false), mPeerType(eNetPeer_None), mKernelCount(0), mParent(nullptr) {}

CNetMsgRegImp::~CNetMsgRegImp() { End(); }

void CNetMsgRegImp::End() {
    if (!mInitialised) {
        return;
    }
    if (mParent != nullptr) {
        RemoveEqual(mParent->mChildren, this);
        mParent = nullptr;
    }
    for (CNetMsgRegImp* child : mChildren) child->mParent = nullptr;
    mChildren.clear();
    mRegisteredCallbacks.clear();
    mAllResponses.clear();
    for (krtNetMsgDesc& desc : mOnline) {
        desc.Get()->mMsgId = krtNetMsgIdNone;
        desc.Get()->mRegistry = nullptr;
    }
    for (krtNetMsgDesc& desc : mOffline) desc.Get()->mRegistry = nullptr;
    mOnline.clear();
    mOffline.clear();
    mInitialised = false;
}

bool CNetMsgRegImp::Init(krtNetPeerType peerType) {
    End();
    mChildren.clear();
    mParent = nullptr;
    mOnline.clear();
    mOffline.clear();
    mPeerType = peerType;
    mInitialised = true;
    const TKernelMsg* kernel = KernelMessages();
    for (uint32_t id = 0; id < kNetKernelMsgCount; ++id) {
        CreateDescriptor(*kernel[id].mName, kernel[id].mTypeId, kernel[id].mItemSize,
                         kernel[id].mTypeId != nullptr ? &krtNetDataRW_Raw : nullptr, true);
    }
    mKernelCount = uint32_t(mOnline.size());
    return true;
}

bool CNetMsgRegImp::Init(CNetMsgRegImp* parent) {
    if (parent == nullptr || !parent->mInitialised) {
        return false;
    }
    Init(parent->mPeerType);
    for (const krtNetMsgDesc& source : parent->mOnline) {
        const krtNetMsgDesc desc =
            RegisterHere(source.MsgStrId(), source.DataTypeId(), source.DataTypeSize(), source.DataRW());
        if (desc.IsOk()) {
            for (const TNetResponse& response : source.Get()->mResponses) desc.Get()->mResponses.push_back(response);
        }
    }
    for (const krtNetMsgDesc& source : parent->mOffline) {
        RegisterHere(source.MsgStrId(), source.DataTypeId(), source.DataTypeSize(), source.DataRW());
    }
    // Messages registered later get the parent's every-message handlers here
    // too (the listener's relay among them).
    mAllResponses = parent->mAllResponses;
    mParent = parent;
    parent->mChildren.push_back(this);
    return true;
}

krtNetMsgDesc CNetMsgRegImp::CreateDescriptor(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId,
                                              uint16_t itemSize, const krtNetDataRW* dataRW, bool online) {
    std::vector<krtNetMsgDesc>& table = online ? mOnline : mOffline;
    if (name.GetLength() > kMaxNameLength || table.size() >= kMaxDescriptors) {
        return krtNetMsgDesc();
    }
    const krtNetMsgDesc desc(new CNetMsgDesc(name, dataTypeId, itemSize, dataRW, this));
    if (!desc.IsOk()) {
        return desc;
    }
    if (online) desc.Get()->mMsgId = static_cast<uint16_t>(table.size());
    table.push_back(desc);
    for (const TNetResponse& response : mAllResponses) desc.Get()->mResponses.push_back(response);
    // A callback may register further messages: walk by index, counts re-read.
    for (size_t index = 0; index < mRegisteredCallbacks.size(); ++index) {
        const TNetRegisteredMsg callback = mRegisteredCallbacks[index];
        callback(desc);
    }
    return desc;
}

krtNetMsgDesc CNetMsgRegImp::FindOnline(const HashString<CHStrMgrNS>& name) const {
    for (const krtNetMsgDesc& desc : mOnline) {
        if (desc.Get()->mName == name) return desc;
    }
    return krtNetMsgDesc();
}

int CNetMsgRegImp::FindOffline(const HashString<CHStrMgrNS>& name) const {
    for (size_t index = 0; index < mOffline.size(); ++index) {
        if (mOffline[index].Get()->mName == name) return int(index);
    }
    return -1;
}

krtNetMsgDesc CNetMsgRegImp::RegisterHere(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId,
                                          uint16_t itemSize, const krtNetDataRW* dataRW) {
    if (!mInitialised) {
        return krtNetMsgDesc();
    }
    krtNetMsgDesc found = FindOnline(name);
    if (!found.IsOk()) {
        const int offline = FindOffline(name);
        if (offline >= 0) found = mOffline[size_t(offline)];
    }
    if (!found.IsOk()) {
        return CreateDescriptor(name, dataTypeId, itemSize, dataRW, mPeerType == eNetPeer_Listener);
    }
    CNetMsgDesc* desc = found.Get();
    if (desc->mDataTypeSize != itemSize) {
        return krtNetMsgDesc();
    }
    if ((desc->mDataTypeId != nullptr && desc->mDataTypeId != dataTypeId) || desc->mDataRW != dataRW) {
        return found;
    }
    desc->mDataTypeId = dataTypeId;
    desc->mDataRW = dataRW;
    return found;
}

void CNetMsgRegImp::ApplyUpward(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                                const krtNetDataRW* dataRW) {
    // A listener and its accepted connections' registries hold the same
    // messages at the same ids: a message a child registers reaches its
    // parent and the parent's other children too.
    for (size_t index = 0; index < mChildren.size(); ++index) {
        mChildren[index]->RegisterHere(name, dataTypeId, itemSize, dataRW);
    }
    RegisterHere(name, dataTypeId, itemSize, dataRW);
    if (mParent != nullptr) mParent->ApplyUpward(name, dataTypeId, itemSize, dataRW);
}

krtNetMsgDesc CNetMsgRegImp::AddMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                                    const krtNetDataRW* dataRW) {
    for (size_t index = 0; index < mChildren.size(); ++index) {
        mChildren[index]->RegisterHere(name, dataTypeId, itemSize, dataRW);
    }
    const krtNetMsgDesc result = RegisterHere(name, dataTypeId, itemSize, dataRW);
    if (mParent != nullptr) mParent->ApplyUpward(name, dataTypeId, itemSize, dataRW);
    return result;
}

int CNetMsgRegImp::FillMessageTable(const TListenerInfoMsg* entries, int count) {
    for (int index = 0; entries != nullptr && index < count; ++index) {
        const TListenerInfoMsg& entry = entries[index];
        // A name from the wire is read up to its field's end only.
        const HashString<CHStrMgrNS> name(entry.mName, uint32_t(strnlen(entry.mName, sizeof entry.mName)));
        if (FindOnline(name).IsOk()) continue;
        if (mOnline.size() >= kMaxDescriptors) break;
        const int offline = FindOffline(name);
        if (offline >= 0) {
            const krtNetMsgDesc desc = mOffline[size_t(offline)];
            mOffline.erase(mOffline.begin() + offline);
            desc.Get()->mMsgId = static_cast<uint16_t>(mOnline.size());
            mOnline.push_back(desc);
            continue;
        }
        CreateDescriptor(name, nullptr, entry.mItemSize, entry.mHasData != 0 ? &krtNetDataRW_Raw : nullptr, true);
    }
    return int(mOnline.size());
}

}  // namespace krt

void krtNetMsgDesc::AddResponse(const TNetResponse& response) const {
    if (!mDesc) {
        return;
    }
    mDesc->mResponses.push_back(response);
    const krt::CNetMsgRegImp* registry = mDesc->mRegistry;
    if (registry == nullptr || mDesc->mMsgId == krtNetMsgIdNone) {
        return;
    }
    for (krt::CNetMsgRegImp* child : registry->mChildren) {
        if (mDesc->mMsgId < child->mOnline.size()) child->mOnline[mDesc->mMsgId].Get()->mResponses.push_back(response);
    }
}

void krtNetMsgDesc::RemoveResponse(const TNetResponse& response) const {
    if (!mDesc) {
        return;
    }
    // Held: removing the last handler may drop the last outside reference.
    const dtl::CRefPtr<krt::CNetMsgDesc> keep(mDesc);
    krt::RemoveEqual(mDesc->mResponses, response);
    const krt::CNetMsgRegImp* registry = mDesc->mRegistry;
    const uint16_t id = mDesc->mMsgId;
    if (registry == nullptr || id == krtNetMsgIdNone) {
        return;
    }
    if (registry->mParent != nullptr && id < registry->mParent->mOnline.size()) {
        krt::RemoveEqual(registry->mParent->mOnline[id].Get()->mResponses, response);
    }
    for (krt::CNetMsgRegImp* child : registry->mChildren) {
        if (id < child->mOnline.size()) krt::RemoveEqual(child->mOnline[id].Get()->mResponses, response);
    }
}

bool krtNetMsgReg::Init(krtNetPeerType peerType) {
    if (!mRegistry) {
        mRegistry = new krt::CNetMsgRegImp();
        if (!mRegistry) return false;
    }
    return mRegistry->Init(peerType);
}

krtNetMsgDesc krtNetMsgReg::AddMsg(const krt::HashString<krt::CHStrMgrNS>& name, dtl::TTypeId dataTypeId,
                                   uint16_t itemSize, const krtNetDataRW* dataRW) const {
    return mRegistry ? mRegistry->AddMsg(name, dataTypeId, itemSize, dataRW) : krtNetMsgDesc();
}

krtNetMsgDesc krtNetMsgReg::GetMsgInfo(uint16_t id) const {
    return IsValidMsgId(id) ? mRegistry->mOnline[id] : krtNetMsgDesc();
}

bool krtNetMsgReg::IsValidMsgId(uint16_t id) const {
    return mRegistry && id != krtNetMsgIdNone && id < mRegistry->mOnline.size();
}

bool krtNetMsgReg::IsKernelMsg(uint16_t id) const { return mRegistry && id < mRegistry->mKernelCount; }

uint32_t krtNetMsgReg::MsgsCount() const { return mRegistry ? uint32_t(mRegistry->mOnline.size()) : 0u; }

krtNetPeerType krtNetMsgReg::PeerType() const { return mRegistry ? mRegistry->mPeerType : eNetPeer_None; }

bool krtNetMsgReg::AddResponseAllMsgs(const TNetResponse& response) const {
    if (!mRegistry || response.empty()) {
        return false;
    }
    for (krtNetMsgDesc& desc : mRegistry->mOnline) desc.Get()->mResponses.push_back(response);
    for (krtNetMsgDesc& desc : mRegistry->mOffline) desc.Get()->mResponses.push_back(response);
    mRegistry->mAllResponses.push_back(response);
    return true;
}

bool krtNetMsgReg::RemoveResponseAllMsgs(const TNetResponse& response) const {
    if (!mRegistry || response.empty()) {
        return false;
    }
    for (krtNetMsgDesc& desc : mRegistry->mOnline) krt::RemoveEqual(desc.Get()->mResponses, response);
    for (krtNetMsgDesc& desc : mRegistry->mOffline) krt::RemoveEqual(desc.Get()->mResponses, response);
    krt::RemoveEqual(mRegistry->mAllResponses, response);
    return true;
}

bool krtNetMsgReg::AddRegisteredMsgDelegate(const TNetRegisteredMsg& callback) const {
    if (!mRegistry || callback.empty()) {
        return false;
    }
    mRegistry->mRegisteredCallbacks.push_back(callback);
    return true;
}

bool krtNetMsgReg::RemoveRegisteredMsgDelegate(const TNetRegisteredMsg& callback) const {
    if (!mRegistry) {
        return false;
    }
    krt::RemoveEqual(mRegistry->mRegisteredCallbacks, callback);
    return true;
}

bool krtNetMsgReg::CreateNetDataMsgs(krtNetData& data, uint16_t first, uint16_t end) const {
    if (!mRegistry) {
        return false;
    }
    const uint16_t count = static_cast<uint16_t>(end - first);
    if (count == 0) {
        return true;
    }
    krtNetData table(dtl::TypeId<TListenerInfoMsg>(), sizeof(TListenerInfoMsg));
    if (!table.BeginWriting(count)) {
        return false;
    }
    auto* entries = reinterpret_cast<TListenerInfoMsg*>(table.DataPtr());
    std::memset(entries, 0, sizeof(TListenerInfoMsg) * count);
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t id = uint32_t(first) + index;
        if (id >= mRegistry->mOnline.size()) break;
        const krt::CNetMsgDesc* desc = mRegistry->mOnline[id].Get();
        const uint32_t length = std::min<uint32_t>(desc->mName.GetLength(), sizeof entries[index].mName - 1);
        std::memcpy(entries[index].mName, desc->mName.GetText(), length);
        entries[index].mItemSize = desc->mDataTypeSize;
        entries[index].mHasData = desc->mDataRW != nullptr ? 1 : 0;
    }
    data = table;
    return true;
}

int krtNetMsgReg::FillMessageTable(const TListenerInfoMsg* entries, int count) const {
    return mRegistry ? mRegistry->FillMessageTable(entries, count) : 0;
}

bool krtNetMsgReg::GetItsYours(const krtNetMsgDesc& desc) const {
    if (!mRegistry || !desc.IsOk() || desc.Get()->mRegistry == nullptr) {
        return false;
    }
    const krt::CNetMsgRegImp* owner = desc.Get()->mRegistry;
    if (owner == mRegistry.Get() || owner == mRegistry->mParent) {
        return true;
    }
    return std::find(mRegistry->mChildren.begin(), mRegistry->mChildren.end(), owner) != mRegistry->mChildren.end();
}

}  // namespace vdl
