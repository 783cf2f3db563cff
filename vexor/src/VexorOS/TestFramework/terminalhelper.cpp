#include "VexorOS/TestFramework/terminalhelper.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace VexorOS {

VirtualTerminal sTerminal;
Vexor::Functor sUpdateCb;
char sReadBuffer[READ_BUFFER_SIZE];
char* sCurReadPos = sReadBuffer;

void TerminalStartup(const Vexor::Functor& updateCb) {
    sTerminal.Init(80, 1000);
    sUpdateCb = updateCb;
    sCurReadPos = sReadBuffer;
}

void TerminalShutdown() { sTerminal.Shutdown(); }

void UpdateTerminal() {
    sUpdateCb();
    sTerminal.GetKeyboard()->Update();
    sTerminal.GetDisplay()->Render();
}

void TerminalPrint(const char* text) {
    sTerminal.GetDisplay()->PrintString(text);
    sTerminal.GetDisplay()->Render();
}

void TerminalPrintf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    TerminalPrint(text);
}

bool IsKbHit() {
    VirtualKeyboard::KeyEvent event;
    return sTerminal.GetKeyboard()->GetKey(&event);
}

int GetKeyEventAscii() {
    VirtualKeyboard::KeyEvent event;
    return sTerminal.GetKeyboard()->GetKey(&event) ? event.character : -1;
}

uint32_t TerminalInput(char* buffer, unsigned long size) {
    // Without room for the terminating zero there is nothing to store.
    if (buffer == nullptr || size == 0)
        return 0;
    VirtualDisplay* display = sTerminal.GetDisplay();
    unsigned long count = 0;
    while (count < size - 1) {
        UpdateTerminal();
        VirtualKeyboard::KeyEvent event;
        if (!sTerminal.GetKeyboard()->GetKey(&event))
            continue;
        if (event.character == 10 || event.character == 13) {
            TerminalPrint("\n");
            break;
        }
        if (event.keyCode == VirtualKeyboard::KEY_BACKSPACE) {
            if (count == 0)
                continue;
            int x = display->GetCursorX() - 1;
            int y = display->GetCursorY();
            if (x < 0) {
                x = display->GetConsoleWidth() - 1;
                y = y > 0 ? y - 1 : 0;
            }
            display->PutChar(0, 0, x, y);
            display->SetCursorPosition(x, y);
            display->Render();
            --count;
            continue;
        }
        if (event.character != 0) {
            char echo[2] = {static_cast<char>(event.character), 0};
            TerminalPrint(echo);
            buffer[count++] = static_cast<char>(event.character);
        }
    }
    buffer[count] = 0;
    return static_cast<uint32_t>(count);
}

char* TerminalRead(bool restart) {
    static char sEmpty[1] = {0};
    char* start = restart ? sReadBuffer : sCurReadPos;
    unsigned long room = static_cast<unsigned long>(sReadBuffer + READ_BUFFER_SIZE - start);
    if (room == 0)
        return sEmpty;
    uint32_t count = TerminalInput(start, room);
    sCurReadPos = start + count + 1;
    return start;
}

int TerminalReadInt(int defaultValue) {
    char line[128];
    if (TerminalInput(line, sizeof(line)) == 0)
        return defaultValue;
    return std::atoi(line);
}

}  // namespace VexorOS
