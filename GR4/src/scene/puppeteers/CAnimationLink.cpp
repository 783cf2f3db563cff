/*
 * Runs the small rules behind animation links: a rule is either one identifier, which goes to that
 * animation, or an array of words with their arguments, walked from left to right. The animator
 * answers questions about modes, frames and weapon values and takes most commands at once, while a
 * field of view is posted as an action on the intention. Nested rules go through the same walker
 * one level deeper, each with its own "else" state. Nothing is carried over from one run to the
 * next.
 */
#include "entity/CEntityIntention.h"
#include "ids/GIDs.h"
#include "entity/IAnimator.h"
#include "scene/CAnimationsTable.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

// The identifier of the cell, or empty for any other kind.
TEntityName Word(const res::CResLock& cell) {
    return cell.Type() == res::eId ? cell.AsStrId(TEntityName()) : TEntityName();
}

// N of "after", "before" and "at": a whole number read as unsigned and
// saturated, or "weaponfirerate". False when the cell is neither.
bool ReadFrameArgument(const res::CResLock& cell, const IAnimator& animator, uint32_t& out) {
    static const TGID kFireRate("weaponfirerate");
    switch (cell.Type()) {
        case res::eId:
            if (Word(cell) != kFireRate) {
                return false;
            }
            out = animator.GetWeaponFirePeriod();
            return true;
        case res::eUInt:
            out = cell.AsUnsigned(0);
            return true;
        case res::eInt: {
            const int32_t v = cell.AsInt(0);
            // A negative count becomes 0, so "after -5" acts like "after 0" and runs from frame 1
            // on.
            out = v < 0 ? 0u : uint32_t(v);
            return true;
        }
        case res::eFloat: {
            const float v = cell.AsFloat(0.0f);
            // Written as "not greater than zero" so that NaN gives 0 too. The upper bound is
            // needed because converting a float beyond the range of uint32_t is undefined; 12.9
            // gives 12.
            out = !(v > 0.0f) ? 0u : (v >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(v));
            return true;
        }
        default:
            return false;
    }
}

// A bool argument of "scope" and "binoculars": true when missing.
bool ReadSwitch(const res::CResLock& array, uint32_t index) {
    // With the word in the last cell, index equals the size, so a bare "scope" switches the view
    // on.
    return index >= array.Size() ? true : ReadBool(array[index], true);
}

}  // namespace

CAnimationLink::CAnimationLink(const TEntityName& name, const res::CResLock& rule)
    : mName(name), mRule(rule), mIsBareName(rule.Type() == res::eId) {
    if (mIsBareName) {
        mBareName = Word(rule);
    }
}

void CAnimationLink::Execute(IAnimator& animator, CEntityIntention& intention) const {
    Run(mRule, animator, intention, 0);
}

void CAnimationLink::Execute(const res::CResLock& rule, IAnimator& animator, CEntityIntention& intention) {
    Run(rule, animator, intention, 0);
}

void CAnimationLink::Run(const res::CResLock& rule, IAnimator& animator, CEntityIntention& intention,
                         uint32_t depth) {
    // Bounds the recursion, since each nested array costs a stack frame; deeper rules are silently
    // ignored.
    if (depth >= kMaxDepth) {
        return;
    }
    if (rule.Type() == res::eId) {
        animator.GoToAnimation(Word(rule), false);
        return;
    }
    if (rule.Type() != res::eArray) {
        return;
    }
    static const TGID kIf("if"), kNot("not"), kElse("else"), kAfter("after"), kBefore("before"), kAt("at"),
        kGoto("goto"), kSwitchTo("switchto"), kRestart("restart"), kCancel("cancel"), kStop("stop"),
        kSetFov("setfov"), kScope("scope"), kBinoculars("binoculars"), kFxGlobal("fx_global"),
        kFxLocal("fx_local"), kCycle("cycle"), kFovIdle("weaponFOV_idle"), kFovAim("weaponFOV_aim");
    const uint32_t size = rule.Size();
    // Holds the outcome of the last complete "if" of this array. It is local to the call, so an
    // "if" inside a nested rule cannot disturb the "else" that follows out here.
    bool elseFlag = false;
    uint32_t i = 0;
    while (i < size) {
        const res::CResLock wordCell = rule[i];
        if (wordCell.Type() != res::eId) {
            ++i;
            continue;
        }
        const TEntityName word = Word(wordCell);
        // Words whose arguments run past the array are skipped (one element).
        auto has = [&](uint32_t count) { return i + count <= size; };
        if (word == kIf) {
            // The layouts are "if mode rule" with 3 cells and "if not mode rule" with 4. In both,
            // the mode is the last cell but one and the rule the last, which is why both are
            // indexed from count.
            const bool negated = has(2) && Word(rule[i + 1]) == kNot;
            const uint32_t count = negated ? 4u : 3u;
            const res::CResLock mode = rule[i + count - 2];
            if (!has(count) || mode.Type() != res::eId) {
                ++i;
                continue;
            }
            const bool set = animator.IsModeSet(Word(mode));
            const bool run = negated ? !set : set;
            if (run) {
                Run(rule[i + count - 1], animator, intention, depth + 1);
            }
            elseFlag = !run;
            i += count;
        } else if (word == kElse) {
            if (!has(2)) {
                ++i;
                continue;
            }
            if (elseFlag) {
                // The flag is not cleared here, so a second "else" after the same "if" runs as
                // well.
                Run(rule[i + 1], animator, intention, depth + 1);
            }
            i += 2;
        } else if (word == kAfter || word == kBefore || word == kAt) {
            uint32_t n = 0;
            if (!has(4) || rule[i + 1].Type() != res::eId || !ReadFrameArgument(rule[i + 2], animator, n)) {
                ++i;
                continue;
            }
            const uint32_t frame = animator.GetFrame();
            // With n = 10, "after" runs from frame 11, "before" up to frame 9 and "at" on frame 10
            // alone. The frame is read afresh for each word, because an earlier "goto" in the same
            // array may have set it back to 0.
            const bool run = word == kAfter ? n < frame : (word == kBefore ? frame < n : frame == n);
            if (run) {
                Run(rule[i + 3], animator, intention, depth + 1);
            }
            i += 4;
        } else if (word == kGoto || word == kSwitchTo || word == kFxGlobal || word == kFxLocal) {
            if (!has(2) || rule[i + 1].Type() != res::eId) {
                ++i;
                continue;
            }
            const TEntityName name = Word(rule[i + 1]);
            if (word == kGoto || word == kSwitchTo) {
                animator.GoToAnimation(name, word == kSwitchTo);
            } else if (word == kFxGlobal) {
                animator.StartGlobalEffect(name);
            } else {
                animator.StartLocalEffect(name);
            }
            i += 2;
        } else if (word == kSetFov) {
            float fov = 0.6f;
            if (has(2)) {
                const res::CResLock value = rule[i + 1];
                const TEntityName id = Word(value);
                // A weapon value of -1 means that there is none; the word then falls to the last
                // branch, which reads the cell as a number with 0.6 as the default.
                if (id == kFovIdle && animator.GetWeaponFovIdle() != -1.0f) {
                    fov = animator.GetWeaponFovIdle();
                } else if (id == kFovAim && animator.GetWeaponFovAim() != -1.0f) {
                    fov = animator.GetWeaponFovAim();
                } else {
                    fov = ReadReal(value, 0.6f);
                }
            }
            intention.AddAction(eActionSetFov).mPayload = fov;
            i += 2;
        } else if (word == kScope) {
            animator.SetScopeView(ReadSwitch(rule, i + 1));
            // Steps over the argument cell even when it was missing; i then passes the size and
            // the loop ends.
            i += 2;
        } else if (word == kBinoculars) {
            animator.SetBinocularsIcon(ReadSwitch(rule, i + 1));
            i += 2;
        } else if (word == kRestart) {
            animator.Restart();
            ++i;
        } else if (word == kCancel) {
            animator.Cancel();
            ++i;
        } else if (word == kStop) {
            animator.Stop();
            ++i;
        } else if (word == kCycle) {
            // Raises the count to 1 but leaves a higher one alone. A non-looping animation with a
            // count left is started again near its end instead of moving on to "next".
            if (animator.GetRepeatCount() < 1) {
                animator.SetRepeatCount(1);
            }
            ++i;
        } else {
            // Moves on by one cell, so identifiers that follow an unknown word are themselves
            // tried as words.
            ++i;  // "and" and unknown words
        }
    }
}

}  // namespace GR4
}  // namespace vdl
