#include "VdlExt/game/CBulletTrace.h"

#include "EffectCommon.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "krt/strings/StaticHashString.h"
#include "res/CResLock.h"

namespace vdl {
namespace GR4 {

namespace {

using TTraceKey = krt::StaticHashString<krt::CHStrMgrNS>;
TTraceKey sTraceWidth("width");
TTraceKey sTraceLength("length");
TTraceKey sTraceOffset("offset");
TTraceKey sTraceSpeed("speed");
TTraceKey sTraceColor("color");
TTraceKey sTraceVisible("visible");
TTraceKey sTraceTexture("texture");
TTraceKey sTraceAdditive("additive_blend");
TTraceKey sTraceMax("max_traces");
TTraceKey sTraceLife("life_time");
TTraceKey sTraceObjectName("BulletTrace");

constexpr unsigned char kTraceLayer = 14;

GVec3<float> Normalised(const GVec3<float>& v) { return v / Length(v); }

}  // namespace

void CBulletTrace::ParseDescriptor(res::CResLock lock, TBulletTraceDesc& out) {
    const TBulletTraceDesc def;
    out.width = effect::Real(lock(effect::Key(sTraceWidth)), def.width);
    out.length = effect::Real(lock(effect::Key(sTraceLength)), def.length);
    out.offset = effect::Vec2(lock(effect::Key(sTraceOffset)), def.offset);
    out.speed = effect::Clamp(effect::Real(lock(effect::Key(sTraceSpeed)), def.speed), -effect::kMaxRate, effect::kMaxRate);
    out.color = effect::Colour(lock(effect::Key(sTraceColor)), def.color);
    out.visible = effect::Real(lock(effect::Key(sTraceVisible)), def.visible);
    out.texture = effect::File(lock(effect::Key(sTraceTexture)));
    out.additive_blend = ReadBool(lock(effect::Key(sTraceAdditive)), def.additive_blend);
    out.max_traces = effect::Count(lock(effect::Key(sTraceMax)), def.max_traces);
    out.life_time = effect::Real(lock(effect::Key(sTraceLife)), 300.0f) / 1000.0f;
}

bool CBulletTrace::Init(const TBulletTraceDesc& desc, const gfxScnGrp& group, gfx::CManager* manager) {
    End();
    mDesc = desc;
    mDesc.max_traces = desc.max_traces < 0 ? 0 : (desc.max_traces > effect::kMaxCount ? effect::kMaxCount : desc.max_traces);
    mTraces = dtl::svector<TTrace>();
    mActiveCount = 0;
    mDrawn = 0;
    if (!effect::MakeEffectObject(manager, group, sTraceObjectName, uint16_t(mDesc.max_traces), mDesc.texture,
                                  mDesc.additive_blend, kTraceLayer, mObject, mVisual)) {
        return false;
    }
    const TTrace empty;
    for (int32_t i = 0; i < mDesc.max_traces; ++i) mTraces.push_back(empty);
    uint8_t bytes[4];
    effect::ColourBytes(mDesc.color, bytes);
    gfx::CVisualDyn::TVertex* vertices = effect::Dyn(mVisual)->Vertices();
    for (int32_t v = 0; v < 4 * mDesc.max_traces; ++v) {
        for (int k = 0; k < 4; ++k) vertices[v].mColor[k] = bytes[k];
    }
    return true;
}

int32_t CBulletTrace::AddTrace(const GVec3<float>& origin, const GVec3<float>& destination, int32_t id) {
    if (RandomReal(mRandom, 0.0f, 1.0f) > mDesc.visible) return -1;
    if (mTraces.size() == 0) return -1;
    for (uint32_t i = 0; i < mTraces.size(); ++i) {
        TTrace& trace = mTraces[i];
        if (trace.active) continue;
        trace.active = true;
        trace.life = mDesc.life_time;
        trace.travelled = RandomReal(mRandom, mDesc.offset.x, mDesc.offset.y);
        trace.origin = origin;
        trace.destination = destination;
        const GVec3<float> segment = destination - origin;
        trace.distance = Length(segment);
        trace.direction = segment / trace.distance;
        trace.linkUpdates = 0;
        trace.id = id;
        trace.originFrame = gfxScnFrame();
        ++mActiveCount;
        return int32_t(i);
    }
    return -1;
}

void CBulletTrace::SetPosition(int32_t index, const GVec3<float>& point) {
    if (!ValidIndex(index)) return;
    TTrace& trace = mTraces[uint32_t(index)];
    trace.origin = point;
    trace.direction = Normalised(trace.destination - trace.origin);
}

void CBulletTrace::SetDestination(int32_t index, const GVec3<float>& point) {
    if (!ValidIndex(index)) return;
    TTrace& trace = mTraces[uint32_t(index)];
    trace.destination = point;
    trace.direction = Normalised(trace.destination - trace.origin);
}

void CBulletTrace::LinkOriginTo(int32_t index, const gfxScnFrame& frame, int32_t updates) {
    if (!ValidIndex(index)) return;
    mTraces[uint32_t(index)].linkUpdates = updates;
    mTraces[uint32_t(index)].originFrame = frame;
}

void CBulletTrace::RemoveTrace(int32_t index, int32_t id) {
    if (!ValidIndex(index)) return;
    TTrace& trace = mTraces[uint32_t(index)];
    if (trace.id == id && trace.active) trace.life = -1.0f;
}

void CBulletTrace::UpdateTraceOrigin() {
    if (mActiveCount == 0) return;
    for (TTrace& trace : mTraces) {
        if (trace.originFrame.IsEmpty()) continue;
        if (trace.linkUpdates == 0 || !trace.active) {
            trace.originFrame = gfxScnFrame();
        } else {
            trace.origin = trace.originFrame.GetPos();
            trace.direction = Normalised(trace.destination - trace.origin);
        }
    }
}

const CBulletTrace::TTrace* CBulletTrace::GetTrace(int32_t index) const {
    return ValidIndex(index) ? &mTraces[uint32_t(index)] : nullptr;
}

void CBulletTrace::Update(float dt, const GVec3<float>& viewer) {
    mDrawn = 0;
    if (mVisual.IsEmpty()) return;
    if (mActiveCount == 0) {
        mObject.SetVisible(false, false);
        return;
    }
    gfx::CVisualDyn::TVertex* vertices = effect::Dyn(mVisual)->Vertices();
    int32_t quads = 0;
    for (TTrace& trace : mTraces) {
        if (trace.linkUpdates > 0) {
            --trace.linkUpdates;
        } else if (!trace.originFrame.IsEmpty()) {
            trace.originFrame = gfxScnFrame();
        }
        if (!trace.active) continue;
        bool ended = false;
        if (trace.life > 0.0f) trace.life -= dt;
        if (trace.life < 0.0f) {
            --mActiveCount;
            trace.active = false;
            ended = true;
        }
        const GVec3<float> side = Normalised(Cross(trace.direction, viewer - trace.destination)) * mDesc.width;
        GVec3<float> head, tail;
        if (mDesc.speed > 0.0f) {
            trace.travelled += dt * mDesc.speed;
            if (trace.travelled > trace.distance) {
                if (!ended) {
                    --mActiveCount;
                    trace.active = false;
                }
                continue;
            }
            head = trace.origin + trace.direction * trace.travelled;
            tail = trace.travelled >= mDesc.length ? head - trace.direction * mDesc.length : trace.origin;
        } else {
            head = trace.destination;
            tail = trace.origin;
        }
        gfx::CVisualDyn::TVertex* quad = vertices + 4 * quads;
        const GVec3<float> corners[4] = {head - side, tail - side, head + side, tail + side};
        for (int v = 0; v < 4; ++v) {
            quad[v].mPosition[0] = corners[v].x;
            quad[v].mPosition[1] = corners[v].y;
            quad[v].mPosition[2] = corners[v].z;
        }
        if (trace.travelled > trace.distance) trace.life = -1.0f;
        ++quads;
        if (quads == mActiveCount) break;
    }
    mDrawn = effect::ShowQuads(mObject, mVisual, GVec3<float>(-1000.0f, -1000.0f, -1000.0f),
                               GVec3<float>(1000.0f, 1000.0f, 1000.0f), uint32_t(quads));
}

void CBulletTrace::End() {
    effect::ReleaseEffectObject(mObject, mVisual);
    mActiveCount = 0;
}

}  // namespace GR4
}  // namespace vdl
