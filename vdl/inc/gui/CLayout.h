// One loaded GUI screen: its controls, their sizes for the screen, focus and
// the routing of input to them.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "res/CResLock.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

class CGuiSystem;
class CTranslate;

class CLayout {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    explicit CLayout(CGuiSystem* system, const res::CResLock& screen = res::CResLock());
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    const GVec2<uint32_t>& GetCurrentSize() const { return mCurrentSize; }
    const GVec2<uint32_t>& GetDesignSize() const { return mDesignSize; }
    void SetSizes(const GVec2<uint32_t>& current, const GVec2<uint32_t>& design) {
        mCurrentSize = current;
        mDesignSize = design;
    }
    CGuiSystem* GetGuiSystem() const { return mGuiSystem; }
    CTranslate* GetTranslations() const;
    void RaiseAction(const TStr& action);

private:
    GVec2<uint32_t> mCurrentSize;
    GVec2<uint32_t> mDesignSize;
    CGuiSystem* mGuiSystem;
    res::CResLock mScreen;
};

}  // namespace gui
}  // namespace vdl
