// Message descriptors and the message registry. A descriptor binds a message
// name to its id, its data type and item size, the reader/writer of its data
// and the handlers called when it arrives. Every connection owns a registry:
// an online table whose index is the message id, and an offline list of
// messages without an id yet. All registries start with the same 15 kernel
// messages at ids 0 to 14; a listening registry gives further messages ids in
// registration order, a talking one learns them from the listener's message
// table. Main thread only; a handler may add or remove handlers and messages
// while it runs.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/any_ptr.h"
#include "dtl/delegate.h"
#include "krt/net/krtNetData.h"
#include "krt/strings/StaticHashString.h"

namespace vdl {

struct krtNetResponseParams;
class krtNetMsgDesc;

using TNetResponse = dtl::delegate<void(krtNetResponseParams*)>;
using TNetRegisteredMsg = dtl::delegate<void(const krtNetMsgDesc&)>;

// Item size of a message of variable size: the receiver derives it from the header.
constexpr uint16_t krtNetMsgVariableSize = 0xFFFE;
// Id of a message that has none.
constexpr uint16_t krtNetMsgIdNone = 0xFFFF;

enum krtNetPeerType : int32_t { eNetPeer_None = 0, eNetPeer_Listener = 1, eNetPeer_Talker = 2 };

// Entry of a message table (ResMessagesTable, InfRegisterMessage): 68 bytes.
struct TListenerInfoMsg {
    char mName[64];  // NUL-terminated, the rest zero; read up to the field's end only
    uint16_t mItemSize;
    uint8_t mHasData;  // 1 when the descriptor has a reader/writer; read as byte != 0
    uint8_t mZero;
};
static_assert(sizeof(TListenerInfoMsg) == 68, "a message table entry is 68 bytes on the wire");

namespace krt {

// The 140-byte record of the kernel message MCastHello, registered so that
// ids stay aligned between peers; nothing sends or reads it.
struct TMCastHelloMsg {
    uint8_t mBytes[140];
};
static_assert(sizeof(TMCastHelloMsg) == 140, "MCastHello carries 140 bytes");

// Names of the kernel messages (ids 0 to 14) and of the messages the
// connections register.
extern StaticHashString<CHStrMgrNS> gid___dummy_error_msg__;
extern StaticHashString<CHStrMgrNS> gid_InfMasterReady;
extern StaticHashString<CHStrMgrNS> gid_AskMessagesTable;
extern StaticHashString<CHStrMgrNS> gid_ResMessagesTable;
extern StaticHashString<CHStrMgrNS> gid_MCastHello;
extern StaticHashString<CHStrMgrNS> gid_AskMCastHello;
extern StaticHashString<CHStrMgrNS> gid_BehalfRemoteConn;
extern StaticHashString<CHStrMgrNS> gid_InfRegisterMessage;
extern StaticHashString<CHStrMgrNS> gid_Ping;
extern StaticHashString<CHStrMgrNS> gid_Pong;
extern StaticHashString<CHStrMgrNS> gid_AskVersionOk;
extern StaticHashString<CHStrMgrNS> gid_ResVersionOk;
extern StaticHashString<CHStrMgrNS> gid_Reconnecting;
extern StaticHashString<CHStrMgrNS> gid_ResReconnecting;
extern StaticHashString<CHStrMgrNS> gid_InfKeepAlive;
extern StaticHashString<CHStrMgrNS> gid_InfConnectionId;
extern StaticHashString<CHStrMgrNS> gid_AskLocalBroadcastingEnabled;

enum : uint32_t { kNetKernelMsgCount = 15 };

class CNetMsgRegImp;

class CNetMsgDesc : public dtl::CRefCount {
public:
    CNetMsgDesc(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                const krtNetDataRW* dataRW, CNetMsgRegImp* registry);

    uint16_t mMsgId;
    HashString<CHStrMgrNS> mName;
    dtl::TTypeId mDataTypeId;
    uint16_t mDataTypeSize;
    const krtNetDataRW* mDataRW;
    CNetMsgRegImp* mRegistry;  // not counted; null once the registry has ended
    std::vector<TNetResponse> mResponses;
};

}  // namespace krt

class krtNetMsgDesc {
public:
    krtNetMsgDesc() = default;
    krtNetMsgDesc(krt::CNetMsgDesc* desc) : mDesc(desc) {}

    bool IsOk() const { return static_cast<bool>(mDesc); }
    uint16_t MsgId() const { return mDesc ? mDesc->mMsgId : krtNetMsgIdNone; }
    krt::HashString<krt::CHStrMgrNS> MsgStrId() const {
        return mDesc ? mDesc->mName : krt::HashString<krt::CHStrMgrNS>();
    }
    dtl::TTypeId DataTypeId() const { return mDesc ? mDesc->mDataTypeId : nullptr; }
    uint16_t DataTypeSize() const { return mDesc ? mDesc->mDataTypeSize : 0; }
    const krtNetDataRW* DataRW() const { return mDesc ? mDesc->mDataRW : nullptr; }
    uint32_t ResponsesCount() const { return mDesc ? uint32_t(mDesc->mResponses.size()) : 0u; }

    // Appends the handler; also to the descriptor of the same id in each child
    // registry of the descriptor's registry.
    void AddResponse(const TNetResponse& response) const;
    // Removes every equal handler here, then from the descriptor of the same id
    // in the registry's parent and in each child.
    void RemoveResponse(const TNetResponse& response) const;

    krt::CNetMsgDesc* Get() const { return mDesc.Get(); }
    bool operator==(const krtNetMsgDesc& other) const { return mDesc == other.mDesc; }
    bool operator!=(const krtNetMsgDesc& other) const { return mDesc != other.mDesc; }

private:
    dtl::CRefPtr<krt::CNetMsgDesc> mDesc;
};

namespace krt {

class CNetMsgRegImp : public dtl::CRefCount {
public:
    CNetMsgRegImp();
    ~CNetMsgRegImp() override;

    // Ends and empties the registry, then starts it with the peer type and the
    // 15 kernel messages.
    bool Init(krtNetPeerType peerType);
    // The registry of an accepted connection: its listener's peer type, its
    // online messages at the same ids with their handlers, its offline ones;
    // then a child of the parent.
    bool Init(CNetMsgRegImp* parent);
    void End();

    // Registers in this registry alone (see the registry rules).
    krtNetMsgDesc RegisterHere(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                               const krtNetDataRW* dataRW);
    // Registers in every child, here (the result), then in the parent and its
    // other children, so that a listener's registries keep the same ids.
    krtNetMsgDesc AddMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                         const krtNetDataRW* dataRW);

    // Applies a received message table entry by entry: a name online stays, an
    // offline one moves to the end of the online table, a new one is created
    // online (data type 0). The online table's size afterwards.
    int FillMessageTable(const TListenerInfoMsg* entries, int count);

    krtNetMsgDesc FindOnline(const HashString<CHStrMgrNS>& name) const;
    int FindOffline(const HashString<CHStrMgrNS>& name) const;

    bool mInitialised;
    std::vector<krtNetMsgDesc> mOnline;
    std::vector<krtNetMsgDesc> mOffline;
    krtNetPeerType mPeerType;
    uint32_t mKernelCount;
    std::vector<TNetRegisteredMsg> mRegisteredCallbacks;
    std::vector<TNetResponse> mAllResponses;
    CNetMsgRegImp* mParent;
    std::vector<CNetMsgRegImp*> mChildren;

private:
    krtNetMsgDesc CreateDescriptor(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                                   const krtNetDataRW* dataRW, bool online);
    void ApplyUpward(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                     const krtNetDataRW* dataRW);
};

}  // namespace krt

class krtNetMsgReg {
public:
    krtNetMsgReg() = default;
    krtNetMsgReg(krt::CNetMsgRegImp* registry) : mRegistry(registry) {}

    bool IsOk() const { return static_cast<bool>(mRegistry); }
    bool operator==(const krtNetMsgReg& other) const { return mRegistry == other.mRegistry; }
    bool operator!=(const krtNetMsgReg& other) const { return mRegistry != other.mRegistry; }

    // Creates the registry on first use, then starts it with the peer type.
    bool Init(krtNetPeerType peerType);
    krtNetMsgDesc AddMsg(const krt::HashString<krt::CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                         const krtNetDataRW* dataRW) const;
    // The online descriptor with the id, or empty.
    krtNetMsgDesc GetMsgInfo(uint16_t id) const;
    bool IsValidMsgId(uint16_t id) const;
    bool IsKernelMsg(uint16_t id) const;
    uint32_t MsgsCount() const;
    krtNetPeerType PeerType() const;
    bool AddResponseAllMsgs(const TNetResponse& response) const;
    bool RemoveResponseAllMsgs(const TNetResponse& response) const;
    bool AddRegisteredMsgDelegate(const TNetRegisteredMsg& callback) const;
    bool RemoveRegisteredMsgDelegate(const TNetRegisteredMsg& callback) const;
    // A block of TListenerInfoMsg describing the online ids first .. end - 1;
    // left as it was when there are none.
    bool CreateNetDataMsgs(krtNetData& data, uint16_t first, uint16_t end) const;
    // Applies a received message table; the online table's size afterwards.
    int FillMessageTable(const TListenerInfoMsg* entries, int count) const;
    // Whether the descriptor belongs to this registry, its parent or a child.
    bool GetItsYours(const krtNetMsgDesc& desc) const;

    krt::CNetMsgRegImp* Get() const { return mRegistry.Get(); }

private:
    dtl::CRefPtr<krt::CNetMsgRegImp> mRegistry;
};

}  // namespace vdl
