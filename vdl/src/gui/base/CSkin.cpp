/*
 * Redirects resource file ids to substitutes through aliases keyed by full name; a lookup follows
 * one alias, never a chain.
 */
#include "gui/CSkin.h"

namespace vdl {
namespace gui {

CSkin::TStr CSkin::FullName(const resFileId& id) { return TStr(id.GetFullNameNoCopy()); }

void CSkin::AddAlias(const resFileId& source, const resFileId& target) {
    mAliases.push_back(TAlias{FullName(source), target});
}

// The oldest alias wins when a source was added twice.
const CSkin::TAlias* CSkin::FindAlias(const TStr& key) const {
    for (const TAlias& alias : mAliases) {
        if (alias.mKey == key) return &alias;
    }
    return nullptr;
}

resFileId CSkin::GetSource(const resFileId& id) const {
    const TAlias* alias = FindAlias(FullName(id));
    return alias != nullptr ? alias->mTarget : id;
}

}  // namespace gui
}  // namespace vdl
