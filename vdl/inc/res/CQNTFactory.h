// The factory of binary resource files, and the resource id that libraries
// load through. Main thread only.
#pragma once

#include "res/CQNTDesc.h"
#include "res/CRes.h"
#include "res/CResFactory.h"

namespace vdl {
class resFileId;
namespace res {

class CQNTFactory : public CResFactory<CQNTFactory, CQNTDesc> {
public:
    CQNTFactory() : CResFactory("CQNTFactory") {}

    // Loads the descriptor's file (path, name, extension of its unique id's
    // file) by its lower-cased full name. False for an empty id or a file that
    // does not open or load.
    bool LoadRaw(const CQNTDesc& desc, CRawRes& raw) override;
    // Writes the resource back, uncompressed, to the file LoadRaw reads.
    bool Save(const TKey* key, CRes* res);
    // Called at the scene graph's shut-down; changes and reports nothing.
    void DumpLoadedResources() {}
};

// Binary-file resource id: the descriptor of a file with the manager's binary
// factory (null when the manager has none).
template <class T>
class CResIdQNT : public CResId<CQNTFactory, T> {
public:
    CResIdQNT(const resFileId& file, const CResManager* manager)
        : CResId<CQNTFactory, T>(CQNTDesc(file), FactoryOf(manager)) {}
    CResIdQNT(const CQNTDesc& desc, const CResManager* manager)
        : CResId<CQNTFactory, T>(desc, FactoryOf(manager)) {}

private:
    static CQNTFactory* FactoryOf(const CResManager* manager) {
        return manager != nullptr
                   ? static_cast<CQNTFactory*>(manager->FindFactory(dtl::TypeId<CQNTFactory>()))
                   : nullptr;
    }
};

}  // namespace res
}  // namespace vdl
