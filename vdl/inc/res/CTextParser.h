// Text form of resources: the reader parses a text into an editable tree (and
// binarizes it for the binary form), the writer writes an editable subtree or
// a locked binary node as text. Syntax, in brief:
//   NULL                    null (any case)
//   5  0x1F                 unsigned;  +5 -5  signed;  5.25 -0.5 5.  float
//   name  'any name'        identifier (case-insensitive)
//   "text"  @"dir/f.ext"    string (\ escapes the next character), file
//   { .key value ... }      dictionary (keys: identifiers or unsigned);
//   [ .key value ... ]      the same
//   [ v v ... ]             array;  [!2 0a0b 0c0d]  binary array (element size, hex)
//   <1 2> <+1 -2> <1.5 2.>  numeric vectors (the first value decides the kind)
//   (name arg ...)          function handle;  >[ step ... ]  reference from the root
//   // line and /* block */ comments
#pragma once

#include <cstdint>

#include "dtl/svector.h"

namespace vdl {
namespace krt {
class IInputStream;
class IOutputStream;
}  // namespace krt
namespace res {

class CRes;
class CResLock;
class EditRes;
class EditResRef;

class CTextParser {
public:
    // Where and why a load failed: line and column from 1 (0 when the text
    // could not be read at all) and a short reason.
    struct TError {
        uint32_t mLine = 0;
        uint32_t mColumn = 0;
        const char* mMessage = "";
    };

    // Parses the root value into the root cell of `res`; text after the root
    // value is not read. False for a null or empty stream, on any syntax error
    // and for containers nested deeper than the binary reader accepts
    // (kMaxDepth levels, the root being level 1); `res` then holds what was
    // built so far. With `cellLines`, entry i gets the line where the text of
    // cell i begins (its key's '.' for a key; 0 for cells not read from text).
    static bool Load(krt::IInputStream* stream, EditRes& res, TError* error = nullptr,
                     dtl::svector<uint32_t>* cellLines = nullptr);
    // Parses into a temporary editable resource and binarizes it into `res`;
    // `res` is untouched when the parse fails.
    static bool Load(krt::IInputStream* stream, CRes& res, TError* error = nullptr);

    // Writes the subtree (or the locked node through an editable copy) as text.
    // False for a null stream, an empty handle or lock, a failed write, a value
    // without text form that would read back as something else (a non-finite
    // float, an identifier holding a quote or a line end) and a reference whose
    // target lies outside the written subtree.
    static bool Save(krt::IOutputStream* stream, const EditResRef& ref);
    static bool Save(krt::IOutputStream* stream, const CResLock& lock);
};

}  // namespace res
}  // namespace vdl
