#include "VexorSDK/gamemanager/gamesetupcontext.h"

#include "VexorSDK/allocator.h"

#include <new>

namespace Vexor {
namespace GameManager {

GameSetupContext* GameSetupContext::create(DispatchType dispatchType, const JoinGameJob& joinGameJob,
                                           const SetupCb& callback, bool callbackOnError) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP),
                "GameSetupContext", allocationFlags(MEM_GROUP_FRAMEWORK_TEMP))
        GameSetupContext(dispatchType, joinGameJob, callback, callbackOnError);
}

void GameSetupContext::destroy(GameSetupContext* context) {
    if (context)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP), context);
}

}  // namespace GameManager
}  // namespace Vexor
