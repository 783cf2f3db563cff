/*
 * Checks the registry's two finds against a plain reference: a walk along `mNext` from `First()`
 * that stops at the first entity with the wanted key. A table of cases supplies the starting ids
 * and a script of changes. Each case fills its own registry, compares both finds with the walk,
 * then applies the script one step at a time and compares again after every step, so a failure
 * names the step that caused it. The expected answer is read from the list itself, so the table
 * holds no expected results.
 */
#include "level/CEntityRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/CEntityImpl.h"

namespace {

using namespace vdl::GR4;

enum class EOp { Add, Unlink, ReId, Rename, ClearList };

// `at` picks a listed entity by its place from the list's front (modulo the
// list's length); `value` is the id given, or the name's number.
struct TOp {
    // Unlink uses only `at`, Add only `value`, and ClearList neither; ReId and Rename use both.
    EOp op;
    uint32_t at;
    // For Add it is both the id and the name's number: 4096 gives id 4096 and name "n1", as 4096 %
    // 7 is 1.
    uint32_t value;
};

struct TCase {
    const char* name;
    uint32_t count;               // entities added first, entity i with id(i)
    // A plain function pointer, so the lambdas in the table can't capture anything.
    uint32_t (*id)(uint32_t i);
    std::vector<TOp> ops;
};

// Only seven names exist, so larger cases repeat them: numbers 1 and 8 both give "n1".
TEntityName NameNumber(uint32_t number) { return TEntityName(("n" + std::to_string(number % 7)).c_str()); }

// The registry's finds by id and by name against a walk of its list, over
// key sets a peer could send (ids alike in their low bits, repeated ids)
// and the changes that move the first of a key: its removal, a re-id or a
// rename while listed, a cleared list taken up again.
TEST(CEntityRegistry, FindsAnswerAsAWalkOfTheListForEveryKeySetAndChange) {
    const std::vector<TOp> unlinkFronts = {{EOp::Unlink, 0, 0}, {EOp::Unlink, 0, 0}, {EOp::Unlink, 0, 0}};
    const TCase cases[] = {
        {"sequential ids", 700, [](uint32_t i) { return i + 1; },
         {{EOp::Unlink, 3, 0}, {EOp::Unlink, 300, 0}, {EOp::ReId, 10, 5}, {EOp::Add, 0, 5}}},
        {"ids multiples of 8,192", 600, [](uint32_t i) { return i * 8192u; },
         {{EOp::Unlink, 0, 0}, {EOp::ReId, 7, 8192u * 3}, {EOp::Unlink, 20, 0}}},
        {"ids multiples of 65,536", 600, [](uint32_t i) { return i << 16; }, unlinkFronts},
        {"ids 0 and the largest", 2, [](uint32_t i) { return i == 0 ? 0u : 0xffffffffu; },
         {{EOp::Add, 0, 0}, {EOp::Unlink, 1, 0}, {EOp::ReId, 0, 0xffffffffu}}},
        {"a repeated id, its first removed", 40, [](uint32_t i) { return 7000000u + i % 3; },
         {{EOp::Unlink, 0, 0}, {EOp::Unlink, 0, 0}, {EOp::Unlink, 1, 0}, {EOp::Unlink, 5, 0}}},
        {"a repeated id removed to the last", 6, [](uint32_t) { return 42u; }, unlinkFronts},
        {"re-id while listed", 30, [](uint32_t i) { return 100u + i % 10; },
         {{EOp::ReId, 29, 100}, {EOp::ReId, 0, 555}, {EOp::ReId, 3, 555}, {EOp::ReId, 3, 101},
          {EOp::ReId, 0, 100}, {EOp::Unlink, 0, 0}}},
        {"rename while listed", 30, [](uint32_t i) { return i; },
         {{EOp::Rename, 29, 0}, {EOp::Rename, 0, 3}, {EOp::Rename, 4, 3}, {EOp::Unlink, 0, 0},
          {EOp::Rename, 2, 6}}},
        {"clear and reuse", 300, [](uint32_t i) { return i * 4096u; },
         {{EOp::ClearList, 0, 0}, {EOp::Add, 0, 4096}, {EOp::Add, 0, 4096}, {EOp::Add, 0, 1},
          {EOp::Unlink, 1, 0}, {EOp::ClearList, 0, 0}, {EOp::Add, 0, 0}}},
    };
    for (const TCase& c : cases) {
        CEntityRegistry registry;
        // Ids stay here after their entity is unlinked, re-identified or cleared, so the finds are
        // also held to null for ids no longer listed.
        std::vector<uint32_t> everId;
        const auto add = [&](uint32_t id, uint32_t name) {
            CEntityImpl* entity = vdl::GR4::CEntity::New().GetImpl();
            entity->mId = id;
            entity->mName = NameNumber(name);
            everId.push_back(id);
            registry.Add(entity);
        };
        // A failed ASSERT in here returns from the lambda only; the case's later steps still run.
        const auto expectAsWalk = [&](const std::string& when) {
            for (const uint32_t id : everId) {
                CEntityImpl* walked = nullptr;
                // Stopping at the first match sets the rule for repeated keys: the entity nearest
                // the list's front must be found.
                for (CEntityImpl* e = registry.First(); e != nullptr && walked == nullptr; e = e->mNext) {
                    if (e->mId == id) walked = e;
                }
                ASSERT_EQ(registry.Find(id), walked) << c.name << ", " << when << ": id " << id;
            }
            // The bound must match the modulus in `NameNumber`, or some names go unchecked.
            for (uint32_t number = 0; number < 7; ++number) {
                const TEntityName name = NameNumber(number);
                CEntityImpl* walked = nullptr;
                for (CEntityImpl* e = registry.First(); e != nullptr && walked == nullptr; e = e->mNext) {
                    if (e->mName == name) walked = e;
                }
                ASSERT_EQ(registry.Find(name).GetImpl(), walked) << c.name << ", " << when << ": name " << number;
            }
        };
        for (uint32_t i = 0; i < c.count; ++i) add(c.id(i), i);
        expectAsWalk("loaded");
        for (size_t step = 0; step < c.ops.size(); ++step) {
            const TOp& op = c.ops[step];
            // Taken afresh for each step, since the step before may have changed what `at` points
            // to.
            std::vector<CEntityImpl*> listed;
            for (CEntityImpl* e = registry.First(); e != nullptr; e = e->mNext) listed.push_back(e);
            CEntityImpl* picked = listed.empty() ? nullptr : listed[op.at % listed.size()];
            // Add and ClearList come before the null check because they need no picked entity;
            // "clear and reuse" adds to a list just emptied.
            if (op.op == EOp::Add) {
                add(op.value, op.value);
            } else if (op.op == EOp::ClearList) {
                registry.ClearList();
            } else if (picked == nullptr) {
                FAIL() << c.name << ", op " << step << ": nothing listed to change";
            } else if (op.op == EOp::Unlink) {
                registry.Unlink(picked);
                registry.Unlink(picked);  // an unlisted entity: nothing
            } else if (op.op == EOp::ReId) {
                // The entity carries its new id before the registry is told, so the old one is
                // kept to pass along; renaming follows the same order.
                const uint32_t before = picked->mId;
                picked->mId = op.value;
                everId.push_back(op.value);
                registry.OnIdChanged(picked, before);
            } else {
                const TEntityName before = picked->mName;
                picked->mName = NameNumber(op.value);
                registry.OnRenamed(picked, before);
            }
            expectAsWalk("after op " + std::to_string(step));
        }
        registry.ClearList();
        registry.DeleteAll();
    }
}

}  // namespace
