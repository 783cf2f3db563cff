// The local service: a port announced on the local network under a name,
// type and domain through zero-configuration publishing. It never reports a
// result.
#pragma once

#include "krt/net/krtNetService.h"
#include "sal/net/CNetZeroConf.h"

namespace vdl {
namespace krt {

class CNetServiceLocal : public CNetService {
public:
    CNetServiceLocal();
    ~CNetServiceLocal() override;

    bool Init(unsigned short port, const char* domain, const char* type, const char* name,
              const krtNetService::TResultListener& listener);
    void End() override;
    bool BeginPublish() override;
    void FinishPublish() override;
    void Clear();

    bool IsPublishing() const { return mPublishing; }
    // The zero-configuration service (empty until the first BeginPublish).
    const salNetZeroConfService& ZeroConfService() const { return mZeroConfService; }

private:
    unsigned short mPort;
    HashString<CHStrMgrNS> mDomain;
    HashString<CHStrMgrNS> mType;
    HashString<CHStrMgrCS> mName;  // as given: the published name keeps its case
    bool mPublishing;
    salNetZeroConfService mZeroConfService;
};

}  // namespace krt
}  // namespace vdl
