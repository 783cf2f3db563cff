// Hands out animation resources (and the same files as plain binary
// resources) by file id through the resource manager's binary factory, which
// loads, caches, counts and collects them. Main thread only.
#pragma once

#include "dtl/CRefCount.h"
#include "krt/strings/HashString.h"
#include "res/CResRef.h"

namespace vdl {
class resFileId;
class CPropType;
namespace dtl {
class TTypeInfo;
}
namespace res {
class CResManager;
}
namespace anm {

class CManager : public dtl::CRefCount {
public:
    explicit CManager(res::CResManager* resManager) : mResManager(resManager) {}

    // A counted reference to the animation of `file`: empty for an empty id,
    // a missing file or no binary factory; a reference to an empty resource
    // that is not valid when the file was read but refused.
    res::CResRef GetAnim(const resFileId& file);
    // The same file as a plain binary resource.
    res::CResRef GetDesc(const resFileId& file);

    res::CResManager* mResManager;
};

}  // namespace anm

class anmManager {
public:
    // Empty references when the library is absent.
    static res::CResRef GetAnim(const resFileId& file);
    static res::CResRef GetDesc(const resFileId& file);
};

class anmPropRegistry {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    // Each returns 0, null or false when the library is absent.
    static uint32_t Count();
    static const dtl::TTypeInfo* GetTypeInfo(uint32_t index);
    static uint32_t FindByName(const TName& name);
    static bool Supports(const CPropType* type);
    static bool Add(const TName& name, const CPropType* type);
};

}  // namespace vdl
