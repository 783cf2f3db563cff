// The editable and the text resource factories.
#include "res/CEditResFactory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "EditResTestUtil.h"
#include "krt/mem/Mem.h"
#include "res/CQNTTextFactory.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

using namespace vdl::res;
using namespace editres_test;

namespace {

// A fresh folder whose path is lower case (the text factory opens files by
// their lower-cased names).
struct LowerDir {
    // The process id keeps parallel test runs apart, and the counter keeps the folders of one run
    // apart. The path ends in a slash, so a test can append a file name directly.
    LowerDir() {
        static int counter = 0;
        path = "/tmp/vdl-editres-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "/";
        std::filesystem::create_directories(path);
    }
    ~LowerDir() {
        // The overload with an error code reports a file system error instead of throwing it,
        // since a throwing destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Registers F under its type id and returns what the manager then finds under that id. The object
// is built by placement new in memory from Mem's Alloc, so a plain delete must not be used on it.
template <class F>
F* AddFactory(CResManager& manager) {
    manager.AddFactory(vdl::dtl::TypeId<F>(), new (vdl::krt::mem::Alloc(sizeof(F))) F());
    return static_cast<F*>(manager.FindFactory(vdl::dtl::TypeId<F>()));
}

}  // namespace

TEST(CEditResFactory, LoadsTreesAndSavesBackIntoThem) {
    CResManager manager;
    manager.Init();
    CEditResFactory* factory = AddFactory<CEditResFactory>(manager);
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(factory->mName.GetText(), "CEditResFactory");

    EditRes tree;
    ASSERT_TRUE(Parse("{.mesh [1 2 3] .name body\n}", tree));
    const EditRes before(tree);
    {
        CResRef ref = CResIdEditRes<CBinRes>(tree, 1, &manager).Load();
        ASSERT_FALSE(ref.IsNull());
        EXPECT_TRUE(tree == before) << "loading does not change the tree";
        EXPECT_EQ(CResLock(ref)(Id("mesh"))[2u].AsUnsigned(0), 3u);
        EXPECT_STREQ(ref.mRes->GetSourceInfo(), "From EditRes");
        // This tree is empty, yet the load gives the resource made from the first tree: the number
        // 1 is the identity, and the content is not compared.
        EditRes other;
        EXPECT_EQ(CResIdEditRes<CBinRes>(other, 1, &manager).Load().mRes, ref.mRes) << "same id, same resource";

        // The extra pair exists in the tree alone, so equality after Save shows that the pair was
        // dropped and not merged.
        tree.GetRoot().AddPair(Id("extra"), 5u);
        EXPECT_TRUE(ref.mRes->Save());
        EXPECT_TRUE(tree == EditRes(*ref.mRes)) << "saving replaces the tree by the resource's content";
    }
    EditRes broken;
    ASSERT_TRUE(Parse("{.a >[ a ]}", broken));
    EXPECT_TRUE(CResIdEditRes<CBinRes>(broken, 2, &manager).Load().IsNull()) << "a tree without binary form";
    manager.Garbage(-1);
    manager.Done();
}

TEST(CQNTTextFactory, LoadsAndSavesTextFiles) {
    LowerDir dir;
    {
        std::ofstream file(dir.path + "unit.txt", std::ios::binary);
        file << "{ .hp 100 .tags [ a b ] }";
    }
    CResManager manager;
    manager.Init();
    CQNTTextFactory* factory = AddFactory<CQNTTextFactory>(manager);
    CUnmanagedRes bin;
    CQNTTextFactory::CRawRes raw;
    EXPECT_FALSE(factory->LoadRaw(CQNTTextDesc(vdl::resFileId((dir.path + "missing.txt").c_str())), raw));

    const vdl::resFileId id((dir.path + "unit.txt").c_str());
    CResId<CQNTTextFactory, CBinRes> resId(CQNTTextDesc(id), factory);
    CResRef ref = resId.Load();
    ASSERT_FALSE(ref.IsNull());
    EXPECT_EQ(CResLock(ref)(Id("hp")).AsUnsigned(0), 100u);

    // With the source gone, the text read below can come only from Save.
    std::filesystem::remove(dir.path + "unit.txt");
    EXPECT_TRUE(ref.mRes->Save());
    std::ifstream written(dir.path + "unit.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // Saving lays the text out anew: the one-line source comes back with CRLF line ends,
    // four-space indents and one pair per line, while the short array stays on one line.
    EXPECT_EQ(text, "{\r\n    .hp 100\r\n    .tags [ a b ]\r\n}\r\n");

    // A file that cannot be opened for writing: false, no crash.
    CQNTTextFactory::TKey key;
    // Save takes its target from the key, so a hand-made key sends the loaded resource to a path
    // whose folder does not exist.
    key.first = vdl::dtl::TypeId<CBinRes>();
    key.second = CQNTTextDesc(vdl::resFileId((dir.path + "no/such/dir/out.txt").c_str()));
    EXPECT_FALSE(factory->Save(&key, ref.mRes));
    ref = CResRef();
    manager.Garbage(-1);
    manager.Done();
}
