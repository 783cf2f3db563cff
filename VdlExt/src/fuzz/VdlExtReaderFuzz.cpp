// Arbitrary bytes as a binary resource file; every typed reader and both
// randomised-value loads run on every node of an accepted file. Nothing may
// crash or read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"

using namespace vdl;

namespace {

struct TReadAll : res::CRes::IEnumerate {
    const res::CRes* mRes = nullptr;
    float mSum = 0.0f;
    bool Read(const res::CResData& cell) {
        const res::CResLock lock(mRes, &cell);
        mSum += GR4::ReadReal(lock, 2.0f) + float(GR4::ReadUint32(lock, 3u)) + float(GR4::ReadBool(lock, true));
        mSum += float(GR4::ReadStrId(lock, GR4::TResStrId()).GetLength());
        mSum += float(GR4::ReadResFileId(lock, resFileId()).IsEmpty());
        mSum += GR4::ReadVec2(lock, GVec2<float>(1, 2)).y + GR4::ReadVec3(lock, GVec3<float>()).z;
        mSum += GR4::ReadVec4(lock, GVec4<float>()).w + GR4::ReadQuat(lock, numeric::TQuaternion<float>(0, 0, 0, 1)).w;
        mSum += GR4::ReadMat3x4(lock, GMat3x4<float>::Identity()).m[11] + GR4::ReadBoxSize(lock, GVec3<float>()).x;
        dtl::vector<GVec3<float>> list;
        GR4::ReadVec3Array(lock, list);
        mSum += float(list.size());
        GR4::TRandValueInt32 whole;
        GR4::TRandValueTReal real;
        mSum += float(whole.Load(lock, 1, -1, true)) + float(real.Load(lock, 1.0f, 0.5f));
        return true;
    }
    bool OnVal(const res::CResData& cell) override { return Read(cell); }
    bool OnKey(const res::CResData& cell) override { return Read(cell); }
    bool OnArrayOpen(const res::CResData& cell) override { return Read(cell); }
    bool OnDictOpen(const res::CResData& cell) override { return Read(cell); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    krt::CHStrMgr::Holder().Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    krt::CMemInputStream in(data, unsigned(size));
    res::CUnmanagedRes res;
    if (!res::LoadRes(&in, res)) return 0;
    TReadAll reader;
    reader.mRes = &res;
    // A file of no cells loads without a root.
    const res::CResLock root(&res);
    if (!root.IsOk()) return 0;
    reader.Read(*root.GetCell());
    res.Enumerate(reader);
    return 0;
}
