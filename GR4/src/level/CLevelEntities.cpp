#include "GR4/level/CLevelImpl.h"

namespace vdl {
namespace GR4 {

void CLevelImpl::EntityPhase(ETickPhase) {}
void CLevelImpl::EntityFramePhase(int) {}
void CLevelImpl::DestroyAllEntities() {}
void CLevelImpl::CameraOnFrame() {
    if (mSceneVisible) {
        UpdateLODs(mCameraPos);
    }
}
GVec3<float> CLevelImpl::PlayerPosition() const { return GVec3<float>(0.0f, 0.0f, 0.0f); }
void CLevelImpl::AddEntity(CEntityImpl*) {}
void CLevelImpl::RemoveEntity(CEntityImpl*) {}
void CLevelImpl::DestroyEntities() {}
void CLevelImpl::UpdateEntitiesVulnerability() {}

}  // namespace GR4
}  // namespace vdl
