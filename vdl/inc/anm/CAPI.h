// Root of the animation library: one instance (sInstance) owning the object
// pools, the property registry, the header manager and the animation manager.
// Main thread only. Animation resources outlive the instance: nothing they
// do at destruction needs it.
#pragma once


namespace vdl {
namespace res {
class CResManager;
}
namespace anm {

class CPropRegistry;
class CHeadManager;
class CManager;

class CMemPoolManager;

class CAPI {
public:
    explicit CAPI(res::CResManager* resManager);
    ~CAPI();
    CAPI(const CAPI&) = delete;
    CAPI& operator=(const CAPI&) = delete;

    static CAPI* sInstance;

    CMemPoolManager* mPools = nullptr;
    CPropRegistry* mPropRegistry = nullptr;
    CHeadManager* mHeadManager = nullptr;
    CManager* mManager = nullptr;
};

}  // namespace anm

// Start and stop of the library; a second Create keeps the running instance.
class anmAPI {
public:
    static void Create(res::CResManager* resManager);
    static void Destroy();
    static bool IsOk();
};

}  // namespace vdl
