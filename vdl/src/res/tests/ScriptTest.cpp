// Script compiler and built-in commands, driven by scripts written in a small
// prefix notation that the test turns into resource cells by hand:
//   (Name child ...)  a function cell      7u  unsigned      -3 / 3  int
//   1.5f  float       "text"  string       #name  identifier  nil  null cell
#include <gtest/gtest.h>

#include <pthread.h>

#include <cctype>
#include <string>
#include <vector>

#include "ScriptNotation.h"
#include "krt/script/CCompiler.h"
#include "krt/script/ScriptCommands.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

namespace {

using vdl::krt::CCompiler;
using vdl::krt::CContext;
using vdl::krt::CScript;
using vdl::krt::CScriptCompiler;
using THStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

using restest::MakeResource;

// The evaluation function is a plain function pointer and has no state of its own, so the count
// lives in a global that the table test resets before each run.
int gCounted = 0;
bool CountEval(const void*) {
    ++gCounted;
    return true;
}
// (Count): a condition that counts its evaluations.
bool CountCompile(const vdl::res::CResLock& node, CScriptCompiler& compiler) {
    // Arguments are refused before a command is begun. The bool return type is what makes
    // `(Count)` acceptable as a condition of If, And and Or.
    if (node.Size() != 0) return false;
    compiler.BeginCommand(0);
    compiler.SetFunction(&CountEval);
    compiler.SetReturnType(vdl::dtl::TypeId<bool>());
    return compiler.EndCommand();
}
// (Half a b): begins two operands but compiles only the first.
bool HalfCompile(const vdl::res::CResLock& node, CScriptCompiler& compiler) {
    // Two operands are announced but `node[1]` is never compiled. The table expects the
    // compilation of such a command to be refused, even though the first operand is fine.
    compiler.BeginCommand(2);
    if (!compiler.Compile(node[0u])) return false;
    compiler.SetReturnType(vdl::dtl::TypeId<void>());
    return compiler.EndCommand();
}

class Script : public ::testing::Test {
protected:
    // The operator tables are static members of the commands, not part of a compiler, so they are
    // filled once for the suite. What is added here decides rows of the table below: no int or
    // float entry exists, and hash strings have equality but no order, so `(Eq 1 1)` and `(GEq #a
    // #a)` do not compile.
    static void SetUpTestSuite() {
        using namespace vdl::krt;
        CEq::mOperators.AddOperator<unsigned int>(&CEq::Eval<unsigned int>);
        CEq::mOperators.AddOperator<THStr>(&CEq::Eval<THStr>);
        CNEq::mOperators.AddOperator<unsigned int>(&CNEq::Eval<unsigned int>);
        CNEq::mOperators.AddOperator<THStr>(&CNEq::Eval<THStr>);
        CGEq::mOperators.AddOperator<unsigned int>(&CGEq::Eval<unsigned int>);
        CLEq::mOperators.AddOperator<unsigned int>(&CLEq::Eval<unsigned int>);
    }
    static void TearDownTestSuite() {
        using namespace vdl::krt;
        // Registrations are counted, so each one made in SetUpTestSuite is taken back exactly
        // once; a missing removal would leave the operator registered after the suite.
        CEq::mOperators.RemoveOperator<unsigned int>();
        CEq::mOperators.RemoveOperator<THStr>();
        CNEq::mOperators.RemoveOperator<unsigned int>();
        CNEq::mOperators.RemoveOperator<THStr>();
        CGEq::mOperators.RemoveOperator<unsigned int>();
        CLEq::mOperators.RemoveOperator<unsigned int>();
    }
    void SetUp() override {
        using namespace vdl::krt;
        mCompiler.Register(THStr(), &CConstant::Compile);
        mCompiler.Register("If", &CIf::Compile);
        mCompiler.Register("Switch", &CSwitch::Compile);
        mCompiler.Register("Seq", &CSeq::Compile);
        mCompiler.Register("Return", &CReturn::Compile);
        mCompiler.Register("And", &CAnd::Compile);
        mCompiler.Register("Or", &COr::Compile);
        mCompiler.Register("Eq", &CEq::Compile);
        mCompiler.Register("NEq", &CNEq::Compile);
        mCompiler.Register("GEq", &CGEq::Compile);
        mCompiler.Register("LEq", &CLEq::Compile);
        mCompiler.Register("Count", &CountCompile);
        // `Not` is left out of this list on purpose of the registry test, which expects it to be
        // refused until it registers the command itself.
        mCompiler.Register("Half", &HalfCompile);
    }

public:
    template <class T>
    bool Compile(const std::string& text, CScript& script, T* slot) {
        // The fixture owns the resource of the latest text; each call destroys the one before it.
        mRes = MakeResource(text);
        // The slot is set before compiling because its type decides which values Return accepts:
        // an unsigned slot refuses `(Return 5)`, an int slot takes `(Return -12)`.
        CContext::mReturnPtr = slot;
        CContext::mExit = false;
        return mCompiler.Compile(vdl::res::CResLock(mRes.get()), script, nullptr);
    }
    template <class T>
    void Run(const CScript& script, T* slot) {
        // Slot and exit flag belong to CContext and not to the script, so each run sets them
        // again. Otherwise a script would write to the slot of whatever was compiled or run last.
        CContext::mReturnPtr = slot;
        CContext::mExit = false;
        script.Eval();
    }

protected:
    CCompiler mCompiler;
    std::unique_ptr<vdl::res::CUnmanagedRes> mRes;
};

// `result` and `counted` are read only when `compiles` is true; the rows that are refused just
// hold zeros there.
struct Case {
    const char* text;
    bool compiles;
    unsigned result;  // the return slot after a run (starts at 99)
    int counted;      // evaluations of (Count)
};

TEST_F(Script, TableOfScriptsWithAnUnsignedReturnSlot) {
    // If takes condition, body, an ignored third child and the else body. Switch takes a selector,
    // then pairs of case and body, and a child left over at the end is the default: in `(Switch 5u
    // 1u (Return 10u) (Return 40u))` 5 does not match 1, so 40 is returned. In the row with two
    // `(Count)` conditions the count is 1, because Return ends the Seq before the second one. The
    // GEq row with 0x80000000u would fail in a signed comparison, where that value is negative.
    const Case cases[] = {
        {"(Return 5u)", true, 5, 0},
        {"(Return 5)", false, 0, 0},                              // int never converts to unsigned
        {"(Return #five)", false, 0, 0},
        {"(Seq (Return 1u) (Return 2u))", true, 1, 0},            // Seq stops after Return
        {"(Seq (If (Count) (Seq)) (Return 3u) (If (Count) (Seq)))", true, 3, 1},
        {"(Seq)", true, 99, 0},
        {"(If (Eq 1u 1u) (Return 7u))", true, 7, 0},
        {"(If (Eq 1u 2u) (Return 7u))", true, 99, 0},
        {"(If (NEq 1u 2u) (Return 7u) nil (Return 8u))", true, 7, 0},
        {"(If (Eq 1u 2u) (Return 7u) (Nothing #at 1u) (Return 8u))", false, 0, 0},  // unregistered anywhere
        {"(If (Eq 1u 2u) (Return 7u) 1.5f (Return 8u))", true, 8, 0},  // third child is ignored
        {"(If (Eq 1u 1u) (Return 7u) (Return 8u))", false, 0, 0},      // three children
        {"(If (Eq 1u 1u))", false, 0, 0},
        {"(If 1u (Return 7u))", false, 0, 0},                           // condition must be bool
        {"(If (Eq 1u 1u) 5u)", false, 0, 0},                            // body must be void
        {"(If (Eq 1 1) (Return 7u))", false, 0, 0},                     // no int comparison
        {"(If (Eq 1u 1) (Return 7u))", false, 0, 0},                    // operand types differ
        {"(If (Eq 1.0f 1.0f) (Return 7u))", false, 0, 0},
        {"(If (GEq 0x80000000u 1u) (Return 3u))", true, 3, 0},          // unsigned order
        {"(If (LEq 0x80000000u 1u) (Return 3u))", true, 99, 0},
        {"(If (GEq #a #a) (Return 3u))", false, 0, 0},                  // no hash-string order
        {"(If (Eq #Alpha #aLPHA) (Return 4u))", true, 4, 0},           // identity of interned items
        {"(If (Eq \"Beta\" #beta) (Return 4u))", true, 4, 0},
        {"(If (And (Eq 1u 2u) (Count)) (Return 1u))", true, 99, 0},    // short circuit
        {"(If (And (Eq 1u 1u) (Count)) (Return 1u))", true, 1, 1},
        {"(If (Or (Eq 1u 1u) (Count)) (Return 1u))", true, 1, 0},
        {"(If (Or (Eq 1u 2u) (Count)) (Return 1u))", true, 1, 1},
        {"(If (And (Eq 1u 1u) 1u) (Return 1u))", false, 0, 0},
        {"(If (And (Count)) (Return 1u))", false, 0, 0},
        {"(Switch 2u 1u (Return 10u) 2u (Return 20u) 2u (Return 30u))", true, 20, 0},  // first duplicate wins
        {"(Switch 5u 1u (Return 10u) (Return 40u))", true, 40, 0},
        {"(Switch 1u 1u (Return 10u) (Return 40u))", true, 10, 0},
        {"(Switch 5u 1u (Return 10u))", true, 99, 0},
        {"(Switch 5u)", true, 99, 0},
        {"(Switch 5u (Return 41u))", true, 41, 0},                      // only a default
        {"(Switch -2 -1 (Return 1u) -2 (Return 2u))", true, 2, 0},
        {"(Switch #abc #x (Return 1u) #ABC (Return 2u))", true, 2, 0},
        {"(Switch #abc \"abc\" (Return 1u))", false, 0, 0},             // case must be an identifier
        {"(Switch 1u 1 (Return 1u))", false, 0, 0},                     // case type follows the selector
        {"(Switch 1.0f 1.0f (Return 1u))", false, 0, 0},
        {"(Switch 1u 1u 5u)", false, 0, 0},                             // body must be void
        {"(Half (Return 1u) (Return 2u))", false, 0, 0},                // an operand never begun
        {"7u", true, 99, 0},                                            // a constant root runs and drops its value
        {"nil", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No script in the table returns 99, so a slot that still holds 99 after the run means
        // that no Return was executed.
        unsigned slot = 99;
        CScript script;
        ASSERT_EQ(Compile(c.text, script, &slot), c.compiles);
        // A script that was refused is not run.
        if (!c.compiles) continue;
        // Reset after compiling and right before the run, so only evaluations of this row are
        // counted.
        gCounted = 0;
        Run(script, &slot);
        EXPECT_EQ(slot, c.result);
        EXPECT_EQ(gCounted, c.counted);
    }
}

TEST_F(Script, ReturnTypeIsFixedByTheCallersSlot) {
    THStr name;
    CScript script;
    // The selector 2u matches the only case. The identifier is spelled `Chosen` in the script and
    // `chosen` in the check, so the comparison also shows that case does not matter.
    ASSERT_TRUE(Compile("(Switch 2u 2u (Return #Chosen) (Return #other))", script, &name));
    Run(script, &name);
    EXPECT_EQ(name, THStr("chosen")) << "a hash-string slot takes the identifier";
    // With an int slot the same command refuses an identifier but accepts a negative number, so it
    // is the slot and not Return that fixes the type.
    int signedSlot = 0;
    CScript refused;
    EXPECT_FALSE(Compile("(Return #chosen)", refused, &signedSlot));
    CScript ints;
    ASSERT_TRUE(Compile("(Return -12)", ints, &signedSlot));
    Run(ints, &signedSlot);
    EXPECT_EQ(signedSlot, -12);
}

TEST_F(Script, RegistryKeepsTheFirstRegistrationAndNotIsOptIn) {
    // A separate registry, so the second registration of Seq does not touch the fixture's
    // compiler.
    CCompiler registry;
    registry.Register("Seq", &vdl::krt::CSeq::Compile);
    registry.Register("seq", &vdl::krt::CIf::Compile);
    // The lookup uses a third spelling. Getting CSeq back shows both that `Seq` and `seq` are one
    // name and that the later CIf did not replace it.
    EXPECT_EQ(registry.GetFn("SEQ"), &vdl::krt::CSeq::Compile) << "names ignore case; the first wins";
    EXPECT_EQ(registry.GetFn("Unknown"), nullptr);

    unsigned slot = 99;
    CScript script;
    EXPECT_FALSE(Compile("(If (Not (Eq 1u 2u)) (Return 1u))", script, &slot)) << "Not is not registered";
    mCompiler.Register("Not", &vdl::krt::CNot::Compile);
    // A fresh script, since compiling appends to whatever a script already holds.
    CScript withNot;
    ASSERT_TRUE(Compile("(If (Not (Eq 1u 2u)) (Return 1u))", withNot, &slot));
    Run(withNot, &slot);
    EXPECT_EQ(slot, 1u);
}

TEST_F(Script, CompilingIntoAFilledScriptAppendsAndRunsTheFirst) {
    unsigned slot = 99;
    CScript script;
    ASSERT_TRUE(Compile("(Return 1u)", script, &slot));
    const uint32_t before = script.size();
    ASSERT_TRUE(Compile("(Return 2u)", script, &slot));
    EXPECT_GT(script.size(), before);
    // The growth in size shows that the second text was added, yet evaluation starts at the first
    // command and yields 1, not 2. The resource of the first text is already gone from `mRes` by
    // now, so the run has to do with what was compiled into the script.
    Run(script, &slot);
    EXPECT_EQ(slot, 1u);
}

TEST_F(Script, OperatorTablesCountRegistrations) {
    using vdl::krt::CCompareOperator;
    // A table of its own, so the counts start from nothing and do not depend on the operators
    // registered for the suite.
    CCompareOperator table;
    table.AddOperator<unsigned int>(&vdl::krt::CEq::Eval<unsigned int>);
    table.AddOperator<unsigned int>(&vdl::krt::CNEq::Eval<unsigned int>);
    ASSERT_NE(table.Find(vdl::dtl::TypeId<unsigned int>()), nullptr);
    // In an entry `second` is the number of registrations and `third` the function. Two additions
    // for one type make one entry with the count 2, whatever function the second one passed.
    EXPECT_EQ(table.Find(vdl::dtl::TypeId<unsigned int>())->second, 2u);
    EXPECT_EQ(table.Find(vdl::dtl::TypeId<unsigned int>())->third, &vdl::krt::CEq::Eval<unsigned int>)
        << "the first function stays";
    table.RemoveOperator<unsigned int>();
    // The first removal lowers the count from 2 to 1 and the entry stays; the second brings it to
    // 0 and the entry goes.
    EXPECT_NE(table.Find(vdl::dtl::TypeId<unsigned int>()), nullptr);
    table.RemoveOperator<unsigned int>();
    EXPECT_EQ(table.Find(vdl::dtl::TypeId<unsigned int>()), nullptr);
    table.RemoveOperator<int>();  // absent: nothing happens
    EXPECT_EQ(table.size(), 0u);
}

TEST_F(Script, BadCellsInTheResourceFailSafely) {
    unsigned slot = 99;
    // Built cell by cell, because the notation can only produce indices that exist.
    restest::ResBuilder b;
    b.Reserve(1);
    b.Fn("Return");
    const uint32_t first = b.Reserve(1);
    b.SetContainer(0, vdl::res::eFnHnd, 1, first, 0);
    // No identifier was added to this resource, so index 42 has nothing behind it.
    b.Set(first, vdl::res::eId, 0, 0, 42);  // identifier index past the table
    vdl::res::CUnmanagedRes res;
    b.Build(res);
    CScript script;
    CContext::mReturnPtr = &slot;
    EXPECT_FALSE(mCompiler.Compile(vdl::res::CResLock(&res), script, nullptr));

    restest::ResBuilder c;
    c.Reserve(1);
    c.Fn("Seq");
    // One name was added, so index 0 is the only valid one. An empty `(Seq)` compiles in the table
    // above, which leaves the function index as the reason for the refusal here.
    c.SetContainer(0, vdl::res::eFnHnd, 0, 0, 5);  // function index past the context
    vdl::res::CUnmanagedRes res2;
    c.Build(res2);
    CScript script2;
    EXPECT_FALSE(mCompiler.Compile(vdl::res::CResLock(&res2), script2, nullptr));
}

// Deeply nested scripts compile and run; the recursion runs on a thread with
// a stack sized for it, as a tool compiling untrusted content would.
TEST_F(Script, TenThousandNestedCommands) {
    // 10001 Seq commands around one Return. Reading the text, laying out the cells, compiling and
    // evaluating all go down through this nesting.
    const int depth = 10001;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "(Seq ";
    text += "(Return 9u)";
    for (int i = 0; i < depth; ++i) text += ")";
    unsigned slot = 99;
    // A thread function gets a single pointer, so everything it needs and its result travel in
    // this struct. It points to locals of the test, which stay alive because the test joins the
    // thread before it leaves.
    struct Job {
        Script* self;
        std::string* text;
        unsigned* slot;
        bool compiled;
    } job{this, &text, &slot, false};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 512 << 20 is 512 MiB of stack.
    pthread_attr_setstacksize(&attr, size_t(512) << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      // The lambda captures nothing, as it has to convert to a plain function
                      // pointer. Compile and Run both belong on this thread: either one would
                      // otherwise recurse on the test's own stack.
                      Job* j = static_cast<Job*>(arg);
                      CScript script;
                      j->compiled = j->self->Compile(*j->text, script, j->slot);
                      if (j->compiled) j->self->Run(script, j->slot);
                      return nullptr;
                  },
                  &job),
              0);
    // Only after the join may `job.compiled` and `slot` be read; the thread writes both.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(job.compiled);
    EXPECT_EQ(slot, 9u);
}

}  // namespace
