/*
 * Lets up to eight groups share one voice engine: each group numbers its remotes by its own 32
 * slots, while the engine numbers connections. VoipGroupCreate hands out groups from one manager,
 * which is allocated for the first group and freed when the last is destroyed. Calls on a slot are
 * translated to the engine's connection id, and masks are translated between slot order and
 * connection order. The manager also records which groups use a connection, so a removal made
 * through one group is carried over to the others that share it.
 */
#include "TavvySDK/voip/voipgroup.h"

#include <cstring>

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"

namespace {

constexpr int32_t kGroupTag = TavvyFourCC("voip");
// Also bounds the connection ids in `sharing`; masks carry one bit per slot, so 32 fills them.
constexpr int32_t kGroupSlots = 32;
constexpr int32_t kGroupCount = 8;

}  // namespace

// The arrays run in parallel, indexed by slot. An entry in `connIds` counts only while `active` is
// set, because 0 is a valid connection id and cleared slots hold 0 too.
struct VoipGroupRefT {
    int32_t connIds[kGroupSlots];
    uint32_t clientIds[kGroupSlots];
    int32_t updateId;
    uint8_t active[kGroupSlots];
    VoipGroupCallbackT callback;
    void* callbackData;
    uint8_t server;
};

namespace {

struct VoipGroupManagerT {
    VoipGroupRefT groups[kGroupCount];
    uint8_t free[kGroupCount];
    // Indexed by row and connection id, not by slot; a connection records at most two groups.
    VoipGroupRefT* sharing[2][kGroupSlots];
    int32_t used;
    int32_t memGroup;
    void* memGroupData;
};

VoipGroupManagerT* g_groupManager = nullptr;
int32_t g_groupUpdateId = 0;

VoipGroupManagerT* GroupManagerGet() {
    if (g_groupManager != nullptr)
        return g_groupManager;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    auto* manager = static_cast<VoipGroupManagerT*>(TavvyMemAlloc(sizeof(VoipGroupManagerT), kGroupTag, group, groupData));
    if (manager == nullptr)
        return nullptr;
    std::memset(manager, 0, sizeof(*manager));
    std::memset(manager->free, 1, sizeof(manager->free));
    // Kept because the caller's memory group may differ by the time VoipGroupDestroy frees the
    // block.
    manager->memGroup = group;
    manager->memGroupData = groupData;
    g_groupManager = manager;
    return manager;
}

// Only compares addresses and never reads through `group`, so null or a pointer kept after the
// manager was freed gives false.
bool GroupIsUsed(const VoipGroupRefT* group) {
    if (g_groupManager == nullptr)
        return false;
    for (int32_t index = 0; index < kGroupCount; ++index) {
        if (&g_groupManager->groups[index] == group)
            return g_groupManager->free[index] == 0;
    }
    return false;
}

bool GroupSlotActive(const VoipGroupRefT* group, int32_t slot) {
    return slot >= 0 && slot < kGroupSlots && group->active[slot] != 0;
}

void GroupAssociate(VoipGroupRefT* group, int32_t connId) {
    if (g_groupManager == nullptr || connId < 0 || connId >= kGroupSlots)
        return;
    VoipGroupRefT* (*sharing)[kGroupSlots] = g_groupManager->sharing;
    // Connecting again to the same connection must not use up the second row.
    if (sharing[0][connId] == group || sharing[1][connId] == group)
        return;
    for (int32_t row = 0; row < 2; ++row) {
        if (sharing[row][connId] == nullptr) {
            sharing[row][connId] = group;
            return;
        }
    }
}

// Drops connection `connId` from the groups that hold it. With `renumber`, ids above it go down by
// one, as the engine's do in VoipRemove: after removing 2, a slot holding 5 holds 4.
void GroupManagerRemove(int32_t connId, bool renumber) {
    if (g_groupManager == nullptr || connId < 0 || connId >= kGroupSlots)
        return;
    const int32_t pass = ++g_groupUpdateId;
    for (int32_t id = connId; id < kGroupSlots; ++id) {
        for (int32_t row = 0; row < 2; ++row) {
            VoipGroupRefT* group = g_groupManager->sharing[row][id];
            // A group appears once for each connection it holds. The pass number stops a second
            // visit, which would lower its ids twice: 5 would end as 3 instead of 4.
            if (group == nullptr || group->updateId == pass)
                continue;
            for (int32_t slot = 0; slot < kGroupSlots; ++slot) {
                if (!group->active[slot])
                    continue;
                if (group->connIds[slot] == connId)
                    group->active[slot] = 0;
                else if (renumber && group->connIds[slot] > connId)
                    group->connIds[slot]--;
            }
            group->updateId = pass;
        }
    }
    for (int32_t row = 0; row < 2; ++row) {
        for (int32_t id = connId; id < kGroupSlots - 1; ++id)
            g_groupManager->sharing[row][id] = g_groupManager->sharing[row][id + 1];
        g_groupManager->sharing[row][kGroupSlots - 1] = nullptr;
    }
}

void GroupManagerEvent(VoipRefT* engine, int32_t event, int32_t bits, void* opaque) {
    auto* manager = static_cast<VoipGroupManagerT*>(opaque);
    for (int32_t index = 0; index < kGroupCount; ++index) {
        VoipGroupRefT* group = &manager->groups[index];
        if (manager->free[index] || group->callback == nullptr)
            continue;
        int32_t slotBits = bits;
        // Event 1 carries a mask of connections, so each group gets it in its own slot order. With
        // bits 0b1000 and connection 3 in slot 0, the group receives 1. Other events pass their
        // bits unchanged.
        if (event == 1) {
            slotBits = 0;
            for (int32_t slot = 0; slot < kGroupSlots; ++slot) {
                const int32_t id = group->connIds[slot];
                if (group->active[slot] && id >= 0 && id < 32 && (static_cast<uint32_t>(bits) >> id) & 1u)
                    slotBits |= static_cast<int32_t>(1u << slot);
            }
        }
        group->callback(engine, event, slotBits, group->callbackData);
    }
}

// The engine's mask with each active slot's connection bit taken from `slotMask`.
uint32_t GroupApplyFlags(const VoipGroupRefT* group, uint32_t engineMask, uint32_t slotMask) {
    for (int32_t slot = 0; slot < kGroupSlots; ++slot) {
        const int32_t id = group->connIds[slot];
        if (!group->active[slot] || id < 0 || id >= 32)
            continue;
        // Bits of connections this group does not hold stay as they were. With engine mask 0b0110,
        // slot 0 on connection 1 and slot mask 0, the result is 0b0100.
        if ((slotMask >> slot) & 1u)
            engineMask |= 1u << id;
        else
            engineMask &= ~(1u << id);
    }
    return engineMask;
}

}  // namespace

VoipGroupRefT* VoipGroupCreate() {
    VoipGroupManagerT* manager = GroupManagerGet();
    if (manager == nullptr)
        return nullptr;
    for (int32_t index = 0; index < kGroupCount; ++index) {
        if (manager->free[index]) {
            manager->free[index] = 0;
            manager->used++;
            // A reused entry starts without active slots, callback or server flag.
            std::memset(&manager->groups[index], 0, sizeof(VoipGroupRefT));
            return &manager->groups[index];
        }
    }
    return nullptr;
}

// Forgets the group but leaves its engine connections open; VoipGroupClear is what removes those.
// A second call on the same group returns at the check, unless the entry was handed out again.
void VoipGroupDestroy(VoipGroupRefT* group) {
    if (!GroupIsUsed(group))
        return;
    VoipGroupManagerT* manager = g_groupManager;
    const int32_t index = static_cast<int32_t>(group - manager->groups);
    // Entries left here would tie the next group created in this place to connections it never
    // made.
    for (int32_t row = 0; row < 2; ++row) {
        for (auto& entry : manager->sharing[row]) {
            if (entry == group)
                entry = nullptr;
        }
    }
    manager->free[index] = 1;
    manager->used--;
    std::memset(group, 0, sizeof(*group));
    if (manager->used == 0) {
        // The engine was given the manager as callback data, so the callback is withdrawn before
        // the memory goes.
        VoipSetEventCallback(VoipGetRef(), nullptr, nullptr);
        g_groupManager = nullptr;
        TavvyMemFree(manager, kGroupTag, manager->memGroup, manager->memGroupData);
    }
}

void VoipGroupSetEventCallback(VoipGroupRefT* group, VoipGroupCallbackT callback, void* userData) {
    group->callback = callback;
    group->callbackData = userData;
    // One engine callback serves all groups, and setting it again for another group registers the
    // same pair. The manager exists here because a group comes from VoipGroupCreate.
    VoipSetEventCallback(VoipGetRef(), GroupManagerEvent, g_groupManager);
}

int32_t VoipGroupConnect(VoipGroupRefT* group, int32_t slot, const char* uniqueId, uint32_t addr, uint32_t port,
                         uint32_t localPort, uint32_t clientId, int32_t last) {
    // A slot of -1 takes the first inactive one, or fails when all 32 are active.
    if (slot == -1) {
        for (slot = 0; slot < kGroupSlots && group->active[slot]; ++slot) {
        }
        if (slot == kGroupSlots)
            return -1;
    }
    if (slot < 0 || slot >= kGroupSlots)
        return -1;
    VoipRefT* engine = VoipGetRef();
    // The condition covers both tests: if either holds, the engine is asked for the connection
    // numbered like the slot, otherwise for any. It may still answer with another id, for example
    // 1 for slot 0 when connection 0 belongs to a different remote.
    const int32_t asked = VoipStatus(engine, TavvyFourCC("avlb"), 0, nullptr, 0) > 0 || group->server ? slot : -1;
    const int32_t connId = VoipConnect(engine, asked, uniqueId, addr, port, localPort, clientId, last);
    if (connId >= 0) {
        group->active[slot] = 1;
        group->connIds[slot] = connId;
        group->clientIds[slot] = clientId;
        GroupAssociate(group, connId);
    }
    return slot;
}

// The slot stays active and keeps its connection id; only a removal gives it back.
int32_t VoipGroupDisconnect(VoipGroupRefT* group, int32_t slot) {
    if (!GroupSlotActive(group, slot))
        return -1;
    VoipDisconnect(VoipGetRef(), group->connIds[slot]);
    return 0;
}

// Polling has effects: VoipRemote also reads waiting datagrams and sends the probes. An inactive
// slot gets its own code, apart from the 0 of a remote not yet heard.
uint32_t VoipGroupRemote(VoipGroupRefT* group, int32_t slot) {
    if (!GroupSlotActive(group, slot))
        return VOIPGROUP_REMOTE_INACTIVE;
    return static_cast<uint32_t>(VoipRemote(VoipGetRef(), group->connIds[slot]));
}

int32_t VoipGroupLocal(VoipGroupRefT*) {
    return VoipLocal(VoipGetRef());
}

int32_t VoipGroupStatus(VoipGroupRefT* group, int32_t selector, int32_t value, void* buffer, int32_t size) {
    const int32_t engine = VoipStatus(VoipGetRef(), selector, value, buffer, size);
    // These four answers are masks by connection and are turned into slot order: bit 2 set, with
    // connection 2 in slot 5, returns 32. Other answers pass through.
    if (selector == TavvyFourCC("micr") || selector == TavvyFourCC("spkr") || selector == TavvyFourCC("umic") ||
        selector == TavvyFourCC("uspk")) {
        int32_t slotBits = 0;
        for (int32_t slot = 0; slot < kGroupSlots; ++slot) {
            const int32_t id = group->connIds[slot];
            if (group->active[slot] && id >= 0 && id < 32 && ((static_cast<uint32_t>(engine) >> id) & 1u))
                slotBits |= static_cast<int32_t>(1u << slot);
        }
        return slotBits;
    }
    return engine;
}

int32_t VoipGroupControl(VoipGroupRefT* group, int32_t selector, int32_t value, void* pointer) {
    VoipRefT* engine = VoipGetRef();
    // The local user belongs to the engine and not to a group, so it can be set only while a
    // single group exists.
    if (selector == TavvyFourCC("lusr")) {
        if (engine == nullptr || g_groupManager == nullptr || g_groupManager->used > 1)
            return -1;
        VoipSetLocalUser(engine, static_cast<const char*>(pointer), value);
        return 0;
    }
    if (selector == TavvyFourCC("umic")) {
        VoipGroupMicrophone(group, static_cast<uint32_t>(value));
        return 0;
    }
    if (selector == TavvyFourCC("uspk")) {
        VoipGroupSpeaker(group, static_cast<uint32_t>(value));
        return 0;
    }
    if (selector == TavvyFourCC("getr")) {
        // Copies the group pointer itself, so `pointer` needs room for one pointer.
        if (pointer != nullptr)
            std::memcpy(pointer, &group, sizeof(group));
        return 0;
    }
    if (selector == TavvyFourCC("+dbg"))
        return 0;
    if (selector == TavvyFourCC("serv")) {
        group->server = static_cast<uint8_t>(value != 0);
        if (engine != nullptr)
            VoipControl(engine, selector, value, pointer);
        return -1;
    }
    if (engine != nullptr)
        VoipControl(engine, selector, value, pointer);
    return -1;
}

void VoipGroupMicrophone(VoipGroupRefT* group, uint32_t slotMask) {
    VoipRefT* engine = VoipGetRef();
    // Starts from the engine's current mask so that the bits of other groups survive.
    const uint32_t mask = static_cast<uint32_t>(VoipStatus(engine, TavvyFourCC("umic"), 0, nullptr, 0));
    VoipMicrophone(engine, GroupApplyFlags(group, mask, slotMask));
}

void VoipGroupSpeaker(VoipGroupRefT* group, uint32_t slotMask) {
    VoipRefT* engine = VoipGetRef();
    const uint32_t mask = static_cast<uint32_t>(VoipStatus(engine, TavvyFourCC("uspk"), 0, nullptr, 0));
    VoipSpeaker(engine, GroupApplyFlags(group, mask, slotMask));
}

// Ends the slot's connection and closes the gap, so higher slots move down by one and slot numbers
// held by the caller change. VoipGroupRemove2 keeps them in place.
void VoipGroupRemove(VoipGroupRefT* group, int32_t slot) {
    if (slot < 0 || slot >= kGroupSlots)
        return;
    if (group->active[slot]) {
        VoipRefT* engine = VoipGetRef();
        const int32_t connId = group->connIds[slot];
        VoipRemove(engine, connId);
        // Zero means the engine holds no more references, so every group recorded for the
        // connection must let go of it.
        if (VoipStatus(engine, TavvyFourCC("refe"), connId, nullptr, 0) == 0)
            GroupManagerRemove(connId, true);
    }
    for (int32_t at = slot; at < kGroupSlots - 1; ++at) {
        group->connIds[at] = group->connIds[at + 1];
        group->active[at] = group->active[at + 1];
        group->clientIds[at] = group->clientIds[at + 1];
    }
    group->connIds[kGroupSlots - 1] = 0;
    group->active[kGroupSlots - 1] = 0;
    group->clientIds[kGroupSlots - 1] = 0;
}

void VoipGroupRemove2(VoipGroupRefT* group, int32_t slot) {
    if (slot < 0 || slot >= kGroupSlots)
        return;
    if (group->active[slot]) {
        VoipRefT* engine = VoipGetRef();
        const int32_t connId = group->connIds[slot];
        VoipRemove2(engine, connId);
        if (VoipStatus(engine, TavvyFourCC("refe"), connId, nullptr, 0) == 0)
            GroupManagerRemove(connId, false);
    }
    group->connIds[slot] = 0;
    group->active[slot] = 0;
    group->clientIds[slot] = 0;
}

void VoipGroupClear(VoipGroupRefT* group) {
    // Runs downwards because each removal shifts the higher slots down. Upwards, removing slot 0
    // would move slot 1 into 0 and the loop would pass it by.
    for (int32_t slot = kGroupSlots - 1; slot >= 0; --slot) {
        if (group->active[slot])
            VoipGroupRemove(group, slot);
    }
    if (g_groupManager != nullptr) {
        for (int32_t row = 0; row < 2; ++row) {
            for (auto& entry : g_groupManager->sharing[row]) {
                if (entry == group)
                    entry = nullptr;
            }
        }
    }
    // The callback and the server flag are kept, so the group can connect again without being set
    // up anew.
    std::memset(group->connIds, 0, sizeof(group->connIds));
    std::memset(group->clientIds, 0, sizeof(group->clientIds));
    std::memset(group->active, 0, sizeof(group->active));
    group->updateId = 0;
}
