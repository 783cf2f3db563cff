// Walk callback that converts a binary node into an editable tree. Internal to
// the EditRes constructors from binary resources.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "res/CRes.h"
#include "res/EditRes.h"

namespace vdl {
namespace res {

class MyConvertEnumerate : public CRes::IEnumerate {
public:
    MyConvertEnumerate(EditRes* target, const CRes* source);
    ~MyConvertEnumerate() override;

    bool OnOpen(const CResData& node) override;
    bool OnDictOpen(const CResData& cell) override;
    bool OnDictClose(const CResData& cell) override;
    bool OnArrayOpen(const CResData& cell) override;
    bool OnArrayClose(const CResData& cell) override;
    bool OnRefOpen(const CResData& cell) override;
    bool OnRefClose(const CResData& cell) override;
    bool OnFnOpen(const CResData& cell) override;
    bool OnFnClose(const CResData& cell) override;
    bool OnKey(const CResData& cell) override;
    bool OnVal(const CResData& cell) override;

    // A new editable cell for a leaf (or the converted target of a
    // reference); null for containers and unknown types.
    EditResRef ConvertVal(const CResData& cell);
    // Turns the placeholders of the references met into reference cells or copies.
    void ResolveRefs();

private:
    uint32_t Number(const CResData& cell) const;
    void File(uint32_t number, const EditResRef& cell);
    void Attach(const EditResRef& cell);

    EditRes* mTarget;
    const CRes* mSource;
    dtl::svector<EditResRef> mConverted;
    dtl::svector<EditResRef> mRefCells;
    dtl::svector<const CResData*> mRefSources;
    dtl::svector<EditResRef> mStack;
    dtl::svector<EditResRef> mKeys;
};

}  // namespace res
}  // namespace vdl
