// The multiplayer log: one line per step of a local game (hosting, found,
// joined, player added, match started, kills, end of match, scores). Names in
// the lines come from other devices; they are cleaned as the game's line log
// cleans its lines (GameLog.h): no name can end a line early or forge
// another. Main thread only.
#pragma once

#include "core/GameLog.h"

namespace vdl {
namespace GR4 {

constexpr unsigned kMpLogLineBytes = kGameLogLineBytes;
using TMpLogSink = TGameLogSink;

// printf-style; the line goes to the sink, or to standard output as
// "GR4: mp: <line>" when none is set.
void MpLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink (null: standard output). The game driver sets one that
// adds the frame number.
void SetMpLogSink(TMpLogSink sink);

}  // namespace GR4
}  // namespace vdl
