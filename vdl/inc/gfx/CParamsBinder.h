// Parameter binders: per-phase values written into named parameters of the
// shader instances of objects' materials, through one record per shader.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/any_ptr.h"

namespace vdl {
class CPropDef;
class CPropTableConst;
class CPropType;
namespace gal {
class CShader;
class CShaderInstance;
}  // namespace gal
namespace gfx {

class CScnFrame;
class CScnObj;
class CVisual;

// Entries to write into the materials that use one shader. The values are
// owned by the derived binder and must outlive the record's use.
class CShaderBinder {
public:
    static constexpr uint32_t kMaxEntries = 16;
    struct TEntry {
        int mIndex;           // into the shader instance's parameter table
        const void* mValue;   // of the parameter's property type
    };

    explicit CShaderBinder(const gal::CShader* shader = nullptr) : mCount(0), mEntries(), mShader(shader) {}
    // False (and nothing added) when full.
    bool Add(int index, const void* value);
    // Writes every entry into each material of the visual whose instance uses
    // this record's shader; a shared instance is replaced by a private clone
    // on its first write. A parameter that already holds the entry's value is
    // left alone. True.
    bool Update(CVisual* visual) const;

    // Whether slot `index` of `params` already has the bytes of `value`;
    // false for a type stored other than directly. `type` must be the entry's
    // own (params.GetType(index)): the slot is read as that type.
    static bool Holds(const CPropTableConst& params, uint32_t index, const CPropType* type, const void* value);

    uint32_t mCount;
    TEntry mEntries[kMaxEntries];
    const gal::CShader* mShader;
};

class CParamsBinder {
public:
    virtual ~CParamsBinder() = default;

protected:
    // The record for the instance's shader, asked once per shader per _Update;
    // null skips that shader.
    virtual const CShaderBinder* _GetBinder(const gal::CShaderInstance& instance, const dtl::any_ptr& context) = 0;

    // For every object, visual and material, in order: the shader's record
    // written into the visual; then the object's Update with no elapsed time.
    // Forgets the records at the end.
    void _Update(const std::vector<const CScnObj*>& objects, const dtl::any_ptr& context);
    void _Update(const std::vector<const CScnFrame*>& frames, const dtl::any_ptr& context);
    void _Clear();

    // The record of the instance's shader in `records` (indexed by shader
    // id), with its shader set; the list grows to cover a new id (and the
    // cached pointers are forgotten, since records may move). Null without a
    // shader.
    template <class TRecord>
    TRecord* _RecordFor(std::vector<TRecord>& records, const gal::CShaderInstance& instance) {
        const gal::CShader* shader = _ShaderOf(instance);
        if (shader == nullptr) return nullptr;
        const uint32_t id = _ShaderId(*shader);
        if (id >= records.size()) {
            records.resize(size_t(id) + 1);
            _Clear();
        }
        TRecord& record = records[id];
        record.mShader = shader;
        return &record;
    }
    static const gal::CShader* _ShaderOf(const gal::CShaderInstance& instance);
    static uint32_t _ShaderId(const gal::CShader& shader);
    // The parameter's slot in the instance's table, or -1 when it has none.
    static int32_t _ParamIndex(const gal::CShaderInstance& instance, const CPropDef& def);

private:
    void BindObject(CScnObj* object, const dtl::any_ptr& context);

    std::vector<const CShaderBinder*> mRecords;  // by shader id
};

}  // namespace gfx
}  // namespace vdl
