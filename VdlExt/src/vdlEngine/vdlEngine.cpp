/*
 * Brings the engine's subsystems up in dependency order, draws one GUI frame per update and takes
 * everything down again, with helpers to save and load textures and to look for Wi-Fi. Init
 * records each started subsystem in a flag or pointer, and End reads those same members, so it can
 * undo an Init that stopped halfway. Update advances the GUI and then renders its layers between
 * BeginRender and EndRender on the main target. Textures reach the render manager with a reload
 * callback and an argument, so their content is produced by the callback and not by the code that
 * asks for the texture.
 */
#include "VdlExt/vdlEngine/vdlEngine.h"
#include "krt/strings/StaticHashString.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <new>
#include <vector>

#include "anm/CAPI.h"
#include "dtl/TBaseStrideIterator.h"
#include "dtl/any.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CTexture.h"
#include "gfx/CGui.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxGui.h"
#include "gui/CFormat.h"
#include "gui/CGameDataManager.h"
#include "gui/CGuiSystem.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"
#include "krt/dbg/Debug.h"
#include "krt/io/CFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/ptable/CPropTable.h"
#include "numeric/GVec4.h"
#include "phy/phyAPI.h"
#include "res/BinArray.h"
#include "res/CEditResFactory.h"
#include "res/CQNTFactory.h"
#include "res/CQNTTextFactory.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/EditResIO.h"
#include "res/EditResRef.h"
#include "res/ResFile.h"
#include "sal/display/IDisplay.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/display/iPhone/CDisplay.h"
#include "sal/net/CNetReachability.h"
#include "sal/platform/CHostSettings.h"

namespace vdl {
namespace GR4 {

namespace {

// Private to this file: the game's identifier table defines its own
// gid_RenderScale in this namespace, the same identifier at run time.
krt::StaticHashString<krt::CHStrMgrNS> gid_option("option");
krt::StaticHashString<krt::CHStrMgrNS> gid_RenderScale("RenderScale");
krt::StaticHashString<krt::CHStrMgrNS> gid_R8G8B8A8("R8G8B8A8");

// Interned again whenever the shared-string manager starts.
const krt::StaticHashString<krt::CHStrMgrNS> sPlayerSceneLayer("PlayerGfxScene");

using TStr = krt::HashString<krt::CHStrMgrNS>;

// Files a factory of class F under its type unless one is there already;
// false when it could not be made.
template <class F>
bool EnsureFactory(res::CResManager& manager) {
    // An existing factory is kept, so running Init again on the same manager does not file a
    // second one for the type.
    if (manager.FindFactory(dtl::TypeId<F>()) != nullptr) return true;
    void* memory = krt::mem::Alloc(sizeof(F));
    if (memory == nullptr) return false;
    return manager.AddFactory(dtl::TypeId<F>(), new (memory) F()) != nullptr;
}

// The stateless source of the white texture's content; the argument is ignored because the one
// texel is fixed.
struct TWhiteTextureLoader {
    bool Generate(gal::CResource* resource, const dtl::any&) const {
        if (resource == nullptr) return false;
        // One texel of four bytes, matching the stride of 4 and count of 1 below and the R8G8B8A8
        // format.
        static const uint8_t lWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        const dtl::TBaseStrideIterator data = dtl::TBaseStrideIterator::Of(lWhite, 4, 1);
        return static_cast<gal::CTextureBase*>(resource)->Init2D(1, 1, 1, gid_R8G8B8A8, gal::FILTER_NEAREST,
                                                                 gal::FILTER_NEAREST, gal::WRAP_CLAMP,
                                                                 gal::WRAP_CLAMP, &data);
    }
};
// Both loaders are handed to TReloadFn by address, so they have static storage: the address must
// hold whenever a texture is loaded, not just while it is being created.
const TWhiteTextureLoader gWhiteTextureLoader = {};
const TCallback gTextureFileLoader = {};

// The two pointers form a pair: a list made by the reader is given to the release function, so
// they must be replaced together.
TInterfaceReader sReadInterfaces = &getifaddrs;
TInterfaceRelease sReleaseInterfaces = &freeifaddrs;

// Rounds up: 5 gives 8, 8 stays 8 and 0 stays 0. Above 0x80000000 the next power does not fit in
// 32 bits, so the loop stops there and the value comes back unchanged.
uint32_t NextPowerOfTwo(uint32_t value) {
    if (value == 0) return 0;
    uint32_t power = 1;
    while (power < value && power < 0x80000000u) power <<= 1;
    return power < value ? value : power;
}

// The file's path below the working folder when it is relative.
krt::io::CFileId OnWorkingFolder(const krt::io::CFileId& file, krt::io::CFileSystem& fileSystem) {
    krt::io::CFileId placed = file;
    if (file.GetPath().IsRelative()) {
        krt::io::CPath folder = fileSystem.GetWorkingFolder();
        folder.Compose(file.GetPath());
        placed.SetPath(folder);
    }
    return placed;
}

// Reads a resource file through the file system; false when it cannot be
// opened or read.
bool ReadResourceFile(const krt::io::CFileId& file, res::CUnmanagedRes& resource) {
    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    if (fileSystem == nullptr) return false;
    krt::IInputStream* stream = fileSystem->OpenInputStream(file);
    if (stream == nullptr) return false;
    // The result is kept in a variable so that the stream is closed whether or not the load
    // succeeded.
    const bool read = res::LoadRes(stream, resource);
    fileSystem->Close(stream);
    return read;
}

}  // namespace

// End clears each of these members, so after an explicit End the test fails and the teardown is
// not run twice. An Init that failed at physics leaves mResourcesStarted set, and the resource
// manager is then shut down here.
vdlEngine::~vdlEngine() {
    if (mResourcesStarted || mPhysicsStarted || mAnimationStarted || mReachabilityStarted || mGuiSystem != nullptr ||
        mRenderAPI != nullptr || mDisplay != nullptr) {
        // Qualified: a derived class's End has already run or has nothing
        // left to end once its own destructor is done.
        vdlEngine::End();
    }
    mWhiteTexture = galTexture();
    mSceneDrawer2 = gfxGuiSceneDrawObj();
    mSceneDrawer = gfxGuiSceneDrawObj();
    mDebugText = gfxGuiDebugObj();
    mGraphics = gfxAPI();
}

// False means that resources, a factory or physics failed. A missing display, render API or white
// texture still gives true, so callers must not take true to mean that anything can be drawn.
// After false, End or the destructor undoes what had started.
bool vdlEngine::Init(const GVec2<int>& screenSize) {
    // 1. Resources and physics; nothing later runs without them.
    mResourcesStarted = mResManager.Init();
    if (!mResourcesStarted || !EnsureFactory<res::CEditResFactory>(mResManager) ||
        !EnsureFactory<res::CQNTFactory>(mResManager) || !EnsureFactory<res::CQNTTextFactory>(mResManager)) {
        return false;
    }
    mPhysicsStarted = phyAPI::Init(&mResManager);
    if (!mPhysicsStarted) return false;

    // 2. Display and render API.
    mDisplay = sal::CreateDisplay();
    if (mDisplay != nullptr) {
        sal::IDisplay::SetMainDisplay(static_cast<sal::CDisplayBase*>(mDisplay));
        mDisplay->Resize(screenSize.x, screenSize.y);
        mDisplay->SetOrientation(sal::IDisplay::ORIENTATION_LANDSCAPE);
    }
    sal::ReferenceResolution::SetResolution(screenSize.x, screenSize.y);
    // Built with placement new in memory from krt::mem, so End has to call the destructor and
    // krt::mem::Free; a plain delete would not match.
    void* renderMemory = krt::mem::Alloc(sizeof(gal::CRenderAPI));
    mRenderAPI = renderMemory != nullptr ? new (renderMemory) gal::CRenderAPI(mDisplay) : nullptr;

    // 3. Animation and graphics libraries.
    anmAPI::Create(&mResManager);
    mAnimationStarted = true;
    // Without a usable render API (no drawable layer) the engine runs
    // without graphics: every later graphics step gets empty handles.
    if (mRenderAPI != nullptr && mRenderAPI->IsUsable()) mGraphics = gfxAPI::Create(mRenderAPI, &mResManager);
    // With empty graphics this wraps a null GUI, and the steps below still run on it instead of
    // branching at each one.
    gfxGui gui(mGraphics.IsEmpty() ? nullptr : mGraphics.Get()->GetGui());

    // 4. Debug text on its own layer, the kernel's debug text target.
    mDebugText = gui.CreateDebugObj(gfxGui::TName());
    mDebugText.InitText(mGraphics, 0u, GVec4<float>(0.0f, 0.0f, 0.0f, 1.0f), 1u);
    gui.CreateLayer(gfxGui::TName("Debug"), false).AddObj(mDebugText);
    // The kernel is given the address of a member, so this object must stay where it is until End
    // takes the registration back.
    krt::dbg::AddGuiDebug(&mDebugText);

    // 5. Scene drawers.
    mSceneDrawer = gui.CreateSceneDrawObj(gfxGui::TName("SceneDrawer"), gfx::gid_Default);
    mSceneDrawer2 = gui.CreateSceneDrawObj(gfxGui::TName("SceneDrawer2"), gfx::gid_Default);

    // 6. GUI data services and the GUI system.
    mSettings = new gui::CSettings(gid_option);
    // Comes before the GUI system and the translations, which are both handed this pointer.
    mGameDataManager = new gui::CGameDataManager();
    mGameDataManager->SetResManager(&mResManager);
    mFormat = new gui::CFormat();
    mGuiSystem = new gui::CGuiSystem();
    mGuiSystem->Init(mGraphics, mRenderAPI, &mResManager, mGameDataManager);
    mGuiContext = mGuiSystem->GetContext();

    // 7. Translations, state machine, providers.
    mTranslate = new gui::CTranslate(mGameDataManager);
    mGameDataManager->AddProvider(mTranslate);
    mStateManager = new gui::CStateManager(mGuiSystem);
    mStateManager->SetResManager(&mResManager);
    mGuiSystem->SetStateManager(mStateManager);
    mGameDataManager->AddProvider(mSettings);
    mGameDataManager->AddProvider(mFormat);

    // 8. The 1 x 1 white texture.
    gal::CRenderManager* renderManager = mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
    // Without a render manager mWhiteTexture stays an empty handle.
    if (renderManager != nullptr) {
        gal::CTexture* white = renderManager->CreateTexture(
            gal::TResName("VdlEngine::WhiteTexture"),
            gal::TReloadFn(&gWhiteTextureLoader, &TWhiteTextureLoader::Generate), dtl::any(), true);
        mWhiteTexture = galTexture(static_cast<gal::CTextureBase*>(white));
    }

    // 9.
    mClearPlayerScene = true;
    // Started last, so an Init that returned false has no reachability watch to stop.
    sal::CNetReachability::Start();
    mReachabilityStarted = true;
    return true;
}

// Dereferences the render API and its target unchecked; Render calls it only after testing both.
// Colour is not among the flags, so layers already drawn keep their pixels.
void vdlEngine::ClearDepthAndStencil() {
    mRenderAPI->GetMainTarget()->Clear(gal::TColor(0.5f, 0.5f, 0.5f, 1.0f), 1.0f, 0u,
                                       gal::CRenderTargetBase::CLEAR_DEPTH | gal::CRenderTargetBase::CLEAR_STENCIL);
}

// The time argument is unused. The GUI is updated first so that the frame shows this update's
// state.
void vdlEngine::Update(double) {
    UpdateGui();
    Render();
}

void vdlEngine::UpdateGui() {
    if (mGuiSystem != nullptr) {
        mGuiSystem->Update();
        mGuiSystem->OnRender();
    }
}

void vdlEngine::Render() {
    gal::CRenderTargetBase* target = mRenderAPI != nullptr ? mRenderAPI->GetMainTarget() : nullptr;
    // BeginRender is tested last because a frame that has begun must reach EndRender; the other
    // reasons to leave are ruled out before it.
    if (target == nullptr || mGraphics.IsEmpty() || !target->BeginRender()) return;
    ClearDepthAndStencil();
    if (mGuiSystem != nullptr) mGuiSystem->PreRender();
    gfxGui gui(mGraphics.IsEmpty() ? nullptr : mGraphics.Get()->GetGui());
    // At a scale other than 1 every layer starts with fresh depth and stencil; at 1 only the
    // player scene's layer does, while mClearPlayerScene is set. With three layers, one of them
    // the player scene, a scale of 0.5 makes four clears in the frame counting the one above, and
    // a scale of 1 makes two.
    const bool scaled = GetRenderScale() != 1.0f;
    for (uint32_t index = 0; index < gui.GetNumLayers(); ++index) {
        if (scaled || (mClearPlayerScene && gui.IsLayerNamed(index, sPlayerSceneLayer))) {
            ClearDepthAndStencil();
        }
        gui.RenderLayerByIdx(index);
    }
    // Reset waits until the loop is over, because the Debug layer draws this same object.
    mDebugText.Reset();
    target->EndRender(nullptr);
}

// Can follow a partial Init or an earlier End: flags guard the shutdown calls, and deleted
// pointers are set to null. Users go before what they use, so the order of the steps matters.
void vdlEngine::End() {
    if (mReachabilityStarted) sal::CNetReachability::Stop();
    mReachabilityStarted = false;
    mWhiteTexture = galTexture();
    mSceneDrawer = gfxGuiSceneDrawObj();
    mSceneDrawer2 = gfxGuiSceneDrawObj();
    // Another object may have registered since Init; its registration is left alone.
    if (krt::dbg::GetFirstGuiDebugObj() == &mDebugText) krt::dbg::AddGuiDebug(nullptr);
    mDebugText = gfxGuiDebugObj();
    if (mGuiSystem != nullptr) {
        // The GUI system lets go of the state manager before that is deleted below, while the
        // state manager, built on the GUI system, is deleted first of the two.
        mGuiSystem->SetStateManager(nullptr);
        mGuiSystem->KillLeaving();
    }
    delete mStateManager;
    mStateManager = nullptr;
    delete mGuiSystem;
    mGuiSystem = nullptr;
    mGuiContext = nullptr;
    delete mTranslate;
    mTranslate = nullptr;
    // Deleted before mFormat and mSettings, which it was given as providers, so it never outlives
    // them.
    delete mGameDataManager;
    mGameDataManager = nullptr;
    delete mFormat;
    mFormat = nullptr;
    delete mSettings;
    mSettings = nullptr;
    mGraphics = gfxAPI();
    if (mAnimationStarted) anmAPI::Destroy();
    mAnimationStarted = false;
    if (mPhysicsStarted) phyAPI::Shutdown();
    mPhysicsStarted = false;
    if (mResourcesStarted) {
        // Runs after the handles and subsystems above have let go of their resources, and before
        // Done ends the manager.
        Garbage();
        mResManager.Done();
    }
    mResourcesStarted = false;
    // Goes before the display it was constructed with.
    if (mRenderAPI != nullptr) {
        mRenderAPI->~CRenderAPI();
        krt::mem::Free(mRenderAPI);
        mRenderAPI = nullptr;
    }
    sal::DestroyDisplay(mDisplay);
    mDisplay = nullptr;
}

// The scale is kept in the first scene drawer's properties, not in the engine. If the drawer has
// no float property of that name, the call does nothing.
void vdlEngine::SetRenderScale(float scale) {
    CPropTable params = mSceneDrawer.GetParams();
    const uint32_t index = params.Find(gid_RenderScale, CPropTypeBuilder<float>::Type());
    if (index == CPropTable::INVALID_PROPERTY) return;
    params.SetValue(index, scale);
}

float vdlEngine::GetRenderScale() const {
    const CPropTable params = mSceneDrawer.GetParams();
    const uint32_t index = params.Find(gid_RenderScale, CPropTypeBuilder<float>::Type());
    // The fallback is exactly 1, which Render compares against, so a missing property means
    // unscaled drawing.
    return index == CPropTable::INVALID_PROPERTY ? 1.0f : params.GetValue<float>(index);
}

void vdlEngine::Garbage() {
    // Bounded: each pass that collects something frees at least one resource.
    for (uint32_t pass = 0; pass <= mResManager.mResources.size() && mResManager.Garbage(-1) != 0; ++pass) {
    }
}

bool vdlEngine::IsNetworkAvailable() const {
    // Reads the last status that the reachability watch stored; no probe is made here, and a
    // status other than these two counts as offline.
    const sal::ENetStatus status = sal::CNetReachability::mLocalStatus;
    return status == sal::NET_STATUS_MOBILE || status == sal::NET_STATUS_WIFI;
}

bool vdlEngine::IsLocalWifiAvailable() const {
    // Either source is enough: the interface list is scanned anew on each call, and the stored
    // status is consulted only when the scan finds nothing.
    return localWiFiAvailable() || sal::CNetReachability::mLocalStatus == sal::NET_STATUS_WIFI;
}

const char* GetWifiInterfaceName() {
    const char* name = sal::CHostSettings::Get().Find(sal::CHostSettings::SECTION_BUNDLE, "WiFiInterface");
    // A missing and an empty setting both fall back to en0.
    return name != nullptr && *name != 0 ? name : "en0";
}

bool HasWifiInterface(const ifaddrs* list, const char* name) {
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // The list has one entry per address, so a name can occur several times, and an entry may
        // have no address at all. If en0 appears first with a link-layer address and then with an
        // IPv4 one, the first is skipped and the second matches; with IPv6 alone it does not
        // count.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        if (entry->ifa_name != nullptr && std::strcmp(entry->ifa_name, name) == 0) return true;
    }
    return false;
}

// A null argument restores the system function for that half of the pair.
void SetInterfaceScan(TInterfaceReader reader, TInterfaceRelease release) {
    sReadInterfaces = reader != nullptr ? reader : &getifaddrs;
    sReleaseInterfaces = release != nullptr ? release : &freeifaddrs;
}

bool localWiFiAvailable() {
    ifaddrs* list = nullptr;
    if (sReadInterfaces(&list) != 0) return false;
    const bool found = HasWifiInterface(list, GetWifiInterfaceName());
    // Released only after the search, which reads names inside the list. The list can be null on
    // success when there are no entries.
    if (list != nullptr) sReleaseInterfaces(list);
    return found;
}

void CreateTextureFile(const krt::io::CFileId& file, const char* pixels, int width, int height) {
    krt::io::CFileSystem* fileSystem = krt::io::CFileSystem::GetInstance();
    if (fileSystem == nullptr || width < 0 || height < 0) return;
    const uint32_t sizeX = uint32_t(width);
    const uint32_t sizeY = uint32_t(height);
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the check. The
    // limit keeps four bytes per texel within 32 bits, and an empty image may come with null
    // pixels.
    const uint64_t count = uint64_t(sizeX) * sizeY;
    if (count > 0xFFFFFFFFu / 4u || (count != 0 && pixels == nullptr)) return;
    res::EditRes texture;
    res::EditResRef root = texture.GetRoot();
    root.AddPair(TStr("ID"), TStr());
    root.AddPair(TStr("SizeX"), sizeX);
    root.AddPair(TStr("SizeY"), sizeY);
    root.AddPair(TStr("SizeZ"), 0u);
    root.AddPair(TStr("HasAlpha"), 1u);
    root.AddPair(TStr("type"), TStr("Texture2D"));
    root.AddPair(TStr("format"), TStr(gid_R8G8B8A8));
    root.AddPair(TStr("MinFilter"), TStr("linear"));
    root.AddPair(TStr("MagFilter"), TStr("linear"));
    root.AddPair(TStr("WrapS"), TStr("Clamp"));
    root.AddPair(TStr("WrapT"), TStr("Clamp"));
    res::BinArray image;
    // Points at the caller's pixels without a copy at this step, so they must stay valid until the
    // function returns.
    image.mData = pixels;
    image.mElemSize = 4;
    // Counts texels, not bytes: a 4 by 2 image gives 8 elements of 4 bytes, 32 bytes in all.
    image.mCount = uint32_t(count);
    res::EditResRef mips = texture.Create(res::eArray);
    mips.Add(texture.Create(image));
    root.AddPair(TStr("mips"), mips);

    // Opened only once the input has passed the checks and the tree is built, so refused input
    // does not touch an existing file.
    krt::IOutputStream* stream =
        fileSystem->OpenOutputStream(OnWorkingFolder(file, *fileSystem), krt::io::OPEN_WRITE);
    if (stream == nullptr) return;
    res::SaveRes(stream, texture, res::eCompressionNone, true);
    fileSystem->Close(stream);
}

void vdlEngine::SaveTextureToStdFilesystem(const krt::io::CFileId& file, const char* pixels, int width,
                                           int height) {
    if (width < 0 || height < 0) return;
    // The image keeps its top-left place and the added columns and rows are zero bytes. A 5 by 3
    // image becomes 8 by 4: 20-byte rows are copied to offsets 0, 32 and 64 of 128 bytes. The file
    // records the padded size, so a caller that needs the original size must keep it.
    const uint32_t paddedWidth = NextPowerOfTwo(uint32_t(width));
    const uint32_t paddedHeight = NextPowerOfTwo(uint32_t(height));
    // Sizes that are already powers of two, and 0 by 0, are written straight from the caller's
    // buffer.
    if (paddedWidth == uint32_t(width) && paddedHeight == uint32_t(height)) {
        CreateTextureFile(file, pixels, width, height);
        return;
    }
    // Bounds the padded copy, not the input: 20000 by 20000 pads to 32768 by 32768, which needs 4
    // GiB and is refused.
    const uint64_t bytes = uint64_t(paddedWidth) * paddedHeight * 4u;
    if (bytes > 0x7FFFFFFFu || pixels == nullptr) return;
    std::vector<char> padded(size_t(bytes), 0);
    const size_t row = size_t(width) * 4u;
    for (uint32_t y = 0; y < uint32_t(height); ++y) {
        std::memcpy(padded.data() + size_t(y) * paddedWidth * 4u, pixels + size_t(y) * row, row);
    }
    CreateTextureFile(file, padded.data(), int(paddedWidth), int(paddedHeight));
}

// The argument must hold the CFileId that LoadTextureFromStdFilesystem packed; with anything else
// the load fails before a file is opened.
bool TCallback::LoadFromRes(gal::CResource* texture, const dtl::any& argument) const {
    const krt::io::CFileId* file = argument.get<krt::io::CFileId>();
    if (texture == nullptr || file == nullptr) return false;
    res::CUnmanagedRes resource;
    if (!ReadResourceFile(*file, resource)) return false;
    // Declared after the resource, so the lock is destroyed before the data it refers to. Both end
    // with this call, so the texture has to take what it needs during Init.
    const res::CResLock root(&resource);
    if (!root.IsOk()) return false;
    return static_cast<gal::CTextureBase*>(texture)->Init(root);
}

// Opens no file itself: the file id travels as the callback's argument and LoadFromRes does the
// reading. Without a render manager the result is an empty handle.
galTexture vdlEngine::LoadTextureFromStdFilesystem(const krt::io::CFileId& file) {
    gal::CRenderManager* renderManager = mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
    if (renderManager == nullptr) return galTexture();
    gal::CTexture* texture = renderManager->CreateTexture(
        gal::TResName("UnmanagedTexture"), gal::TReloadFn(&gTextureFileLoader, &TCallback::LoadFromRes),
        dtl::any(file), true);
    return galTexture(static_cast<gal::CTextureBase*>(texture));
}

}  // namespace GR4
}  // namespace vdl
