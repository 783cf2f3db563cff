// The census-data API (id 7, memory group 11): creates the census proxy on
// every user index and follows user 0's state. Its warning of a second
// creation has no line end.
#pragma once

#include "VexorSDK/api.h"

namespace Vexor {
namespace CensusData {

class CensusDataAPI : public GroupAPI {
public:
    enum : uint16_t { API_ID = 7 };

    // Creates and registers the hub's one instance; a second call only logs.
    static void createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator);

    using GroupAPI::GroupAPI;
};

}  // namespace CensusData
}  // namespace Vexor
