// The level's radio chatter: AI states ask for call-outs (taking cover,
// reloading, a lost target, ...). Until the radio lines exist it queues
// nothing: every request answers 0. Methods are virtual so tests can record
// the requests.
#pragma once

#include <cstdint>

#include "GR4/entity/CEntity.h"

namespace vdl {
namespace GR4 {

class CFXManager;

enum ECommType : int32_t {
    eCommTakingCover = 0,
    eCommLeavingCover = 1,
    eCommReloading = 2,
    eCommTargetLost = 3,
    eCommGrenadeAlert = 4,
    eCommSniperAlert = 5,
    eCommIdlePatrol = 6,
    eCommLaunchingGrenade = 7,
    eCommCount = 8,
};

class CChatterManager {
public:
    virtual ~CChatterManager() = default;
    virtual void Init(CFXManager*) {}
    virtual void Update() {}
    virtual void OnEntityDeath(CEntity) {}
    virtual void End() {}
    // The identifier of the queued line; 0: none queued.
    virtual uint32_t AddComm(int32_t /*kind*/, CEntity) { return 0; }
    virtual void RemoveComm(uint32_t /*id*/) {}
};

}  // namespace GR4
}  // namespace vdl
