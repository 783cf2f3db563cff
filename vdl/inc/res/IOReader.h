// Reads context blocks of every version ('CTX3', 'CTX2', 'CTX1', 'CNTX') from
// a stream.
//
// 'CTX3': tag, A identifiers, F file ids, H function handles, N entries (u32
// each); N identifier entries (u32 check word, u32 length L <= 1023, L bytes of
// lower-cased text, a zero byte); S mod 4 zero bytes (S = bytes of the entries);
// F records of three indices (path, name, extension) and H records of one
// index (name), each index w bytes: 1 when N < 256, 2 when N < 65536, else 4.
// 'CTX2' as 'CTX3' without padding, w = 1 when N <= 256, 2 when N <= 65536;
// 'CTX1' as 'CTX2' without H and function records. After the records the
// identifier table is cut back to its first A entries.
// 'CNTX': u32 I, u32 F, then I zero-ended identifier texts and F zero-ended
// full names.
#pragma once

#include <cstdint>

#include "dtl/svector.h"
#include "krt/strings/HashString.h"
#include "res/resFileId.h"

namespace vdl {
namespace krt {
class IInputStream;
}
namespace res {

class CResContext;

struct IOReader {
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    // Reads one context block into `context`, which must be empty.
    bool LoadContext(CResContext& context);
    // One identifier entry appended to `ids`; its size (9 + L), 0 on a short
    // read or a length above 1023.
    uint32_t ReadID(dtl::vector<TStr>& ids);
    // `count` file records with indices of type I into `context`'s identifiers,
    // appended to `files`; false on a short read or an index past the table.
    template <class I>
    bool ReadFileIDs(const CResContext& context, dtl::vector<resFileId>& files, uint32_t count);

    // Exactly `length` bytes, or false.
    bool ReadBytes(void* data, uint32_t length);
    bool ReadWord(uint32_t& word);

    krt::IInputStream* mStream;
};

}  // namespace res
}  // namespace vdl
