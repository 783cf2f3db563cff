/*
 * Adding, fading and drawing all work on the same two lists, one for lines and one for spheres.
 * Append and Fade are shared templates, so both kinds follow one set of rules and differ only in
 * their fade factor. OnFrame only reads the lists, so an entry's lifetime depends on ticks and not
 * on how many frames are drawn.
 */
#include "debug/CDebugDrawer.h"

#include <algorithm>

#include "krt/dbg/Debug.h"
#include "krt/dbg/IGuiDebugObj.h"

namespace vdl {
namespace GR4 {

bool gDrawPhysicsMap = false;
bool gDrawLogicMap = false;

namespace {

constexpr float kLineFade = 0.95f;
constexpr float kSphereFade = 0.9f;
constexpr float kMinAlpha = 0.05f;

template <class T>
void Append(std::vector<T>& entries, const T& entry) {
    entries.push_back(entry);
    // The new entry is added before the trim, so it survives and index 0, the oldest, goes.
    if (entries.size() > CDebugDrawer::kMaxEntries) entries.erase(entries.begin());
}

template <class T>
void Fade(std::vector<T>& entries, float factor) {
    for (T& entry : entries) entry.mColor.w *= factor;
    // The comparison is strict, and it runs only on ticks: an entry added with an alpha under the
    // limit is still drawn by frames before the next tick.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const T& e) { return e.mColor.w < kMinAlpha; }),
                  entries.end());
}

}  // namespace

void CDebugDrawer::AddLine(const GVec3<float>& from, const GVec3<float>& to, const GVec4<float>& color) {
    Append(mLines, TLine{from, to, color});
}

void CDebugDrawer::AddSphere(const GVec3<float>& centre, float radius, int32_t segments, int32_t meridians,
                             const GVec4<float>& color) {
    Append(mSpheres, TSphere{centre, radius, segments, meridians, color});
}

void CDebugDrawer::OnTick() {
    Fade(mLines, kLineFade);
    Fade(mSpheres, kSphereFade);
}

void CDebugDrawer::OnFrame() {
    krt::dbg::IGuiDebugObj* drawer = krt::dbg::GetFirstGuiDebugObj();
    if (drawer == nullptr) return;
    for (const TLine& line : mLines) drawer->DrawLine(line.mFrom, line.mTo, line.mColor);
    const GVec4<float> noFill(0.0f, 0.0f, 0.0f, 0.0f);
    for (const TSphere& sphere : mSpheres) {
        drawer->DrawSphere(sphere.mCentre, sphere.mRadius, sphere.mSegments, sphere.mMeridians, sphere.mColor, noFill);
    }
}

}  // namespace GR4
}  // namespace vdl
