// Scene resource manager: textures, meshes and shaders built from resource
// files, each cached by file so that one file is built once, and rebuilt by
// the render manager from their files after a context loss.
//
// Cache keys: the file system's MD5 digest of the contents (packaged files;
// equal contents share one resource), else the file system's unique id of the
// file (plain files, one entry each). A failed build stays cached, empty,
// until Garbage. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/any.h"
#include "dtl/delegate.h"
#include "dtl/objectPool.h"
#include "gfx/CMaterial.h"
#include "krt/ptable/CPropTable.h"
#include "krt/strings/HashString.h"
#include "krt/strings/THashValue.h"
#include "res/CQNTDesc.h"
#include "res/CResData.h"
#include "res/CResRef.h"
#include "res/resFileId.h"

namespace vdl {
namespace gal {
class CResource;
class CTextureBase;
class CGeometry;
class CShader;
}  // namespace gal
namespace res {
class CResManager;
}
class gfxVisual;
namespace gfx {

class CAPI;
class CVisual;

class CManager : public dtl::CRefCount {
public:
    struct TKey {
        krt::THashValue<4> digest;                   // zero for plain files
        // Plain files: the file holding the bytes, its case ignored as file ids ignore it.
        krt::HashString<krt::CHStrMgrNS> container;
        uint32_t offset = 0;
        bool operator<(const TKey& other) const;
        bool operator==(const TKey& other) const;
    };
    template <class T>
    struct TCache {
        std::vector<std::pair<TKey, dtl::CRefPtr<T> > > entries;
        uint32_t sorted = 0;
    };

    CManager();
    ~CManager() override;

    // Null arguments are reported; false (and Done) when either is missing
    // or the resource manager is not initialised. Registers the mesh and
    // particle visuals' factories ("visStd", "visPS") unless registered already.
    bool Init(CAPI* api, res::CResManager* resManager);
    void Done();
    CAPI* GetAPI() const { return mAPI; }

    dtl::CRefPtr<gal::CTextureBase> GetTexture(const resFileId& file);
    dtl::CRefPtr<gal::CGeometry> GetMesh(const resFileId& file);
    dtl::CRefPtr<gal::CShader> GetShader(const resFileId& file);
    // The file's loaded resource; empty when it cannot be loaded. The file's
    // descriptor is kept per resource id while the file system's change stamp
    // stays (an id without a file-system id gets the one it got before).
    res::CResRef GetDesc(const resFileId& file);

    // What a mesh visual takes from its mesh file: the bounds under the
    // descriptor's "Properties"/"BV" and, when all three read, the file's mesh.
    struct TMeshFile {
        float min[3] = {}, max[3] = {}, sphere[4] = {};
        bool bounded = false;            // Min, Max and Sphere all read
        gal::CGeometry* mesh = nullptr;  // GetMesh(file) when bounded; held by the mesh cache
    };
    // What GetDesc then GetMesh give the file (and the file-system id GetDesc
    // leaves in it), kept per file while the file system's change stamp, the
    // resource manager's generation and the mesh cache stay (Garbage,
    // Unload/ReloadResources, Init and Done drop them). Null, nothing kept,
    // when the descriptor does not load. Valid until the next call.
    const TMeshFile* GetMeshFile(const resFileId& file);
    // GetMeshFile's kept answer for the file, else null; `file` is left as it is.
    const TMeshFile* FindMeshFile(const resFileId& file);

    // A material of the shader with the dictionary's values and the mesh
    // (may be null), from the manager's pool; empty when its Init fails.
    gfxMaterial CreateMaterial(const dtl::CRefPtrConst<gal::CShader>& shader, const res::CResRef& params,
                               const gal::CGeometry* mesh);
    // Destroys the material and returns its block (from its DeleteMe).
    void DeleteMaterial(CMaterial* material);
    uint32_t GetMaterialCount() const { return mMaterialCount; }
    // Pages of the material pool, the emptied ones kept for reuse included;
    // UnloadResources and Done free the emptied ones. For tests.
    uint32_t GetMaterialPageCount() const { return mMaterials.GetPageCount(); }

    // Drops entries nobody else holds (and failed ones), then collects the
    // resource manager until a pass frees nothing.
    void Garbage();
    // Around a lost graphics context: every GPU resource drops or rebuilds
    // its objects, then every material's change callback runs.
    bool UnloadResources();
    bool ReloadResources();

    const TCache<gal::CTextureBase>& TextureCache() const { return mTextures; }
    const TCache<gal::CGeometry>& MeshCache() const { return mMeshes; }

    // The cache key of the file. Keys are kept per file (its resource and
    // file-system names) while the file system's change stamp stays.
    bool MakeKey(const resFileId& file, TKey& key) const;
    // The same worked out afresh from the file system.
    static void ComputeKey(const resFileId& file, TKey& key);

    // An instance id CMaterial::Init worked out for a material without a
    // parameter dictionary, whose values are the shader's defaults with the
    // mesh: the id follows from the shader's id, the mesh and the defaults'
    // value bytes (kept, with the defaults table, its structure count, its
    // first entry's definition and its entry count, to tell when they
    // change). It holds no references: the instance is looked up in the
    // shader by the id each time.
    struct TKnownInstance {
        uint32_t shaderId = 0;
        const gal::CGeometry* mesh = nullptr;
        const void* table = nullptr;
        uint32_t structure = 0, firstDef = 0, count = 0;
        std::vector<uint8_t> defaults;
        uint32_t instanceId = 0;
        bool known = false;
    };

    // The reading of a mesh visual description CVisualStd::Parse read
    // lately: its first `extent` cells as they stood (every cell the reading
    // reaches lies among them), what the identifier indices among them named
    // in its context, and where the reading found the mesh and each
    // material's shader type and parameters (positions counted in cells from
    // the description, kNone for none). The same cells naming the same
    // identifiers read the same in any resource, so nothing here refers to
    // one; files and shaders are looked up again by each Parse.
    struct TKnownVisual {
        static constexpr uint32_t kCells = 64;
        static constexpr ptrdiff_t kNone = PTRDIFF_MIN;
        // An identifier index and the item it named (a reading that has an
        // index past the context's table is not kept).
        struct TId {
            uint32_t index = 0;
            const void* item = nullptr;
            krt::HashString<krt::CHStrMgrNS> id;  // held, so that the item stays
        };
        // A material: its name, its "ShaderType" (the cell's type and, for an
        // identifier, whether the context had its index and what it named)
        // and its "ShaderParams".
        struct TEntry {
            krt::HashString<krt::CHStrMgrNS> name;
            ptrdiff_t type = kNone, params = kNone;
            res::EType typeType = res::eNull;
            bool typePresent = false;
            krt::HashString<krt::CHStrMgrNS> typeId;
        };
        res::CResData cells[kCells];
        uint32_t extent = 0;
        // The first `idCount` of `ids` and `entryCount` of `entries` hold; the
        // rest are left from earlier readings, for their handles to be reused.
        uint32_t idCount = 0, entryCount = 0;
        // The first cells of the description read last (when it had as many):
        // a reading is kept only for the second of two descriptions that
        // begin alike.
        static constexpr uint32_t kPrefix = 8;
        res::CResData prefix[kPrefix];
        bool hasPrefix = false;
        std::vector<TId> ids;
        ptrdiff_t mesh = kNone;
        std::vector<TEntry> entries;
        bool known = false;  // kept for the next description; the rest also serves the one read
    };

    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TVisualCreate = dtl::delegate<CVisual*(const res::CResRef&, const TName&, CManager*)>;
    using TVisualDelete = dtl::delegate<void(CVisual*)>;
    struct TVisualFactory {
        TName mType;
        TVisualCreate mCreate;
        TVisualDelete mDelete;
    };
    // Appends the factory (no test for duplicates; the first of a type is
    // used). True.
    bool RegisterVisualFactory(const TName& type, const TVisualCreate& create, const TVisualDelete& destroy);
    // Empty when no factory has the type or creation fails.
    gfxVisual CreateVisual(const res::CResRef& desc, const TName& type);
    // A "visStd" visual from the file's resource.
    gfxVisual CreateVisual(const resFileId& file);
    // Hands the visual to the factory of its type; nothing when none has it.
    void DeleteVisual(CVisual* visual);

    // Reload functions: read the file named by the argument and hand it to the
    // resource's reader.
    bool _GenerateTextureFromRes(gal::CResource* resource, const dtl::any& argument);
    bool _GenerateGeometryFromRes(gal::CResource* resource, const dtl::any& argument);
    bool _GenerateShaderFromRes(gal::CResource* resource, const dtl::any& argument);

private:
    template <class T, class TCreate>
    dtl::CRefPtr<T> Fetch(TCache<T>& cache, const resFileId& file, TCreate create);
    template <class T>
    static void Collect(TCache<T>& cache);
    void NotifyMaterials();
    bool NotifyMaterial(void* material);

    CAPI* mAPI;
    res::CResManager* mResManager;
    TCache<gal::CTextureBase> mTextures;
    TCache<gal::CGeometry> mMeshes;
    TCache<gal::CShader> mShaders;
    dtl::objectPool<CMaterial> mMaterials;
    uint32_t mMaterialCount;
    // The working table of CreateMaterial's Init, kept between materials so
    // that one of the last one's shader kind takes the defaults in place; it
    // holds no references between calls.
    CPropTable mMaterialValues;
    bool mMaterialValuesBusy = false;

    struct TKnownKey {
        krt::HashString<krt::CHStrMgrNS> path, name, extension;  // the resource id's parts
        krt::io::CFileId fileId;                                 // the file system's id
        TKey key;
        bool known = false;
    };
    static constexpr uint32_t kKnownKeys = 64;
    mutable TKnownKey mKnownKeys[kKnownKeys];
    mutable uint64_t mKnownKeysStamp = 0;  // the file system's stamp they hold for

    // GetDesc's descriptors: what res::CQNTDesc(file) works out from the id's
    // parts and the file system.
    struct TKnownDesc {
        krt::HashString<krt::CHStrMgrNS> path, name, extension;  // the resource id's parts
        res::CQNTDesc desc;
        krt::io::CFileId lowered;  // the file-system id it gives an id that has none
        bool hasLowered = false;   // lowered seen
        bool known = false;
    };
    const res::CQNTDesc& FindDesc(const resFileId& file);
    static constexpr uint32_t kKnownDescs = 64;
    TKnownDesc mKnownDescs[kKnownDescs];
    uint64_t mKnownDescsStamp = 0;

    // GetMeshFile's files, each with the id it was asked with.
    struct TKnownMeshFile {
        krt::HashString<krt::CHStrMgrNS> path, name, extension;  // the resource id's parts
        krt::io::CFileId fileId;                                 // its file-system id, as asked
        krt::io::CFileId given;                                  // and as GetDesc left it
        TMeshFile file;
        bool known = false;
        // Kept for this id, asked with this file-system id.
        bool Holds(const resFileId& file) const;
    };
    // The file's entry, all of them forgotten first when the file system or
    // the resource manager moved on.
    TKnownMeshFile& KnownMeshFile(const resFileId& file);
    void ForgetMeshFiles();
    static constexpr uint32_t kKnownMeshFiles = 16;
    TKnownMeshFile mKnownMeshFiles[kKnownMeshFiles];
    uint64_t mKnownMeshFilesStamp = 0;       // the file system's stamp they hold for
    uint32_t mKnownMeshFilesGeneration = 0;  // and the resource manager's generation

    // CMaterial::Init's instance ids (see TKnownInstance).
    friend class CMaterial;
    static constexpr uint32_t kKnownInstances = 16;
    TKnownInstance mKnownInstances[kKnownInstances];
    // CVisualStd::Parse's last reading (see TKnownVisual).
    friend class CVisualStd;
    TKnownVisual mKnownVisual;
    bool mKnownVisualBusy = false;  // a Parse uses it
    std::vector<TVisualFactory> mVisualFactories;
};

// Inline so that a material's DeleteMe destroys it without further calls.
inline void CManager::DeleteMaterial(CMaterial* material) {
    if (material == nullptr) return;
    // The material's reference may be the manager's last.
    const dtl::CRefPtr<CManager> self(this);
    material->~CMaterial();
    mMaterials.FreeAllocated(material);
    --mMaterialCount;
}

}  // namespace gfx
}  // namespace vdl
