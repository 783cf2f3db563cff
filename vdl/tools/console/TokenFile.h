// The access token vdl-console reads from a token file (--token-file): the
// game writes it as one line to "remote_console.token" in its write folder.
#pragma once

#include <string>

namespace vdltool {

// The token of a token file's text: its first line without the line end,
// which must be one word of 16 to 512 visible ASCII characters (the game
// sends and compares it as one word of its "auth" command). False with the
// reason otherwise.
bool ReadConsoleToken(const std::string& text, std::string& token, std::string& error);

// Reads the token file at `path` (a regular file of at most 4 KiB) and its
// token; false with "PATH: reason".
bool LoadConsoleToken(const std::string& path, std::string& token, std::string& error);

}  // namespace vdltool
