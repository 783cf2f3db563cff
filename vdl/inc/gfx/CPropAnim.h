// Property animation: animates the properties frames declare (a camera's
// field of view, a light's direction, visual and material parameters) rather
// than node transforms. Its table follows the header of the animation that
// plays: one group per frame root whose name the header carries with
// property offsets. A property animation does not cross-fade. Main thread only.
#pragma once

#include <cstdint>

#include "gfx/CScnAnim.h"

namespace vdl {
namespace anm {
class CFadePlayer;
}
namespace gfx {

class CPropAnim : public CScnAnim {
public:
    CPropAnim();

    void SetAnimation(const res::CResRef& ref, const anmSourceInfo& source) override;
    // Takes effect at the caller's start point without a fade.
    void AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                       const anmTransitionInfo& transition) override;
    // Drops the group of a frame root made not animable.
    void NotifyAnimable(CHierarchyNode* node) override;
    virtual void NotifySincronizable(CHierarchyNode*) {}

    // Rebuilds the table for what `player` plays.
    void GenerateAnimTable(const anm::CFadePlayer* player);
    void InitializeAnimTable();
    void Update(int ms);
    // Hands every animated frame its range of the table.
    void OnAnimUpdate();

private:
    void HookActivation();
    static void OnActivate(void* context, anm::CFadePlayer* player);

    int32_t mPropStamp;
};

}  // namespace gfx
}  // namespace vdl
