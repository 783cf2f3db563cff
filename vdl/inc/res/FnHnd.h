// Handle of a script function (a command name) stored in a resource context.
// Two handles are the same when their names are the same shared-string item.
#pragma once

#include "krt/strings/HashString.h"

namespace vdl {
namespace res {

struct FnHnd {
    FnHnd() = default;
    explicit FnHnd(const krt::HashString<krt::CHStrMgrNS>& name) : mName(name) {}
    explicit FnHnd(const char* name) : mName(name) {}

    bool operator==(const FnHnd& other) const { return mName == other.mName; }
    bool operator!=(const FnHnd& other) const { return mName != other.mName; }

    krt::HashString<krt::CHStrMgrNS> mName;
};

}  // namespace res
}  // namespace vdl
