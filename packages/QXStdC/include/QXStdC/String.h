// Terminated-string functions in 8-bit (UTF-8 where an encoding matters) and
// 16-bit (char16_t, one UTF-16 code unit per unit) forms with the same names.
// Case handling is ASCII only and driven by the three tables below.
// Unless stated otherwise every argument is a valid terminated string and every
// destination has room for what the function writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QX {
namespace StdC {

// Character class flags of QXSTDC_WCTYPE_MAP.
enum : uint8_t {
    kCharClassControl = 0x01,
    kCharClassSpace = 0x02,
    kCharClassBlank = 0x04,
    kCharClassPunct = 0x08,
    kCharClassDigit = 0x10,
    kCharClassHexDigit = 0x20,
    kCharClassLower = 0x40,
    kCharClassUpper = 0x80
};

// Indexed by byte value (16-bit forms: by units below 256).
extern const uint8_t QXSTDC_WCTYPE_MAP[256];
extern const uint8_t QXSTDC_WLOWER_MAP[256];  // identity except 'A'-'Z' -> 'a'-'z'
extern const uint8_t QXSTDC_WUPPER_MAP[256];  // identity except 'a'-'z' -> 'A'-'Z'

// Passed as a source count: convert up to the terminator.
constexpr size_t kLengthNull = static_cast<size_t>(-1);
// Returned by the UTF-8 to 16-bit conversions for an invalid sequence.
constexpr size_t kSizeInvalid = static_cast<size_t>(-1);

char* Strcpy(char* dst, const char* src);
char16_t* Strcpy(char16_t* dst, const char16_t* src);
char* Strcat(char* dst, const char* src);
char16_t* Strcat(char16_t* dst, const char16_t* src);

// As C strncpy: zero-pads to n units; unterminated when src has n or more units.
char* Strncpy(char* dst, const char* src, size_t n);
char16_t* Strncpy(char16_t* dst, const char16_t* src, size_t n);
// Copies at most n units, stopping after the terminator; no padding.
char* StringnCopy(char* dst, const char* src, size_t n);
char16_t* StringnCopy(char16_t* dst, const char16_t* src, size_t n);

// Copies at most capacity - 1 units and terminates when capacity > 0.
// Returns the source length.
size_t Strlcpy(char* dst, const char* src, size_t capacity);
size_t Strlcpy(char16_t* dst, const char16_t* src, size_t capacity);

// 16-bit to UTF-8. Reads srcCount units or up to the terminator; a valid
// surrogate pair becomes one 4-byte sequence, any other unit is encoded alone.
// Only whole characters are written and the result is terminated when dst is
// not null and capacity > 0. Returns the bytes the whole text needs
// (terminator excluded). dst may be null to measure.
size_t Strlcpy(char* dst, const char16_t* src, size_t capacity, size_t srcCount = kLengthNull);

// UTF-8 to 16-bit. srcCount is in bytes. A code point above 0xFFFF becomes a
// surrogate pair (two units, written only when both fit). An overlong form or
// a value of 0x110000 and above ends the text like a terminator. Returns the
// units the whole text needs, or kSizeInvalid for an invalid sequence (dst is
// then terminated after the units written so far). dst may be null.
size_t Strlcpy(char16_t* dst, const char* src, size_t capacity, size_t srcCount = kLengthNull);

// As C strncat: appends at most n units and always terminates.
char* Strncat(char* dst, const char* src, size_t n);
char16_t* Strncat(char16_t* dst, const char16_t* src, size_t n);
// n = 0 does nothing; else as Strncat.
char* StringnCat(char* dst, const char* src, size_t n);
char16_t* StringnCat(char16_t* dst, const char16_t* src, size_t n);

// Bounded append: capacity is the destination's total size in units.
// Returns destination length + source length (converting forms: + the units or
// bytes the source needs in the destination's encoding).
size_t Strlcat(char* dst, const char* src, size_t capacity);
size_t Strlcat(char16_t* dst, const char16_t* src, size_t capacity);
size_t Strlcat(char16_t* dst, const char* src, size_t capacity);
size_t Strlcat(char* dst, const char16_t* src, size_t capacity);

size_t Strlen(const char* s);
size_t Strlen(const char16_t* s);
char* Strend(const char* s);
char16_t* Strend(const char16_t* s);

// c is converted to char as the C library does, so 0xE9 and -23 both find the
// byte 0xE9. The terminator can be found (c = 0).
char* Strchr(const char* s, int c);
char16_t* Strchr(const char16_t* s, char16_t c);
char* Strrchr(const char* s, int c);
char16_t* Strrchr(const char16_t* s, char16_t c);

size_t Strcspn(const char* s, const char* set);
size_t Strcspn(const char16_t* s, const char16_t* set);
size_t Strspn(const char* s, const char* set);
size_t Strspn(const char16_t* s, const char16_t* set);
char* Strpbrk(const char* s, const char* set);
char16_t* Strpbrk(const char16_t* s, const char16_t* set);

// First occurrence; an empty find returns s. The i forms ignore ASCII case.
char* Strstr(const char* s, const char* find);
char16_t* Strstr(const char16_t* s, const char16_t* find);
char* Stristr(const char* s, const char* find);
char16_t* Stristr(const char16_t* s, const char16_t* find);
// Last occurrence; an empty find returns s (its start).
char* Strrstr(const char* s, const char* find);
char16_t* Strrstr(const char16_t* s, const char16_t* find);
char* Strirstr(const char* s, const char* find);
char16_t* Strirstr(const char16_t* s, const char16_t* find);

// Set every unit (at most n units) before the terminator to c (8-bit: its low byte).
char* Strset(char* s, int c);
char16_t* Strset(char16_t* s, char16_t c);
char* Strnset(char* s, int c, size_t n);
char16_t* Strnset(char16_t* s, char16_t c, size_t n);

// Unsigned unit comparison; the result is the difference of the first differing pair.
int Strcmp(const char* a, const char* b);
int Strcmp(const char16_t* a, const char16_t* b);
int Strncmp(const char* a, const char* b, size_t n);
int Strncmp(const char16_t* a, const char16_t* b, size_t n);
int Stricmp(const char* a, const char* b);
int Stricmp(const char16_t* a, const char16_t* b);
int Strnicmp(const char* a, const char* b, size_t n);
int Strnicmp(const char16_t* a, const char16_t* b, size_t n);
// No locale is consulted: the same as the functions above.
int Strcoll(const char* a, const char* b);
int Strcoll(const char16_t* a, const char16_t* b);
int Strncoll(const char* a, const char* b, size_t n);
int Strncoll(const char16_t* a, const char16_t* b, size_t n);
int Stricoll(const char* a, const char* b);
int Stricoll(const char16_t* a, const char16_t* b);
int Strnicoll(const char* a, const char* b, size_t n);
int Strnicoll(const char16_t* a, const char16_t* b, size_t n);

// Natural order: decimal digit runs compare by value (file9 < file10, file01 == file1).
int StrcmpAlnum(const char* a, const char* b);
int StrcmpAlnum(const char16_t* a, const char16_t* b);
int StricmpAlnum(const char* a, const char* b);
int StricmpAlnum(const char16_t* a, const char16_t* b);

char* Strlwr(char* s);
char16_t* Strlwr(char16_t* s);
char* Strupr(char* s);
char16_t* Strupr(char16_t* s);

// Capitalising copy: the first letter after any delimiter (and at the start)
// becomes upper case, the other letters lower case. Returns dst.
char* Strmix(char* dst, const char* src, const char* delimiters);
char16_t* Strmix(char16_t* dst, const char16_t* src, const char16_t* delimiters);

// Reverses the units in place (8-bit: bytes).
char* Strrev(char* s);
char16_t* Strrev(char16_t* s);

// Copy in a new[] array, null for a null s; release with Strdel (null ignored).
char* Strdup(const char* s);
char16_t* Strdup(const char16_t* s);
void Strdel(char* s);
void Strdel(char16_t* s);

// Copy-only collation transform: writes nothing when n = 0, else at most n - 1
// units and always a terminator within n units. Returns the source length.
size_t Strxfrm(char* dst, const char* src, size_t n);
size_t Strxfrm(char16_t* dst, const char16_t* src, size_t n);

}  // namespace StdC
}  // namespace QX
