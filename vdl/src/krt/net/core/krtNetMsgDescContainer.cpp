#include "krt/net/krtNetMsgDescContainer.h"

namespace vdl {

namespace {
krtNetMsgDesc& EmptyDesc() {
    static krtNetMsgDesc sEmpty;
    sEmpty = krtNetMsgDesc();
    return sEmpty;
}
}  // namespace

bool krtNetMsgDescContainer::Init(const krtNetConnection& connection) {
    if (!mContainer) {
        mContainer = new krt::CNetMsgDescContainer();
        if (!mContainer) return false;
    }
    return mContainer->Init(connection);
}

void krtNetMsgDescContainer::End() {
    if (mContainer) mContainer->End();
}

bool krtNetMsgDescContainer::SetDefaultResponse(const TNetResponse& response) {
    return mContainer && mContainer->SetDefaultResponse(response);
}

bool krtNetMsgDescContainer::BindResponse(const krt::HashString<krt::CHStrMgrNS>& name, dtl::TTypeId dataTypeId,
                                          uint16_t itemSize, const TNetResponse& response) {
    return mContainer && mContainer->BindResponse(name, dataTypeId, itemSize, response);
}

bool krtNetMsgDescContainer::BindResponse(const krt::HashString<krt::CHStrMgrNS>& name,
                                          const TNetResponse& response) {
    return mContainer && mContainer->BindResponse(name, response);
}

bool krtNetMsgDescContainer::BindResponseVariable(const krt::HashString<krt::CHStrMgrNS>& name,
                                                  const TNetResponse& response) {
    return mContainer && mContainer->BindResponseVariable(name, response);
}

bool krtNetMsgDescContainer::BindDefaultResponse(const krt::HashString<krt::CHStrMgrNS>& name,
                                                 dtl::TTypeId dataTypeId, uint16_t itemSize) {
    return mContainer && mContainer->BindDefaultResponse(name, dataTypeId, itemSize);
}

bool krtNetMsgDescContainer::BindDefaultResponse(const krt::HashString<krt::CHStrMgrNS>& name) {
    return mContainer && mContainer->BindDefaultResponse(name);
}

bool krtNetMsgDescContainer::BindDefaultResponseVariable(const krt::HashString<krt::CHStrMgrNS>& name) {
    return mContainer && mContainer->BindDefaultResponseVariable(name);
}

bool krtNetMsgDescContainer::AddMsg(const krt::HashString<krt::CHStrMgrNS>& name, dtl::TTypeId dataTypeId,
                                    uint16_t itemSize) {
    return mContainer && mContainer->AddMsg(name, dataTypeId, itemSize);
}

bool krtNetMsgDescContainer::AddMsg(const krt::HashString<krt::CHStrMgrNS>& name) {
    return mContainer && mContainer->AddMsg(name);
}

bool krtNetMsgDescContainer::AddMsgVariable(const krt::HashString<krt::CHStrMgrNS>& name) {
    return mContainer && mContainer->AddMsgVariable(name);
}

krtNetMsgDesc& krtNetMsgDescContainer::GetMsgDesc(const krt::HashString<krt::CHStrMgrNS>& name) {
    return mContainer ? mContainer->GetMsgDesc(name) : EmptyDesc();
}

namespace krt {

CNetMsgDescContainer::~CNetMsgDescContainer() { End(); }

bool CNetMsgDescContainer::Init(const krtNetConnection& connection) {
    End();
    mDefaultResponse = TNetResponse();
    if (!connection.IsOk()) {
        End();
        return false;
    }
    mConnection = connection;
    mInitialised = true;
    return true;
}

void CNetMsgDescContainer::End() {
    if (!mInitialised) {
        return;
    }
    const std::vector<TResponse> bound = mBound;
    mBound.clear();
    for (const TResponse& record : bound) record.mDesc.RemoveResponse(record.mResponse);
    mMessages.clear();
    mDefaultResponse = TNetResponse();
    mConnection = krtNetConnection();
    mInitialised = false;
}

bool CNetMsgDescContainer::SetDefaultResponse(const TNetResponse& response) {
    if (HasDefault()) {
        for (const TResponse& record : mBound) {
            if (record.mResponse == mDefaultResponse) record.mDesc.RemoveResponse(mDefaultResponse);
        }
    }
    mDefaultResponse = response;
    return true;
}

bool CNetMsgDescContainer::Bind(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                                const krtNetDataRW* dataRW, const TNetResponse& response) {
    krtNetMsgDesc& desc = mMessages[name];
    if (!desc.IsOk()) desc = mConnection.AddMsg(name, dataTypeId, itemSize, dataRW);
    desc.AddResponse(response);
    mBound.push_back({desc, response});
    return true;
}

bool CNetMsgDescContainer::Declare(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize,
                                   const krtNetDataRW* dataRW) {
    krtNetMsgDesc& desc = mMessages[name];
    if (!desc.IsOk()) desc = mConnection.AddMsg(name, dataTypeId, itemSize, dataRW);
    return true;
}

bool CNetMsgDescContainer::BindResponse(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId,
                                        uint16_t itemSize, const TNetResponse& response) {
    return Bind(name, dataTypeId, itemSize, &krtNetDataRW_Raw, response);
}

bool CNetMsgDescContainer::BindResponse(const HashString<CHStrMgrNS>& name, const TNetResponse& response) {
    return Bind(name, nullptr, 0, nullptr, response);
}

bool CNetMsgDescContainer::BindResponseVariable(const HashString<CHStrMgrNS>& name, const TNetResponse& response) {
    return Bind(name, dtl::TypeId<unsigned char>(), krtNetMsgVariableSize, &krtNetDataRW_Raw, response);
}

bool CNetMsgDescContainer::BindDefaultResponse(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId,
                                               uint16_t itemSize) {
    if (HasDefault()) Bind(name, dataTypeId, itemSize, &krtNetDataRW_Raw, mDefaultResponse);
    return true;
}

bool CNetMsgDescContainer::BindDefaultResponse(const HashString<CHStrMgrNS>& name) {
    if (HasDefault()) Bind(name, nullptr, 0, nullptr, mDefaultResponse);
    return true;
}

bool CNetMsgDescContainer::BindDefaultResponseVariable(const HashString<CHStrMgrNS>& name) {
    if (HasDefault()) {
        Bind(name, dtl::TypeId<unsigned char>(), krtNetMsgVariableSize, &krtNetDataRW_Raw, mDefaultResponse);
    }
    return true;
}

bool CNetMsgDescContainer::AddMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId dataTypeId, uint16_t itemSize) {
    return Declare(name, dataTypeId, itemSize, &krtNetDataRW_Raw);
}

bool CNetMsgDescContainer::AddMsg(const HashString<CHStrMgrNS>& name) { return Declare(name, nullptr, 0, nullptr); }

bool CNetMsgDescContainer::AddMsgVariable(const HashString<CHStrMgrNS>& name) {
    return Declare(name, dtl::TypeId<unsigned char>(), krtNetMsgVariableSize, &krtNetDataRW_Raw);
}

}  // namespace krt
}  // namespace vdl
