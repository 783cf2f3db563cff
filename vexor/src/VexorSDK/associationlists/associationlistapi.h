// The association-list API (id 11, memory group 12): creates the
// association-lists proxy on every user index and follows user 0's state.
#pragma once

#include "VexorSDK/api.h"

namespace Vexor {
namespace Association {

class AssociationListAPI : public GroupAPI {
public:
    enum : uint16_t { API_ID = 11 };

    // Creates and registers the hub's one instance; a second call only logs.
    static void createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator);

    using GroupAPI::GroupAPI;
};

}  // namespace Association
}  // namespace Vexor
