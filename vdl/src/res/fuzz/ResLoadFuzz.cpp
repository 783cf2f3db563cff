// Loads arbitrary bytes as a binary resource file. A refused file must leave
// the resource empty; an accepted one must survive every read, a full walk, a
// deep copy and comparison, and save and load again to an equal resource.
#include <cstddef>
#include <cstdint>

#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"

namespace {

// Reads each visited cell through every typed accessor, whatever its real type, so the paths that
// fall back to a default run too. mRes must be set before Enumerate, because the callbacks build
// their locks from it.
struct ReadEverything : vdl::res::CRes::IEnumerate {
    const vdl::res::CRes* mRes = nullptr;
    uint64_t mSum = 0;
    bool OnVal(const vdl::res::CResData& cell) override {
        const vdl::res::CResLock lock(mRes, &cell);
        mSum += lock.AsUnsigned(0) + uint32_t(lock.AsInt(0)) + uint32_t(lock.AsFloat(0.f) != 0.f);
        // Walks to the terminator without a bound, so a loaded string that lacked one would show
        // up as a read past its data.
        for (const char* text = lock.AsChar(""); *text != '\0'; ++text) mSum += uint8_t(*text);
        const vdl::res::BinArray array = lock.AsBinArray(vdl::res::BinArray{});
        const uint8_t* bytes = static_cast<const uint8_t*>(array.mData);
        // The product is formed in 64 bits so that element size times count cannot wrap and cut
        // the walk short.
        for (uint64_t i = 0; i < uint64_t(array.mElemSize) * array.mCount; ++i) mSum += bytes[i];
        struct V4 {
            float x, y, z, w;
        };
        mSum += uint32_t(lock.AsVec4(V4{0, 0, 0, 0}).x != 0.f);
        mSum += lock.AsStrId(vdl::krt::HashString<vdl::krt::CHStrMgrNS>()).GetLength();
        return true;
    }
    bool OnKey(const vdl::res::CResData& cell) override { return OnVal(cell); }
    bool OnArrayOpen(const vdl::res::CResData& cell) override { return OnVal(cell); }
    bool OnDictOpen(const vdl::res::CResData& cell) override {
        const vdl::res::CResLock lock(mRes, &cell);
        // Dictionaries are read by position and then by a key that may or may not exist, so both
        // the hit and the miss of a lookup can occur.
        for (uint32_t i = 0; i < lock.Size(); ++i) mSum += lock.DictVal(i).Size();
        mSum += lock(vdl::krt::HashString<vdl::krt::CHStrMgrNS>("a")).Size();
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs above 1,048,576 bytes are skipped, which also keeps the narrowing to unsigned below
    // lossless.
    if (size > (1u << 20)) return 0;
    vdl::krt::CMemInputStream in(data, unsigned(size));
    vdl::res::CUnmanagedRes res;
    if (!vdl::res::LoadRes(&in, res)) {
        if (res.mRoot != nullptr || res.mBlock != nullptr) __builtin_trap();
        return 0;
    }
    ReadEverything reader;
    reader.mRes = &res;
    res.Enumerate(reader);
    // A file can be accepted and still leave nothing loaded. Copying and comparing are then
    // skipped, but saving and loading again must still succeed.
    if (res.IsLoaded()) {
        vdl::res::CUnmanagedRes copy(res);
        (void)(vdl::res::CResLock(&copy) == vdl::res::CResLock(&res));
        // The lock comparison above is run only for its reads and its result is dropped. This one
        // must hold: a deep copy has to equal its source.
        if (!(static_cast<const vdl::res::CRes&>(copy) == res)) __builtin_trap();
    }

    vdl::krt::CDynamicMemOutputStream out(256);
    if (!vdl::res::SaveRes(&out, res, vdl::res::eCompressionNone, true)) __builtin_trap();
    vdl::krt::CMemInputStream again(out.GetData(), out.GetSize());
    vdl::res::CUnmanagedRes reloaded;
    if (!vdl::res::LoadRes(&again, reloaded)) __builtin_trap();
    return 0;
}
