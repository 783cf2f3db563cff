// The GUI layers of the scene library. Only its start-up exists so far.
#pragma once

#include "dtl/CRefCount.h"

namespace vdl {
namespace gfx {

class CAPI;

class CGui : public dtl::CRefCount {
public:
    CGui() : mAPI(nullptr) {}
    // Stores the library root; true when it is not null.
    bool Init(CAPI* api) {
        mAPI = api;
        return api != nullptr;
    }
    CAPI* GetAPI() const { return mAPI; }

private:
    CAPI* mAPI;
};

}  // namespace gfx
}  // namespace vdl
