// A table of resource aliases: the full name of one file id mapped to another
// file id. The asset manager asks its skin for the source of every sprite id.
// A value (copyable); adding never compares keys, so the first alias of a
// repeated key wins. Main thread only.
#pragma once

#include "dtl/svector.h"
#include "krt/strings/HashString.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {

class CSkin {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    struct TAlias {
        TStr mKey;  // full name of the source id
        resFileId mTarget;
    };

    CSkin() = default;
    CSkin(const CSkin& other) = default;
    CSkin& operator=(const CSkin& other) = default;
    ~CSkin() = default;

    void AddAlias(const resFileId& source, const resFileId& target);
    // The first alias keyed `key`, or null.
    const TAlias* FindAlias(const TStr& key) const;
    // The first alias's target for `id`, or `id` itself.
    resFileId GetSource(const resFileId& id) const;

    uint32_t GetAliasCount() const { return mAliases.size(); }

    // Folder, name, then "." and the extension when there is one (cut at
    // resFileId::kMaxFullName characters), interned.
    static TStr FullName(const resFileId& id);

private:
    dtl::svector<TAlias> mAliases;
};

}  // namespace gui
}  // namespace vdl
