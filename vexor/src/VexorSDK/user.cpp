/*
 * Holds what the user manager writes into a cached user: bounded copies of its strings, one
 * subscription bit per local user and its extended data. The extended data is allocated when it
 * first arrives and refilled in place afterwards, so getDataValue() finds nothing before then.
 */
#include "VexorSDK/user.h"

#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "userextendeddatatypes.h"

namespace Vexor {
namespace UserManager {

User::User(uint32_t id, const char* name, uint64_t externalId, int64_t accountId, uint32_t accountLocale,
           const char* personaId, MemoryGroupId memGroupId)
    : mId(id),
      mName(),
      mExternalId(externalId),
      mAccountId(accountId),
      mAccountLocale(accountLocale),
      mPersonaId(),
      mMemGroupId(memGroupId) {
    setName(name);
    setPersonaId(personaId);
}

User::~User() {
    // The same memory group that setExtendedData() allocated from.
    if (mExtendedData != nullptr)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), mExtendedData);
}

// A null name is stored as empty, which isComplete() treats as not set.
void User::setName(const char* name) { vexor_strnzcpy(mName, name ? name : "", sizeof(mName)); }

void User::setPersonaId(const char* personaId) {
    vexor_strnzcpy(mPersonaId, personaId ? personaId : "", sizeof(mPersonaId));
}

void User::setSubscribed(uint32_t userIndex, bool subscribed) {
    // Shifting a 32-bit value by 32 or more is undefined.
    if (userIndex >= 32)
        return;
    if (subscribed)
        mSubscribers |= 1u << userIndex;
    else
        mSubscribers &= ~(1u << userIndex);
}

void User::setExtendedData(const UserSessionExtendedData& data) {
    if (mExtendedData == nullptr) {
        mExtendedData = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(mMemGroupId),
                             "User::mExtendedData", allocationFlags(mMemGroupId)) UserSessionExtendedData(mMemGroupId);
    }
    // Still null when the allocation failed; the user then stays without extended data.
    if (mExtendedData != nullptr)
        data.copyInto(*mExtendedData, false);
}

bool User::getDataValue(uint16_t componentId, uint16_t key, int32_t& value) const {
    if (mExtendedData == nullptr)
        return false;
    // Component 0x0102 with key 3 is looked up as 0x01020003.
    const auto& data = mExtendedData->getDataMap();
    auto found = data.find((static_cast<uint32_t>(componentId) << 16) | key);
    if (found == data.end())
        return false;
    value = found->second;
    return true;
}

}  // namespace UserManager
}  // namespace Vexor
