#include "VexorSDK/associationlists/associationlistapi.h"

#include "VexorSDK/vexorhub.h"
#include "associationlistscomponent.h"

namespace Vexor {
namespace Association {

void AssociationListAPI::createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator) {
    if (prepareCreate(hub, API_ID, MEM_GROUP_ASSOCIATIONLIST, allocator,
                      "[AssociationListAPI] Warning: Ignoring attempt to recreate API\n",
                      &AssociationListsComponent::createComponent))
        createInGroup<AssociationListAPI>(hub, API_ID, MEM_GROUP_ASSOCIATIONLIST, "AssociationListAPI");
}

}  // namespace Association

Association::AssociationListAPI* VexorHub::getAssociationListAPI() const {
    return static_cast<Association::AssociationListAPI*>(getAPI(Association::AssociationListAPI::API_ID));
}

}  // namespace Vexor
