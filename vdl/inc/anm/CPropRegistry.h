// Catalogue of animatable properties: names (records, addressed by index),
// value types with their table operations and raw codec makers, and the type
// names animation files use. Indices handed out stay valid for the
// registry's life. Main thread only.
#pragma once

#include <cstdint>

#include "anm/TFrameOps.h"
#include "anm/anmTypes.h"
#include "dtl/pair.h"
#include "dtl/svector.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace anm {

class IAnimCodec;

template <class S, class O>
class CRawCodec;
template <class S, class O>
class CRawStaticCodec;

class CPropRegistry {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TCopyFrame = void (*)(ptable&, const TArray<const void>&, const TArray<const TBindAnim>&);
    using TCopyBlendFrame = void (*)(ptable&, const TArray<const void>&, const TArray<const TBindAnim>&, float);
    using TCopyTables = void (*)(ptable&, const ptable&, const TArray<const TBindAnim>&);
    using TBlendTables = void (*)(ptable&, const ptable&, const TArray<const TBindMixer>&);
    using TBlendTablesWithFade = void (*)(ptable&, const ptable&, const TArray<const TBindMixer>&, float);
    using TCreateCodec = IAnimCodec* (*)();

    struct TRecord {
        TName name;
        uint32_t type;
    };
    struct TTypeData {
        const CPropType* type;
        TCopyFrame copyFrame;
        TCopyBlendFrame copyBlendFrame;
        TCopyTables copyTables;
        TBlendTables blendTables;
        TBlendTablesWithFade blendTablesWithFade;
        TCreateCodec createCodec;
        TCreateCodec createStaticCodec;
    };

    // Registers the built-in types (float, Vec3ub, Vec3f, Mat4x4f, quaternion),
    // the transforms "Positions", "Rotations", "Scales" and the built-in
    // properties, then the type names.
    CPropRegistry();
    CPropRegistry(const CPropRegistry&) = delete;
    CPropRegistry& operator=(const CPropRegistry&) = delete;

    // Record index of `name`; the record count when it is not registered.
    uint32_t FindByName(const TName& name) const;
    // Type index of `type`; the type count when it has no entry.
    uint32_t FindType(const CPropType* type) const;
    // False, nothing changed, when the type has no entry or the name exists.
    bool Add(const TName& name, const CPropType* type);
    // Registers under the type a type name stands for. False only when the
    // type name is unknown; a name already registered is accepted.
    bool Add(const TName& name, const TName& typeName);
    void AddPropType(const TName& typeName, const CPropType* type);
    void AddTransforms();

    template <class T>
    void AddType();

    uint32_t RecordCount() const { return records.size(); }
    uint32_t TypeCount() const { return types.size(); }
    // The type entry of record `index`; null for an index past the records.
    const TTypeData* TypeOfRecord(uint32_t index) const {
        return index < records.size() && records[index].type < types.size() ? &types[records[index].type] : nullptr;
    }

    dtl::svector<TRecord> records;
    dtl::svector<TTypeData> types;
    dtl::svector<dtl::pair<TName, const CPropType*>> typeNames;
    uint32_t sortedNames = 0;
};

}  // namespace anm
}  // namespace vdl

#include "anm/CRawCodec.h"

namespace vdl {
namespace anm {

template <class T>
void CPropRegistry::AddType() {
    const CPropType* type = CPropTypeBuilder<T>::Type();
    if (FindType(type) < types.size()) return;
    TTypeData data{type,
                   &CopyFrame<T>,
                   &CopyBlendFrame<T>,
                   &CopyTables<T>,
                   &BlendTables<T>,
                   &BlendTablesWithFade<T>,
                   &CRawCodec<T, T>::Create,
                   &CRawStaticCodec<T, T>::Create};
    types.push_back(data);
}

}  // namespace anm
}  // namespace vdl
