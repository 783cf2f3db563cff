// The binary resource file ('QNT1'). Little-endian throughout; tags are
// four-character words stored least significant byte first ('QNT1' is the bytes
// '1' 'T' 'N' 'Q').
//
//   0      magic 'QNT1'
//   4      compression word: 'NONE' or 'ZLIB' ('LZMA' and others are refused)
//   8      body: a context block (IOReader/IOWriter) and a data block; for
//          'ZLIB' the body is one compressed stream
//   end-16 MD5 of every byte before it (written, not checked by the reader)
//
// Data block: 'DATA', C cells, D data-table entries, T string-table entries,
// B1 data-blob bytes, B2 string-blob bytes (six u32); then D and T u32 offsets
// into their blobs, 8C bytes of cells, the data blob and the string blob.
//
// Files may come from user-writable folders: the reader checks every count,
// offset, index and child range before anything reads through them, and
// refuses (with a report through OnNotify) a cell shared by two containers,
// a cycle through children or references, nesting deeper than kMaxDepth and a
// tree whose full walk would visit more than kWalkFactor cells per cell.
// Main thread only (shared name and identifier buffers).
#pragma once

#include <cstdint>

namespace vdl {
class resFileId;
namespace krt {
class IInputStream;
class IOutputStream;
}  // namespace krt

namespace res {

class CRes;
class CResContext;

constexpr uint32_t MakeTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

enum ECompressionType : uint32_t {
    eCompressionNone = MakeTag('N', 'O', 'N', 'E'),
    eCompressionZlib = MakeTag('Z', 'L', 'I', 'B'),
    eCompressionLzma = MakeTag('L', 'Z', 'M', 'A'),
};

constexpr uint32_t kTagMagic = MakeTag('Q', 'N', 'T', '1');
constexpr uint32_t kTagData = MakeTag('D', 'A', 'T', 'A');
constexpr uint32_t kTagCtx3 = MakeTag('C', 'T', 'X', '3');
constexpr uint32_t kTagCtx2 = MakeTag('C', 'T', 'X', '2');
constexpr uint32_t kTagCtx1 = MakeTag('C', 'T', 'X', '1');
constexpr uint32_t kTagCntx = MakeTag('C', 'N', 'T', 'X');

// Limits of what the reader accepts.
constexpr uint32_t kMaxDepth = 1024;   // nesting of containers and references
constexpr uint32_t kWalkFactor = 64;   // walk visits per cell
constexpr uint32_t kMaxIdLength = 1023;

// Reads one file into `res`: on success the resource gets a new context and
// block (the former ones are released); on failure it keeps its former data.
// A first word other than the magic is read as an uncompressed body starting
// at byte 4.
bool LoadRes(krt::IInputStream* stream, CRes& res);
// The lower-cased full name of `file` through the file system. False for an
// empty id, a file that does not open or does not load.
bool LoadRes(const resFileId& file, CRes& res);

// Stand-alone context files: magic, compression word, one context block.
bool LoadContext(krt::IInputStream* stream, CResContext& context);
bool LoadContext(const resFileId& file, CResContext& context);

// Writes magic, compression word, body and digest. `fast` selects zlib level 1
// (else 9). False on a short write, a resource without a context, an
// identifier longer than kMaxIdLength or a compression other than NONE/ZLIB.
bool SaveRes(krt::IOutputStream* stream, const CRes& res, ECompressionType compression, bool fast);
// Composes the whole file in memory first (below 32 MiB), then writes it to
// the lower-cased full name in one write; larger files are written directly,
// uncompressed.
bool SaveRes(const resFileId& file, const CRes& res, ECompressionType compression, bool fast);
bool SaveContext(krt::IOutputStream* stream, const CResContext& context, ECompressionType compression,
                 bool fast);

}  // namespace res
}  // namespace vdl
