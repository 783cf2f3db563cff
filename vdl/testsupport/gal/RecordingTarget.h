// An OpenGL ES render target that logs its viewport, target, clear, block,
// commit and blit calls as text lines before passing them on, so tests can
// compare a phase's calls exactly. Works over the null GL table or Mesa.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gal/OpenGL_ES/CRenderTarget.h"

namespace vdltest {

class CRecordingTarget : public vdl::gal::GLES::CRenderTarget {
public:
    // Null when no memory could be had; delete with `delete`.
    static CRecordingTarget* Create(vdl::gal::CRenderAPI* api);

    void SetViewport(int x, int y, unsigned int width, unsigned int height, float depthMin, float depthMax) override;
    bool PushViewport() override;
    bool PopViewport() override;
    void SetColorTarget(const vdl::gal::CTextureBase* texture) override;
    void SetDepthTarget(const vdl::gal::CTextureBase* texture) override;
    void Clear(const vdl::gal::TColor& color, float depth, unsigned int stencil, unsigned int flags) override;
    bool BeginBlock(const vdl::galPass& pass) override;
    void Commit(const vdl::gal::CShaderInstance& instance, const vdl::GVec2<unsigned int>& range,
                const vdl::GMat3x4<float>* world) override;
    void Commit(const vdl::gal::CShaderInstance& instance, unsigned int subset, const vdl::GMat3x4<float>* world,
                const vdl::dtl::TBaseStrideIterator& bones, const char* data, unsigned int sortKey,
                const vdl::gal::CGeometry* mesh = nullptr) override;
    // Each record through Commit above, so that each is logged.
    void CommitSubsets(const vdl::gal::CShaderInstance& instance, const uint32_t* ids, const uint32_t* idsEnd,
                       uint32_t subsets, const vdl::GMat3x4<float>* world, const vdl::dtl::TBaseStrideIterator& bones,
                       const char* data, unsigned int sortKey, const vdl::gal::CGeometry* mesh) override;
    void EndBlock() override;
    bool Blit(const vdl::gal::CShaderInstance& instance, const vdl::galPass& pass,
              const vdl::gal::CTextureBase* target, bool clear, const vdl::GMat3x4<float>& world2Cam) override;

    // Names a texture in the log ("null" for none, "texture" otherwise).
    void NameTexture(const vdl::gal::CTextureBase* texture, const std::string& name);
    // The commit lines name instances by their address unless named here.
    void NameInstance(const vdl::gal::CShaderInstance* instance, const std::string& name);

    std::vector<std::string> mLog;
    // Called by BeginBlock before it is logged, when set.
    std::function<void()> mOnBeginBlock;

private:
    CRecordingTarget(vdl::gal::CRenderAPI* api, vdl::gal::CViewportStackBase* stack,
                     vdl::gal::CStateManagerBase* state);
    std::string Texture(const vdl::gal::CTextureBase* texture) const;
    std::string Instance(const vdl::gal::CShaderInstance* instance) const;

    std::vector<std::pair<const void*, std::string>> mNames;
};

}  // namespace vdltest
