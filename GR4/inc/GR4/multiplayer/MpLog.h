// The multiplayer log: one line per step of a local game (hosting, found,
// joined, player added, match started, kills, end of match, scores). Names in
// the lines come from other devices, so every control byte of the formatted
// text (0x00 to 0x1F and 0x7F) becomes a space: no name can end a line early
// or forge another. Main thread only.
#pragma once

namespace vdl {
namespace GR4 {

// Longest line in bytes; a longer one is cut.
constexpr unsigned kMpLogLineBytes = 512;

// Receives each line without its newline; valid during the call only.
using TMpLogSink = void (*)(const char* line);

// printf-style; the line goes to the sink, or to standard output as
// "GR4: mp: <line>" when none is set.
void MpLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink (null: standard output). The game driver sets one that
// adds the frame number.
void SetMpLogSink(TMpLogSink sink);

}  // namespace GR4
}  // namespace vdl
