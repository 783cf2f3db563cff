// Root of the resource system: owns the factories (filed under the type key of
// each factory's class) and lists every resource a factory created, so that
// a Garbage pass can collect those nobody references or locks. Nothing is
// collected unless a caller asks. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/pair.h"
#include "dtl/svector.h"

namespace vdl {
namespace res {

class CRes;
class IResFactory;

class CResManager {
public:
    CResManager() = default;
    // Releases the lists only: call Done first.
    ~CResManager() = default;
    CResManager(const CResManager&) = delete;
    CResManager& operator=(const CResManager&) = delete;

    // Runs Done when already initialised, then reserves room for 2048
    // resources and 4 factories. Always true.
    bool Init();
    // Files `factory` (from krt::mem, destroyed and freed by Done) under `key`
    // and sets its manager; no check for an existing key. Returns the factory.
    IResFactory* AddFactory(dtl::TTypeId key, IResFactory* factory);
    // The first factory filed under `key`, or null.
    IResFactory* FindFactory(dtl::TTypeId key) const;
    // Appends a resource (called by a factory on creation); the new count.
    int Register(CRes* res);
    // One pass over the list (any argument but 0): collects each resource with
    // no reference and no lock whose Collect agrees; the last entry moves into
    // a freed slot. The number collected.
    int Garbage(int pass);
    // Collects until nothing more goes, forgets the rest, destroys the
    // factories. Nothing on a manager that is not initialised.
    void Done();

    // Changes whenever a resource may have been destroyed or a factory came or
    // went (Init, AddFactory, a Garbage pass that collected, Done): a raw
    // resource pointer kept with the value it had is still the one the
    // factories would find while the value stays.
    uint32_t mGeneration = 0;
    bool mInitialised = false;
    dtl::svector<CRes*> mResources;
    dtl::svector<dtl::pair<dtl::TTypeId, IResFactory*>> mFactories;
};

}  // namespace res
}  // namespace vdl
