/*
 * Unloads resources that can be loaded again, and resets a texture's fields to the unloaded state.
 */
#include "gal/CResource.h"

#include "gal/CTextureBase.h"

namespace vdl {
namespace gal {

CResource::~CResource() = default;

bool CResource::Unload() {
    if (!mLoaded) return true;
    // Without a reload function the contents could not come back, so they are kept.
    if (mReload.empty()) return false;
    End();
    return true;
}

void CTextureBase::End() {
    mWidth = 0;
    mHeight = 0;
    mGLName = 0;
    mGLType = 0;
    mHasAlpha = true;
    mLoaded = false;
}

}  // namespace gal
}  // namespace vdl
