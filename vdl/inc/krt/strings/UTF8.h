// UTF-8 text to and from 16-bit code units, and upper-casing of UTF-8 text.
// Inputs are NUL-terminated; nothing past the terminator is read. Outputs are
// NUL-terminated and sized by the caller (no destination size is taken).
// Undecodable bytes become '?'; the functions never fail.
#pragma once

namespace vdl {
namespace krt {

// One 16-bit unit per character (the low 16 bits of its code point; no
// surrogate pairs), then a 0 unit. `destination` needs one unit per input
// byte plus one.
void ConvertUTF8ToUnicode(char16_t* destination, const char* source);

// Each unit up to the first 0 unit, encoded in 1 to 3 bytes (surrogates one
// by one), then a NUL. `destination` needs 3 bytes per unit plus one.
void ConvertUnicodeToUTF8(char* destination, const char16_t* source);

// Upper-cases 'a'..'z' and the Latin-1 small letters U+00E0..U+00FE (except
// U+00F7); other characters are kept and re-encoded in their shortest form.
// `destination` needs the source's length plus 4 bytes.
void UTF8ToUpper(const char* source, char* destination);

}  // namespace krt
}  // namespace vdl
