#include "VexorSDK/censusdata/censusdataapi.h"

#include "VexorSDK/vexorhub.h"
#include "censusdatacomponent.h"

namespace Vexor {
namespace CensusData {

void CensusDataAPI::createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator) {
    if (prepareCreate(hub, API_ID, MEM_GROUP_CENSUSDATA, allocator,
                      "[CensusDataAPI] Warning: Ignoring attempt to recreate API",
                      &CensusDataComponent::createComponent))
        createInGroup<CensusDataAPI>(hub, API_ID, MEM_GROUP_CENSUSDATA, "CensusDataAPI");
}

}  // namespace CensusData

CensusData::CensusDataAPI* VexorHub::getCensusDataAPI() const {
    return static_cast<CensusData::CensusDataAPI*>(getAPI(CensusData::CensusDataAPI::API_ID));
}

}  // namespace Vexor
