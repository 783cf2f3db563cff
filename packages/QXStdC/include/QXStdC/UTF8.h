// UTF-8 measuring, stepping, validating, reading and writing. 16-bit text is
// char16_t; a surrogate pair counts as one 4-byte UTF-8 character where the
// text is measured, and every other unit as its own character.
#pragma once

#include <cstddef>

namespace QX {
namespace StdC {

// Characters up to the terminator: the bytes that are not continuation bytes.
size_t UTF8Length(const char* s);
size_t StrlenUTF8Decoded(const char* s);
// Bytes the 16-bit text needs in UTF-8 (terminator excluded).
size_t UTF8Length(const char16_t* s);
size_t StrlenUTF8Encoded(const char16_t* s);

// Sequence size by lead byte: 2 for 0xC2-0xDF, 3 for 0xE0-0xEF, 4 for
// 0xF0-0xF7, 5 for 0xF8-0xFB, 6 for 0xFC-0xFD, else 1.
size_t UTF8CharSize(const char* p);
// 1, 2 or 3: the bytes the unit takes when encoded by itself.
size_t UTF8CharSize(char16_t c);

// Moves forward over n characters judged by their lead bytes. The caller
// guarantees that n characters exist; terminators are not looked at.
const char* UTF8Increment(const char* p, size_t n);
char* UTF8Increment(char* p, size_t n);
// Moves backward until n lead bytes have been passed and stops on the last one.
// The caller guarantees that they exist.
const char* UTF8Decrement(const char* p, size_t n);
char* UTF8Decrement(char* p, size_t n);

// True when the length bytes are well-formed characters of the 31-bit (up to
// six-byte) definition; surrogates and values of 0x110000 and above pass.
bool UTF8Validate(const char* p, size_t length);

// Reads one character without validating it; a 4-byte sequence gives its low
// 16 bits. A sequence cut short by a byte that is not a continuation byte (the
// terminator included) ends before that byte and reads as U+FFFD.
// *end (when given) receives the position after what was read.
char16_t UTF8ReadChar(const char* p, const char** end = nullptr);

// Writes the unit as 1, 2 or 3 bytes; returns the position after them.
char* UTF8WriteChar(char* p, char16_t c);

}  // namespace StdC
}  // namespace QX
