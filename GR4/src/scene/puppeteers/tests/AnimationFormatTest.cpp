// The loaded tables against an independent reader of the table text
// (read_animation_table.py, written from the format's rules): every entry's
// modes, clips, rules, flags, actions and marks, and the table's modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "AnimationFixture.h"
#include "TestPaths.h"
#include "TestProbes.h"

namespace {

using namespace vdl::GR4;
using gr4test::AnimationTablesTest;

std::string Lower(std::string s) { return gr4test::RecordingAnimator::Lower(std::move(s)); }

// Four significant digits hide the noise of float storage: 0.35f prints as 0.35, and 123456 as
// 1.235e+05. The reader's numbers must be formatted the same way to match.
std::string Num(float x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", double(x));
    return text;
}

// Writes a rule cell as text, calling itself for arrays, so a list of an id and two numbers reads
// "[walk 1 0.5]". Names are put in lower case because their case carries no meaning; a cell of any
// other type becomes "?".
std::string RuleText(const vdl::res::CResLock& cell) {
    switch (cell.Type()) {
        case vdl::res::eId:
            return Lower(cell.AsStrId(TEntityName()).GetText());
        case vdl::res::eUInt:
            return std::to_string(cell.AsUnsigned(0));
        case vdl::res::eInt:
            return std::to_string(cell.AsInt(0));
        case vdl::res::eFloat:
            return Num(cell.AsFloat(0.0f));
        case vdl::res::eArray: {
            std::string text = "[";
            for (uint32_t i = 0; i < cell.Size(); ++i) text += (i ? " " : "") + RuleText(cell[i]);
            return text + "]";
        }
        default:
            return "?";
    }
}

// Writes the whole table as text that must equal the reader's output character for character. A
// change of field order, spacing or number format here therefore needs the same change in
// read_animation_table.py. Enum values are printed as plain numbers, so renumbering them also
// changes the text.
std::string Dump(const CAnimationsTable& table) {
    // Sorting by lower-case name makes the output independent of the order in which the table
    // stores its entries. Modes and rules are sorted the same way below.
    std::map<std::string, const CAnimationData*> entries;
    for (const auto& entry : CAnimationsTableProbe(table).GetAnimations())
        entries[Lower(entry.first.GetText())] = entry.second;
    std::ostringstream out;
    for (const auto& named : entries) {
        const CAnimationData& e = *named.second;
        out << "entry " << named.first << " loop " << e.mLoop << " blend " << e.mBlendMode << " " << Num(e.mBlendTime)
            << " frames " << e.mFrames << " flags " << e.mAutoTorso << e.mAutoWeaponAim << e.mAutoHead << e.mSyncRoots
            << " offset " << Num(e.mTargetOffset.x) << " " << Num(e.mTargetOffset.y) << " " << Num(e.mTargetOffset.z)
            << "\n";
        std::map<std::string, const CAnimationData::TModeSettings*> modes;
        for (const auto& mode : e.mModeSettings) modes[Lower(mode.first.GetText())] = &mode.second;
        for (const auto& mode : modes) {
            const CAnimationData::TModeSettings& m = *mode.second;
            std::string clips;
            // Clips keep their stored order, because a random list picks by index and a changed
            // order would be a real difference.
            for (const TAnimClip& clip : m.mFiles) clips += (clips.empty() ? "" : ",") + Lower(clip.mFile.mName.GetText());
            out << " mode " << mode.first << " prio " << m.mPriority << " flags " << int(m.mFlags) << " clips "
                << (clips.empty() ? "-" : clips) << " phys " << m.mMovePhysics << " " << Num(m.mPhysicsStart) << " "
                << Num(m.mPhysicsEnd) << " " << m.mUseCoverOrientation << " " << m.mOverObstacles << " crouch "
                << int(m.mCrouchMode) << "\n";
        }
        const std::pair<const char*, const CAnimationData::TLinks*> maps[] = {
            {"links", &e.mLinks}, {"if", &e.mIfLinks}, {"ifnot", &e.mIfNotLinks},
            {"enter", &e.mEnterLinks}, {"leave", &e.mLeaveLinks}};
        for (const auto& map : maps) {
            // Collected first and printed afterwards, so the rules come out by name within each of
            // the five link maps.
            std::map<std::string, std::string> rules;
            for (const auto& link : *map.second) rules[Lower(link.first.GetText())] = RuleText(CAnimationLinkProbe(link.second).GetRule());
            for (const auto& rule : rules) out << " " << map.first << " " << rule.first << " = " << rule.second << "\n";
        }
        out << " next " << (e.mNextLink.IsEmpty() ? "-" : RuleText(CAnimationLinkProbe(e.mNextLink).GetRule())) << "\n";
        // Actions and marks are written in stored order, so the comparison covers their sequence
        // too. A "-" stands for an empty name or frame list and keeps the number of columns fixed.
        for (const CAnimationData::TAction& a : e.mActions) {
            std::string frames;
            for (uint32_t f : a.mTriggerFrames) frames += (frames.empty() ? "" : ",") + std::to_string(f);
            out << " action " << a.mClass << " " << a.mType << " " << Num(a.mValue) << " " << a.mWeaponSlot << " "
                << Num(a.mPoint.x) << "," << Num(a.mPoint.y) << "," << Num(a.mPoint.z) << " "
                << (a.mName.IsEmpty() ? "-" : Lower(a.mName.GetText())) << " " << a.mTrigger << " " << a.mTriggerFrame
                << " " << (frames.empty() ? "-" : frames) << "\n";
        }
        for (const TEntityName& mark : e.mMarks) out << " mark " << Lower(mark.GetText()) << "\n";
    }
    // The set sorts the table's modes and drops names that differ only in case.
    std::set<std::string> modes;
    for (const TEntityName& mode : table.GetModes()) modes.insert(Lower(mode.GetText()));
    out << "modes";
    std::string sep = " ";
    for (const std::string& mode : modes) out << sep << mode;
    // Keeps one space after the word even when there are no modes, so the line always begins with
    // "modes ".
    if (modes.empty()) out << " ";
    out << "\n";
    return out.str();
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the Python reader on the table's source text and returns what it prints to standard output.
// If the process cannot be started the result is empty, which the test checks before comparing.
std::string Oracle(const std::string& table) {
    const std::string command = std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR +
                                "/scene/puppeteers/tests/read_animation_table.py " + table;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Reads in blocks until nothing more comes, so the output may be longer than the buffer.
    for (size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pipe != nullptr) pclose(pipe);
    return out;
}

using AnimationFormat = AnimationTablesTest;

TEST_F(AnimationFormat, LoadedEntriesEqualTheIndependentReader) {
    const std::string folder = std::string(VDL_TEST_SOURCE_DIR) + "/scene/puppeteers/tests/tables/";
    // All three tables are saved before the first is loaded, so one that refers to another finds
    // it whatever the loading order.
    for (const char* name : {"base", "child", "forms"}) {
        Save(name, ReadFile(folder + name + ".txt"));
    }
    for (const char* name : {"base", "child", "forms"}) {
        CAnimationsTable* table = Library().GetAnimationsTable(File(name));
        ASSERT_NE(table, nullptr) << name;
        const std::string expected = Oracle(folder + name + ".txt");
        // Stops here with a clear message when the reader could not run, instead of reporting a
        // long text difference.
        ASSERT_FALSE(expected.empty()) << name << ": the reader gave nothing";
        EXPECT_EQ(Dump(*table), expected) << name;
    }
}

}  // namespace
