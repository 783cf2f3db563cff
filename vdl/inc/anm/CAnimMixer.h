// Blends one property table (the input) into another (the output) node by
// node: each output group is paired with the input group of the same node
// and parent, its entries with the input's entries of the same property, and
// the pairs are kept per property name so that one table operation blends
// all of a property's values. Bindings are rebuilt only when a table handle
// is replaced or a table's layout changes.
#pragma once

#include <cstdint>

#include "anm/CBindList.h"
#include "dtl/CRefCount.h"
#include "krt/ptable/CPropTable.h"

namespace vdl {
namespace anm {

class CAnimMixer : public dtl::CRefCount {
public:
    using TGroups = CBindList<TBindMixer>;

    CAnimMixer() = default;
    void DeleteMe() override;

    void SetTables(CPropTable& out, const CPropTableConst& in);
    void SetOutput(CPropTable& out);
    void SetInput(const CPropTableConst& in);
    void Update(float weight);

    static CAnimMixer* New();

    CPropTable output;
    CPropTableConst input;
    bool changed = false;
    int32_t outputLayout = -1;
    int32_t inputLayout = -1;
    TGroups groups;

private:
    void CheckChanges();
    void BindTables();
    uint32_t FindProperty(const ptable& in, const ptable& out, uint32_t entry) const;
    void AddBlendBind(const ptable& out, uint32_t i, const ptable& in, uint32_t j, float weight);
    void Blend(bool fade, float weight);
};

}  // namespace anm

class anmMixer {
public:
    anmMixer() = default;
    anmMixer(const anmMixer& other);
    anmMixer(CPropTable& out, const CPropTableConst& in);
    anmMixer& operator=(const anmMixer& other);
    ~anmMixer();

    void SetOutput(CPropTable& out);
    void SetInput(const CPropTableConst& in);
    void SetTables(CPropTable& out, const CPropTableConst& in);
    CPropTableConst GetOutput() const;
    CPropTableConst GetInput() const;
    void Update(float weight);
    anm::CAnimMixer* Get() const { return mMixer; }

private:
    bool Ensure();
    anm::CAnimMixer* mMixer = nullptr;
};

}  // namespace vdl
