/*
 * Keeps the table of known property types, the list of named properties that refer to them by
 * index, and a lookup from type names to types. The constructor registers types before the
 * properties that use them, since a property whose type is not in the table is refused. Type names
 * are held as a sorted front part with an unsorted tail, which the lookup by name searches in
 * turn. The text functions at the top print a count or a fixed message.
 */
#include "anm/CPropRegistry.h"

#include <cstdio>

#include "anm/anmIds.h"
#include "dtl/sort.h"

namespace vdl {

namespace {
const char kNoText[] = "vdl::dtl::TToStr not specialized for this type.";

// A null buffer or a size below 1 is left alone; otherwise the text is cut to fit and terminated.
// The buffer is returned in either case.
char* FixedText(char* buffer, int size) {
    if (buffer != nullptr && size > 0) std::snprintf(buffer, size_t(size), "%s", kNoText);
    return buffer;
}
}  // namespace

char* PropToStr(char* buffer, int size, const GVec3<unsigned char>&) { return FixedText(buffer, size); }
char* PropToStr(char* buffer, int size, const anmPropsGroup& value) { return PropToStr(buffer, size, value.count); }
char* PropToStr(char* buffer, int size, const anmPropHeader& value) { return PropToStr(buffer, size, value.count); }
char* PropToStr(char* buffer, int size, const anmBoneHeader& value) { return PropToStr(buffer, size, value.count); }

namespace anm {

namespace {
// Orders by name alone, the same comparison that the binary search in Add relies on.
struct TNameLess {
    bool operator()(const dtl::pair<CPropRegistry::TName, const CPropType*>& a,
                    const dtl::pair<CPropRegistry::TName, const CPropType*>& b) const {
        return a.first < b.first;
    }
};
}  // namespace

CPropRegistry::CPropRegistry() {
    types.reserve(7);
    // Room for the three transforms and the seven properties added below.
    records.reserve(10);
    AddType<float>();
    AddType<GVec3<unsigned char>>();
    AddType<GVec3<float>>();
    AddType<GMat4x4<float>>();
    // Must precede the bone rotation below: the quaternion type is registered only in here, and
    // Add would refuse it otherwise.
    AddTransforms();
    Add(gid_BonePos, CPropTypeBuilder<GVec3<float>>::Type());
    Add(gid_BoneRot, CPropTypeBuilder<numeric::TQuaternion<float>>::Type());
    Add(gid_Fov, CPropTypeBuilder<float>::Type());
    Add(gid_AspectRatio, CPropTypeBuilder<float>::Type());
    Add(gid_SHr, CPropTypeBuilder<GMat4x4<float>>::Type());
    Add(gid_SHg, CPropTypeBuilder<GMat4x4<float>>::Type());
    Add(gid_SHb, CPropTypeBuilder<GMat4x4<float>>::Type());
    AddPropType(gid_float, CPropTypeBuilder<float>::Type());
    AddPropType(gid_Vec3ub, CPropTypeBuilder<GVec3<unsigned char>>::Type());
    AddPropType(gid_Vec3f, CPropTypeBuilder<GVec3<float>>::Type());
    AddPropType(gid_Mat4x4f, CPropTypeBuilder<GMat4x4<float>>::Type());
}

void CPropRegistry::AddTransforms() {
    AddType<GVec3<float>>();
    AddType<numeric::TQuaternion<float>>();
    AddType<GVec3<float>>();
    records.reserve(records.size() + 3);
    const uint32_t vec = FindType(CPropTypeBuilder<GVec3<float>>::Type());
    const uint32_t quat = FindType(CPropTypeBuilder<numeric::TQuaternion<float>>::Type());
    const TRecord transforms[3] = {{TName(gid_Positions), vec}, {TName(gid_Rotations), quat}, {TName(gid_Scales), vec}};
    // Each goes in at its own index from the front, so the three keep their order and records
    // already present move back by three.
    for (uint32_t i = 0; i < 3; ++i) records.insert_array(records.begin() + i, 1, &transforms[i]);
}

uint32_t CPropRegistry::FindByName(const TName& name) const {
    for (uint32_t i = 0; i < records.size(); ++i) {
        if (records[i].name == name) return i;
    }
    return records.size();
}

// Compares addresses, not contents. As in FindByName, the table's size means not found.
uint32_t CPropRegistry::FindType(const CPropType* type) const {
    for (uint32_t i = 0; i < types.size(); ++i) {
        if (types[i].type == type) return i;
    }
    return types.size();
}

// Refuses an unregistered type and a name already in use, so the first record of a name stays.
bool CPropRegistry::Add(const TName& name, const CPropType* type) {
    const uint32_t t = FindType(type);
    if (t >= types.size() || FindByName(name) < records.size()) return false;
    records.push_back(TRecord{name, t});
    return true;
}

// The result tells whether the type name is known. A property name that is already present keeps
// its existing record.
bool CPropRegistry::Add(const TName& name, const TName& typeName) {
    const CPropType* type = nullptr;
    uint32_t low = 0, high = sortedNames;
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (typeNames[middle].first < typeName) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < sortedNames && typeNames[low].first == typeName) type = typeNames[low].second;
    // Names added since the last sort lie behind the sorted part and need a linear scan.
    for (uint32_t i = sortedNames; type == nullptr && i < typeNames.size(); ++i) {
        if (typeNames[i].first == typeName) type = typeNames[i].second;
    }
    if (type == nullptr) return false;
    Add(name, type);
    return true;
}

void CPropRegistry::AddPropType(const TName& typeName, const CPropType* type) {
    const uint32_t count = typeNames.size();
    // Sorts once more than a quarter of over 16 names are unsorted. If all were sorted at 17, the
    // next sort comes at 23, where 23 / 4 = 5 is below the 6 new ones. The name being added is
    // appended afterwards and so starts out in the tail.
    if (count > 16 && count / 4 < count - sortedNames) {
        dtl::__heapsort(typeNames.data(), count, TNameLess());
        sortedNames = count;
    }
    typeNames.push_back(dtl::pair<TName, const CPropType*>{typeName, type});
}

}  // namespace anm
}  // namespace vdl
