// The driver's input script (--input FILE): timed touches, keys and
// screenshots, one a line, played through the host's touch and key path.
//
//   # comment; blank lines are skipped
//   <ms> touch down|move|up <x> <y> [<id>]   a touch in the units of the
//                                           GUI's screen (480 x 320; 1024 x
//                                           768 with the "iPad" bundle key),
//                                           id 1 when left out
//   <ms> key down|up <code>                 an engine key code, or one of
//                                           UP DOWN LEFT RIGHT OK LSK RSK ESC
//   <ms> shot <file.ppm|file.png>           the picture of the next frame
//                                           (PNG when the name ends in .png)
//   <ms> focus off|on                       the application loses or regains
//                                           the focus (a platform focus event)
//   <ms> invite <id> [<name>...]            a push notification whose "gameId"
//                                           text is <id>, a tab and the name
//                                           (words joined by one space; no tab
//                                           without a name), delivered through
//                                           the application delegate, which
//                                           drops an id that is not a number
//                                           from 0 to 2^31 - 1
//   <ms> text <word>...                     the words, joined by one space,
//                                           typed into the text field being
//                                           edited, then its done key; no
//                                           field or a refused text ends the
//                                           run
//   <ms> delete <count>                     the text field being edited loses
//                                           its last <count> (1 to 10000)
//                                           characters, all it holds when
//                                           fewer, as by its delete key; no
//                                           field ends the run
//   <ms> wait state <name> <frames>         holds the lines below until the
//                                           GUI's current state is <name>
//                                           (without regard to case),
//                                           at most <frames> frames (then the
//                                           run ends with the state it saw)
//   <ms> wait <timeout ms> <word>...        holds the lines below until a
//                                           new log line holds the words
//                                           (joined by one space), at most
//                                           <timeout ms> of frame clock from
//                                           its start (then the run ends with
//                                           an error naming the text). New:
//                                           written since the last line other
//                                           than a wait, a touch move or a
//                                           touch up played (a touch counts
//                                           from its press), and after the
//                                           line that met the last text wait
//   <ms> monkey <seed> <inputs> [<word>...]  random inputs from the driver's
//                                           generator (SetGenerator): <inputs>
//                                           (1 to 1000000) touches, drags,
//                                           presses, keys and focus changes
//                                           drawn from <seed> (0 to
//                                           4294967295), the words those it
//                                           may type into a text field; holds
//                                           the lines below until it let go of
//                                           all it held after its last input
//   <ms> home <frames>                      the generator's fixed way back to
//                                           the main menu: holds the lines
//                                           below until it stands there, at
//                                           most <frames> frames (then the run
//                                           ends naming where it stopped)
//   <ms> quit                               ends the run after this frame
//   <ms> play <file> [<from> [<to>]]        (Load only) the lines of another
//                                           script, its path relative to this
//                                           one's folder, each moved by <ms>;
//                                           with <from> (and <to>) only its
//                                           lines at <from> ms or later (and
//                                           before <to> ms), each moved by
//                                           <ms> - <from>: a part of a longer
//                                           script; a played script (or part)
//                                           plays no other;
//                                           a message about a played line
//                                           names the played file and its own
//                                           line, then the play line
//   <ms> entity <name> hold                 debug orders for the running
//   <ms> entity <name> goto <x> <y>         level's entity, test aids for
//   <ms> entity <name> life <value>         unit-level set-ups (play is
//   <ms> entity <name> weapon <weapon>      proven by touches and keys): its
//   <ms> entity <name> fire <target>        controller posts nothing, it
//   <ms> entity <name> pose <clip> <sample> <x> <y> <degrees>
//                                           walks to the point (metres), its
//                                           life is set, it takes the weapon,
//                                           it shoots its current weapon once
//                                           at the target, it is held in the
//                                           clip's sample at the point and
//                                           heading; an order the game
//                                           refuses ends the run with its
//                                           reason
//   <ms> entity <name> camera free|game     developer aids of the level (any
//   <ms> entity <name> logicmap 0|1|2       entity's name): the free camera
//                                           flies from the player's eye under
//                                           the keys, or the game camera is
//                                           back; the logic map is drawn:
//                                           nothing, its collision boxes, or
//                                           all its areas and paths
//
// A UTF-8 byte-order mark before a file's first line is passed over.
// Times are milliseconds of frame clock from the start, never decreasing.
// Events are played between frames: after frame n (counted from 1) those due
// by n / 60 s. A shot is the picture of the frame that follows. A wait moves
// the lines below it by the time it took: a line 500 ms after the wait plays
// 500 ms after the frame that ended the wait. Each frame spent waiting calls
// the wait pause (none by default), so that a peer in another process, which
// the state waits on, gets time to answer whatever the frame clock does. A
// monkey or home line moves the lines below it as a wait does; the events its
// generator gives are played as the script's own, in the frame they are given.
//
// The transcript (SetTranscript) is every event played, a line each in this
// grammar at the frame clock it played at, and a comment for each monkey, home
// and wait line: played as a script on the same build, it gives the same run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sal/display/GVec2.h"

namespace vdl {
namespace sal {
namespace app {
class CAppShell;
}
}  // namespace sal
namespace host {

class IFrameCapture;

struct TScriptEvent {
    enum EKind {
        TOUCH_DOWN,
        TOUCH_MOVE,
        TOUCH_UP,
        KEY_DOWN,
        KEY_UP,
        SHOT,
        FOCUS_OFF,
        FOCUS_ON,
        INVITE,
        ORDER,
        TEXT,
        DELETE,
        WAIT_STATE,
        WAIT_TEXT,
        MONKEY,
        HOME,
        QUIT
    };
    double mTime = 0.0;  // milliseconds
    EKind mKind = TOUCH_DOWN;
    float mX = 0.0f;  // screen units
    float mY = 0.0f;
    uint32_t mId = 1;
    int32_t mKey = 0;
    std::string mFile;  // the shot's file, the invitation's "gameId" text, the typed text or the awaited state
    uint32_t mFrames = 0;  // a state wait's or a home line's bound, a monkey's input count, a delete's count
    uint32_t mSeed = 0;    // a monkey's seed
    double mTimeout = 0.0;  // a text wait's bound, milliseconds
    std::vector<std::string> mWords;  // an order's words after "entity", a monkey's words
    unsigned mLine = 0;
};

// What the monkey and home lines hand their frames to: the driver's random
// player and its way back to the main menu.
class IInputGenerator {
public:
    virtual ~IInputGenerator() = default;
    // A monkey line begins: `inputs` random inputs drawn from `seed` follow,
    // typing only `words` into text fields.
    virtual void StartMonkey(uint32_t seed, uint32_t inputs, const std::vector<std::string>& words) = 0;
    // A home line begins.
    virtual void StartHome() = 0;
    // Appends the events to play after this frame (their times are not
    // read; touches within the script's screen) and tells whether the line
    // is done: the monkey sent its inputs and let go of all it held, the way
    // back stands at the main menu.
    virtual bool Step(std::vector<TScriptEvent>& events) = 0;
    // Where an unfinished line stands, for the run's message.
    virtual std::string Describe() const = 0;
    // Whether the line waits on the game (a state that passes by itself, as
    // a service's answer ends it): its frames pause as a script's waits do.
    virtual bool Waiting() const { return false; }
};

// Carries out an order's words; false with the reason in `error`.
using TOrderHandler = std::function<bool(const std::vector<std::string>& words, std::string& error)>;
// The name of the GUI's current state ("" when none).
using TStateQuery = std::function<std::string()>;
// Appends the whole log lines written since the last call (without their
// newlines) to `lines`.
using TLogSource = std::function<void(std::vector<std::string>& lines)>;

class CInputScript {
public:
    // Parses a script for a screen of `screenWidth` x `screenHeight` units;
    // false with "line N: reason" in `error` at the first bad line.
    bool Parse(const std::string& text, float screenWidth, float screenHeight, std::string& error);
    // Reads a regular file of at most kMaxScriptBytes (a FIFO or a device is
    // refused without blocking), expands its play lines and parses it. Every
    // message then, here and while it plays, starts with where its line
    // stands (Where): "FILE: line N", for a played line "PLAYED: line N
    // (played at FILE: line M)".
    static constexpr size_t kMaxScriptBytes = 1024 * 1024;
    bool Load(const std::string& path, float screenWidth, float screenHeight, std::string& error);
    // Where the event line `line` (TScriptEvent::mLine) stands: "line N" for
    // a parsed text, the file and its own line for a loaded one.
    std::string Where(unsigned line) const;

    // Plays the events due by `clock` (milliseconds): touches to the shell's
    // view, keys to the kernel's input, screenshots requested from the
    // backend's `capture` (null: refused with a message). Screenshots of earlier requests that
    // the last frame captured are written first. False with a message when
    // a screenshot could not be written.
    bool Play(sal::app::CAppShell& shell, double clock, IFrameCapture* capture, std::string& error);
    // Where orders go; without a handler an order ends the run.
    void SetOrderHandler(TOrderHandler handler) { mOrders = std::move(handler); }
    // What state waits read; without it a wait ends the run.
    void SetStateQuery(TStateQuery query) { mStateQuery = std::move(query); }
    // What text waits read; without it a text wait ends the run.
    void SetLogSource(TLogSource source) { mLogSource = std::move(source); }
    // Called once for each frame spent waiting.
    void SetWaitPause(std::function<void()> pause) { mWaitPause = std::move(pause); }
    // What monkey and home lines play; not owned. Without one they end the run.
    void SetGenerator(IInputGenerator* generator) { mGenerator = generator; }
    // Takes each line of the transcript, without its newline.
    void SetTranscript(std::function<void(const std::string&)> sink) { mTranscript = std::move(sink); }
    // The event as a line of a script that plays it at `time` milliseconds
    // (what Parse reads back as the same event; a touch's coordinates
    // exactly). Monkey, home and wait lines as they were written.
    static std::string Format(const TScriptEvent& event, double time);
    // Writes a screenshot still waiting after the last frame; false with a
    // message as well when the run ended during a wait, or, without a "quit"
    // played, before a shot or wait line came: a run cut short checked
    // nothing there.
    bool Finish(IFrameCapture* capture, std::string& error);
    // A "quit" line was played: the run should end after this frame.
    bool QuitRequested() const { return mQuit; }

    const std::vector<TScriptEvent>& Events() const { return mEvents; }
    // Screenshots written so far.
    unsigned ShotsWritten() const { return mShotsWritten; }

    // Screen units to the view's points, through the inverse of the input
    // path's conversions (view points to pixels, the main display's turn,
    // the reference resolution). Without a main display the units pass.
    static GVec2<float> ScreenToView(float x, float y);
    // The number of words an entity order takes after its name, or npos for
    // an order the script does not know.
    static size_t OrderArgumentCount(const std::string& order);

private:
    // Where a line of the expanded text came from: the file (an index of
    // mFiles, 0 the loaded one), its line there and, for a played line, the
    // line of the loaded file that played it.
    struct TLineOrigin {
        unsigned mFile;
        unsigned mLine;
        unsigned mPlayedAt;
    };
    // The script's text with each "<ms> play <file> [<from> [<to>]]" line
    // replaced by the lines of that script (its path relative to this
    // script's folder) from <from> ms up to <to> ms (all of them by default),
    // each moved by <ms> - <from>; the played scripts' comments and blank
    // lines are left out. A played script (or part) plays no other, and the
    // whole text stays within kMaxScriptBytes. Fills mFiles and mOrigins.
    bool ExpandPlays(const std::string& path, std::string& text, std::string& error);
    bool ParseLines(const std::string& text, float screenWidth, float screenHeight, std::string& error);
    bool WritePending(IFrameCapture* capture, std::string& error);
    // Plays an event that takes effect at once (not a wait, monkey or home
    // line); false with the message in `error`. A `generated` text that the
    // field refuses is no error.
    bool PlayNow(sal::app::CAppShell& shell, const TScriptEvent& event, double clock, IFrameCapture* capture,
                 bool generated, std::string& error);
    // A monkey or home line's frame: its generator's events played, `done`
    // when the line is done; false with the message in `error`.
    bool StepGenerator(sal::app::CAppShell& shell, const TScriptEvent& line, double clock, IFrameCapture* capture,
                       bool& done, std::string& error);

    std::vector<std::string> mFiles;
    std::vector<TLineOrigin> mOrigins;  // one per line of the parsed text; empty for Parse

    std::vector<TScriptEvent> mEvents;
    size_t mNext = 0;
    std::vector<std::string> mPendingShots;  // all of the same coming present
    unsigned mPendingPresent = 0;
    unsigned mShotsWritten = 0;
    TOrderHandler mOrders;
    TStateQuery mStateQuery;
    TLogSource mLogSource;
    static constexpr size_t kLogLinesKept = 10000;
    std::vector<std::string> mLogLines;  // new to the next text wait, the last kLogLinesKept
    double mWaitStart = 0.0;             // frame clock when the current wait began
    std::function<void()> mWaitPause;
    IInputGenerator* mGenerator = nullptr;
    std::function<void(const std::string&)> mTranscript;
    double mShift = 0.0;          // milliseconds the waits so far took
    uint32_t mWaitedFrames = 0;   // frames spent in the current wait
    bool mWaiting = false;
    bool mQuit = false;
};

// Writes what a window run hands the game, touches, keys and focus changes,
// as the lines of an input script (--record FILE), each at the frame clock
// time that plays it headless before the same frame: the file given to
// --input replays the run frame for frame. Lines are flushed as they are
// written, so a run that ends badly keeps what it played.
class CScriptRecorder {
public:
    CScriptRecorder() = default;
    CScriptRecorder(const CScriptRecorder&) = delete;
    CScriptRecorder& operator=(const CScriptRecorder&) = delete;
    ~CScriptRecorder();
    // Makes the file new (a regular file only, never through a link); false
    // with the reason.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return mFile != nullptr; }
    // The time of the lines for what is handed over before frame `frame`
    // (counted from 1) is drawn: half a frame before frame - 1 ends, so
    // that the script's player, which plays after frame n what is due by
    // n / 60 s, plays it then. Frame 1's go to 0 (they play after frame 1).
    static double TimeBeforeFrame(unsigned frame);
    // Phase 0 down, 1 move, 2 up, at a point of the GUI screen. Ids past a
    // script's 255 (a touch screen's fingers, 0x100 and up) are written as
    // 32 and up, one number for each.
    void Touch(double milliseconds, int32_t phase, float x, float y, uintptr_t id);
    void Key(double milliseconds, bool down, int32_t code);
    void Focus(double milliseconds, bool on);
    // Why a write failed ("" while none did); nothing is written after it.
    const std::string& Error() const { return mError; }

private:
    void Write(const char* line);

    std::FILE* mFile = nullptr;
    std::string mError;
};

}  // namespace host
}  // namespace vdl
