// Constant identifier written in the source, for namespace-scope or other static
// storage only (gid_... constants). The constructor links it into a list and
// allocates nothing; the shared-string manager's Init interns every identifier
// on the list, using the constant text in place (no copy). An identifier
// constructed while the manager runs is interned at once. The destructor only
// clears the handle. Main thread only.
#pragma once

#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {

template <class Tag>
class StaticHashString;

template <>
class StaticHashString<CHStrMgrNS> : public HashString<CHStrMgrNS> {
public:
    // `text` must stay valid for the life of the process.
    explicit StaticHashString(const char* text);
    ~StaticHashString();
    StaticHashString(const StaticHashString&) = delete;
    StaticHashString& operator=(const StaticHashString&) = delete;

    // Head of the identifier list, most recently constructed first. The head is
    // set up on first use so that identifiers of any translation unit can link
    // themselves during static initialisation.
    static StaticHashString*& sHead();
    StaticHashString* GetNext() const { return mNext; }
    const char* GetConstantText() const { return mConstantText; }

    // Interns every identifier of the list on `manager`, head first.
    static void ResolveAll(CHStrMgr& manager);

private:
    void Resolve(CHStrMgr& manager);

    CHStrMgr::TItem mStaticItem;
    const char* mConstantText;
    StaticHashString* mNext;
};

}  // namespace krt
}  // namespace vdl
