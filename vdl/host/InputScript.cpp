/*
 * Turns a text script of timed events into calls on the app's view, key input, focus signal and
 * delegate, and writes events back as script lines. Load reads a script, splices in the files it
 * plays and parses the result into mEvents; the driver then calls Play once a frame with its
 * clock, and Finish after the last frame. mNext is the line to play next, mShift the delay that
 * finished waits have added, and mWaiting says that the current line has begun and still holds the
 * script. Format is the parser's counterpart, shared by the transcript and by the recorder at the
 * end, so what either writes can be parsed again.
 */
#include "InputScript.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "CEglHeadlessLayer.h"
#include "krt/input/EKeyCode.h"
#include "krt/input/PlatformInput.h"
#include "krt/input/TInputEvent.h"
#include "sal/event/events.h"
#include "sal/app/CAppShell.h"
#include "sal/app/iPhone/ApplicationDelegates.h"
#include "sal/app/iPhone/EAGLView.h"
#include "sal/app/iPhone/Overlays.h"
#include "sal/display/IDisplay.h"
#include "sal/display/ReferenceResolution.h"
#include "sal/display/CDisplayBase.h"
#include "sal/platform/InputFile.h"

namespace vdl {
namespace host {

namespace {

// Names match in upper case only. Format writes a key as its number, which ReadKey takes as well,
// so the names matter only to scripts written by hand.
const struct {
    const char* mName;
    int32_t mCode;
} kKeyNames[] = {{"UP", krt::input::KEY_UP},   {"DOWN", krt::input::KEY_DOWN}, {"LEFT", krt::input::KEY_LEFT},
                 {"RIGHT", krt::input::KEY_RIGHT}, {"OK", krt::input::KEY_OK},   {"LSK", krt::input::KEY_LSK},
                 {"RSK", krt::input::KEY_RSK}, {"ESC", krt::input::KEY_ESC}};

// A script's own words in a message: control and binary bytes escaped.
std::string Shown(const std::string& word) { return sal::PrintableText(word, 80); }

// The line's words, split at white space.
std::vector<std::string> Words(const std::string& line) {
    // The stream operator skips every run of white space, so a blank line gives no words, no word
    // is ever empty, and the carriage return of a CRLF line disappears.
    std::istringstream words(line);
    std::vector<std::string> word;
    for (std::string w; words >> w;) word.push_back(w);
    return word;
}

// A finite decimal number and nothing else (a NUL inside the word included).
bool ReadNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "12px" leaves `end` short of the
    // word's end and fails. An infinity, a NaN or an overflowing number is consumed whole and is
    // refused by isfinite. `value` may be changed even when the result is false.
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// Tries the key names first, then a whole number. `code` is written only on success.
bool ReadKey(const std::string& text, int32_t& code) {
    for (const auto& key : kKeyNames) {
        if (text == key.mName) {
            code = key.mCode;
            return true;
        }
    }
    double value = 0.0;
    if (!ReadNumber(text, value) || value != std::floor(value)) return false;
    // A value outside 0 to 1000 becomes -1 before the cast, as converting a double that does not
    // fit an int32_t is undefined; the range check then judges the small integer.
    if (!krt::input::IsKeyCodeInRange(int32_t(value < 0 || value > 1000 ? -1 : value))) return false;
    code = int32_t(value);
    return true;
}

// The entity orders: each one's word count after the order's name, whether
// those words are numbers, and the line's failure when they do not fit.
struct TOrderForm {
    const char* mName;
    // Counts only the words after the order's name: 2 for goto, so "entity bob goto 3 4" has 4 + 2
    // = 6 words with the time in front counted and "entity" too.
    size_t mArguments;
    // One flag for all of an order's arguments. It is false for pose, whose clip file is text, so
    // the numbers after the clip are not checked while parsing.
    bool mNumbers;
    const char* mUsage;
};
// The table settles form, not meaning: "camera sideways" has the right word count and "logicmap 7"
// is a number, so both parse, and the words go to the order handler when the line plays. A new
// order needs a row here and a handler that knows it.
const TOrderForm kOrderForms[] = {{"hold", 0, false, "hold takes nothing more"},
                                  {"goto", 2, true, "goto takes the point's x and y in metres"},
                                  {"life", 1, true, "life takes one number"},
                                  {"weapon", 1, false, "weapon takes the weapon's name"},
                                  {"fire", 1, false, "fire takes the target's name"},
                                  {"pose", 5, false, "pose takes a clip file, a sample, x, y and a heading in degrees"},
                                  {"camera", 1, false, "camera takes free or game"},
                                  {"logicmap", 1, true, "logicmap takes 0, 1 or 2"}};

// The result points into the static table, so it stays valid for the whole run; null means the
// name is no order.
const TOrderForm* FindOrderForm(const std::string& name) {
    for (const TOrderForm& form : kOrderForms) {
        if (name == form.mName) return &form;
    }
    return nullptr;
}

// State names compare without regard to case, as the state machine's names.
bool SameStateName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is defined only for unsigned char values and EOF, so a plain char above 127,
        // negative where char is signed, has to be cast first.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// An unknown order gives npos and not 0, because 0 is a real answer: hold takes no arguments.
size_t CInputScript::OrderArgumentCount(const std::string& order) {
    const TOrderForm* form = FindOrderForm(order);
    return form ? form->mArguments : std::string::npos;
}

bool CInputScript::Parse(const std::string& text, float screenWidth, float screenHeight, std::string& error) {
    mOrigins.clear();
    mFiles.clear();
    return ParseLines(text, screenWidth, screenHeight, error);
}

// Resets the whole playing state, so a script object can be parsed anew, but leaves mOrigins and
// mFiles alone because Load has just filled them for the messages. When it fails, mEvents still
// holds the lines read before the bad one.
bool CInputScript::ParseLines(const std::string& text, float screenWidth, float screenHeight, std::string& error) {
    mEvents.clear();
    mNext = 0;
    mShift = 0.0;
    mWaitedFrames = 0;
    mWaiting = false;
    mQuit = false;
    std::istringstream lines(text);
    std::string line;
    unsigned number = 0;
    double last = 0.0;
    while (std::getline(lines, line)) {
        ++number;
        // Sets the message with the line's origin and returns false, so that each check below can
        // end the parse in one statement.
        const auto fail = [&](const std::string& reason) {
            error = Where(number) + ": " + reason;
            return false;
        };
        const std::vector<std::string> word = Words(line);
        // Blank and comment lines have already been counted in `number`, which keeps the numbers
        // in step with the text and with mOrigins.
        if (word.empty() || word[0][0] == '#') continue;
        TScriptEvent event;
        event.mLine = number;
        if (!ReadNumber(word[0], event.mTime) || event.mTime < 0.0) {
            return fail("'" + Shown(word[0]) + "' is not a time in milliseconds");
        }
        // Equal times are allowed and play in the order written. A step back is refused because
        // Play stops at the first line that is not yet due: a line at 500 after one at 900 would
        // be held until 900.
        if (event.mTime < last) return fail("time " + Shown(word[0]) + " lies before the line above");
        last = event.mTime;
        if (word.size() < 2) {
            return fail("an event (touch, key, shot, focus, invite, text, delete, wait, monkey, home, quit or entity) "
                        "must follow the time");
        }
        const std::string& verb = word[1];
        if (verb == "touch") {
            if (word.size() != 5 && word.size() != 6) return fail("touch takes down|move|up, x, y and an optional id");
            const std::string& phase = word[2];
            if (phase == "down") {
                event.mKind = TScriptEvent::TOUCH_DOWN;
            } else if (phase == "move") {
                event.mKind = TScriptEvent::TOUCH_MOVE;
            } else if (phase == "up") {
                event.mKind = TScriptEvent::TOUCH_UP;
            } else {
                return fail("touch phase '" + Shown(phase) + "' is not down, move or up");
            }
            // Without an id a touch is number 1, so a script with one finger can leave it out of
            // all three phases.
            double x = 0.0, y = 0.0, id = 1.0;
            if (!ReadNumber(word[3], x) || !ReadNumber(word[4], y)) return fail("the touch's x and y must be numbers");
            // The limits themselves are allowed: on a screen 480 wide, x = 480 passes and 480.5
            // does not.
            if (x < 0.0 || y < 0.0 || x > screenWidth || y > screenHeight) {
                return fail("the touch lies outside the " + std::to_string(int(screenWidth)) + " x " +
                            std::to_string(int(screenHeight)) + " screen");
            }
            // The range is checked on the double before the cast to uint32_t below, so neither a
            // fraction nor a huge value is silently cut down to some other finger's id.
            if (word.size() == 6 && (!ReadNumber(word[5], id) || id < 1.0 || id > 255.0 || id != std::floor(id))) {
                return fail("a touch id is a whole number from 1 to 255");
            }
            event.mX = float(x);
            event.mY = float(y);
            event.mId = uint32_t(id);
        } else if (verb == "key") {
            if (word.size() != 4) return fail("key takes down|up and a key");
            if (word[2] == "down") {
                event.mKind = TScriptEvent::KEY_DOWN;
            } else if (word[2] == "up") {
                event.mKind = TScriptEvent::KEY_UP;
            } else {
                return fail("key phase '" + Shown(word[2]) + "' is not down or up");
            }
            if (!ReadKey(word[3], event.mKey)) {
                return fail("'" + Shown(word[3]) + "' is no key: a code from 0 to " +
                            std::to_string(krt::input::KEY_COUNT - 1) + " or UP DOWN LEFT RIGHT OK LSK RSK ESC");
            }
        } else if (verb == "shot") {
            if (word.size() != 3) return fail("shot takes one file name");
            event.mKind = TScriptEvent::SHOT;
            event.mFile = word[2];
        } else if (verb == "focus") {
            if (word.size() != 3 || (word[2] != "off" && word[2] != "on")) return fail("focus takes off or on");
            event.mKind = word[2] == "off" ? TScriptEvent::FOCUS_OFF : TScriptEvent::FOCUS_ON;
        } else if (verb == "invite") {
            if (word.size() < 3) return fail("invite takes a game id and an optional name");
            event.mKind = TScriptEvent::INVITE;
            event.mFile = word[2];
            // The first blank becomes a tab, which marks where the id ends while the name may hold
            // spaces: "invite 42 Red Team" is stored as "42<tab>Red Team". Format turns the tab
            // back into a space.
            for (size_t i = 3; i < word.size(); ++i) event.mFile += (i == 3 ? "\t" : " ") + word[i];
        } else if (verb == "text") {
            if (word.size() < 3) return fail("text takes the words to type");
            event.mKind = TScriptEvent::TEXT;
            // The words are joined with single spaces, so wider gaps in the script are not typed.
            for (size_t i = 2; i < word.size(); ++i) event.mFile += (i == 2 ? "" : " ") + word[i];
        } else if (verb == "delete") {
            double count = 0.0;
            if (word.size() != 3 || !ReadNumber(word[2], count) || count < 1.0 || count > 10000.0 ||
                count != std::floor(count)) {
                return fail("delete takes a character count from 1 to 10000");
            }
            event.mKind = TScriptEvent::DELETE;
            // mFrames doubles as the character count here, and as the input count of a monkey;
            // only waits and home use it for frames.
            event.mFrames = uint32_t(count);
        } else if (verb == "wait" && word.size() >= 3 && word[2] != "state") {
            // The third word tells the two waits apart: "wait 5000 level loaded" comes here, "wait
            // state Menu 300" goes to the next branch. A wait with no third word also goes there
            // and gets that branch's message.
            double timeout = 0.0;
            if (word.size() < 4) return fail("wait takes a time-out in milliseconds and the text to wait for");
            if (!ReadNumber(word[2], timeout) || timeout < 1.0 || timeout > 3600000.0) {
                return fail("a wait's time-out is a number of milliseconds from 1 to 3600000");
            }
            event.mKind = TScriptEvent::WAIT_TEXT;
            // A text wait is limited in milliseconds of the clock given to Play, and fractions are
            // allowed; a state wait is limited in frames, which must be whole.
            event.mTimeout = timeout;
            for (size_t i = 3; i < word.size(); ++i) event.mFile += (i == 3 ? "" : " ") + word[i];
        } else if (verb == "wait") {
            double frames = 0.0;
            if (word.size() != 5 || word[2] != "state") return fail("wait takes state, a state name and a frame count");
            if (!ReadNumber(word[4], frames) || frames < 1.0 || frames > 1000000.0 || frames != std::floor(frames)) {
                return fail("a wait's frame count is a whole number from 1 to 1000000");
            }
            event.mKind = TScriptEvent::WAIT_STATE;
            event.mFile = word[3];
            event.mFrames = uint32_t(frames);
        } else if (verb == "monkey") {
            double seed = 0.0, inputs = 0.0;
            // The upper limit is the largest uint32_t, and a double holds every whole number up to
            // it exactly, so the cast below loses nothing.
            if (word.size() < 4 || !ReadNumber(word[2], seed) || seed < 0.0 || seed > 4294967295.0 ||
                seed != std::floor(seed) || !ReadNumber(word[3], inputs) || inputs < 1.0 || inputs > 1000000.0 ||
                inputs != std::floor(inputs)) {
                return fail("monkey takes a seed from 0 to 4294967295, an input count from 1 to 1000000 and the "
                            "words it may type");
            }
            event.mKind = TScriptEvent::MONKEY;
            event.mSeed = uint32_t(seed);
            event.mFrames = uint32_t(inputs);
            // With no words given, begin() + 4 is the end and the list is simply empty.
            event.mWords.assign(word.begin() + 4, word.end());
        } else if (verb == "home") {
            double frames = 0.0;
            if (word.size() != 3 || !ReadNumber(word[2], frames) || frames < 1.0 || frames > 1000000.0 ||
                frames != std::floor(frames)) {
                return fail("home takes a frame count from 1 to 1000000");
            }
            event.mKind = TScriptEvent::HOME;
            event.mFrames = uint32_t(frames);
        } else if (verb == "quit") {
            if (word.size() != 2) return fail("quit takes nothing more");
            event.mKind = TScriptEvent::QUIT;
        } else if (verb == "entity") {
            // The size is tested before word[3] is read; a line that is too short and an unknown
            // order share the message below.
            const TOrderForm* form = word.size() >= 4 ? FindOrderForm(word[3]) : nullptr;
            if (form == nullptr) {
                return fail("entity takes a name and hold, goto <x> <y>, life <value>, weapon <name>, "
                            "fire <target>, pose <clip> <sample> <x> <y> <heading>, camera free|game or "
                            "logicmap <0|1|2>");
            }
            // The four words before the arguments are the time, "entity", the entity's name and
            // the order. "10 entity bob goto 3 4" has 4 + 2 = 6 words and passes; with one
            // coordinate it has 5 and gets goto's own usage line.
            bool formed = word.size() == 4 + form->mArguments;
            double number = 0.0;
            for (size_t i = 4; formed && form->mNumbers && i < word.size(); ++i) formed = ReadNumber(word[i], number);
            if (!formed) return fail(form->mUsage);
            event.mKind = TScriptEvent::ORDER;
            // The list starts at the entity's name: {"bob", "goto", "3", "4"}. The order handler
            // gets it in this shape, and Format puts "entity" back in front.
            event.mWords.assign(word.begin() + 2, word.end());
        } else {
            return fail("unknown event '" + Shown(verb) + "' (touch, key, shot, focus, invite, text, delete, wait, monkey, "
                        "home, quit or entity)");
        }
        mEvents.push_back(event);
    }
    return true;
}

namespace {

// A text without the UTF-8 byte-order mark an editor may put first.
std::string WithoutByteOrderMark(std::string text) {
    // compare is defined for a text shorter than three bytes too: it compares what is there and
    // finds it unequal.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

}  // namespace

std::string CInputScript::Where(unsigned line) const {
    if (line == 0 || line > mOrigins.size()) return "line " + std::to_string(line);
    const TLineOrigin& origin = mOrigins[line - 1];
    std::string where = mFiles[origin.mFile] + ": line " + std::to_string(origin.mLine);
    if (origin.mFile != 0) where += " (played at " + mFiles[0] + ": line " + std::to_string(origin.mPlayedAt) + ")";
    return where;
}

// Replaces each play line by the lines of the file it names, moved in time. `text` changes only on
// success. Each line added to `out` adds one entry to mOrigins, and Where depends on the two
// staying in step. The lines go in where the play line stood and are not sorted, so the next line
// of the outer script must not lie before the last one spliced in; ParseLines refuses it if it
// does.
bool CInputScript::ExpandPlays(const std::string& path, std::string& text, std::string& error) {
    // Entry 0 is the script itself, so a file index of 0 in an origin means the line was not
    // played from elsewhere.
    mFiles.assign(1, path);
    mOrigins.clear();
    const size_t slash = path.rfind('/');
    // A played file is looked up beside the script that plays it, not in the working folder:
    // "/a/main.txt" gives "/a/", and a bare file name gives an empty prefix.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::istringstream lines(WithoutByteOrderMark(text));
    std::string out, line;
    unsigned number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::vector<std::string> word = Words(line);
        double at = 0.0;
        double from = 0.0;
        // With no end given, no finite time reaches infinity, so the part runs to the end of the
        // file.
        double to = std::numeric_limits<double>::infinity();
        if (word.size() < 2 || word[1] != "play" || word[0][0] == '#') {
            // The script's own blank and comment lines are copied too, whereas those of a played
            // file are dropped further down; both are fine for messages because the numbers come
            // from mOrigins.
            out += line + "\n";
            mOrigins.push_back({0, number, 0});
        } else if (word.size() < 3 || word.size() > 5 || !ReadNumber(word[0], at) || at < 0.0 ||
                   (word.size() > 3 && (!ReadNumber(word[3], from) || from < 0.0)) ||
                   (word.size() > 4 && (!ReadNumber(word[4], to) || to <= from))) {
            error = path + ": line " + std::to_string(number) +
                    ": play takes a time in milliseconds, a script's file and, for a part of it, the times in "
                    "milliseconds where the part begins and, later, where it ends";
            return false;
        } else {
            const std::string played = word[2][0] == '/' ? word[2] : folder + word[2];
            std::string inner;
            // The played file's name is the script's own bytes: shown escaped.
            std::string reason;
            const sal::EInputFile read = sal::ReadInputFile(played.c_str(), kMaxScriptBytes, inner, reason);
            if (read != sal::EInputFile::READ) {
                if (read == sal::EInputFile::ABSENT) reason = std::string("cannot be read: ") + std::strerror(ENOENT);
                error =
                    path + ": line " + std::to_string(number) + ": " + sal::PrintableText(played, 4096) + ": " + reason;
                return false;
            }
            // Taken before the push, so it is the index the played file is about to get. A file
            // played twice gets two entries.
            const unsigned file = unsigned(mFiles.size());
            mFiles.push_back(played);
            std::istringstream innerLines(WithoutByteOrderMark(inner));
            unsigned innerNumber = 0;
            for (std::string innerLine; std::getline(innerLines, innerLine);) {
                ++innerNumber;
                const std::vector<std::string> innerWord = Words(innerLine);
                if (innerWord.empty() || innerWord[0][0] == '#') continue;
                const std::string where = played + ": line " + std::to_string(innerNumber) + " (played at " + path +
                                          ": line " + std::to_string(number) + "): ";
                double t = 0.0;
                // The time is checked before the part is cut out, so a malformed time is an error
                // even in a section that is not played.
                if (!ReadNumber(innerWord[0], t)) {
                    error = where + "'" + Shown(innerWord[0]) + "' is not a time in milliseconds";
                    return false;
                }
                // The part includes its start and excludes its end, so two plays of 0 to 1000 and
                // 1000 to 2000 give the line at 1000 once. What lies outside the part is skipped
                // without a further look, a nested play included.
                if (t < from || t >= to) continue;
                // Allowing one level only also ends the case of a script that plays itself, which
                // would otherwise expand without end.
                if (innerWord.size() >= 2 && innerWord[1] == "play") {
                    error = where + "a played script plays no other";
                    return false;
                }
                // The words after the time, as they stand (white space included).
                const size_t time = innerLine.find(innerWord[0]);
                char shifted[64];
                // "5000 play walk.txt 1000 3000" moves a line at 1500 to 1500 - 1000 + 5000 =
                // 5500. Seventeen digits bring back the same double, so lines with equal times
                // stay equal after parsing.
                std::snprintf(shifted, sizeof shifted, "%.17g", t - from + at);
                out += shifted + innerLine.substr(time + innerWord[0].size()) + "\n";
                mOrigins.push_back({file, innerNumber, number});
                // Leaves only the inner loop; the same test after it reports the error. Checking
                // after every line keeps the text from growing far past the limit when a large
                // file is played.
                if (out.size() > kMaxScriptBytes) break;
            }
        }
        if (out.size() > kMaxScriptBytes) {
            error =
                path + ": the script with the scripts it plays exceeds " + std::to_string(kMaxScriptBytes) + " bytes";
            return false;
        }
    }
    text = std::move(out);
    return true;
}

bool CInputScript::Load(const std::string& path, float screenWidth, float screenHeight, std::string& error) {
    std::string text;
    mFiles.clear();
    mOrigins.clear();
    if (!sal::ReadNeededInputFile(path, kMaxScriptBytes, text, error)) return false;
    // The order matters: expanding fills the origin tables that ParseLines needs for its messages.
    if (!ExpandPlays(path, text, error) || !ParseLines(text, screenWidth, screenHeight, error)) {
        // A parse that failed half-way has kept the earlier lines; they are dropped so that a
        // refused script plays nothing.
        mEvents.clear();
        return false;
    }
    return true;
}

// Finds the point to hand to the view so that the game sees the touch at the script's x and y. It
// goes backwards through the input path: reference resolution to display pixels, the inverse of
// the display's input conversion, then division by the view's scale. With no main display, or a
// conversion that cannot be inverted, it returns the point as far as it got.
GVec2<float> CInputScript::ScreenToView(float x, float y) {
    GVec2<float> pixel(x, y);
    const sal::CDisplayBase* display = sal::IDisplay::GetMainDisplay();
    if (display == nullptr) return pixel;
    if (sal::ReferenceResolution::mEnabled) pixel = sal::ReferenceResolution::ConvertToDisplay(pixel);
    // The display's input conversion is affine: invert it from the images of
    // three points. Pixel centres keep the view's truncation on the pixel.
    const GVec2<float> origin = display->ConvertInputPoint(GVec2<float>(0.0f, 0.0f));
    const GVec2<float> alongX = display->ConvertInputPoint(GVec2<float>(1.0f, 0.0f));
    const GVec2<float> alongY = display->ConvertInputPoint(GVec2<float>(0.0f, 1.0f));
    // a and c are how far the converted point moves for one step in x, b and d for one step in y;
    // taking off the origin's image leaves the matrix without its shift.
    const float a = alongX.x - origin.x, b = alongY.x - origin.x;
    const float c = alongX.y - origin.y, d = alongY.y - origin.y;
    const float determinant = a * d - b * c;
    // A zero determinant means the conversion squeezes the plane onto a line or a point, and the
    // division below would have no answer.
    if (determinant == 0.0f) return pixel;
    // For a quarter turn x' = y, y' = 320 - x the matrix is a = 0, b = 1, c = -1, d = 0, with
    // determinant 1 and origin (0, 320). Pixel (10, 20) gives u = 10.5 and v = -299.5, so raw is
    // (299.5, 10.5), which converts back to (10.5, 20.5). At a scale of 2 the view gets (149.75,
    // 5.25).
    const float u = pixel.x + 0.5f - origin.x, v = pixel.y + 0.5f - origin.y;
    GVec2<float> raw((d * u - b * v) / determinant, (a * v - c * u) / determinant);
    const float scale = sal::app::iPhone::EAGLView::ScaleFactor();
    if (scale > 0.0f) raw = GVec2<float>(raw.x / scale, raw.y / scale);
    return raw;
}

// Writes the picture asked for by earlier shot lines once its frame has been presented, and does
// nothing until then. Play and Finish both call it first, so a shot's file appears on a later call
// than the one that played its line.
bool CInputScript::WritePending(IFrameCapture* capture, std::string& error) {
    if (mPendingShots.empty() || capture == nullptr || capture->PresentCount() < mPendingPresent) return true;
    // The list is emptied before writing, so a file that cannot be written is reported once and
    // not tried again by Finish. The clear is needed because a moved-from vector has no promised
    // content.
    const std::vector<std::string> files = std::move(mPendingShots);
    mPendingShots.clear();
    for (const std::string& file : files) {
        if (!WriteImage(capture->Captured(), file, error)) return false;
        ++mShotsWritten;
    }
    return true;
}

namespace {

// The shortest decimal text that reads back as the same double.
std::string Exact(double value) {
    char text[40];
    // Seventeen significant digits always bring a double back, so the loop ends with an exact text
    // at the latest there. 16.5 needs three digits; 100 already matches at one and comes out as
    // 1e+02, which ReadNumber accepts.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

// The same for a float read back through a double, as the parser reads it.
std::string Exact(float value) {
    char text[40];
    // Nine digits are enough for a float. Comparing as a float keeps 0.1f short as "0.1"; compared
    // as a double it would need 0.10000000149011612.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(value));
        if (float(std::strtod(text, nullptr)) == value) break;
    }
    return text;
}

std::string Joined(const std::vector<std::string>& words) {
    // Each word brings its own leading space, so the result can follow the verb directly and an
    // empty list adds nothing.
    std::string text;
    for (const std::string& word : words) text += " " + word;
    return text;
}

}  // namespace

// Gives one line without a line break. The time is an argument and not event.mTime, because a
// transcript needs the clock at which the event really played, with all waits included; replayed
// from it, the events need no waits.
std::string CInputScript::Format(const TScriptEvent& event, double time) {
    std::string line = Exact(time) + " ";
    switch (event.mKind) {
        case TScriptEvent::TOUCH_DOWN:
        case TScriptEvent::TOUCH_MOVE:
        case TScriptEvent::TOUCH_UP:
            line += std::string("touch ") +
                    (event.mKind == TScriptEvent::TOUCH_DOWN ? "down"
                     : event.mKind == TScriptEvent::TOUCH_MOVE ? "move"
                                                                : "up") +
                    " " + Exact(event.mX) + " " + Exact(event.mY) + " " + std::to_string(event.mId);
            break;
        case TScriptEvent::KEY_DOWN:
        case TScriptEvent::KEY_UP:
            line += std::string("key ") + (event.mKind == TScriptEvent::KEY_DOWN ? "down " : "up ") +
                    std::to_string(event.mKey);
            break;
        case TScriptEvent::SHOT: line += "shot " + event.mFile; break;
        case TScriptEvent::FOCUS_OFF: line += "focus off"; break;
        case TScriptEvent::FOCUS_ON: line += "focus on"; break;
        case TScriptEvent::INVITE: {
            std::string text = event.mFile;
            const size_t tab = text.find('\t');
            if (tab != std::string::npos) text[tab] = ' ';
            line += "invite " + text;
            break;
        }
        case TScriptEvent::ORDER: line += "entity" + Joined(event.mWords); break;
        case TScriptEvent::TEXT: line += "text " + event.mFile; break;
        case TScriptEvent::DELETE: line += "delete " + std::to_string(event.mFrames); break;
        case TScriptEvent::WAIT_STATE: line += "wait state " + event.mFile + " " + std::to_string(event.mFrames); break;
        case TScriptEvent::WAIT_TEXT:
            line += "wait " + Exact(event.mTimeout) + " " + event.mFile;
            break;
        case TScriptEvent::MONKEY:
            line += "monkey " + std::to_string(event.mSeed) + " " + std::to_string(event.mFrames) +
                    Joined(event.mWords);
            break;
        case TScriptEvent::HOME: line += "home " + std::to_string(event.mFrames); break;
        case TScriptEvent::QUIT: line += "quit"; break;
    }
    return line;
}

// Plays one event that is over within the call; Play and StepGenerator both end here. `generated`
// matters only for a text the field refuses, which fails a scripted line but not a generator's.
// Without a view touches are dropped, while text and delete fail.
bool CInputScript::PlayNow(sal::app::CAppShell& shell, const TScriptEvent& event, double clock,
                           IFrameCapture* capture, bool generated, std::string& error) {
    sal::app::iPhone::EAGLView* view = shell.View();
    // Written before the event plays, so that a run it brings down holds it;
    // a text after, as a generated one the field refuses stays out.
    if (mTranscript && event.mKind != TScriptEvent::TEXT) mTranscript(Format(event, clock));
    switch (event.mKind) {
        case TScriptEvent::TEXT:
            if (view == nullptr || !view->mTextField || !view->mTextField->mFirstResponder) {
                error = Where(event.mLine) + ": no text field is being edited";
                return false;
            }
            if (!view->TypeText(event.mFile.c_str())) {
                // The refused text goes into the transcript as a comment, which a replay skips,
                // and no return is pressed, so the field stays as the refusal left it.
                if (generated) {
                    if (mTranscript) mTranscript("# " + Format(event, clock) + ": refused by the field");
                    break;
                }
                error = Where(event.mLine) + ": the text field refused the text";
                return false;
            }
            if (mTranscript) mTranscript(Format(event, clock));
            // Every accepted text ends with the return key, so a script cannot type into one field
            // with two text lines unless the field stays in editing after it.
            view->PressReturn();
            break;
        case TScriptEvent::DELETE:
            if (view == nullptr || !view->mTextField || !view->mTextField->mFirstResponder) {
                error = Where(event.mLine) + ": no text field is being edited";
                return false;
            }
            // The count is an upper limit: deleting stops without an error as soon as the view
            // reports nothing more removed, so a large count clears a field of unknown length.
            for (uint32_t i = 0; i < event.mFrames && view->DeleteBackward(); ++i) {
            }
            break;
        case TScriptEvent::QUIT:
            // Only a flag: Play still goes on with further lines due at this clock, and Finish
            // then does not complain about checks left unplayed.
            mQuit = true;
            break;
        case TScriptEvent::TOUCH_DOWN:
        case TScriptEvent::TOUCH_MOVE:
        case TScriptEvent::TOUCH_UP: {
            if (view == nullptr) break;
            const GVec2<float> point = ScreenToView(event.mX, event.mY);
            const sal::app::iPhone::TViewTouch touch{point.x, point.y, uintptr_t(event.mId)};
            if (event.mKind == TScriptEvent::TOUCH_DOWN) {
                view->touchesBegan(&touch, 1);
            } else if (event.mKind == TScriptEvent::TOUCH_MOVE) {
                view->touchesMoved(&touch, 1);
            } else {
                view->touchesEnded(&touch, 1, 1);
            }
            break;
        }
        case TScriptEvent::KEY_DOWN:
        case TScriptEvent::KEY_UP:
            // Keys are dropped without an error while the shell has no application to take them.
            if (shell.HasApplication()) {
                krt::input::SendKeyEvent(event.mKind == TScriptEvent::KEY_DOWN ? krt::input::KEYBOARD_EVENT_PRESSED
                                                                              : krt::input::KEYBOARD_EVENT_RELEASED,
                                         event.mKey);
            }
            break;
        case TScriptEvent::FOCUS_OFF:
        case TScriptEvent::FOCUS_ON:
            sal::SendAppFocusSignal(event.mKind == TScriptEvent::FOCUS_ON);
            break;
        case TScriptEvent::INVITE:
            if (shell.Delegate() != nullptr) {
                // The dictionary lives only for this call. The id and the name travel together
                // under one key, with the tab between them.
                const sal::app::iPhone::TDictionary notification = {{"gameId", event.mFile}};
                shell.Delegate()->didReceiveRemoteNotification(&notification);
            }
            break;
        case TScriptEvent::ORDER: {
            // This text is what the error shows when no order handler is set; a handler that
            // refuses can replace it with its own reason.
            std::string reason = "the driver takes no orders";
            if (!mOrders || !mOrders(event.mWords, reason)) {
                error = Where(event.mLine) + ": " + Shown(reason);
                return false;
            }
            break;
        }
        case TScriptEvent::SHOT:
            if (capture == nullptr) {
                error = Where(event.mLine) + ": this backend takes no screenshots";
                return false;
            }
            // Shots due between the same two frames share its picture.
            mPendingShots.push_back(event.mFile);
            // The picture is that of the next frame presented: with 10 presents so far it is
            // number 11, and WritePending waits for the count to reach 11. A second shot before
            // that frame computes the same number.
            mPendingPresent = capture->PresentCount() + 1;
            capture->RequestCapture(mPendingPresent);
            break;
        case TScriptEvent::WAIT_STATE:
        case TScriptEvent::WAIT_TEXT:
        case TScriptEvent::MONKEY:
        case TScriptEvent::HOME:
            // Play handles these four kinds itself, so they get here only from a generator, where
            // a wait inside a running monkey or way home has nowhere to keep its state.
            error = Where(event.mLine) + ": a generator gave a line that holds the script";
            return false;
    }
    return true;
}

// Runs one step of the monkey or the way home for each call of Play. `done` false with a true
// result means the line keeps the script and is called again next frame.
bool CInputScript::StepGenerator(sal::app::CAppShell& shell, const TScriptEvent& line, double clock,
                                 IFrameCapture* capture, bool& done, std::string& error) {
    done = false;
    if (mGenerator == nullptr) {
        error = Where(line.mLine) + ": the driver has no " + (line.mKind == TScriptEvent::MONKEY ? "monkey" : "way home");
        return false;
    }
    if (!mWaiting) {
        mWaiting = true;
        mWaitedFrames = 0;
        // The generator's line goes into the transcript as a comment because every event it makes
        // is written there as well; a replay runs those events and needs no generator.
        if (mTranscript) mTranscript("# " + Where(line.mLine) + ": " + Format(line, clock));
        if (line.mKind == TScriptEvent::MONKEY) {
            mGenerator->StartMonkey(line.mSeed, line.mFrames, line.mWords);
        } else {
            mGenerator->StartHome();
        }
    }
    std::vector<TScriptEvent> events;
    done = mGenerator->Step(events);
    for (TScriptEvent& event : events) {
        // A generated event has no line of its own, so its errors name the monkey or home line
        // that made it.
        event.mLine = line.mLine;
        // The same rule as in Play for scripted lines: a text wait after the monkey sees the log
        // from its last press, key or other input onward.
        if (event.mKind != TScriptEvent::TOUCH_MOVE && event.mKind != TScriptEvent::TOUCH_UP) mLogLines.clear();
        if (!PlayNow(shell, event, clock, capture, true, error)) return false;
    }
    if (done) {
        mWaiting = false;
        // The lines after this one are delayed by the time it took: a home line at 2000 that is
        // done at clock 9500 gives a shift of 7500, and a line at 3000 is then due at 10500.
        mShift = clock - line.mTime;
        return true;
    }
    // The count is raised before the test, so "home 3" allows three unfinished steps and fails on
    // the fourth. A monkey has no such limit here; its input count is handed to the generator.
    if (line.mKind == TScriptEvent::HOME && ++mWaitedFrames > line.mFrames) {
        error = Where(line.mLine) + ": the way back did not reach the main menu within " +
                std::to_string(line.mFrames) + " frames (" + Shown(mGenerator->Describe()) + ")";
        return false;
    }
    // Called only when the generator itself is waiting for something, so a run of inputs is not
    // slowed down.
    if (mWaitPause && mGenerator->Waiting()) mWaitPause();
    return true;
}

// Needs one call per frame, since state waits and home count calls as frames. Each call first
// writes a finished picture, then takes in new log lines, then plays every line that is due. A
// wait not yet met returns true with mNext unmoved, which holds back all later lines.
bool CInputScript::Play(sal::app::CAppShell& shell, double clock, IFrameCapture* capture, std::string& error) {
    if (!WritePending(capture, error)) return false;
    if (mLogSource) {
        mLogSource(mLogLines);
        // Drops the oldest lines, so a long stretch without an event that clears the list cannot
        // make it grow without bound.
        if (mLogLines.size() > kLogLinesKept) mLogLines.erase(mLogLines.begin(), mLogLines.end() - kLogLinesKept);
    }
    for (; mNext < mEvents.size() && mEvents[mNext].mTime + mShift <= clock; ++mNext) {
        const TScriptEvent& event = mEvents[mNext];
        // A text wait reads the lines written since the line before it played;
        // a touch's lines count from its press, which may set off what the
        // wait looks for before the touch moves or lifts.
        if (event.mKind != TScriptEvent::WAIT_TEXT && event.mKind != TScriptEvent::WAIT_STATE &&
            event.mKind != TScriptEvent::TOUCH_MOVE && event.mKind != TScriptEvent::TOUCH_UP &&
            event.mKind != TScriptEvent::MONKEY && event.mKind != TScriptEvent::HOME) {
            // Monkey and home lines are left out above because StepGenerator clears the list
            // itself as it plays their events.
            mLogLines.clear();
        }
        switch (event.mKind) {
            case TScriptEvent::WAIT_STATE: {
                if (!mStateQuery) {
                    error = Where(event.mLine) + ": the driver reports no GUI state to wait for";
                    return false;
                }
                const std::string state = mStateQuery();
                // Looked at before any counting, so a state that is already there lets the script
                // go on in the same call.
                if (SameStateName(state, event.mFile)) {
                    if (mTranscript) mTranscript("# " + Where(event.mLine) + ": " + Format(event, clock));
                    mWaiting = false;
                    // Set, not added to: the clock already contains every earlier delay. A wait at
                    // 1000 met at 4000 shifts by 3000, so one at 2000 starts at 5000; met at 5200
                    // it makes the shift 3200, of which 200 is its own.
                    mShift = clock - event.mTime;
                    break;
                }
                if (!mWaiting) {
                    mWaiting = true;
                    mWaitedFrames = 0;
                }
                // "wait state Menu 3" tolerates three calls that find another state and fails on
                // the fourth.
                if (++mWaitedFrames > event.mFrames) {
                    error = Where(event.mLine) + ": state " + Shown(event.mFile) + " not reached within " +
                            std::to_string(event.mFrames) + " frames (the state is " +
                            (state.empty() ? std::string("none") : Shown(state)) + ")";
                    return false;
                }
                if (mWaitPause) mWaitPause();
                return true;
            }
            case TScriptEvent::WAIT_TEXT: {
                if (!mLogSource) {
                    error = Where(event.mLine) + ": the driver reads no log to wait on";
                    return false;
                }
                if (!mWaiting) {
                    mWaiting = true;
                    // The time-out runs from the first look and not from the line's written time,
                    // so a wait that is reached late still has its full span.
                    mWaitStart = clock;
                }
                size_t match = 0;
                while (match < mLogLines.size() && mLogLines[match].find(event.mFile) == std::string::npos) ++match;
                // A match is tested before the time-out, so a line that arrives in the very call
                // where time runs out still meets the wait. The text is found anywhere in a log
                // line, with case counting.
                if (match < mLogLines.size()) {
                    // The lines after the one that met the wait are new to the next wait.
                    mLogLines.erase(mLogLines.begin(), mLogLines.begin() + long(match) + 1);
                    if (mTranscript) mTranscript("# " + Where(event.mLine) + ": " + Format(event, clock));
                    mWaiting = false;
                    mShift = clock - event.mTime;
                    break;
                }
                if (clock - mWaitStart > event.mTimeout) {
                    error = Where(event.mLine) + ": no log line held '" + Shown(event.mFile) + "' within " +
                            std::to_string(int64_t(event.mTimeout)) + " ms";
                    return false;
                }
                if (mWaitPause) mWaitPause();
                return true;
            }
            case TScriptEvent::MONKEY:
            case TScriptEvent::HOME: {
                bool done = false;
                if (!StepGenerator(shell, event, clock, capture, done, error)) return false;
                // Not done: mNext stays on this line. Once done, the loop steps past it and may
                // play further lines in the same call.
                if (!done) return true;
                break;
            }
            default:
                if (!PlayNow(shell, event, clock, capture, false, error)) {
                    // The failed line is played: the run's end does not report it again.
                    ++mNext;
                    return false;
                }
                break;
        }
    }
    return true;
}

// Judges the run as a whole once no more frames come. A wait still under way is reported first,
// then a quit excuses what was left, and only after that are unplayed checks counted.
bool CInputScript::Finish(IFrameCapture* capture, std::string& error) {
    if (!WritePending(capture, error)) return false;
    if (mWaiting) {
        // mWaiting is set only while mNext stands on the line that waits, so the index is valid
        // here.
        const TScriptEvent& event = mEvents[mNext];
        if (event.mKind == TScriptEvent::MONKEY || event.mKind == TScriptEvent::HOME) {
            error = Where(event.mLine) + ": the run ended " +
                    (event.mKind == TScriptEvent::MONKEY ? "during the monkey's inputs" : "on the way back") + " (" +
                    Shown(mGenerator != nullptr ? mGenerator->Describe() : std::string()) + ")";
            return false;
        }
        error = Where(event.mLine) + ": the run ended while waiting for " +
                (event.mKind == TScriptEvent::WAIT_TEXT ? "a log line holding '" + Shown(event.mFile) + "'"
                                                        : "state " + Shown(event.mFile));
        return false;
    }
    if (mQuit) return true;
    // A run that ended before the script's checks (its shots, waits, monkeys
    // and ways back) came checked nothing there: cut short, not played.
    size_t checks = 0, shots = 0;
    const TScriptEvent* first = nullptr;
    // Touches, keys and other inputs left over are no failure; only lines whose outcome somebody
    // wanted to see count as checks.
    for (size_t i = mNext; i < mEvents.size(); ++i) {
        const TScriptEvent::EKind kind = mEvents[i].mKind;
        if (kind != TScriptEvent::SHOT && kind != TScriptEvent::WAIT_STATE && kind != TScriptEvent::WAIT_TEXT &&
            kind != TScriptEvent::MONKEY && kind != TScriptEvent::HOME) {
            continue;
        }
        if (first == nullptr) first = &mEvents[i];
        ++checks;
        shots += kind == TScriptEvent::SHOT;
    }
    if (first != nullptr) {
        // The time shown includes the delay so far: a shot written at 4000 with a shift of 3200 is
        // reported at 7200 ms, which tells how long the run would at least have to last.
        error = Where(first->mLine) + ": the run ended before this line played at " +
                std::to_string(int64_t(first->mTime + mShift)) + " ms: " + std::to_string(checks) +
                (checks == 1 ? " check" : " checks") + " left unplayed (" + std::to_string(shots) +
                (shots == 1 ? " shot" : " shots") + "); give the run more frames";
        return false;
    }
    return true;
}

CScriptRecorder::~CScriptRecorder() {
    // The recorder owns the stream, and closing it also closes the descriptor that Open obtained.
    if (mFile != nullptr) std::fclose(mFile);
}

bool CScriptRecorder::Open(const std::string& path, std::string& error) {
    int descriptor = -1;
    std::string reason;
    // A file left by an earlier run is replaced; what else stands there is refused.
    const sal::EFileOpen opened =
        sal::OpenRegularFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, descriptor, reason);
    if (opened != sal::EFileOpen::OPENED) {
        error = path + " " + (reason.empty() ? std::string("cannot be written") : reason);
        return false;
    }
    // From here the stream owns the descriptor. If fdopen fails it does not, so the branch below
    // closes it by hand, after errno has been read, as close may change errno.
    mFile = fdopen(descriptor, "w");
    if (mFile == nullptr) {
        error = path + " cannot be written: " + std::strerror(errno);
        close(descriptor);
        return false;
    }
    // The heading is a comment to the parser. As Write flushes it, a place that takes no data,
    // such as a full disk, already shows when the recording is opened.
    Write("# Recorded by vdl-game --record: what the window handed the game, frame for frame.\n");
    return mError.empty();
}

double CScriptRecorder::TimeBeforeFrame(unsigned frame) {
    // Gives a time half a frame ahead of (frame - 1) / 60 seconds: frame 2 gets 8.33 ms and frame
    // 3 gets 25 ms, between the ticks at 16.67 and 33.33. Being far from either tick, it cannot
    // slip to another frame through rounding. Frames 0 and 1 have nothing before them and get 0.
    return frame <= 1 ? 0.0 : (double(frame) - 1.5) * 1000.0 / 60.0;
}

void CScriptRecorder::Write(const char* line) {
    // The first error is kept and stops all later writing, so the recording ends at that point
    // instead of going on with a gap. Without an open file this does nothing.
    if (mFile == nullptr || !mError.empty()) return;
    // Flushing line by line leaves the events up to a crash in the file, which is when a recording
    // is wanted most.
    if (std::fputs(line, mFile) < 0 || std::fflush(mFile) != 0) mError = std::strerror(errno);
}

void CScriptRecorder::Touch(double milliseconds, int32_t phase, float x, float y, uintptr_t id) {
    TScriptEvent event;
    // Phase 0 is down, 1 is move, and any other value is written as up.
    event.mKind = phase == 0 ? TScriptEvent::TOUCH_DOWN : phase == 1 ? TScriptEvent::TOUCH_MOVE : TScriptEvent::TOUCH_UP;
    event.mX = x;
    event.mY = y;
    // Ids from 32 upward are folded into 32 to 255 because the parser takes nothing above 255: 300
    // becomes 32 + 268 % 224 = 76. Smaller ids are kept as they are.
    event.mId = uint32_t(id < 32 ? id : 32 + (id - 32) % 224);
    Write((CInputScript::Format(event, milliseconds) + "\n").c_str());
}

void CScriptRecorder::Key(double milliseconds, bool down, int32_t code) {
    TScriptEvent event;
    event.mKind = down ? TScriptEvent::KEY_DOWN : TScriptEvent::KEY_UP;
    event.mKey = code;
    Write((CInputScript::Format(event, milliseconds) + "\n").c_str());
}

void CScriptRecorder::Focus(double milliseconds, bool on) {
    TScriptEvent event;
    event.mKind = on ? TScriptEvent::FOCUS_ON : TScriptEvent::FOCUS_OFF;
    Write((CInputScript::Format(event, milliseconds) + "\n").c_str());
}

}  // namespace host
}  // namespace vdl
