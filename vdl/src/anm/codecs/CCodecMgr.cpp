/*
 * Turns the channels of an animation resource into decoded values, one frame buffer per registered
 * property. The manager makes a provider for each registry record. The provider looks its property
 * up in the resource's sections, and the channel's type name picks the factory that checks the
 * arrays and returns a codec, or null to leave the channel out. The slot counts reported by the
 * factories add up to the length of the frame. The first player of a provider allocates that frame
 * and the last one frees it. In between, BuildFrame writes the static channels once and the data
 * channels on every call.
 */
#include "anm/CCodecMgr.h"

#include "anm/CAPI.h"
#include "anm/CAnimRes.h"
#include "anm/CManager.h"
#include "anm/CPropRegistry.h"
#include "anm/CRawCodec.h"
#include "anm/CWaveletCodec.h"
#include "anm/anmIds.h"
#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace anm {

using res::CResLock;
using TStr = krt::HashString<krt::CHStrMgrNS>;

namespace {

// Decides the stored type and the codec of a channel. Names outside the known tracks become
// eTrackOther, whose codec and element size come from the property registry.
enum ETrack { eTrackPosition, eTrackRotation, eTrackScale, eTrackOther };

ETrack TrackOf(const TStr& name) {
    if (name == gid_Positions || name == gid_BonePos) return eTrackPosition;
    if (name == gid_Rotations || name == gid_BoneRot) return eTrackRotation;
    if (name == gid_Scales) return eTrackScale;
    return eTrackOther;
}

// Null when there is no API instance or no registry, so callers test the result before they use
// its size or its codec makers.
const CPropRegistry::TTypeData* RegistryType(const TStr& name) {
    const CPropRegistry* registry = CAPI::sInstance != nullptr ? CAPI::sInstance->mPropRegistry : nullptr;
    return registry != nullptr ? registry->TypeOfRecord(registry->FindByName(name)) : nullptr;
}

void ReportDropped(const CResLock& channel, const TStr& name, const char* why) {
    const CAnimRes* anim = AsAnimRes(channel.GetRes());
    VDL_NOTIFY(krt::dbg::LIB_ANM, "animation %s: channel \"%s\" dropped: %s",
               anim != nullptr ? anim->ReportName() : "(not an animation)", name.GetText(), why);
}

// Checks the arrays a raw channel is read from: "Data" of `elemSize`-byte
// elements, slots of signed 16-bit none negative, and `perSlot` elements of
// data for each slot. The slot count is returned in `slots`.
bool CheckRawChannel(const CResLock& channel, const TStr& name, uint32_t elemSize, uint64_t perSlot,
                     uint32_t& slots) {
    // Both arrays are taken by position, values 1 and 2 of the dictionary, so the order of the
    // channel's entries matters here.
    const res::BinArray none;
    const res::BinArray data = channel.DictVal(1).AsBinArray(none);
    const res::BinArray offsets = channel.DictVal(2).AsBinArray(none);
    if (offsets.mElemSize != 2) {
        ReportDropped(channel, name, "slots are not an array of 16-bit numbers");
        return false;
    }
    for (uint32_t i = 0; i < offsets.mCount; ++i) {
        int16_t slot;
        // Copied byte by byte because the array need not be aligned for 16-bit reads.
        std::memcpy(&slot, static_cast<const uint8_t*>(offsets.mData) + 2u * i, 2);
        if (slot < 0) {
            ReportDropped(channel, name, "negative slot");
            return false;
        }
    }
    // An elemSize of 0 skips this test, which Identity uses. Otherwise 10 slots with 30 samples
    // each need at least 300 elements, and extra ones are accepted. The product is made in 64 bits
    // so that large counts cannot wrap to a small one.
    if (elemSize != 0 && (data.mElemSize != elemSize || uint64_t(data.mCount) < perSlot * offsets.mCount)) {
        ReportDropped(channel, name, "\"Data\" does not hold the samples its slots need");
        return false;
    }
    slots = offsets.mCount;
    return true;
}

uint32_t DurationOf(const CResLock& channel) {
    const CAnimRes* anim = AsAnimRes(channel.GetRes());
    return anim != nullptr ? anim->mDuration : 0u;
}

bool HasData(const CResLock& channel) { return channel.IsOk() && channel.GetRes() != nullptr && channel(Key(gid_Data)).IsOk(); }

// Interpolated raw channel with stored types P (positions, scales), R
// (rotations); other properties use their own value type.
template <class P, class R>
IAnimCodec* RawInterp(unsigned int& n, const TStr& name, const CResLock& channel) {
    if (!HasData(channel) || AsAnimRes(channel.GetRes()) == nullptr) return nullptr;
    const uint32_t duration = DurationOf(channel);
    // With a duration of 0, CheckRawChannel would ask for 0 elements per slot and let an empty
    // "Data" through.
    if (duration == 0) {
        ReportDropped(channel, name, "interpolated channel in an animation of no samples");
        return nullptr;
    }
    IAnimCodec* codec = nullptr;
    uint32_t size = 0;
    switch (TrackOf(name)) {
        case eTrackPosition:
        case eTrackScale:
            codec = CRawCodec<P, GVec3<float>>::Create();
            size = sizeof(P);
            break;
        case eTrackRotation:
            codec = CRawCodec<R, numeric::TQuaternion<float>>::Create();
            size = sizeof(R);
            break;
        case eTrackOther: {
            const CPropRegistry::TTypeData* type = RegistryType(name);
            // A property without a registry type has no known element size, so it is left out
            // without a report.
            if (type == nullptr) return nullptr;
            codec = type->createCodec();
            size = type->type->mSize;
            break;
        }
    }
    uint32_t slots = 0;
    // One element per sample is needed for every slot, hence the duration as perSlot.
    if (!CheckRawChannel(channel, name, size, duration, slots)) return nullptr;
    n = slots;
    return codec;
}

// Like RawInterp, but one element per slot is enough, so the animation's duration plays no part.
template <class P, class R>
IAnimCodec* RawStatic(unsigned int& n, const TStr& name, const CResLock& channel) {
    if (!HasData(channel)) return nullptr;
    IAnimCodec* codec = nullptr;
    uint32_t size = 0;
    switch (TrackOf(name)) {
        case eTrackPosition:
        case eTrackScale:
            codec = CRawStaticCodec<P, GVec3<float>>::Create();
            size = sizeof(P);
            break;
        case eTrackRotation:
            codec = CRawStaticCodec<R, numeric::TQuaternion<float>>::Create();
            size = sizeof(R);
            break;
        case eTrackOther: {
            const CPropRegistry::TTypeData* type = RegistryType(name);
            if (type == nullptr) return nullptr;
            codec = type->createStaticCodec();
            size = type->type->mSize;
            break;
        }
    }
    uint32_t slots = 0;
    if (!CheckRawChannel(channel, name, size, 1, slots)) return nullptr;
    n = slots;
    return codec;
}

// Only positions and rotations have an identity codec here. Scales and other properties go to
// Fallback, which decodes their stored samples.
template <TCodecFactory Fallback>
IAnimCodec* Identity(unsigned int& n, const TStr& name, const CResLock& channel) {
    const ETrack track = TrackOf(name);
    if (track != eTrackPosition && track != eTrackRotation) return Fallback(n, name, channel);
    if (!HasData(channel)) return nullptr;
    uint32_t slots = 0;
    // The zero sizes turn off the test of "Data", leaving only the slots to be checked.
    if (!CheckRawChannel(channel, name, 0, 0, slots)) return nullptr;
    n = slots;
    return track == eTrackPosition ? CIdentityPosCodec<float>::Create() : CIdentityRotCodec<float>::Create();
}

}  // namespace

IAnimCodec* RawFloatInterpFactory(unsigned int& n, const TStr& name, const CResLock& channel) {
    return RawInterp<GVec3<float>, numeric::TQuaternion<float>>(n, name, channel);
}
IAnimCodec* RawFixedInterpFactory(unsigned int& n, const TStr& name, const CResLock& channel) {
    return RawInterp<TFixedPos, TFixedRot>(n, name, channel);
}
IAnimCodec* RawFloatStaticFactory(unsigned int& n, const TStr& name, const CResLock& channel) {
    return RawStatic<GVec3<float>, numeric::TQuaternion<float>>(n, name, channel);
}
IAnimCodec* RawFixedStaticFactory(unsigned int& n, const TStr& name, const CResLock& channel) {
    return RawStatic<TFixedPos, TFixedRot>(n, name, channel);
}
IAnimCodec* IdentityFloatFactory(unsigned int& n, const TStr& name, const CResLock& channel) {
    return Identity<&RawFloatStaticFactory>(n, name, channel);
}
IAnimCodec* IdentityFixedFactory(unsigned int& n, const TStr& name, const CResLock& channel) {
    return Identity<&RawFixedStaticFactory>(n, name, channel);
}

IAnimCodec* WaveletInterpFactory(unsigned int& n, const TStr& name, const CResLock& channel) {
    if (!channel.IsOk() || channel.GetRes() == nullptr || AsAnimRes(channel.GetRes()) == nullptr) return nullptr;
    if (channel.DictFind(Key(gid_Data)).GetCell() == nullptr) return nullptr;
    const ETrack track = TrackOf(name);
    if (track == eTrackOther) return RawFixedInterpFactory(n, name, channel);
    bool malformed = false;
    if (track == eTrackRotation) {
        CWaveletRotCodec::TCodec* codec = CWaveletRotCodec::TCodec::Make(channel, malformed);
        if (codec != nullptr) {
            // A rotation takes four scalar channels, so 40 of them give 10 slots. The codec is
            // only made when the count divides evenly; positions below do the same with three.
            n = codec->ChannelCount() / 4;
            return codec;
        }
    } else {
        CWaveletPosCodec::TCodec* codec = CWaveletPosCodec::TCodec::Make(channel, malformed);
        if (codec != nullptr) {
            n = codec->ChannelCount() / 3;
            return codec;
        }
    }
    // Make tells two cases of null apart. Bad Properties drop the channel, while a channel without
    // Properties comes back with malformed false and is read as raw fixed samples below.
    if (malformed) {
        ReportDropped(channel, name, "malformed wavelet Properties");
        return nullptr;
    }
    return RawFixedInterpFactory(n, name, channel);
}

// These tables are indexed by the result of GetFactoryTypeByName: 0 float, 1 fixed, 2 wavelet. A
// null entry makes InitData skip the channel, so wavelet channels are accepted from the data
// section only.
TCodecFactory CAnimProvider::sDataFactoryHolder[3] = {&RawFloatInterpFactory, &RawFixedInterpFactory,
                                                      &WaveletInterpFactory};
TCodecFactory CAnimProvider::sStaticFactoryHolder[3] = {&RawFloatStaticFactory, &RawFixedStaticFactory, nullptr};
TCodecFactory CAnimProvider::sIdentityFactoryHolder[3] = {&IdentityFloatFactory, &IdentityFixedFactory, nullptr};

uint32_t CAnimProvider::GetFactoryTypeByName(const TStr& type) {
    if (type == gid_RawFloatSample) return 0;
    if (type == gid_RawFixedSample) return 1;
    if (type == gid_WaveletSample) return 2;
    // One past the end of the factory tables; InitData tests for it before indexing.
    return 3;
}

CAnimProvider::~CAnimProvider() {
    UnInitialize();
    staticCodecs.destroyall();
}

void CAnimProvider::InitFromRes(const CAnimRes* res) {
    dataCodecs.reserve(3);
    const CPropRegistry::TTypeData* type = RegistryType(propName);
    // A size of 0 for an unknown type makes OnBeginPlay allocate no frame.
    valueSize = type != nullptr ? type->type->mSize : 0u;
    if (res == nullptr) return;
    const CResLock root(res);
    const CResLock header = root(Key(gid_AnmHeader));
    if (header.Type() == res::eFile) {
        CResLock headerRoot;
        {
            const res::CResRef ref = anmManager::GetDesc(header.AsFile(resFileId()));
            headerRoot = CResLock(ref);
        }
        // The header is another resource holding shared static channels. They are added before the
        // animation's own, and BuildFrame runs the list in order, so the animation's values are
        // written later where both use a slot. For a pose, the header's positions and rotations
        // get identity codecs instead of stored values.
        InitData(headerRoot(Key(gid_AnmStatic)), res->mPose ? sIdentityFactoryHolder : sStaticFactoryHolder, staticCodecs);
    }
    InitData(root(Key(gid_AnmData)), sDataFactoryHolder, dataCodecs);
    InitData(root(Key(gid_AnmStatic)), sStaticFactoryHolder, staticCodecs);
}

void CAnimProvider::InitData(const CResLock& section, const TCodecFactory* holder, dtl::svector<TItem>& list) {
    const CResLock channel = section.DictFind(propName);
    if (!channel.IsOk() || channel.Type() != res::eDict) return;
    const uint32_t slot = GetFactoryTypeByName(channel(Key(gid_Type)).AsStrId(TStr()));
    if (slot >= 3 || holder[slot] == nullptr) return;
    AddCodec(list, channel, holder[slot]);
}

void CAnimProvider::AddCodec(dtl::svector<TItem>& list, const CResLock& channel, TCodecFactory factory) {
    if (!channel.IsOk() || channel.GetRes() == nullptr) return;
    unsigned int n = 0;
    IAnimCodec* codec = factory(n, propName, channel);
    if (codec == nullptr) return;
    // The cell is kept as an offset, which BuildFrame adds to the resource's mRoot on every call,
    // not as a pointer into the data.
    list.push_back(TItem{codec, channel.GetRes()->GetOffset(channel.GetCell()), channel.GetRes()});
    // Static and data channels count alike: 20 header slots, 5 static and 30 data slots make a
    // frame of 55 elements.
    channels += n;
}

void CAnimProvider::OnBeginPlay() {
    for (TItem& item : dataCodecs) item.codec->OnBeginPlay(channels);
    // Computed in 64 bits so the limit below sees the true size: 100,000,000 channels of 48 bytes
    // would wrap to about 505 million in 32 bits and pass. An empty or too large frame leaves data
    // null, with length and stride 0.
    const uint64_t bytes = uint64_t(channels) * valueSize;
    frame.data = bytes != 0 && bytes < 0x40000000u ? krt::mem::Alloc(uint32_t(bytes), krt::mem::POOL_DEFAULT) : nullptr;
    frame.length = frame.data != nullptr ? channels : 0u;
    frame.stride = frame.data != nullptr ? valueSize : 0u;
    // Slots that no channel writes read as zero bytes.
    if (frame.data != nullptr) std::memset(frame.data, 0, size_t(bytes));
    lastTime = -1.0f;
    // The buffer is new and zeroed, so the static values must be written into it again.
    staticsPending = true;
}

// Ends playback but keeps the codecs, so OnBeginPlay can start them again.
void CAnimProvider::OnEndPlay() {
    for (TItem& item : dataCodecs) item.codec->OnEndPlay();
    if (frame.data != nullptr) krt::mem::Free(frame.data);
    // Forgetting the pointer keeps a later UnInitialize from freeing the buffer twice.
    frame = TArray<void>();
    lastTime = -1.0f;
}

void CAnimProvider::BuildFrame(float t) const {
    // Static values stay in the buffer between calls, so they are written on the first call after
    // OnBeginPlay only. They go in before the data channels, which therefore have the last word on
    // a shared slot.
    if (staticsPending) {
        for (const TItem& item : staticCodecs) {
            const CResLock channel(item.resource, item.resource->mRoot + item.cell);
            item.codec->GetFrame(frame, channel, 0.0f);
        }
        staticsPending = false;
    }
    for (const TItem& item : dataCodecs) {
        const CResLock channel(item.resource, item.resource->mRoot + item.cell);
        item.codec->GetFrame(frame, channel, t);
    }
    lastTime = t;
}

// Unlike OnEndPlay this also gives up the data codecs. OnEndPlay must reach them before Release,
// since a codec may free itself there, as the wavelet one does.
void CAnimProvider::UnInitialize() {
    for (TItem& item : dataCodecs) item.codec->OnEndPlay();
    if (frame.data != nullptr) krt::mem::Free(frame.data);
    frame = TArray<void>();
    lastTime = -1.0f;
    for (TItem& item : dataCodecs) {
        if (item.codec != nullptr) item.codec->Release();
        item.codec = nullptr;
    }
    dataCodecs.destroyall();
}

CCodecMgr::CCodecMgr(const CAnimRes* res) {
    const CPropRegistry* registry = CAPI::sInstance != nullptr ? CAPI::sInstance->mPropRegistry : nullptr;
    // Without a registry there are no providers, and the player calls below do nothing.
    if (registry == nullptr) return;
    providers.reserve(registry->RecordCount());
    for (uint32_t i = 0; i < registry->RecordCount(); ++i) {
        // A provider's index equals its record's index in the registry. It is filled after the
        // push, so the codecs belong to the stored element and not to the temporary destroyed
        // here.
        CAnimProvider* provider = providers.push_back(CAnimProvider(registry->records[i].name));
        provider->InitFromRes(res);
    }
}

CCodecMgr::~CCodecMgr() { providers.destroyall(); }

void CCodecMgr::OnPlayerAdd(unsigned int index) {
    if (index >= providers.size()) return;
    // Two players on a provider share one frame: the second add only raises the count, and the
    // first release leaves the frame in place.
    if (++providers[index].users == 1) providers[index].OnBeginPlay();
}

void CCodecMgr::OnPlayerRelease(unsigned int index) {
    // A release without an add is ignored. If the count fell to -1, the next add would bring it to
    // 0 instead of 1 and OnBeginPlay would not run.
    if (index >= providers.size() || providers[index].users <= 0) return;
    if (--providers[index].users == 0) providers[index].OnEndPlay();
}

void CCodecMgr::OnPlayerAdd() {
    for (uint32_t i = 0; i < providers.size(); ++i) OnPlayerAdd(i);
}
void CCodecMgr::OnPlayerRelease() {
    for (uint32_t i = 0; i < providers.size(); ++i) OnPlayerRelease(i);
}
// Covers only the providers of the first three registry records; the index test in OnPlayerAdd
// copes with fewer. Pair it with OnTransformRelease, as both work on the same counts as the player
// calls.
void CCodecMgr::OnTransformAdd() {
    for (uint32_t i = 0; i < 3; ++i) OnPlayerAdd(i);
}
void CCodecMgr::OnTransformRelease() {
    for (uint32_t i = 0; i < 3; ++i) OnPlayerRelease(i);
}

}  // namespace anm
}  // namespace vdl
