/*
 * Reads effect tables into template records and answers look-ups by name from a sorted map.
 * ParseEffectsTable sets on-demand entries aside and passes the others to RegisterEffect, which
 * fills a template and appends it to the library's own list. RebuildMap then merges the global and
 * level lists, keeps one template per name and has MarkLoops flag the children that lead back to
 * their holder. A template can't be found by name until the map is rebuilt. The map holds plain
 * pointers into the lists, and the loop marks sit in the templates, so a level's library also
 * writes to global ones.
 */
#include "scene/CFXLibrary.h"

#include <algorithm>
#include <cmath>

#include "core/CSingleton.h"
#include "sound/CSoundManager.h"
#include "scene/CWeaponLibrary.h"
#include "utils/DataReaders.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "anm/CManager.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CWorld.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = CFXLibrary::TName;

// NaN fails the first comparison and comes out as 0, so the result lies in 0 to 1 for whatever
// value goes in.
float Clamp01(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

// The delays of a child: a number gives both, an array of two the minimum
// and the maximum (one element: the minimum, the maximum 0).
void ReadDelays(const res::CResLock& node, CFXLibrary::TEffectChild& child) {
    if (node.Type() == res::eArray) {
        child.mMinDelay = ReadCount(node[0u], 0);
        child.mMaxDelay = ReadCount(node[1u], 0);
        return;
    }
    child.mMinDelay = child.mMaxDelay = ReadCount(node, 0);
}

void ReadSounds(const res::CResLock& node, CFXLibrary::TKnownEffect& effect) {
    CSoundManager& sounds = CSingleton<CSoundManager>::Get();
    auto add = [&](const res::CResLock& file) {
        const resFileId id = ReadContentReference(file);
        // An id enters the list together with one RegisterSound call, and the template's
        // destructor gives back one registration per list entry. Empty references and sounds past
        // the cap register nothing.
        if (!id.IsEmpty() && effect.mSounds.size() < CFXLibrary::kMaxSounds) {
            effect.mSounds.push_back(sounds.RegisterSound(id));
        }
    };
    if (node.Type() == res::eArray) {
        // The bound is on sounds accepted, not on elements read, so empty references in the array
        // don't use up places.
        for (uint32_t i = 0; i < node.Size() && effect.mSounds.size() < CFXLibrary::kMaxSounds; ++i) {
            add(node[i]);
        }
    } else if (node.Type() == res::eDict) {
        // The dictionary form is the one that can switch looping on; a bare reference or an array
        // leaves mSoundLoop at false.
        add(node(TName("file")));
        effect.mSoundLoop = ReadBool(node(TName("loop")), false);
    } else {
        add(node);
    }
}

}  // namespace

CFXLibrary::TKnownEffect::~TKnownEffect() {
    // The pointer is tested because a template may be destroyed after the sound manager has gone,
    // and then there is nothing left to unregister from.
    if (CSoundManager* sounds = CSingleton<CSoundManager>::GetPointer()) {
        for (const uint32_t sound : mSounds) {
            sounds->UnregisterSound(sound);
        }
    }
}

uint32_t CFXLibrary::TKnownEffect::GetSound(numeric::CRandomStream& random) {
    if (mSounds.empty()) {
        return kNoSound;
    }
    if (mSequential) {
        // The cursor belongs to the template, so all spawns of the effect share it: three sounds
        // play as 0, 1, 2, 0 whichever spawn asks.
        const uint32_t sound = mSounds[mNextSound % mSounds.size()];
        mNextSound = (mNextSound + 1) % uint32_t(mSounds.size());
        return sound;
    }
    // The early return for an empty list keeps size - 1 from wrapping to 0xFFFFFFFF here.
    return mSounds[RandomUnsigned(random, 0, uint32_t(mSounds.size()) - 1)];
}

// The map is built at once, so global names resolve through a level's library before it has parsed
// a table of its own.
CFXLibrary::CFXLibrary(CFXLibrary& global) : mGlobalLibrary(&global) { RebuildMap(); }

CFXLibrary::~CFXLibrary() {
    // The map goes first because its entries are plain pointers to templates owned by the lists
    // cleared after it. The global rebuild comes last: this library's MarkLoops wrote into the
    // shared templates, and a level effect may have closed a loop that the global map alone
    // doesn't have.
    mMap.clear();
    mLevel.clear();
    mGlobal.clear();
    mOnDemand.clear();
    if (mGlobalLibrary != nullptr) mGlobalLibrary->RebuildMap();
}

void CFXLibrary::ParseEffectsTable(const res::CResLock& table, gfx::CManager* manager,
                                   const CWeaponLibrary* weapons) {
    if (table.Type() == res::eDict) {
        const uint32_t count = std::min(table.Size(), kMaxTableEntries);
        for (uint32_t i = 0; i < count; ++i) {
            const res::CResLock key = table.DictKey(i);
            const res::CResLock value = table.DictVal(i);
            const TName name = key.AsStrId(TName());
            if (ReadBool(value(TName("load_on_demand")), false)) {
                // Insertion at the lower bound keeps the set-aside list sorted, which the binary
                // search in GetOnDemandEffect depends on. When a name comes again, the later entry
                // replaces the earlier one.
                const auto at = std::lower_bound(
                    mOnDemand.begin(), mOnDemand.end(), name,
                    [](const std::pair<TName, res::CResLock>& entry, const TName& n) { return entry.first < n; });
                if (at != mOnDemand.end() && at->first == name) {
                    at->second = value;
                } else {
                    mOnDemand.insert(at, std::make_pair(name, value));
                }
                continue;
            }
            RegisterEffect(name, value, manager, weapons);
        }
    }
    // One rebuild serves the whole table, since it sorts all templates and marks loops again.
    // Until it has run, the entries just registered are not in the map.
    RebuildMap();
}

void CFXLibrary::RegisterEffect(const TName& name, const res::CResLock& effect, gfx::CManager* manager,
                                const CWeaponLibrary* weapons) {
    // The template is completed before it joins a list, and an older one of the same name is left
    // in place; RebuildMap decides which of them the map shows.
    std::unique_ptr<TKnownEffect> known(new TKnownEffect());
    TKnownEffect& e = *known;
    e.mName = name;
    e.mGlobal = ReadBool(effect(TName("global")), false);
    e.mHelperNode = ReadStrId(effect(TName("helper_node")), TName());
    e.mLifeTime = ReadCount(effect(TName("timeToLive")), 400);
    e.mParticleInstances = std::min(ReadCount(effect(TName("max_instances")), 0), kMaxParticleInstances);
    e.mMaxCount = ReadCount(effect(TName("maxCount")), 0);
    e.mDispersion = ReadFiniteReal(effect(TName("dispersion")), 0.1f);
    e.mRemoveVisual = ReadStrId(effect(TName("remove_visual")), TName());
    const res::CResLock script = effect(TName("script"));
    if (script.Type() == res::eArray) {
        for (uint32_t i = 0; i < script.Size() && i < kMaxScriptWords; ++i) {
            // A word that is not an id is stored as an empty name instead of being skipped, so the
            // words after it keep their positions.
            e.mScript.push_back(script[i].Type() == res::eId ? script[i].AsStrId(TName()) : TName());
        }
    }
    e.mRemovable = ReadBool(effect(TName("removable")), true);
    const res::CResLock fade = effect(TName("fade_screen"));
    if (fade.IsOk()) {
        // The mere presence of "fade_screen" turns the fade on; values it leaves out give black,
        // both alphas 0 and a time of one second.
        e.mFadeScreen = true;
        e.mFadeColor = ReadFiniteVec3(fade(TName("color")), GVec3<float>(0.0f, 0.0f, 0.0f));
        e.mFadeStartAlpha = Clamp01(ReadFiniteReal(fade(TName("start_alpha")), 0.0f));
        e.mFadeEndAlpha = Clamp01(ReadFiniteReal(fade(TName("end_alpha")), 0.0f));
        e.mFadeTime = ReadNonNegativeReal(fade(TName("time")), 1.0f);
    }
    const resFileId visual = ReadContentReference(effect(TName("gfxfile")));
    if (!visual.IsEmpty() && manager != nullptr) {
        e.mVisualDesc = manager->GetDesc(visual);
        // One instance is created ahead of any spawn and held by the template, so it lives as long
        // as the template does. Without a world the descriptor alone is kept, which is all that
        // Spawn reads.
        if (!e.mVisualDesc.IsNull() && manager->GetAPI() != nullptr && manager->GetAPI()->GetWorld() != nullptr) {
            e.mPreloaded = gfxWorld(manager->GetAPI()->GetWorld())
                               .CreateObject(TName("FXPreloadInstance"), e.mVisualDesc, false);
        }
        e.mCullable = ReadBool(effect(TName("gfxobject_cullable")), true);
    }
    const resFileId hierarchy = ReadContentReference(effect(TName("anmfile")));
    if (!hierarchy.IsEmpty()) {
        e.mHierarchyAnim = anmManager::GetAnim(hierarchy);
    }
    const resFileId material = ReadContentReference(effect(TName("anmmaterial")));
    if (!material.IsEmpty()) {
        e.mMaterialAnim = anmManager::GetAnim(material);
    }
    e.mAnimLoop = ReadBool(effect(TName("anmloop")), false);
    const uint32_t launches = ReadCount(effect(TName("maxlaunchtimes")), 0);
    // A table value of 0 or none becomes -1 for unlimited, and 5 stays 5. The cap at 0x7FFFFFFF
    // stops a huge count from turning negative in the cast and reading as unlimited.
    e.mMaxLaunchTimes = launches == 0 ? -1 : int32_t(std::min<uint32_t>(launches, 0x7FFFFFFFu));
    const res::CResLock position = effect(TName("position"));
    if (position.IsOk()) {
        e.mHasPosition = true;
        e.mPosition = ReadFiniteVec3(position, GVec3<float>(0.0f, 0.0f, 0.0f));
    }
    res::CResLock sounds = effect(TName("sound"));
    if (!sounds.IsOk()) {
        // "sounds" is looked at when "sound" is absent; if a table gives both, "sound" wins.
        sounds = effect(TName("sounds"));
    }
    if (sounds.IsOk()) {
        ReadSounds(sounds, e);
        // The table states the opposite of the field: "random" defaults to true, so sequential
        // play has to be asked for with false.
        e.mSequential = !ReadBool(effect(TName("random")), true);
        e.mVolume = Clamp01(ReadFiniteReal(effect(TName("volume")), 1.0f));
        e.mRefDistance = ReadNonNegativeReal(effect(TName("ref_distance")), 0.0f);
        const res::CResLock tag = effect(TName("tag"));
        e.mSoundTag = tag.Type() == res::eId ? tag.AsStrId(TName()) : TName("general");
    }
    e.mRandomChild = ReadBool(effect(TName("random_child")), false);
    const res::CResLock children = effect(TName("childs"));
    if (children.Type() == res::eDict) {
        for (uint32_t i = 0; i < children.Size() && e.mChildren.size() < kMaxChildren; ++i) {
            TEffectChild child;
            child.mName = children.DictKey(i).AsStrId(TName());
            const res::CResLock value = children.DictVal(i);
            // A dictionary with count 3 and time [100, 200] asks for three spawns at 100 to 200 ms
            // intervals. A bare 150 asks for one spawn at 150 ms, through the default count of 1.
            if (value.Type() == res::eDict) {
                child.mCount = ReadCount(value(TName("count")), 1);
                ReadDelays(value(TName("time")), child);
            } else {
                ReadDelays(value, child);
            }
            e.mChildren.push_back(child);
        }
    }
    const res::CResLock particles = effect(TName("particle_params"));
    if (particles.IsOk()) {
        e.mParticles.reset(new TParticleDesc());
        CParticleSystem::ParseParticleDesc(particles, *e.mParticles);
        e.mParticles->name = name;
        // A texture reference that fails the check is cleared while the rest of the descriptor
        // stays in use. The trace and smoke descriptors below are treated the same way.
        if (!e.mParticles->texture.IsEmpty() && !IsSafeContentReference(e.mParticles->texture)) {
            e.mParticles->texture = resFileId();
        }
    }
    const res::CResLock trace = effect(TName("trace"));
    if (trace.IsOk()) {
        e.mTrace.reset(new TBulletTraceDesc());
        CBulletTrace::ParseDescriptor(trace, *e.mTrace);
        if (!e.mTrace->texture.IsEmpty() && !IsSafeContentReference(e.mTrace->texture)) {
            e.mTrace->texture = resFileId();
        }
    }
    const res::CResLock smoke = effect(TName("particle_trace"));
    if (smoke.IsOk()) {
        e.mSmoke.reset(new TParticleSmokeDesc());
        CSmokeTrace::ParseParticleDesc(smoke, *e.mSmoke);
        if (!e.mSmoke->texture.IsEmpty() && !IsSafeContentReference(e.mSmoke->texture)) {
            e.mSmoke->texture = resFileId();
        }
    }
    const res::CResLock damage = effect(TName("area_damage"));
    if (damage.IsOk()) {
        e.mAreaDamage.reset(new TEffectDamage());
        TAreaDamage& blast = e.mAreaDamage->mDamage;
        blast.attackerId = 0xFFFFFFFFu;
        blast.attackerType = eEntityExplosive;
        blast.innerRadius = ReadNonNegativeReal(damage(TName("distance")), 0.0f);
        blast.outerRadius = ReadNonNegativeReal(damage(TName("max_distance")), 0.0f);
        blast.damage = ReadFiniteReal(damage(TName("damage")), 0.0f);
        blast.playerDamage = ReadFiniteReal(damage(TName("damage_player")), 0.0f);
        const TName weapon = ReadStrId(damage(TName("weapon")), TName("handgrenadeExplosion"));
        e.mAreaDamage->mWeapon = weapons != nullptr ? weapons->GetWeaponTemplateIndex(weapon) : -1;
        // The signed index is kept beside this field because -1 becomes 0xFFFFFFFF in the unsigned
        // one; Spawn reads the signed copy to find the weapon it credits.
        blast.weapon = uint32_t(e.mAreaDamage->mWeapon);
    }
    e.mVibrate = ReadBool(effect(TName("vibrate")), false);
    const float vibration = ReadNonNegativeReal(effect(TName("vibration_distance")), 5.0f);
    // Stored squared so that Spawn can compare it with a squared distance and needs no root: the
    // default 5 becomes 25.
    e.mVibrationDistanceSq = vibration * vibration;
    (mGlobalLibrary != nullptr ? mLevel : mGlobal).push_back(std::move(known));
}

CFXLibrary::TKnownEffect* CFXLibrary::GetEffect(const TName& name) const {
    // The binary search needs mMap sorted with the same comparison that RebuildMap sorts by.
    const auto at = std::lower_bound(mMap.begin(), mMap.end(), name,
                                     [](const TEntry& entry, const TName& n) { return entry.first < n; });
    return at != mMap.end() && at->first == name ? at->second : nullptr;
}

// The range points into the map's own storage, so it holds until the next rebuild.
void CFXLibrary::GetEffects(const TEntry** first, const TEntry** last) const {
    *first = mMap.data();
    *last = mMap.data() + mMap.size();
}

res::CResLock CFXLibrary::GetOnDemandEffect(const TName& name) const {
    const auto at = std::lower_bound(
        mOnDemand.begin(), mOnDemand.end(), name,
        [](const std::pair<TName, res::CResLock>& entry, const TName& n) { return entry.first < n; });
    if (at != mOnDemand.end() && at->first == name) return at->second;
    // The recursion goes one step at most, because the game's library has no library under it.
    return mGlobalLibrary != nullptr ? mGlobalLibrary->GetOnDemandEffect(name) : res::CResLock();
}

void CFXLibrary::RebuildMap() {
    mMap.clear();
    // The global list must come first: the stable sort below keeps this order among equal names,
    // and that is what lets a level template win.
    for (const TList* list : {&Global(), static_cast<const TList*>(&mLevel)}) {
        for (const std::unique_ptr<TKnownEffect>& effect : *list) {
            mMap.emplace_back(effect->mName, effect.get());
        }
    }
    // Of equal names the one registered last stays: level after global, later
    // after earlier.
    std::stable_sort(mMap.begin(), mMap.end(), [](const TEntry& a, const TEntry& b) { return a.first < b.first; });
    std::vector<TEntry> kept;
    kept.reserve(mMap.size());
    for (size_t i = 0; i < mMap.size(); ++i) {
        // An entry followed by one of the same name is passed over, so the last of a run survives:
        // global A, level A, B becomes level A, B.
        if (i + 1 < mMap.size() && mMap[i + 1].first == mMap[i].first) {
            continue;
        }
        kept.push_back(mMap[i]);
    }
    mMap.swap(kept);
    // Marking comes after the swap because it works with positions in the finished map, and hidden
    // templates must not take part in the graph.
    MarkLoops();
}

// A child leads back when its holder can be reached from it: holder and child
// lie in one strongly connected component of the child graph (or the child is
// the holder). Tarjan's algorithm without recursion, so long chains cannot
// exhaust the stack.
void CFXLibrary::MarkLoops() {
    const size_t count = mMap.size();
    std::vector<std::vector<int32_t>> edges(count);
    for (size_t v = 0; v < count; ++v) {
        for (TEffectChild& child : mMap[v].second->mChildren) {
            child.mLeadsBack = false;
            const auto at = std::lower_bound(mMap.begin(), mMap.end(), child.mName,
                                             [](const TEntry& entry, const TName& n) { return entry.first < n; });
            // A child whose name is not in the map gets -1 rather than no edge, so that
            // edges[v][c] still belongs to child c when the marks are written at the end.
            edges[v].push_back(at != mMap.end() && at->first == child.mName ? int32_t(at - mMap.begin()) : -1);
        }
    }
    std::vector<int32_t> index(count, -1), low(count, 0), component(count, -1);
    std::vector<bool> onStack(count, false);
    std::vector<int32_t> stack;
    // Each pair stands for a suspended recursive call: the node, and the number of the next edge
    // to follow from it.
    std::vector<std::pair<int32_t, size_t>> calls;
    int32_t next = 0, components = 0;
    for (size_t root = 0; root < count; ++root) {
        if (index[root] >= 0) {
            continue;
        }
        calls.emplace_back(int32_t(root), 0);
        while (!calls.empty()) {
            const int32_t v = calls.back().first;
            // This reference points into calls, so the emplace_back further down invalidates it;
            // the loop breaks and starts over right after that call and doesn't touch it again.
            size_t& edge = calls.back().second;
            // A node is numbered on its first visit. When the walk returns to it from a child,
            // edge has already moved past 0.
            if (edge == 0 && index[size_t(v)] < 0) {
                index[size_t(v)] = low[size_t(v)] = next++;
                stack.push_back(v);
                onStack[size_t(v)] = true;
            }
            bool descended = false;
            while (edge < edges[size_t(v)].size()) {
                const int32_t w = edges[size_t(v)][edge++];
                if (w < 0) {
                    continue;
                }
                if (index[size_t(w)] < 0) {
                    calls.emplace_back(w, 0);
                    descended = true;
                    break;
                }
                // A numbered node that has left the stack belongs to a finished component, and
                // taking its index would wrongly join the two.
                if (onStack[size_t(w)]) {
                    low[size_t(v)] = std::min(low[size_t(v)], index[size_t(w)]);
                }
            }
            if (descended) {
                continue;
            }
            // No node below v reached anything older than v, so v and all that lies above it on
            // the stack form one complete component.
            if (low[size_t(v)] == index[size_t(v)]) {
                int32_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[size_t(w)] = false;
                    component[size_t(w)] = components;
                } while (w != v);
                ++components;
            }
            calls.pop_back();
            if (!calls.empty()) {
                const int32_t parent = calls.back().first;
                // Does what the return from a recursive call would do: whatever the finished node
                // could reach, its parent can reach too.
                low[size_t(parent)] = std::min(low[size_t(parent)], low[size_t(v)]);
            }
        }
    }
    for (size_t v = 0; v < count; ++v) {
        std::vector<TEffectChild>& children = mMap[v].second->mChildren;
        for (size_t c = 0; c < children.size(); ++c) {
            const int32_t w = edges[v][c];
            // With A to B, B to A and A to C, the entries A to B and B to A are marked and A to C
            // is not. An effect naming itself is marked as well, since both ends are the same
            // node. An effect outside a loop may still spawn one inside it.
            children[c].mLeadsBack = w >= 0 && component[size_t(w)] == component[v];
        }
    }
}

}  // namespace GR4
}  // namespace vdl
