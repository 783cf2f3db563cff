// Loads animation bytes outside any factory and plays them: the shared body
// of the corruption test and the fuzz targets. Needs the library instance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anm/CAnimPlayer.h"
#include "anm/CAnimRes.h"
#include "anm/CRootPlayer.h"
#include "krt/mem/Mem.h"
#include "krt/streams/Streams.h"
#include "res/IResFactory.h"
#include "res/ResFile.h"
#include "res/resFileId.h"

namespace anmtest {

// An animation resource that owns its block and belongs to no factory.
class LooseAnim : public vdl::anm::CAnimRes {
public:
    LooseAnim() { mTypeId = vdl::dtl::TypeId<vdl::anm::CAnimRes>(); }
    ~LooseAnim() override {
        FreeBlock();
    }
    bool Collect() override { return false; }
    bool Register() override { return false; }
    bool Save() override { return false; }

private:
    void FreeBlock() {
        if (mBlock != nullptr) vdl::krt::mem::Free(mBlock);
        mBlock = nullptr;
    }
};

// Loads `data` as a binary resource, parses it as an animation and plays it
// smooth and stepped at several positions, with a root player. Returns a sum
// of what was read so that nothing is optimised away.
inline float PlayBytes(const uint8_t* data, size_t size, const char* name = "fuzz/anim.bin") {
    vdl::krt::CMemInputStream in(data, unsigned(size));
    vdl::res::IResFactory::RawRes raw;
    if (!vdl::res::LoadRes(&in, raw)) {
        if (raw.mBlock != nullptr) vdl::krt::mem::Free(raw.mBlock);
        return 0.0f;
    }
    LooseAnim anim;
    vdl::resFileId id(name);
    anim.Parse(raw, vdl::dtl::any_ptr(&id));
    float sum = 0.0f;
    {
        const vdl::res::CResRef ref(&anim, 0);
        for (int smooth = 0; smooth < 2; ++smooth) {
            vdl::anmSourceInfo info;
            info.smooth = smooth != 0;
            info.loop = true;
            vdl::anmPlayer player(ref, info);
            vdl::anmRoot root(ref, info);
            const float positions[] = {0.0f, 0.5f, 1.25f, 3.75f, 1e6f, -2.0f};
            for (float p : positions) {
                player.SetToSample(p);
                sum += root.SetToSample(p).position.x;
            }
            for (int step = 0; step < 8; ++step) {
                player.Update(37);
                sum += root.Update(37).rotation.w;
            }
            sum += float(player.GetOutput().GetSize());
        }
    }
    return sum;
}

}  // namespace anmtest
