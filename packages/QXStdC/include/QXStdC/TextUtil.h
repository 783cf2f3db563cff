// Small text tools: line and field splitting, hexadecimal conversion of binary
// data, a Turbo Boyer-Moore search and wildcard matching. Most exist for 8-bit
// and 16-bit (char16_t) text with the same behaviour.
#pragma once

#include <cstddef>

namespace QX {
namespace StdC {

// Returns the end of the current line: the first CR or LF, or textEnd.
// *nextLine receives the position after the break (CR LF or LF CR count as
// one break), or textEnd.
const char* GetTextLine(const char* text, const char* textEnd, const char** nextLine = nullptr);
const char16_t* GetTextLine(const char16_t* text, const char16_t* textEnd,
                            const char16_t** nextLine = nullptr);

// One field of a delimited line. Leading spaces and tabs are skipped; a
// delimiter inside double quotes does not end the field; a blank delimiter
// also accepts a tab. *next receives the position of the delimiter that ended
// the field (the caller steps over a non-blank delimiter) or textEnd. The field
// loses trailing blanks (non-blank delimiters, unless it reached textEnd) and
// one pair of enclosing quotes. Returns false when only white space was left.
bool ParseDelimitedText(const char* text, const char* textEnd, char delimiter,
                        const char** tokenBegin, const char** tokenEnd, const char** next = nullptr);
bool ParseDelimitedText(const char16_t* text, const char16_t* textEnd, char16_t delimiter,
                        const char16_t** tokenBegin, const char16_t** tokenEnd,
                        const char16_t** next = nullptr);

// Two upper-case hexadecimal digits per byte, high nibble first, terminated;
// text holds 2 * count + 1 units.
void ConvertBinaryDataToASCIIArray(const void* data, size_t count, char* text);
void ConvertBinaryDataToASCIIArray(const void* data, size_t count, char16_t* text);
// Reads count / 2 bytes from pairs of hexadecimal digits (either case). A
// non-digit counts as 0 and makes the result false; so does an odd count,
// whose last character is not read.
bool ConvertASCIIArrayToBinaryData(const char* text, size_t count, void* data);
bool ConvertASCIIArrayToBinaryData(const char16_t* text, size_t count, void* data);

// Takes the characters up to and including the next delimiter (or up to the
// terminator or textCount), copying those before it into token while it holds
// fewer than capacity - 1; token stays terminated. *position is advanced by
// the characters taken. False for a null, zero-count or empty text.
bool SplitTokenDelimited(const char* text, size_t textCount, char delimiter, char* token,
                         size_t tokenCapacity, const char** position = nullptr);
bool SplitTokenDelimited(const char16_t* text, size_t textCount, char16_t delimiter, char16_t* token,
                         size_t tokenCapacity, const char16_t** position = nullptr);
// Skips separators, takes the next run of other characters as the token and the
// separators after it, stopping before the next token. False when no token.
bool SplitTokenSeparated(const char* text, size_t textCount, char separator, char* token,
                         size_t tokenCapacity, const char** position = nullptr);
bool SplitTokenSeparated(const char16_t* text, size_t textCount, char16_t separator, char16_t* token,
                         size_t tokenCapacity, const char16_t** position = nullptr);

// Index of the first occurrence of pattern in text, or -1 when there is none.
// patternBuffer1 and patternBuffer2 hold patternLength ints each; the alphabet
// buffer should have an entry for every byte value (256). An empty pattern
// returns 0 and writes nothing.
int BoyerMooreSearch(const char* pattern, int patternLength, const char* text, int textLength,
                     int* patternBuffer1, int* patternBuffer2, int* alphabetBuffer,
                     int alphabetBufferSize);

// True when pattern matches the whole string: '*' any run, '?' any one
// character. At the end of the string only an empty pattern or a single '*'
// matches. Time is bounded by string length times pattern length.
bool WildcardMatch(const char* string, const char* pattern, bool caseSensitive);
bool WildcardMatch(const char16_t* string, const char16_t* pattern, bool caseSensitive);
bool MatchPattern(const char* string, const char* pattern);
bool MatchPattern(const char16_t* string, const char16_t* pattern);

}  // namespace StdC
}  // namespace QX
