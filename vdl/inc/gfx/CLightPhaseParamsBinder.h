// Writes the first two lights of a light group into "LightDir0/1" (directional
// lights), "LightPos0/1" (other kinds, world position) and "LightColor0/1"
// (diffuse) of every material of the group's objects.
#pragma once

#include <vector>

#include "gal/TColor.h"
#include "gfx/CLightPhase.h"
#include "gfx/CParamsBinder.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"

namespace vdl {
namespace gfx {

class CLightPhaseParamsBinder : public CParamsBinder {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    // One shader's parameter indexes (-1 when absent) and the values of the
    // group being bound; the entries point into the record itself.
    class CBinder : public CShaderBinder {
    public:
        int mDirParams[2] = {-1, -1};
        int mPosParams[2] = {-1, -1};
        int mColorParams[2] = {-1, -1};
        GVec3<float> mVectors[2];
        gal::TColor mColors[2];
        bool mValid = false;        // one of the six parameters exists
        bool mInitialised = false;  // the indexes have been looked up
    };

    // "LightDir0".."LightDir3", "LightPos0".."LightPos3",
    // "LightColor0".."LightColor3"; only the first two of each are bound.
    static const char* const kDirNames[4];
    static const char* const kPosNames[4];
    static const char* const kColorNames[4];

    // Binds the group's lights into the materials of its objects, then
    // updates each object with no elapsed time.
    void Update(const CLightPhase::CGroup& group);

    // Records by shader id (a record not yet met is not initialised).
    const std::vector<CBinder>& GetBinders() const { return mBinders; }

protected:
    const CShaderBinder* _GetBinder(const gal::CShaderInstance& instance, const dtl::any_ptr& context) override;

private:
    std::vector<CBinder> mBinders;
};

}  // namespace gfx
}  // namespace vdl
