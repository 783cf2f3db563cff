// Base of every resource factory, with the two resource classes factories
// deal in: the raw receiver that a factory's LoadRaw fills, and the managed
// resource (FacRes, CResFactory.h) that its cache owns. Main thread only.
#pragma once

#include "krt/strings/HashString.h"
#include "res/CRes.h"

namespace vdl {
namespace res {

class CResManager;

class IResFactory {
public:
    explicit IResFactory(const char* name) : mName(name) {}
    virtual ~IResFactory() {}
    IResFactory(const IResFactory&) = delete;
    IResFactory& operator=(const IResFactory&) = delete;

    // An empty receiver built on the stack: every operation refuses. Its
    // destruction releases its context; its block passes to the resource whose
    // Parse takes it over (whoever drops it otherwise frees it).
    class RawRes : public CRes {
    public:
        RawRes() { mTypeId = dtl::TypeId<RawRes>(); }
        bool Collect() override { return false; }
        bool Register() override { return false; }
        bool Parse(const CRes&, const dtl::any_ptr&) override { return false; }
        bool Update() override { return false; }
        bool Save() override { return false; }
    };

    template <class F, class T>
    class FacRes;

    CResManager* mManager = nullptr;  // set by CResManager::AddFactory
    krt::HashString<krt::CHStrMgrNS> mName;
};

}  // namespace res
}  // namespace vdl
