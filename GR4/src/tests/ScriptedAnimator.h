// An animator whose current animation follows a script of ticks: from a
// step's tick on (until the next step) the animation carries the step's marks
// and has, or has not, played to its end. Otherwise it keeps modes, speeds
// and the animation asked for as the mode animator does. The tick moves
// on in each awareness update (in a level) or with Advance (without one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/puppeteers/CModeAnimator.h"

namespace gr4test {

class ScriptedAnimator : public vdl::GR4::CModeAnimator {
public:
    struct TStep {
        uint32_t tick;
        std::vector<vdl::GR4::TEntityName> marks;
        bool ended;
    };

    // From `tick` on, the marks (none: an empty list) and the end.
    ScriptedAnimator& At(uint32_t tick, const std::vector<std::string>& marks, bool ended = false) {
        TStep step{tick, {}, ended};
        for (const std::string& mark : marks) {
            step.marks.emplace_back(mark.c_str());
        }
        auto at = mSteps.begin();
        while (at != mSteps.end() && at->tick <= tick) {
            ++at;
        }
        mSteps.insert(at, step);
        Apply();
        return *this;
    }
    // One tick on; the step in force applies.
    void Advance() {
        ++mTick;
        Apply();
    }
    uint32_t GetTick() const { return mTick; }
    // The entry the animator plays, whatever tag it moved under.
    void SetPlaying(const char* name) { mAnimation = vdl::GR4::TEntityName(name); }

    void UpdateAwareness(vdl::GR4::CEntityState& state, vdl::GR4::CEntityAwareness& awareness) override {
        Advance();
        CModeAnimator::UpdateAwareness(state, awareness);
    }

private:
    void Apply() {
        const TStep* current = nullptr;
        for (const TStep& step : mSteps) {
            if (step.tick <= mTick) {
                current = &step;
            }
        }
        mMarks = current != nullptr ? current->marks : std::vector<vdl::GR4::TEntityName>();
        mLength = 1000;
        mTime = current != nullptr && current->ended ? 1000 : 0;
    }

    std::vector<TStep> mSteps;
    uint32_t mTick = 0;
};

}  // namespace gr4test
