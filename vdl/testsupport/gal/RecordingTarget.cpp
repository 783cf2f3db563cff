/*
 * Writes a text line for each intercepted render call and forwards the call to the base target, so
 * drawing still takes place. Textures and shader instances appear under names registered
 * beforehand, which keeps lines the same from run to run. The forwarding calls name the base class
 * explicitly; a plain virtual call would come straight back here.
 */
#include "RecordingTarget.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "gal/OpenGL_ES/CViewportStack.h"
#include "krt/mem/Mem.h"

namespace vdltest {

using namespace vdl;

namespace {

// The attribute lets the compiler check arguments against the format, as it does for printf.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
    // Longer text is cut to 255 characters plus the terminator, so long names can lose the end of
    // a log line.
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

}  // namespace

CRecordingTarget* CRecordingTarget::Create(gal::CRenderAPI* api) {
    // The base target's destructor returns both to pool 2.
    void* stackMemory = krt::mem::Alloc(sizeof(gal::GLES::CViewportStack), 2);
    void* stateMemory = krt::mem::Alloc(sizeof(gal::GLES::CStateManager), 2);
    // Both blocks are obtained before either object is constructed, so a failure has only raw
    // memory to give back and no destructor to run.
    if (stackMemory == nullptr || stateMemory == nullptr) {
        krt::mem::Free(stackMemory);
        krt::mem::Free(stateMemory);
        return nullptr;
    }
    auto* stack = new (stackMemory) gal::GLES::CViewportStack(api);
    auto* state = new (stateMemory) gal::GLES::CStateManager();
    return new CRecordingTarget(api, stack, state);
}

CRecordingTarget::CRecordingTarget(gal::CRenderAPI* api, gal::CViewportStackBase* stack,
                                   gal::CStateManagerBase* state)
    : gal::GLES::CRenderTarget(api, stack, state) {}

// Textures and instances share one list keyed by address. Lookup takes the first match, so naming
// the same address again does not replace the earlier name. The pointers are only compared, never
// followed.
void CRecordingTarget::NameTexture(const gal::CTextureBase* texture, const std::string& name) {
    mNames.emplace_back(texture, name);
}
void CRecordingTarget::NameInstance(const gal::CShaderInstance* instance, const std::string& name) {
    mNames.emplace_back(instance, name);
}

std::string CRecordingTarget::Texture(const gal::CTextureBase* texture) const {
    if (texture == nullptr) return "null";
    for (const auto& entry : mNames)
        if (entry.first == texture) return entry.second;
    return "texture";
}

std::string CRecordingTarget::Instance(const gal::CShaderInstance* instance) const {
    for (const auto& entry : mNames)
        if (entry.first == instance) return entry.second;
    // An address differs between runs, so name the instance before comparing its lines with fixed
    // text.
    return Fmt("%p", static_cast<const void*>(instance));
}

void CRecordingTarget::SetViewport(int x, int y, unsigned int width, unsigned int height, float depthMin,
                                   float depthMax) {
    // For example, a 320 by 480 viewport at the origin with depth 0 to 1 logs "Viewport 0 0 320
    // 480 0 1".
    mLog.push_back(Fmt("Viewport %d %d %u %u %g %g", x, y, width, height, depthMin, depthMax));
    CRenderTarget::SetViewport(x, y, width, height, depthMin, depthMax);
}
bool CRecordingTarget::PushViewport() {
    mLog.push_back("PushViewport");
    return CRenderTarget::PushViewport();
}
bool CRecordingTarget::PopViewport() {
    mLog.push_back("PopViewport");
    return CRenderTarget::PopViewport();
}
void CRecordingTarget::SetColorTarget(const gal::CTextureBase* texture) {
    mLog.push_back("ColorTarget " + Texture(texture));
    CRenderTarget::SetColorTarget(texture);
}
void CRecordingTarget::SetDepthTarget(const gal::CTextureBase* texture) {
    mLog.push_back("DepthTarget " + Texture(texture));
    CRenderTarget::SetDepthTarget(texture);
}
void CRecordingTarget::Clear(const gal::TColor& color, float depth, unsigned int stencil, unsigned int flags) {
    mLog.push_back(Fmt("Clear %g %g %g %g %g %u %u", color.r, color.g, color.b, color.a, depth, stencil, flags));
    CRenderTarget::Clear(color, depth, stencil, flags);
}
// Unlike the other calls, this one is logged after the base has run, because the line ends in its
// result. Anything the hook or the base logs therefore comes before the BeginBlock line. A refused
// block is logged too.
bool CRecordingTarget::BeginBlock(const galPass& pass) {
    if (mOnBeginBlock) mOnBeginBlock();
    const bool begun = CRenderTarget::BeginBlock(pass);
    mLog.push_back(Fmt("BeginBlock %s %d %s", pass.mName.GetText(), pass.mIndex, begun ? "ok" : "refused"));
    return begun;
}
void CRecordingTarget::Commit(const gal::CShaderInstance& instance, const GVec2<unsigned int>& range,
                              const GMat3x4<float>* world) {
    // The line tells whether a world matrix was given, but not its values.
    mLog.push_back(Fmt("CommitRange %s %u %u", Instance(&instance).c_str(), range.x, range.y) +
                   (world != nullptr ? " world" : ""));
    CRenderTarget::Commit(instance, range, world);
}
void CRecordingTarget::Commit(const gal::CShaderInstance& instance, unsigned int subset, const GMat3x4<float>* world,
                              const dtl::TBaseStrideIterator& bones, const char* data, unsigned int sortKey,
                              const gal::CGeometry* mesh) {
    // World matrix, bones, data and mesh are left out of the line, so commits differing only in
    // those look alike in the log.
    mLog.push_back(Fmt("Commit %s %u %u", Instance(&instance).c_str(), subset, sortKey));
    CRenderTarget::Commit(instance, subset, world, bones, data, sortKey, mesh);
}
void CRecordingTarget::CommitSubsets(const gal::CShaderInstance& instance, const uint32_t* ids,
                                     const uint32_t* idsEnd, uint32_t subsets, const GMat3x4<float>* world,
                                     const dtl::TBaseStrideIterator& bones, const char* data, unsigned int sortKey,
                                     const gal::CGeometry* mesh) {
    // Ids at or beyond subsets are skipped, neither logged nor drawn: with subsets 3, ids 0, 5, 2
    // give commits for 0 and 2. Order and duplicates are kept, and an empty range does nothing.
    for (; ids != idsEnd; ++ids) {
        if (*ids < subsets) Commit(instance, *ids, world, bones, data, sortKey, mesh);
    }
}
void CRecordingTarget::EndBlock() {
    mLog.push_back("EndBlock");
    CRenderTarget::EndBlock();
}
bool CRecordingTarget::Blit(const gal::CShaderInstance& instance, const galPass& pass,
                            const gal::CTextureBase* target, bool clear, const GMat3x4<float>& world2Cam) {
    // The last field is 1 when a clear was asked for and 0 otherwise; the base's result is
    // returned but not logged.
    mLog.push_back(Fmt("Blit %s %s %d %s %d", Instance(&instance).c_str(), pass.mName.GetText(), pass.mIndex,
                       Texture(target).c_str(), clear ? 1 : 0));
    return CRenderTarget::Blit(instance, pass, target, clear, world2Cam);
}

}  // namespace vdltest
