// Library entry and scene resource manager over the null GL table: start-up
// failures, one cache entry per file, plain files with equal contents kept
// apart, failed builds cached until Garbage, the lazy sort, the kept keys,
// descriptors and mesh files against their plain paths.
#include "gfx/CManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "GfxLibraryFixture.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CShader.h"
#include "gal/CTextureBase.h"
#include "gfx/CAPI.h"
#include "gfx/gfxGID.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/streams/Streams.h"
#include "krt/mem/Mem.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "res/ResFile.h"
#include "sal/display/iPhone/CDisplay.h"
#include "vdltest/CFixedSizeDisplay.h"
#include "vdltest/GLSeam.h"
#include "vdltest/NotifyCapture.h"

using gfxtest::GfxLibrary;
using gfxtest::Texture;

TEST_F(GfxLibrary, CreateRefusesMissingServices) {
    vdltest::NotifyCapture notes;
    EXPECT_TRUE(vdl::gfxAPI::Create(nullptr, &mResManager).IsEmpty()) << "no render API: no library";
    EXPECT_TRUE(notes.Contains("CAPI::Create - need an initialized gal::CRenderAPI!!!"));
    vdl::res::CResManager idle;
    EXPECT_TRUE(vdl::gfxAPI::Create(mRender.get(), &idle).IsEmpty()) << "an uninitialised resource manager fails";
    const vdl::gfxAPI api = vdl::gfxAPI::Create(mRender.get(), &mResManager);
    ASSERT_FALSE(api.IsEmpty());
    EXPECT_TRUE(api.Get()->GetManager() && api.Get()->GetWorld() && api.Get()->GetGui());
}

TEST_F(GfxLibrary, TexturesAreCachedPerFile) {
    const vdl::gfxAPI api = vdl::gfxAPI::Create(mRender.get(), &mResManager);
    ASSERT_FALSE(api.IsEmpty());
    vdl::gfx::CManager& manager = *api.Get()->GetManager();
    const vdl::resFileId red = Write("red.qnt", Texture("ff0000ff"));
    const vdl::resFileId same = Write("same.qnt", Texture("ff0000ff"));
    const vdl::resFileId broken = Write("broken.qnt", "");

    const auto first = manager.GetTexture(red);
    ASSERT_TRUE(first.Get() != nullptr);
    EXPECT_EQ(first.Get(), manager.GetTexture(red).Get()) << "one texture per file";
    EXPECT_EQ(1u, manager.TextureCache().entries.size());
    const auto twin = manager.GetTexture(same);
    EXPECT_NE(first.Get(), twin.Get()) << "plain files are told apart by the file, not a zero digest";
    EXPECT_EQ(2u, manager.TextureCache().entries.size());

    EXPECT_TRUE(manager.GetTexture(broken).Get() == nullptr);
    EXPECT_EQ(3u, manager.TextureCache().entries.size()) << "a failed build is cached";
    EXPECT_TRUE(manager.GetTexture(broken).Get() == nullptr);
    EXPECT_EQ(3u, manager.TextureCache().entries.size()) << "and not retried";

    manager.Garbage();
    EXPECT_EQ(2u, manager.TextureCache().entries.size()) << "Garbage drops the failed entry, keeps held textures";
    EXPECT_EQ(0u, manager.TextureCache().sorted);
}

TEST_F(GfxLibrary, CacheSortsAtTheEighteenthMiss) {
    const vdl::gfxAPI api = vdl::gfxAPI::Create(mRender.get(), &mResManager);
    ASSERT_FALSE(api.IsEmpty());
    vdl::gfx::CManager& manager = *api.Get()->GetManager();
    std::vector<vdl::dtl::CRefPtr<vdl::gal::CTextureBase> > held;
    for (int i = 0; i < 17; ++i) {
        char rgba[9];
        std::snprintf(rgba, sizeof rgba, "%02x0000ff", i);
        held.push_back(manager.GetTexture(Write("t" + std::to_string(i) + ".qnt", Texture(rgba))));
        EXPECT_EQ(0u, manager.TextureCache().sorted) << "16 entries or fewer are never sorted";
    }
    held.push_back(manager.GetTexture(Write("t17.qnt", Texture("ffffffff"))));
    EXPECT_EQ(17u, manager.TextureCache().sorted) << "the 18th miss sorts the 17 entries before appending";
    const auto& entries = manager.TextureCache().entries;
    for (size_t i = 1; i < 17; ++i) EXPECT_TRUE(entries[i - 1].first < entries[i].first) << "sorted prefix";
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i].Get(), manager.GetTexture(vdl::resFileId((mFolder + "t" + std::to_string(i) + ".qnt").c_str())).Get())
            << "lookups find entries in the sorted prefix and the tail, " << i;
    }
}

namespace {

// A writable package over the test folder's names, mounted over them and
// unmounted again, written into and emptied through itself between lookups.
struct TChurnedPackage {
    TChurnedPackage(const std::string& file)
        : fs(vdl::krt::io::CFileSystem::GetInstance()),
          package(vdl::krt::io::CreatePackagerFilesystemForWritting(vdl::krt::io::CFileId(file.c_str()), 0)) {}
    ~TChurnedPackage() {
        if (package == nullptr) return;
        if (mounted) fs->RemoveFileSystem(package);
        vdl::krt::io::DestroyPackagerFilesystem(package);
    }
    void Store(const char* name, const std::string& content) {
        vdl::krt::IOutputStream* out = package->OpenOutputStream(vdl::krt::io::CFileId(name), vdl::krt::io::OPEN_WRITE);
        ASSERT_NE(out, nullptr) << name;
        out->Write(content.data(), unsigned(content.size()));
        ASSERT_TRUE(package->CloseOutputStream(out)) << name;
    }
    // Step 0 mounts or unmounts, 1 stores `content()` under the name, 2
    // removes it; false, nothing done, for any other step.
    template <class TContent>
    bool Change(unsigned step, const char* name, TContent content) {
        switch (step) {
            case 0:
                if (mounted) fs->RemoveFileSystem(package); else fs->AddFileSystem(package);
                mounted = !mounted;
                return true;
            case 1:
                Store(name, content());
                return true;
            case 2:
                package->RemoveFile(vdl::krt::io::CFileId(name));
                return true;
            default:
                return false;
        }
    }

    vdl::krt::io::CFileSystem* fs;
    vdl::krt::io::IFileSystem* package;
    bool mounted = false;
};

}  // namespace

// The manager keeps each file's cache key while the file system stays as it
// was. A package mounted over the files' folder or unmounted again between
// two lookups, or a file stored into or removed from the mounted package
// through the package itself, must give the key worked out afresh.
TEST_F(GfxLibrary, KeptFileKeysFollowEveryFileSystemChange) {
    const vdl::gfxAPI api = vdl::gfxAPI::Create(mRender.get(), &mResManager);
    ASSERT_FALSE(api.IsEmpty());
    const vdl::gfx::CManager& manager = *api.Get()->GetManager();
    const char* const names[] = {"a.qnt", "b.qnt", "c.qnt", "d.qnt"};
    for (const char* name : names) Write(name, Texture("ff0000ff"));
    TChurnedPackage churn(mFolder + "p.pak");
    ASSERT_NE(churn.package, nullptr);
    const auto key = [&manager](const vdl::resFileId& file) {
        vdl::gfx::CManager::TKey kept;
        manager.MakeKey(file, kept);
        return kept;
    };
    // A mount and an unmount between two lookups of the same file.
    const vdl::resFileId a((mFolder + names[0]).c_str());
    EXPECT_TRUE(key(a).digest.IsZero()) << "a plain file has no digest";
    churn.Store(names[0], "packaged");
    churn.fs->AddFileSystem(churn.package);
    EXPECT_FALSE(key(a).digest.IsZero()) << "the mounted package's copy, with its digest";
    churn.fs->RemoveFileSystem(churn.package);
    EXPECT_TRUE(key(a).digest.IsZero()) << "the plain file again once the package is gone";

    std::mt19937 rng(5);
    for (int step = 0; step < 400; ++step) {
        const char* name = names[rng() % 4];
        if (churn.Change(rng() % 6, name, [&rng] { return "content " + std::to_string(rng() % 8); })) continue;
        const vdl::resFileId file((mFolder + name).c_str());
        const vdl::gfx::CManager::TKey kept = key(file);
        vdl::gfx::CManager::TKey fresh;
        vdl::gfx::CManager::ComputeKey(file, fresh);
        EXPECT_TRUE(kept == fresh) << "step " << step << ": " << name << (churn.mounted ? " mounted" : " plain");
    }
}

// GetDesc keeps each id's descriptor while the file system stays as it was.
// Against loading through a descriptor made afresh, over mounts, unmounts,
// files stored into and removed from the mounted package, and ids spelt in
// another case or carrying a file-system id of their own: the same shared
// resource, and the same file-system id left in the id asked with.
TEST_F(GfxLibrary, KeptDescriptorsLoadWhatAFreshDescriptorLoads) {
    namespace io = vdl::krt::io;
    const vdl::gfxAPI api = vdl::gfxAPI::Create(mRender.get(), &mResManager);
    ASSERT_FALSE(api.IsEmpty());
    vdl::gfx::CManager& manager = *api.Get()->GetManager();
    const char* const names[] = {"a.qnt", "b.qnt", "c.qnt", "d.qnt"};
    std::vector<std::string> contents;
    for (int i = 0; i < 4; ++i) {
        char rgba[9];
        std::snprintf(rgba, sizeof rgba, "%02x00ffff", 40 * i);
        Write("bytes.qnt", Texture(rgba));
        std::ifstream in(mFolder + "bytes.qnt", std::ios::binary);
        contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(contents.back().empty());
    }
    for (int i = 0; i < 3; ++i) Write(names[i], Texture("ff0000ff"));  // d.qnt only ever in the package
    TChurnedPackage churn(mFolder + "p.pak");
    ASSERT_NE(churn.package, nullptr);
    // The same id twice: one for each path.
    const auto spell = [this](const char* name, unsigned how) {
        std::string full = mFolder + name;
        if (how & 1u) {
            for (size_t i = mFolder.size(); i < full.size(); ++i) full[i] = char(std::toupper(full[i]));
        }
        vdl::resFileId id(full.c_str());
        if ((how & 2u) == 0) id.mFileId = io::CFileId();  // as ids read from resources come
        return id;
    };
    std::mt19937 rng(11);
    std::vector<vdl::res::CResRef> held;
    for (int step = 0; step < 600; ++step) {
        const char* name = names[rng() % 4];
        const unsigned change = rng() % 8;
        if (churn.Change(change, name, [&] { return contents[rng() % contents.size()]; })) continue;
        if (change == 3) {
            held.clear();
            manager.Garbage();
            continue;
        }
        const unsigned how = rng() % 4;
        const vdl::resFileId kept = spell(name, how), fresh = spell(name, how);
        const vdl::res::CResRef byManager = manager.GetDesc(kept);
        const vdl::res::CResRef byFresh = vdl::res::CResIdQNT<vdl::res::CBinRes>(fresh, &mResManager).Load();
        EXPECT_EQ(byManager.GetRes(), byFresh.GetRes())
            << "step " << step << ": " << name << " spelling " << how << (churn.mounted ? " mounted" : " plain");
        const std::string keptId = kept.mFileId.GetFullNameNoCopy();
        EXPECT_EQ(keptId, fresh.mFileId.GetFullNameNoCopy()) << "step " << step << ": the id's file-system id";
        held.push_back(byManager);
    }
    held.clear();
}

namespace {

// A one-triangle mesh file text with `bv` as its "Properties"/"BV" entries.
std::string MeshFileText(const std::string& bv) {
    return "{ .Format Float .VertexFormat 2 .Indices [! 2 000001000200 ] .Vertices [! 12 " + std::string(72, '0') +
           " ] .Subsets [ { .MtlID a .RangeIdx [! 4 0000000003000000 ] .RangeVtx [! 4 0000000003000000 ] } ]"
           " .Properties { .BV { " + bv + " } } }";
}

// Bounds of their own for each version.
std::string MeshFileBounds(int version) {
    const std::string v = std::to_string(version);
    return ".Min <" + v + ". 0. 0.> .Max <" + v + ".5 1. 1.> .Sphere <0. 0. " + v + ". 2.>";
}

bool InMeshCache(const vdl::gfx::CManager& manager, const vdl::gal::CGeometry* mesh) {
    for (const auto& entry : manager.MeshCache().entries) {
        if (entry.second.Get() == mesh) return true;
    }
    return false;
}

}  // namespace

// GetMeshFile keeps what GetDesc and GetMesh give a file, and FindMeshFile
// finds it without touching the id. Each answer is checked against the two
// asked afresh right after it, over Garbage with and without references
// held, the resource manager collecting on its own, a lost and regained
// context, files rewritten, and a package mounted over them, unmounted or
// changed: the same verdict, bounds and mesh, the mesh in the cache and the
// descriptor loaded as GetDesc leaves them.
TEST_F(GfxLibrary, KeptMeshFilesMatchTheirDescriptorAndMesh) {
    namespace io = vdl::krt::io;
    using vdl::gfx::CManager;
    const vdl::gfxAPI api = vdl::gfxAPI::Create(mRender.get(), &mResManager);
    ASSERT_FALSE(api.IsEmpty());
    CManager& manager = *api.Get()->GetManager();
    auto* factory = static_cast<vdl::res::CQNTFactory*>(mResManager.FindFactory(vdl::dtl::TypeId<vdl::res::CQNTFactory>()));
    ASSERT_NE(factory, nullptr);
    const char* const names[] = {"a.qnt", "b.qnt", "c.qnt", "nobounds.qnt", "broken.qnt", "missing.qnt"};
    int version = 0;
    for (int i = 0; i < 3; ++i) Write(names[i], MeshFileText(MeshFileBounds(version++)));
    Write(names[3], MeshFileText(".Min <0. 0. 0.> .Max <1. 1. 1.>"));
    Write(names[4], "");
    // As ids read from resources come: no file-system id.
    const auto id = [this](const char* name) {
        vdl::resFileId file((mFolder + name).c_str());
        file.mFileId = io::CFileId();
        return file;
    };
    std::vector<vdl::res::CResRef> heldDescs;
    std::vector<vdl::dtl::CRefPtr<vdl::gal::CGeometry> > heldMeshes;
    std::mt19937 rng(23);
    // Checks a kept answer against the plain path; what the plain path gave
    // may be held on.
    const auto check = [&](const char* name, const std::string& where) {
        const vdl::resFileId kept = id(name), fresh = id(name), probe = id(name), looked = id(name);
        const CManager::TMeshFile* found = manager.FindMeshFile(looked);
        const bool wasKept = found != nullptr;
        const CManager::TMeshFile before = wasKept ? *found : CManager::TMeshFile();
        EXPECT_EQ('\0', looked.mFileId.GetFullNameNoCopy()[0]) << where << ": FindMeshFile leaves the id alone";
        const CManager::TMeshFile* answer = manager.GetMeshFile(kept);
        const bool have = answer != nullptr;
        const CManager::TMeshFile got = have ? *answer : CManager::TMeshFile();
        if (wasKept) {
            EXPECT_TRUE(have && got.bounded == before.bounded && got.mesh == before.mesh &&
                        std::equal(got.min, got.min + 3, before.min) && std::equal(got.max, got.max + 3, before.max) &&
                        std::equal(got.sphere, got.sphere + 4, before.sphere))
                << where << ": what FindMeshFile finds is GetMeshFile's answer";
        }
        EXPECT_TRUE(!have || !got.bounded || InMeshCache(manager, got.mesh)) << where << ": the mesh is the cache's";
        const vdl::res::CRes* loaded = factory->Find(vdl::res::CQNTDesc(probe), vdl::dtl::TypeId<vdl::res::CBinRes>());
        EXPECT_EQ(have, loaded != nullptr && loaded->IsLoaded()) << where << ": the descriptor is loaded";

        const vdl::res::CResRef desc = manager.GetDesc(fresh);
        EXPECT_EQ(have, !desc.IsNull() && desc.GetRes()->IsLoaded()) << where << ": the same verdict";
        const std::string keptId = kept.mFileId.GetFullNameNoCopy();  // one shared buffer
        EXPECT_EQ(keptId, fresh.mFileId.GetFullNameNoCopy()) << where << ": the id's file-system id";
        if (!have || desc.IsNull()) return;
        const vdl::res::CResLock bv =
            vdl::res::CResLock(desc)(vdl::gfx::Id(vdl::gfx::gid_Properties))(vdl::gfx::Id(vdl::gfx::gid_BV));
        float lo[3] = {}, hi[3] = {}, sphere[4] = {};
        const bool bounded = bv(vdl::gfx::Id(vdl::gfx::gid_Min)).ReadFloats(lo, 3) &&
                             bv(vdl::gfx::Id(vdl::gfx::gid_Max)).ReadFloats(hi, 3) &&
                             bv(vdl::gfx::Id(vdl::gfx::gid_Sphere)).ReadFloats(sphere, 4);
        EXPECT_EQ(bounded, got.bounded) << where;
        if (!bounded || !got.bounded) return;
        EXPECT_EQ(std::vector<float>(lo, lo + 3), std::vector<float>(got.min, got.min + 3)) << where;
        EXPECT_EQ(std::vector<float>(hi, hi + 3), std::vector<float>(got.max, got.max + 3)) << where;
        EXPECT_EQ(std::vector<float>(sphere, sphere + 4), std::vector<float>(got.sphere, got.sphere + 4)) << where;
        const vdl::dtl::CRefPtr<vdl::gal::CGeometry> mesh = manager.GetMesh(fresh);
        EXPECT_EQ(mesh.Get(), got.mesh) << where << ": the same mesh";
        if (rng() % 3 == 0) heldDescs.push_back(desc);
        if (rng() % 3 == 0) heldMeshes.push_back(mesh);
    };

    // The mesh cache lets a mesh go while its descriptor stays held, so
    // that the resource manager collects nothing.
    check(names[0], "first");
    heldDescs.push_back(manager.GetDesc(id(names[0])));
    heldMeshes.clear();
    manager.Garbage();
    check(names[0], "the mesh collected, the descriptor held");
    heldDescs.clear();

    TChurnedPackage churn(mFolder + "p.pak");
    ASSERT_NE(churn.package, nullptr);
    for (int step = 0; step < 3000; ++step) {
        const char* name = names[rng() % 6];
        const unsigned op = rng() % 40;
        if (op < 2) {
            churn.Change(rng() % 3, name, [&] { return MeshFileText(MeshFileBounds(version++)); });
        } else if (op == 2) {
            heldDescs.clear();
            heldMeshes.clear();
            manager.Garbage();
        } else if (op == 3) {
            manager.Garbage();
        } else if (op == 4) {
            while (mResManager.Garbage(1) > 0) {
            }
        } else if (op == 5) {
            manager.UnloadResources();
            manager.ReloadResources();
        } else if (op == 6 && name[0] < 'd') {
            Write(name, MeshFileText(MeshFileBounds(version++)));
        } else if (op == 7) {
            heldDescs.clear();
            if (rng() % 2) heldMeshes.clear();
        } else {
            check(name, "step " + std::to_string(step) + ": " + name + (churn.mounted ? " mounted" : " plain"));
        }
        if (HasFailure()) break;
    }
    heldDescs.clear();
    heldMeshes.clear();
}
