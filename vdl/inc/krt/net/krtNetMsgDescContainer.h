// A name-indexed set of the messages one layer (a session, the match logic)
// sends and receives on one connection, with the handlers it bound: the
// container registers messages in the connection, remembers every handler it
// added so that End takes them all off again, and offers a default handler
// that many messages can share. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "krt/net/krtNetConnection.h"

namespace vdl {

namespace krt {

class CNetMsgDescContainer : public dtl::CRefCount {
public:
    struct TResponse {
        krtNetMsgDesc mDesc;
        TNetResponse mResponse;
    };

    ~CNetMsgDescContainer() override;

    bool Init(const krtNetConnection& connection);
    void End();
    bool SetDefaultResponse(const TNetResponse& response);
    bool BindResponse(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                      const TNetResponse& response);
    bool BindResponse(const HashString<CHStrMgrNS>& name, const TNetResponse& response);
    bool BindResponseVariable(const HashString<CHStrMgrNS>& name, const TNetResponse& response);
    bool BindDefaultResponse(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize);
    bool BindDefaultResponse(const HashString<CHStrMgrNS>& name);
    bool BindDefaultResponseVariable(const HashString<CHStrMgrNS>& name);
    bool AddMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize);
    bool AddMsg(const HashString<CHStrMgrNS>& name);
    bool AddMsgVariable(const HashString<CHStrMgrNS>& name);
    // The descriptor kept under the name; a missing name is added empty.
    krtNetMsgDesc& GetMsgDesc(const HashString<CHStrMgrNS>& name) { return mMessages[name]; }

    bool IsInitialised() const { return mInitialised; }
    size_t MessagesCount() const { return mMessages.size(); }
    size_t BoundCount() const { return mBound.size(); }

private:
    bool Bind(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
              const krtNetDataRW* dataRW, const TNetResponse& response);
    bool Declare(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                 const krtNetDataRW* dataRW);
    bool HasDefault() const { return !mDefaultResponse.empty(); }

    bool mInitialised = false;
    krtNetConnection mConnection;
    TNetResponse mDefaultResponse;
    std::map<HashString<CHStrMgrNS>, krtNetMsgDesc> mMessages;
    std::vector<TResponse> mBound;
};

}  // namespace krt

class krtNetMsgDescContainer {
public:
    krtNetMsgDescContainer() = default;

    bool IsOk() const { return static_cast<bool>(mContainer); }
    bool operator==(const krtNetMsgDescContainer& other) const { return mContainer == other.mContainer; }

    // Creates the container on first use; false (ended) for an empty connection.
    bool Init(const krtNetConnection& connection);
    void End();
    // Replaces the default handler; the old one is taken off every message
    // this container bound it to.
    bool SetDefaultResponse(const TNetResponse& response);
    // A received message with typed data; without data; of variable size.
    bool BindResponse(const krt::HashString<krt::CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                      const TNetResponse& response);
    bool BindResponse(const krt::HashString<krt::CHStrMgrNS>& name, const TNetResponse& response);
    bool BindResponseVariable(const krt::HashString<krt::CHStrMgrNS>& name, const TNetResponse& response);
    // The same with the default handler (nothing bound while none is set).
    bool BindDefaultResponse(const krt::HashString<krt::CHStrMgrNS>& name, dtl::TTypeId dataTypeId,
                             uint16_t itemSize);
    bool BindDefaultResponse(const krt::HashString<krt::CHStrMgrNS>& name);
    bool BindDefaultResponseVariable(const krt::HashString<krt::CHStrMgrNS>& name);
    // A message this layer sends.
    bool AddMsg(const krt::HashString<krt::CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize);
    bool AddMsg(const krt::HashString<krt::CHStrMgrNS>& name);
    bool AddMsgVariable(const krt::HashString<krt::CHStrMgrNS>& name);
    krtNetMsgDesc& GetMsgDesc(const krt::HashString<krt::CHStrMgrNS>& name);
    krtNetMsgDesc& operator[](const krt::HashString<krt::CHStrMgrNS>& name) { return GetMsgDesc(name); }

    krt::CNetMsgDescContainer* Get() const { return mContainer.Get(); }

private:
    dtl::CRefPtr<krt::CNetMsgDescContainer> mContainer;
};

}  // namespace vdl
