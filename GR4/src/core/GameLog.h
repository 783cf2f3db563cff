// The game's event log: one line per step of a mission a run is checked by
// (a level loaded, an objective completed, a checkpoint reached). Names in
// the lines come from content, so every control byte of the formatted text
// (0x00 to 0x1F and 0x7F) becomes a space: no name can end a line early.
// Main thread only.
#pragma once

#include <cstdarg>

namespace vdl {
namespace GR4 {

// Longest line in bytes; a longer one is cut.
constexpr unsigned kGameLogLineBytes = 512;

// Receives each line without its newline; valid during the call only.
using TGameLogSink = void (*)(const char* line);

// printf-style; the line goes to the sink, and nowhere when none is set
// (the game's own lines with tick stamps already tell these steps).
void GameLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink (null: none). The game driver sets one that adds the
// frame number.
void SetGameLogSink(TGameLogSink sink);

// Formats into `line` (`size` bytes, at least 1) with control bytes made
// spaces; false when the format fails. Shared by the game's line logs.
bool FormatLogLine(char* line, unsigned size, const char* format, va_list arguments);

}  // namespace GR4
}  // namespace vdl
