/*
 * Turns a text resource into sound specs, and a spec into the bytes of a WAVE file.
 * ReadSoundDescription parses the text into a tree with a table of lines per cell, then makes a
 * binary form of that tree: values come from the binary form, line numbers for messages from the
 * tree. A CEntry pairs both views of one entry, ReadEntry fills a fresh spec through it, and
 * CheckSpec then tests the ranges. SynthesiseSound checks nothing itself and relies on those
 * ranges, so a spec has to come through the reader first.
 */
#include "SoundDescription.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace vdltool {

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;


// Compares whole steps between slashes, so "a..b" passes while "a/../b" is refused. A backslash is
// refused anywhere, since the split knows only "/".
bool SafeRelative(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
    size_t start = 0;
    // With "<=" the empty step after a trailing slash is still looked at: for "a/" the second pass
    // starts at 2, the size, and refuses the "".
    while (start <= path.size()) {
        const size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

// The first problem of a sound description whose values have their kinds:
// the key at fault in `key`, the reason returned; "" when every value is sound.
std::string CheckSpec(const TSoundSpec& s, const char*& key) {
    // `key` changes only when a check fails, so it means something only beside a non-empty reason.
    const auto problem = [&key](const char* at, const char* reason) {
        key = at;
        return std::string(reason);
    };
    if (!SafeRelative(s.mFile)) return problem("file", "\"file\" must be a relative path without \"..\"");
    // Comes before tone and sweep because their upper limit is taken from the rate: at 22050 it is
    // 11025 Hz.
    if (s.mRate < 1000 || s.mRate > 96000) return problem("rate", "\"rate\" must lie between 1000 and 96000");
    if (s.mBits != 8 && s.mBits != 16) return problem("bits", "\"bits\" must be 8 or 16");
    if (s.mChannels != 1 && s.mChannels != 2) return problem("channels", "\"channels\" must be 1 or 2");
    // The negated form refuses a NaN too, as comparisons with it are false. The cap also bounds
    // the file: 600 s * 96000 frames * 4 bytes is 230400000, which fits the header's 32-bit sizes.
    if (!(s.mSeconds > 0.0f && s.mSeconds <= 600.0f)) return problem("seconds", "\"seconds\" must lie in (0, 600]");
    // Above half the rate a tone folds back to another pitch.
    if (!(s.mTone > 0.0f && s.mTone <= s.mRate / 2.0f)) return problem("tone", "\"tone\" must lie in (0, rate / 2] Hz");
    if (!(s.mSweep > 0.0f && s.mSweep <= s.mRate / 2.0f)) return problem("sweep", "\"sweep\" must lie in (0, rate / 2] Hz");
    if (!(s.mLevel >= 0.0f && s.mLevel <= 1.0f)) return problem("level", "\"level\" must lie in [0, 1]");
    if (!(s.mAttack >= 0.0f)) return problem("attack", "\"attack\" must not be negative");
    if (!(s.mRelease >= 0.0f)) return problem("release", "\"release\" must not be negative");
    return "";
}

// One entry of "sounds": its values through the binary form, the lines of
// its keys through the tree the text was read into (same text, same order).
class CEntry {
public:
    // Keeps references, so the lock, the tree and the lines must outlive the entry. `cell` must be
    // the tree's index of the same entry `lock` reads, or messages would carry another entry's
    // lines.
    CEntry(const vdl::res::CResLock& lock, const vdl::res::EditRes& tree, const vdl::dtl::svector<uint32_t>& lines,
           uint32_t cell)
        : mLock(lock), mTree(tree), mLines(lines), mCell(cell) {}

    uint32_t Line() const { return LineOfCell(mCell); }
    bool Has(const char* key) const { return FindPair(key) != kAbsent; }
    // The line of `key`'s pair, or the entry's line when the key is absent.
    uint32_t LineOf(const char* key) const {
        const uint32_t pair = FindPair(key);
        return pair != kAbsent ? LineOfCell(Pairs()[pair]) : Line();
    }
    // The first key that is not in `known` (null-terminated), or "".
    std::string UnknownKey(const char* const* known, uint32_t& line) const {
        // Takes the children as key, value, key, value without looking at the cell's type;
        // ReadSoundDescription refuses an entry that is no dictionary before this runs.
        const auto& pairs = Pairs();
        for (uint32_t i = 0; i + 1 < pairs.size(); i += 2) {
            const auto& key = mTree.Cell(pairs[i]);
            const char* name = key.mType == vdl::res::eId ? mTree.GetContext().mIds[key.mValue].GetText() : "";
            bool found = false;
            for (const char* const* k = known; *k != nullptr && !found; ++k) found = TStr(*k) == TStr(name);
            if (!found) {
                line = LineOfCell(pairs[i]);
                return *name != 0 ? name : "(a number)";
            }
        }
        return "";
    }

    // Typed reads: "" when the key is absent (the value keeps its default) or
    // read, else the reason.
    std::string Text(const char* key, std::string& value) const {
        const vdl::res::CResLock cell = mLock(TStr(key));
        if (!cell.IsOk()) return "";
        if (cell.Type() != vdl::res::eString) return Quoted(key) + " must be a quoted text";
        value = cell.AsChar("");
        return "";
    }
    std::string Unsigned(const char* key, uint32_t& value) const {
        const vdl::res::CResLock cell = mLock(TStr(key));
        if (!cell.IsOk()) return "";
        // A cell of the signed type eInt is refused here, while Number takes it.
        if (cell.Type() != vdl::res::eUInt || cell.Size() != 0) return Quoted(key) + " must be a whole number";
        value = cell.AsUnsigned(value);
        return "";
    }
    std::string Number(const char* key, float& value) const {
        const vdl::res::CResLock cell = mLock(TStr(key));
        if (!cell.IsOk()) return "";
        const vdl::res::EType type = cell.Type();
        // Whole numbers pass as well, so a tone may be written 440. Infinity and NaN stop here,
        // before the range checks.
        if ((type != vdl::res::eUInt && type != vdl::res::eInt && type != vdl::res::eFloat) || cell.Size() != 0 ||
            !std::isfinite(cell.AsFloat(0.0f))) {
            return Quoted(key) + " must be a number";
        }
        value = cell.AsFloat(value);
        return "";
    }
    std::string Bool(const char* key, bool& value) const {
        const vdl::res::CResLock cell = mLock(TStr(key));
        if (!cell.IsOk()) return "";
        if (cell.Type() == vdl::res::eId && (cell.AsStrId(TStr()) == TStr("true") ||
                                             cell.AsStrId(TStr()) == TStr("false"))) {
            value = cell.AsStrId(TStr()) == TStr("true");
            return "";
        }
        // 0 and 1 are taken for false and true. The fallback 2 lies outside both, so it cannot
        // pass for a value.
        if (cell.Type() == vdl::res::eUInt && cell.Size() == 0 && cell.AsUnsigned(2) <= 1) {
            value = cell.AsUnsigned(0) == 1;
            return "";
        }
        return Quoted(key) + " must be true or false";
    }

private:
    // Keys stand at even positions among the children, so this odd value cannot be one of them.
    static constexpr uint32_t kAbsent = 0xFFFFFFFFu;

    static std::string Quoted(const char* key) { return std::string("\"") + key + "\""; }
    uint32_t LineOfCell(uint32_t cell) const { return cell < mLines.size() ? mLines[cell] : 0; }
    const vdl::dtl::svector<uint32_t>& Pairs() const { return mTree.GetCellRef(mCell, true).mChildren; }
    // Returns the position of the key's cell; its value is the next child. The first match wins
    // when a key is repeated. A cell that is no dictionary has no keys, so LineOf falls back to
    // the entry's line.
    uint32_t FindPair(const char* key) const {
        const auto& pairs = Pairs();
        if (mTree.GetCellRef(mCell, true).mType != vdl::res::eDict) return kAbsent;
        for (uint32_t i = 0; i + 1 < pairs.size(); i += 2) {
            const auto& cell = mTree.Cell(pairs[i]);
            if (cell.mType == vdl::res::eId && mTree.GetContext().mIds[cell.mValue] == TStr(key)) return i;
        }
        return kAbsent;
    }

    const vdl::res::CResLock& mLock;
    const vdl::res::EditRes& mTree;
    const vdl::dtl::svector<uint32_t>& mLines;
    uint32_t mCell;
};

// Reads entry `index` into `spec`; false with the message in `error`.
bool ReadEntry(const std::string& input, uint32_t index, const CEntry& entry, TSoundSpec& spec, std::string& error) {
    // Must hold every key of the `reads` table below: one missing here would be refused as unknown
    // before it is read. The null ends the search in UnknownKey.
    static const char* const kKeys[] = {"file",   "rate",   "bits",   "channels", "seconds", "tone", "sweep",
                                        "noise",  "attack", "release", "level",   nullptr};
    // Returns false so that a caller can return its result directly. The index counts from 0: the
    // third entry is reported as "sound 2".
    const auto fail = [&](uint32_t line, const std::string& reason) {
        error = input + ":" + std::to_string(line) + ": error: sound " + std::to_string(index) + ": " + reason;
        return false;
    };
    uint32_t line = entry.Line();
    const std::string unknown = entry.UnknownKey(kKeys, line);
    if (!unknown.empty()) return fail(line, "unknown key " + unknown);
    // Building this table runs all the reads, in the order written. Of two faults the one higher
    // in the table is reported, wherever they stand in the text, and `spec` may already be partly
    // filled.
    const struct {
        const char* mKey;
        std::string mProblem;
    } reads[] = {
        {"file", entry.Text("file", spec.mFile)},
        {"rate", entry.Unsigned("rate", spec.mRate)},
        {"bits", entry.Unsigned("bits", spec.mBits)},
        {"channels", entry.Unsigned("channels", spec.mChannels)},
        {"seconds", entry.Number("seconds", spec.mSeconds)},
        {"tone", entry.Number("tone", spec.mTone)},
        {"sweep", entry.Number("sweep", spec.mSweep)},
        {"noise", entry.Bool("noise", spec.mNoise)},
        {"attack", entry.Number("attack", spec.mAttack)},
        {"release", entry.Number("release", spec.mRelease)},
        {"level", entry.Number("level", spec.mLevel)},
    };
    for (const auto& read : reads) {
        if (!read.mProblem.empty()) return fail(entry.LineOf(read.mKey), read.mProblem);
    }
    // The typed reads accept an absent key, so presence needs its own test. An absent key has no
    // line, hence the entry's.
    for (const char* required : {"file", "tone"}) {
        if (!entry.Has(required)) return fail(entry.Line(), std::string("\"") + required + "\" is missing");
    }
    // Without this an 880 Hz tone with no "sweep" would glide down to the field's default of 440
    // Hz.
    if (!entry.Has("sweep")) spec.mSweep = spec.mTone;
    const char* key = "";
    const std::string problem = CheckSpec(spec, key);
    if (!problem.empty()) return fail(entry.LineOf(key), problem);
    return true;
}

// Low byte first, as WAVE needs: 0x1234 becomes 0x34, 0x12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> SynthesiseSound(const TSoundSpec& s, uint32_t seed) {
    // Half a second at 22050 gives 11025 frames. A tiny length can round to 0 frames, and the file
    // is then the 44 header bytes alone.
    const uint32_t frames = uint32_t(std::lround(double(s.mSeconds) * s.mRate));
    std::vector<uint8_t> pcm;
    double phase = 0.0;
    // The 1 keeps seed 0 from starting the generator at zero, a state its shifts and xors never
    // leave.
    uint32_t noise = seed * 2654435761u + 1u;
    for (uint32_t f = 0; f < frames; ++f) {
        const double t = double(f) / s.mRate;
        // Runs from 0 to exactly 1 on the last frame. A single frame would divide by zero, so it
        // stays at the starting tone.
        const double progress = frames > 1 ? double(f) / (frames - 1) : 0.0;
        const double frequency = s.mTone + (s.mSweep - s.mTone) * progress;
        // Summing each frame's step keeps the wave continuous while the frequency moves;
        // multiplying the current frequency by the time would overshoot the sweep's target.
        phase += 2.0 * M_PI * frequency / s.mRate;
        double envelope = 1.0;
        if (s.mAttack > 0.0f && t < s.mAttack) envelope = t / s.mAttack;
        // Counts the current frame too, so the last one is 1/rate from the end: a 0.01 s release
        // at 1000 Hz ends near 0.1, not at 0.
        const double untilEnd = double(frames - f) / s.mRate;
        // Where attack and release overlap, the lower of the two applies.
        if (s.mRelease > 0.0f && untilEnd < s.mRelease) envelope = std::fmin(envelope, untilEnd / s.mRelease);
        for (uint32_t c = 0; c < s.mChannels; ++c) {
            // The second channel runs half a radian ahead of the first.
            double value = std::sin(phase + c * 0.5);
            if (s.mNoise) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                // Maps the 32-bit state to between -1 and 1. The two halves keep the sum within
                // that range, which the integer conversions below depend on.
                value = 0.5 * value + 0.5 * (double(noise) / 2147483648.0 - 1.0);
            }
            value *= envelope * s.mLevel;
            if (s.mBits == 16) {
                Put16(pcm, uint16_t(int16_t(std::lround(value * 32767.0))));
            } else {
                // 8-bit WAVE samples are unsigned with silence at 128, so full scale spans 1 to
                // 255; 16-bit ones are signed.
                pcm.push_back(uint8_t(std::lround(value * 127.0) + 128));
            }
        }
    }
    std::vector<uint8_t> file;
    // Bytes per frame: 2 channels of 16 bits give 4.
    const uint32_t align = s.mChannels * s.mBits / 8;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // 36 header bytes follow this field: 4 for "WAVE", 24 for the format chunk and 8 for the data
    // chunk's name and size.
    Put32(file, uint32_t(36 + pcm.size()));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(file, 16);
    Put16(file, 1);
    Put16(file, s.mChannels);
    Put32(file, s.mRate);
    Put32(file, s.mRate * align);
    Put16(file, align);
    Put16(file, s.mBits);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    Put32(file, uint32_t(pcm.size()));
    file.insert(file.end(), pcm.begin(), pcm.end());
    // RIFF chunks start at even offsets. Only 8-bit mono with an odd number of frames needs this
    // byte, and the data size above leaves it out.
    if (pcm.size() % 2) file.push_back(0);
    return file;
}

bool ReadSoundDescription(const std::string& text, const std::string& input, std::vector<TSoundSpec>& sounds,
                          std::string& error) {
    sounds.clear();
    vdl::krt::CMemInputStream stream(text.data(), unsigned(text.size()));
    vdl::res::EditRes tree;
    vdl::dtl::svector<uint32_t> lines;
    vdl::res::CTextParser::TError parseError;
    if (!vdl::res::CTextParser::Load(&stream, tree, &parseError, &lines)) {
        error = input + ":" + std::to_string(parseError.mLine) + ":" + std::to_string(parseError.mColumn) +
                ": error: " + parseError.mMessage;
        return false;
    }
    vdl::res::CUnmanagedRes res;
    if (!tree.Binarize(res)) {
        error = input + ": error: the description has no binary form (a reference without target)";
        return false;
    }
    const vdl::res::CResLock root(&res);
    const vdl::res::CResLock list = root(TStr("sounds"));
    // The tree's cell of the "sounds" array, whose children are the entries.
    uint32_t soundsCell = 0;
    {
        // Cell 0 is the root itself, so a `soundsCell` still 0 after the search means the key was
        // not found.
        const auto& rootCell = tree.GetCellRef(0, true);
        for (uint32_t i = 0; rootCell.mType == vdl::res::eDict && i + 1 < rootCell.mChildren.size(); i += 2) {
            const auto& key = tree.Cell(rootCell.mChildren[i]);
            if (key.mType == vdl::res::eId && tree.GetContext().mIds[key.mValue] == TStr("sounds")) {
                soundsCell = tree.Resolve(rootCell.mChildren[i + 1], true, nullptr);
            }
        }
    }
    const auto& entries = tree.Cell(soundsCell).mChildren;
    // The loop below indexes the tree's children by the binary list's size, so both views must
    // agree first. A missing key, a value that is no array and an empty array share one message.
    if (list.Type() != vdl::res::eArray || list.Size() == 0 || soundsCell == 0 || entries.size() != list.Size()) {
        error = input + ": error: no \"sounds\" listed";
        return false;
    }
    for (uint32_t i = 0; i < list.Size(); ++i) {
        const vdl::res::CResLock entryLock = list[i];
        const CEntry entry(entryLock, tree, lines, tree.Resolve(entries[i], true, nullptr));
        if (entryLock.Type() != vdl::res::eDict) {
            error = input + ":" + std::to_string(entry.Line()) + ": error: sound " + std::to_string(i) +
                    ": not a dictionary";
            sounds.clear();
            return false;
        }
        // A new spec for each entry, so values left out take the defaults and not those of the
        // sound before.
        TSoundSpec spec;
        if (!ReadEntry(input, i, entry, spec, error)) {
            sounds.clear();
            return false;
        }
        sounds.push_back(spec);
    }
    return true;
}

}  // namespace vdltool
