// The reference model of the script manager's tick for the script tests and
// the script-tick benchmark: the passes written out plainly over action
// indices. Action kinds: a wait completes once its setting is 1; a check
// completes at its first update when its setting is 1 and cancels
// otherwise. Group modes: 0 ALL, 1 NONE, 2 ANY; a name -1 is no action.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace scripttest {

// Plays script actions forward one tick at a time. Tick updates the active actions from the
// settings, then after a completion repeats Deactivate and Activate until neither moves anything,
// and ends with Cancel. The four lists hold indices into actions; an index moves from pending to
// active and on to completed or cancelled, while its state goes 0, 1, 2 or 3. The caller fills
// actions and pending and runs the first Activate itself, because Tick activates nothing until
// something completes.
struct ModelGroup {
    int mode;
    std::vector<int> names;  // indices; -1 names no action
};
struct ModelAction {
    bool wait;
    std::vector<ModelGroup> conditions, finish;
    int state = 0;
    // The value of now at the last change of state.
    uint32_t tick = 0;
};
struct Model {
    std::vector<ModelAction> actions;
    std::vector<int> pending, active, completed, cancelled;
    uint32_t now = 0;

    static bool In(const std::vector<int>& list, int i) { return std::find(list.begin(), list.end(), i) != list.end(); }
    bool Holds(const ModelGroup& g) const {
        int done = 0;
        // The name -1 is never in completed, so an ALL group that holds it can never hold.
        for (int n : g.names) done += In(completed, n) ? 1 : 0;
        if (g.mode == 0) return done == int(g.names.size());
        if (g.mode == 1) return done == 0;
        return g.names.empty() || done > 0;
    }
    bool Impossible(const ModelGroup& g) const {
        int gone = 0, done = 0;
        for (int n : g.names) {
            gone += In(cancelled, n) ? 1 : 0;
            done += In(completed, n) ? 1 : 0;
        }
        if (g.mode == 0) return gone > 0;
        if (g.mode == 1) return done > 0;
        // An ANY group of {4, -1} with 4 cancelled counts 1 gone of 2, so it is not impossible and
        // its action stays pending.
        return !g.names.empty() && gone == int(g.names.size());
    }
    void Set(int i, int state) {
        actions[size_t(i)].state = state;
        actions[size_t(i)].tick = now;
    }
    // The index must be in the list: erasing the end iterator is undefined.
    static void Remove(std::vector<int>& list, int i) { list.erase(std::find(list.begin(), list.end(), i)); }
    bool Activate() {
        bool any = false;
        // Walks a copy, since Remove changes pending inside the loop.
        for (int i : std::vector<int>(pending)) {
            bool ready = true;
            for (const ModelGroup& g : actions[size_t(i)].conditions) ready = ready && Holds(g);
            if (ready) {
                Remove(pending, i);
                Set(i, 1);
                active.push_back(i);
                any = true;
            }
        }
        return any;
    }
    bool Deactivate() {
        bool any = false;
        for (int i : std::vector<int>(active)) {
            const auto& finish = actions[size_t(i)].finish;
            // An action without finish groups is not completed here; it waits for its own update
            // in Tick.
            bool done = !finish.empty();
            for (const ModelGroup& g : finish) done = done && Holds(g);
            if (done) {
                Set(i, 2);
                Remove(active, i);
                // Later actions of the same pass already see this completion.
                completed.push_back(i);
                any = true;
            }
        }
        return any;
    }
    void Cancel() {
        // Starts over after a removal, which breaks the iteration and may make further actions
        // impossible.
        for (bool again = true; again;) {
            again = false;
            for (int i : pending) {
                bool impossible = false;
                for (const ModelGroup& g : actions[size_t(i)].conditions) {
                    if (Impossible(g)) {
                        impossible = true;
                        break;
                    }
                }
                if (impossible) {
                    Set(i, 3);
                    Remove(pending, i);
                    cancelled.push_back(i);
                    again = true;
                    break;
                }
            }
        }
    }
    void Tick(const std::vector<float>& settings) {
        ++now;
        bool completion = false, cancellation = false;
        for (int i : std::vector<int>(active)) {
            const bool on = settings[size_t(i)] == 1.0f;
            if (on || !actions[size_t(i)].wait) {
                Set(i, on ? 2 : 3);
                Remove(active, i);
                (on ? completed : cancelled).push_back(i);
                (on ? completion : cancellation) = true;
            }
        }
        if (completion) {
            while (true) {
                // Both passes run before the test, so a completion does not skip the activation.
                const bool d = Deactivate();
                const bool a = Activate();
                if (!d && !a) break;
            }
        }
        if (completion || cancellation) Cancel();
    }
};

}  // namespace scripttest
