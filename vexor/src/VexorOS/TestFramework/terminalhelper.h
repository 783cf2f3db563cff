// Printing, pumping and line reading through one static terminal, for test
// programs. The reading functions wait for keys: with this build's keyboard
// none ever comes.
#pragma once

#include "VexorOS/VirtualTerminal.h"
#include "VexorSDK/functor.h"

#include <cstdint>

namespace VexorOS {

extern VirtualTerminal sTerminal;
extern Vexor::Functor sUpdateCb;
enum { READ_BUFFER_SIZE = 65536 };
extern char sReadBuffer[READ_BUFFER_SIZE];
extern char* sCurReadPos;

// 80 columns by 1000 rows; the callback runs on every update.
void TerminalStartup(const Vexor::Functor& updateCb);
void TerminalShutdown();
// The update callback, then the keyboard's update, then the display's render.
void UpdateTerminal();
void TerminalPrint(const char* text);
// Formats into 1024 bytes; longer output is cut after 1023 characters.
void TerminalPrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Each takes the event it looks at.
bool IsKbHit();
int GetKeyEventAscii();
// Reads one line of at most size - 1 characters with echo and backspace;
// returns the count stored. A size of 0 stores nothing, not even the zero.
uint32_t TerminalInput(char* buffer, unsigned long size);
// One line into the read buffer: from its start when restarting, else right
// after the previous line. With the buffer used up, the empty text.
char* TerminalRead(bool restart);
// The line's leading decimal integer; the default for an empty line.
int TerminalReadInt(int defaultValue);

}  // namespace VexorOS
