// Factory of binary resources made from editable trees that live in memory,
// and the resource id that loads through it. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "res/CResFactory.h"

namespace vdl {
namespace res {

class EditRes;

// Descriptor: the tree (not owned), the creator's id and an optional name.
// Ordered by id only, so two descriptors with one id share one resource.
class CEditResDesc {
public:
    CEditResDesc() = default;
    CEditResDesc(const EditRes* tree, uint32_t id, const char* name = nullptr);
    virtual ~CEditResDesc() = default;

    // The name, else "From EditRes".
    virtual const char* GetSourceInfo() const;
    bool operator<(const CEditResDesc& other) const { return mId < other.mId; }

    const EditRes* mTree = nullptr;
    uint32_t mId = 0;
    dtl::svector<char> mName;  // with its NUL, or empty
};

class CEditResFactory : public CResFactory<CEditResFactory, CEditResDesc> {
public:
    CEditResFactory() : CResFactory("CEditResFactory") {}
    // Binarizes the descriptor's tree into `raw`; the tree is not changed.
    bool LoadRaw(const CEditResDesc& desc, CRawRes& raw) override;
    // Replaces the descriptor's tree by the resource's content; true.
    bool Save(const TKey* key, CRes* res);
};

template <class T>
class CResIdEditRes : public CResId<CEditResFactory, T> {
public:
    CResIdEditRes(const EditRes& tree, uint32_t id, const CResManager* manager)
        : CResId<CEditResFactory, T>(CEditResDesc(&tree, id), FactoryOf(manager)) {}

private:
    static CEditResFactory* FactoryOf(const CResManager* manager) {
        return manager != nullptr
                   ? static_cast<CEditResFactory*>(manager->FindFactory(dtl::TypeId<CEditResFactory>()))
                   : nullptr;
    }
};

}  // namespace res
}  // namespace vdl
