// Parameter binders: one record per shader per pass over the objects, each
// material written only with its own shader's entries, and a shared instance
// cloned on its first write only, never for a value it already holds.
#include <gtest/gtest.h>

#include <map>

#include "GfxSceneFixture.h"
#include "gal/CShaderInstance.h"
#include "gfx/CMaterial.h"
#include "gfx/CParamsBinder.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "res/CResLock.h"

using namespace vdl;

namespace {

// Gives each shader one record writing `value` into its first unsigned
// parameter; counts the records asked for.
class CCountingBinder : public gfx::CParamsBinder {
public:
    // _Update calls this to get the entries for a shader. The returned pointer and the address of
    // the value both point into std::map nodes, which do not move when records for further shaders
    // are inserted, so earlier records stay valid.
    const gfx::CShaderBinder* _GetBinder(const gal::CShaderInstance& instance, const dtl::any_ptr&) override {
        ++mAsked;
        gfx::CShaderBinder& record = mRecords[instance.mShader.Get()];
        // Replaces the record from the previous update; otherwise entries would pile up from one
        // Run to the next.
        record = gfx::CShaderBinder(instance.mShader.Get());
        const int index = UnsignedIndex(instance);
        // A shader without an unsigned parameter gets a record with no entries.
        if (index >= 0) record.Add(index, &mValues[instance.mShader.Get()]);
        return &record;
    }
    static int UnsignedIndex(const gal::CShaderInstance& instance) {
        for (uint32_t i = 0; i < instance.mParams.GetSize(); ++i)
            if (instance.mParams.GetType(i) == CPropTypeBuilder<unsigned int>::Type()) return int(i);
        return -1;
    }
    void Run(const std::vector<const gfx::CScnObj*>& objects) { _Update(objects, dtl::any_ptr()); }

    int mAsked = 0;
    std::map<const gal::CShader*, gfx::CShaderBinder> mRecords;
    std::map<const gal::CShader*, unsigned int> mValues;
};

class ParamsBinder : public gfxtest::GfxScene {};

// Needs a material whose shader has an unsigned parameter, since the index is not checked here;
// the test asserts that before its first call. The fallback differs from the 7, 8 and 9 written
// below, so a missing value fails the comparison.
unsigned int ValueOf(const gfx::CMaterial& material) {
    const int index = CCountingBinder::UnsignedIndex(*material.GetInstance());
    const void* value = material.Value(index, CPropTypeBuilder<unsigned int>::Type(), false);
    return value != nullptr ? *static_cast<const unsigned int*>(value) : 0xDEADu;
}

TEST_F(ParamsBinder, RecordPerShaderOwnEntriesAndOneClone) {
    // Both objects' visuals draw one mesh file.
    const GVec3<float> lo(0, 0, 0), hi(1, 1, 1);
    Write("binder.qnt", gfxtest::MeshText({lo, GVec3<float>(1, 0, 0), GVec3<float>(0, 1, 0)}, {0, 1, 2}, {{"m", 0, 3}}, lo, hi));
    std::vector<gfxVisual> visuals;
    for (int i = 0; i < 2; ++i) {
        visuals.push_back(MeshVisual("{ .Mesh MESH .Materials { .m { .ShaderType Flat } } }", "binder.qnt"));
        ASSERT_FALSE(visuals.back().IsEmpty());
        // Drops the materials that came with the visual, so that the two added below are the only
        // ones bound and the record count is predictable.
        visuals.back().Get()->mMaterials.clear();
    }
    const gal::CGeometry* mesh = visuals[0].Get()->GetGeometry();
    dtl::CRefPtr<gfx::CMaterial> flat = Material(mesh, {0});
    const gfxMaterial made = Manager()->CreateMaterial(RenderManager().GetShader(gal::gid_GuiShader), res::CResRef(), mesh);
    dtl::CRefPtr<gfx::CMaterial> other(made.Get());
    ASSERT_TRUE(flat && other);
    ASSERT_NE(flat->GetInstance()->mShader.Get(), other->GetInstance()->mShader.Get()) << "two shaders";
    ASSERT_GE(CCountingBinder::UnsignedIndex(*flat->GetInstance()), 0) << "Flat has an unsigned parameter";
    ASSERT_GE(CCountingBinder::UnsignedIndex(*other->GetInstance()), 0) << "the GUI shader has an unsigned parameter";
    // Starting out shared is a precondition: without it there would be no clone to observe.
    ASSERT_TRUE(flat->IsShared());

    std::vector<dtl::CRefPtr<gfx::CScnFrame>> keep;
    std::vector<const gfx::CScnObj*> objects;
    for (int i = 0; i < 2; ++i) {
        keep.emplace_back(World()->CreateObject("o", res::CResLock(), nullptr, false));
        gfxScnObj object(static_cast<gfx::CScnObj*>(keep.back().Get()));
        gfx::CVisual* visual = visuals[i].Get();
        // The same two material objects go into both visuals. That makes four slots but only two
        // shaders, so a count of 2 further down shows that records are asked for per shader and
        // not per slot or object.
        visual->mMaterials.emplace_back(gfx::CMaterial::TName("a"), flat);
        visual->mMaterials.emplace_back(gfx::CMaterial::TName("b"), other);
        ASSERT_TRUE(object.AddVisual("v", visuals[i]));
        objects.push_back(object.Get());
    }
    const gal::CShaderInstance* sharedBefore = flat->GetInstance();
    CCountingBinder binder;
    // Primes the binder with the values the materials already hold, so that the first run has
    // nothing to change. This must precede Run, as a shader missing from the map would get 0.
    binder.mValues[flat->GetInstance()->mShader.Get()] = ValueOf(*flat);
    binder.mValues[other->GetInstance()->mShader.Get()] = ValueOf(*other);
    binder.Run(objects);
    EXPECT_TRUE(flat->IsShared()) << "binding the value a shared instance holds leaves it shared";
    EXPECT_EQ(flat->GetInstance(), sharedBefore);
    // Forgets the requests of the first run, so the counts of 2 and then 4 cover the two runs that
    // follow.
    binder.mAsked = 0;
    binder.mValues[flat->GetInstance()->mShader.Get()] = 7;
    binder.mValues[other->GetInstance()->mShader.Get()] = 9;
    binder.Run(objects);
    EXPECT_EQ(binder.mAsked, 2) << "one record per shader over both objects";
    EXPECT_EQ(ValueOf(*flat), 7u) << "Flat gets its own record's value only";
    EXPECT_EQ(ValueOf(*other), 9u) << "the GUI shader's material gets its own";
    EXPECT_FALSE(flat->IsShared()) << "the shared instance was cloned";
    EXPECT_NE(flat->GetInstance(), sharedBefore);
    // Remembered so that the next write can be told apart from a second clone: the value must
    // become 8 while this pointer stays the same.
    const gal::CShaderInstance* clone = flat->GetInstance();
    binder.mValues[flat->GetInstance()->mShader.Get()] = 8;
    binder.Run(objects);
    EXPECT_EQ(binder.mAsked, 4) << "records are asked again at each update";
    EXPECT_EQ(flat->GetInstance(), clone) << "a private instance is written in place";
    EXPECT_EQ(ValueOf(*flat), 8u);
}

}  // namespace
