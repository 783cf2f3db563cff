// The pass-script commands that read graphics data, compiled with the render
// manager's compiler against a shader's parameter table and the globals.
#include "gal/script/GalScript.h"

#include <gtest/gtest.h>

#include <string>

#include "GalTestSupport.h"
#include "ScriptNotation.h"
#include "gal/CGeometry.h"
#include "gal/CShader.h"
#include "gal/CTexture.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/script/CScript.h"
#include "res/CResLock.h"

using namespace vdl;
using THStr = krt::HashString<krt::CHStrMgrNS>;
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;
using TGeometryRef = dtl::CRefPtrConst<gal::CGeometry>;

namespace {

// Compiles short pass scripts with the manager's compiler and evaluates them against a parameter
// table that the tests change between runs. Compile fills mScript and the compile record mData,
// and Run then evaluates mScript and hands back what it returned. Both work through static members
// of krt::CContext, which SetUp points at this fixture and TearDown clears. A test must therefore
// compile successfully before it calls Run, with a slot type that matches the script's result.
class PassScript : public galtest::NullGalTest {
protected:
    void SetUp() override {
        galtest::NullGalTest::SetUp();
        // The order of the Add calls fixes the indices that the tests use: Geometry 0, Count 1,
        // Level 2, Diffuse 3, Alpha 4, Mode 5. A new parameter belongs at the end, or the SetValue
        // calls and the recorded indices no longer match.
        mParams.Add(PropDefOf<TGeometryRef>("Geometry"), TGeometryRef());
        mParams.Add(PropDefOf<unsigned int>("Count"), 3u);
        mParams.Add(PropDefOf<int>("Level"), -2);
        mParams.Add(PropDefOf<TTextureRef>("Diffuse"), TTextureRef());
        mParams.Add(PropDefOf<float>("Alpha"), 0.5f);
        mParams.Add(PropDefOf<THStr>("Mode"), THStr("fast"));
        // The tables are fetched after the last Add, when the set of parameters is complete.
        mContext.mParams = static_cast<const CPropTableConst&>(mParams).GetTable();
        mContext.mGlobals = static_cast<const CPropTableConst&>(Manager().GetGlobalTable()).GetTable();
        krt::CContext::mDataPtr = &mContext;
    }
    void TearDown() override {
        // These statics outlive the fixture, while they refer to its mContext and to slots local
        // to a test. They are cleared before anything they point to goes away.
        krt::CContext::mDataPtr = nullptr;
        krt::CContext::mReturnPtr = nullptr;
        mScript.reset();
        // An empty table drops any texture or geometry handle a test left in it, ahead of the base
        // teardown.
        mParams = CPropTable();
        galtest::NullGalTest::TearDown();
    }
    // Compiles into mScript with a fresh compile record.
    template <class T>
    bool Compile(const std::string& text, T* slot, bool withData = true) {
        // The record starts empty on each compile, so its sizes count the reads of one script
        // only.
        mData = gal::CCompilerData();
        mScript = std::make_unique<krt::CScript>();
        mResource = restest::MakeResource(text);
        // The return slot is set before compiling, with the type of the value the script is to
        // return.
        krt::CContext::mReturnPtr = slot;
        // mExit is shared by all scripts, so it is cleared here and in Run to keep one evaluation
        // from affecting the next.
        krt::CContext::mExit = false;
        return Manager().GetCompiler().Compile(res::CResLock(mResource.get()), *mScript,
                                                withData ? dtl::any_ptr(&mData) : dtl::any_ptr());
    }
    // The start value shows whether the script returned at all: if no Return is reached, it comes
    // back unchanged. Callers pick a number the script cannot produce, such as 9 where 0 and 1 are
    // possible.
    template <class T>
    T Run(T start) {
        T slot = start;
        krt::CContext::mReturnPtr = &slot;
        krt::CContext::mExit = false;
        mScript->Eval();
        return slot;
    }

    CPropTable mParams;
    gal::CContext mContext;
    gal::CCompilerData mData;
    std::unique_ptr<krt::CScript> mScript;
    std::unique_ptr<res::CUnmanagedRes> mResource;
};

}  // namespace

TEST_F(PassScript, CompileResultsOfTheReadCommands) {
    struct Case {
        const char* text;
        bool compiles;
    };
    // Every script in this test is compiled against an unsigned slot, and none is run. The handles
    // in the table are null throughout, so the results depend on types and names, not on values.
    unsigned int unsignedSlot = 0;
    const Case unsignedCases[] = {
        {"(Return (Get #Count))", true},
        {"(Return (Get #count))", true},            // names ignore letter case
        {"(Return (Get #Missing))", false},         // no such parameter
        {"(Return (Get #Count #Level))", false},    // two children
        {"(Return (Get 5u))", false},               // not an identifier
        {"(Return (Get #Alpha))", false},           // floats are not readable
        {"(Return (GetGlobal #Frame))", true},
        {"(Return (GetGlobal #Cam2View))", false},  // a matrix pointer
        {"(Return (GetGlobal #Count))", false},     // parameters are not globals
        {"(Return (GetSemantics (Get #Geometry)))", true},
        {"(Return (GetSemantics (Get #Diffuse)))", false},
        {"(Return (HasSemantics 2u (Get #Geometry)))", false},  // operands reversed
    };
    for (const Case& c : unsignedCases) {
        EXPECT_EQ(Compile(c.text, &unsignedSlot), c.compiles) << c.text;
    }
    // The branch behind nil is the one taken when the condition fails, as the run with a null
    // texture in HandleTestsSeeTheCurrentValues shows.
    EXPECT_TRUE(Compile("(If (HasTexture (Get #Diffuse)) (Return 1u) nil (Return 0u))", &unsignedSlot));
    EXPECT_FALSE(Compile("(If (HasTexture (Get #Count)) (Return 1u))", &unsignedSlot)) << "wrong operand type";
    EXPECT_FALSE(Compile("(If (HasTexture) (Return 1u))", &unsignedSlot));
    // The same text compiles as the first row of the table, so the missing record is the only
    // difference.
    EXPECT_FALSE(Compile("(Return (Get #Count))", &unsignedSlot, false)) << "Get needs the compile record";
    EXPECT_FALSE(Compile("(If (Not (HasTexture (Get #Diffuse))) (Return 1u))", &unsignedSlot)) << "no Not command";
}

TEST_F(PassScript, ReadsFollowTheTableWithoutRecompiling) {
    unsigned int slot = 0;
    ASSERT_TRUE(Compile("(Seq (Return (Get #Count)) (Return (Get #Count)))", &slot));
    EXPECT_EQ(mData.mParams.size(), 2u) << "each compiled Get records its index, duplicates kept";
    // Count was the second parameter added, hence index 1.
    EXPECT_EQ(mData.mParams[0], 1u);
    EXPECT_EQ(mData.mParams[1], 1u);
    EXPECT_EQ(Run(0u), 3u);
    // Changes the value by index, with no Compile before the next Run.
    mParams.SetValue<unsigned int>(1, 42u);
    EXPECT_EQ(Run(0u), 42u) << "the script reads the table at run time";

    ASSERT_TRUE(Compile("(Return (GetGlobal #Frame))", &slot));
    ASSERT_EQ(mData.mGlobals.size(), 1u);
    // Global reads go into mGlobals, and the new compile has dropped the two entries of the script
    // before.
    EXPECT_EQ(mData.mParams.size(), 0u);
    Target().BeginRender();
    EXPECT_EQ(Run(0u), Target().GetFrame());

    // The slot is an int because Level is one, and -2 would not survive as an unsigned value.
    int level = 0;
    ASSERT_TRUE(Compile("(Return (Get #Level))", &level));
    EXPECT_EQ(Run(0), -2);
    THStr mode;
    ASSERT_TRUE(Compile("(Return (Get #Mode))", &mode));
    // The table holds "fast", so this equality also shows that hashed strings ignore letter case.
    EXPECT_EQ(Run(THStr()), THStr("FAST"));
}

TEST_F(PassScript, HandleTestsSeeTheCurrentValues) {
    unsigned int variation = 0;
    ASSERT_TRUE(Compile("(If (HasTexture (Get #Diffuse)) (Return 1u) nil (Return 0u))", &variation));
    // A result of 0 rather than 9 shows that the else branch ran.
    EXPECT_EQ(Run(9u), 0u) << "a null texture";
    dtl::CRefPtr<gal::CTexture> texture(Manager().CreateTexture("t", gal::TReloadFn(), dtl::any(), false));
    mParams.SetValue<TTextureRef>(3, TTextureRef(texture.Get()));
    // The script is the one compiled above. Only the handle in the table has changed.
    EXPECT_EQ(Run(9u), 1u) << "a texture is set";

    unsigned int mask = 99;
    ASSERT_TRUE(Compile("(Return (GetSemantics (Get #Geometry)))", &mask));
    EXPECT_EQ(Run(99u), 0u) << "no geometry";
    dtl::CRefPtr<gal::CGeometry> geometry(Manager().CreateGeometry("g", gal::TReloadFn(), dtl::any(), false));
    // Six floats are two vertices of three, 12 bytes apart. Each component gives its start and its
    // end, and SEM_END closes the list.
    const float positions[6] = {};
    const float normals[6] = {};
    const gal::Geometry::TComponent components[] = {
        {gal::Geometry::SEM_POSITION, dtl::TypeId<float>(), positions, positions + 6, 12},
        {gal::Geometry::SEM_NORMAL, dtl::TypeId<float>(), normals, normals + 6, 12},
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0},
    };
    ASSERT_TRUE(geometry->Init(gal::Geometry::PRIMITIVE_TRIANGLES, components, gal::Geometry::FORMAT_DEFAULT));
    mParams.SetValue<TGeometryRef>(0, TGeometryRef(geometry.Get()));
    // Positions are bit 1 and normals bit 2, so the mask is 2 | 4 = 6.
    EXPECT_EQ(Run(99u), 2u | 4u) << "positions and normals";
    // The table lets go of both handles while the local references still hold the objects.
    mParams.SetValue<TTextureRef>(3, TTextureRef());
    mParams.SetValue<TGeometryRef>(0, TGeometryRef());
}

TEST_F(PassScript, HasSemanticsTestsEveryWantedComponent) {
    unsigned int slot = 0;
    // The mask 34u is 2 + 32, positions and first colours, the same components that the list
    // [#Position #color0] names.
    struct Case {
        const char* text;
        bool compiles;
    } compiles[] = {
        {"(If (HasSemantics (Get #Geometry) 34u) (Return 1u) nil (Return 0u))", true},
        {"(If (HasSemantics (Get #Geometry) [#Position #color0]) (Return 1u) nil (Return 0u))", true},  // case ignored
        {"(If (HasSemantics (Get #Geometry) [#Position #Colour0]) (Return 1u) nil (Return 0u))", false},  // misspelt
        {"(If (HasSemantics (Get #Geometry) [#Position 4u]) (Return 1u) nil (Return 0u))", false},        // not an identifier
        {"(If (HasSemantics (Get #Diffuse) 2u) (Return 1u) nil (Return 0u))", false},                     // a texture
        {"(If (HasSemantics (Get #Count) 2u) (Return 1u) nil (Return 0u))", false},                       // a number
        {"(If (HasSemantics (Get #Geometry)) (Return 1u) nil (Return 0u))", false},
        {"(If (HasSemantics (Get #Geometry) 2u 4u) (Return 1u) nil (Return 0u))", false},
    };
    // Geometry is still null here, so a wrong operand has to be caught from its type and not from
    // its value.
    for (const Case& c : compiles) EXPECT_EQ(Compile(c.text, &slot), c.compiles) << c.text;

    dtl::CRefPtr<gal::CGeometry> geometry(Manager().CreateGeometry("g", gal::TReloadFn(), dtl::any(), false));
    // Both components read the same array because only their presence matters. The colour takes 4
    // bytes per vertex, so data + 2 ends it after two vertices.
    const float data[6] = {};
    const gal::Geometry::TComponent components[] = {
        {gal::Geometry::SEM_POSITION, dtl::TypeId<float>(), data, data + 6, 12},
        {gal::Geometry::SEM_COLOR0, dtl::TypeId<unsigned int>(), data, data + 2, 4},
        {gal::Geometry::SEM_END, nullptr, nullptr, nullptr, 0},
    };
    ASSERT_TRUE(geometry->Init(gal::Geometry::PRIMITIVE_TRIANGLES, components, gal::Geometry::FORMAT_DEFAULT));
    // The geometry's mask is 34. Wanting positions and normals asks for 2 | 4 = 6, of which only 2
    // is there, so that row is false even with the geometry. A row that wants nothing is true with
    // a geometry and false without one. The bare #Normal counts as wanting nothing too, since this
    // geometry has no normals.
    struct RunCase {
        const char* text;
        bool withGeometry, withoutGeometry;
    } runs[] = {
        {"(If (HasSemantics (Get #Geometry) 34u) (Return 1u) nil (Return 0u))", true, false},
        {"(If (HasSemantics (Get #Geometry) [#Position #Color0]) (Return 1u) nil (Return 0u))", true, false},
        {"(If (HasSemantics (Get #Geometry) [#Position #Normal]) (Return 1u) nil (Return 0u))", false, false},
        {"(If (HasSemantics (Get #Geometry) 0u) (Return 1u) nil (Return 0u))", true, false},
        {"(If (HasSemantics (Get #Geometry) []) (Return 1u) nil (Return 0u))", true, false},
        {"(If (HasSemantics (Get #Geometry) -4) (Return 1u) nil (Return 0u))", true, false},  // a signed number wants nothing
        {"(If (HasSemantics (Get #Geometry) #Normal) (Return 1u) nil (Return 0u))", true, false},
    };
    for (const RunCase& r : runs) {
        // One compile serves both runs, so the two results can differ only through the handle set
        // in between.
        ASSERT_TRUE(Compile(r.text, &slot)) << r.text;
        mParams.SetValue<TGeometryRef>(0, TGeometryRef(geometry.Get()));
        EXPECT_EQ(this->Run(7u), r.withGeometry ? 1u : 0u) << r.text << " with the geometry";
        // Clearing the handle also leaves the table empty for the next row.
        mParams.SetValue<TGeometryRef>(0, TGeometryRef());
        EXPECT_EQ(this->Run(7u), r.withoutGeometry ? 1u : 0u) << r.text << " without a geometry";
    }
}
