// The channel providers of one animation resource: provider i decodes
// registry property i from the resource's "AnmData" and "AnmStatic" channels
// (and the constant channels of its shared header file) into one frame, and
// is decoded only while it has users. Channels whose shape does not fit the
// resource are dropped when the providers are built, with a report naming
// the file. Main thread only.
#pragma once

#include <cstdint>

#include "anm/IAnimCodec.h"
#include "dtl/svector.h"
#include "krt/strings/HashString.h"
#include "res/CResLock.h"

namespace vdl {
namespace anm {

class CAnimRes;

// Makes the codec of one channel and stores the number of slots it writes.
using TCodecFactory = IAnimCodec* (*)(unsigned int& channels, const krt::HashString<krt::CHStrMgrNS>& property,
                                      const res::CResLock& channel);

IAnimCodec* RawFloatInterpFactory(unsigned int&, const krt::HashString<krt::CHStrMgrNS>&, const res::CResLock&);
IAnimCodec* RawFixedInterpFactory(unsigned int&, const krt::HashString<krt::CHStrMgrNS>&, const res::CResLock&);
IAnimCodec* WaveletInterpFactory(unsigned int&, const krt::HashString<krt::CHStrMgrNS>&, const res::CResLock&);
IAnimCodec* RawFloatStaticFactory(unsigned int&, const krt::HashString<krt::CHStrMgrNS>&, const res::CResLock&);
IAnimCodec* RawFixedStaticFactory(unsigned int&, const krt::HashString<krt::CHStrMgrNS>&, const res::CResLock&);
IAnimCodec* IdentityFloatFactory(unsigned int&, const krt::HashString<krt::CHStrMgrNS>&, const res::CResLock&);
IAnimCodec* IdentityFixedFactory(unsigned int&, const krt::HashString<krt::CHStrMgrNS>&, const res::CResLock&);

class CAnimProvider {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    struct TItem {
        IAnimCodec* codec;
        uint32_t cell;       // channel dictionary's cell index in `resource`
        const res::CRes* resource;  // not owned
    };

    static TCodecFactory sDataFactoryHolder[3];
    static TCodecFactory sStaticFactoryHolder[3];
    static TCodecFactory sIdentityFactoryHolder[3];

    CAnimProvider() = default;
    explicit CAnimProvider(const TStr& name) : propName(name) {}
    CAnimProvider(const CAnimProvider& other) = default;
    ~CAnimProvider();

    void InitFromRes(const CAnimRes* res);
    void InitData(const res::CResLock& section, const TCodecFactory* holder, dtl::svector<TItem>& list);
    void AddCodec(dtl::svector<TItem>& list, const res::CResLock& channel, TCodecFactory factory);
    static uint32_t GetFactoryTypeByName(const TStr& type);

    void OnBeginPlay();
    void OnEndPlay();
    void BuildFrame(float t) const;
    void UnInitialize();

    TStr propName;
    uint32_t channels = 0;
    mutable TArray<void> frame;
    mutable float lastTime = 0.0f;
    dtl::svector<TItem> dataCodecs;
    dtl::svector<TItem> staticCodecs;
    mutable bool staticsPending = true;
    int32_t users = 0;
    uint32_t valueSize = 0;  // bytes of one frame value
};

class CCodecMgr {
public:
    explicit CCodecMgr(const CAnimRes* res);
    ~CCodecMgr();
    CCodecMgr(const CCodecMgr&) = delete;
    CCodecMgr& operator=(const CCodecMgr&) = delete;

    // Indices at or past the provider count (properties registered after the
    // manager was built) are ignored.
    void OnPlayerAdd(unsigned int index);
    void OnPlayerRelease(unsigned int index);
    void OnPlayerAdd();
    void OnPlayerRelease();
    void OnTransformAdd();
    void OnTransformRelease();

    uint32_t Count() const { return providers.size(); }
    CAnimProvider* Provider(uint32_t index) { return index < providers.size() ? &providers[index] : nullptr; }

    dtl::svector<CAnimProvider> providers;
};

}  // namespace anm
}  // namespace vdl
