// The files a reader of a folder others can write meets besides its own
// records: each put at the reader's path by the test, which then checks that
// the reader refuses it promptly (without blocking on it) and names it in the
// log. Only the standard library and POSIX: every test executable may link it.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vdltest {

enum class EHostileFile {
    FIFO,            // a named pipe without a writer: a blocking open or read never returns
    FOLDER,          // a folder of that name
    DANGLING_LINK,   // a link to a file that does not exist
    LINK_TO_DEVICE,  // a link to /dev/zero: reads without end
    OVERSIZED,       // a regular file longer than the reader takes
    VALID            // one valid record: read as the reader's own
};

struct THostileFileKind {
    EHostileFile mKind;
    const char* mName;  // for messages: "a FIFO", "one valid record", ...
};

// Every kind, in the order above.
const std::vector<THostileFileKind>& HostileFileKinds();

// What an oversized and a valid file hold.
struct THostileContents {
    std::string mValid;
    std::string mOversized;
};

// Puts a file of `kind` at `path`, replacing a file, link or empty folder
// there; false (with the reason on standard error) when it cannot.
bool PutHostileFile(const std::string& path, EHostileFile kind, const THostileContents& contents);

// Runs `read`; a call that has not returned within `seconds` of wall clock
// (a reader blocked in an open or a read) ends the test process with a
// message naming `what`. The bound is no wait: a reader that returns ends it.
void WithinSeconds(double seconds, const std::string& what, const std::function<void()>& read);

// While alive, a write that would make any file of the process longer than
// `bytes` fails (EFBIG, as a full disk fails it with ENOSPC) instead of
// raising SIGXFSZ; the limit and the signal's action are put back after.
class FileSizeLimit {
public:
    explicit FileSizeLimit(size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit mSaved;
    struct sigaction mSavedAction;
};

}  // namespace vdltest
