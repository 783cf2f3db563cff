/*
 * Announces services between processes through a shared folder in which a service is one small
 * text file. Publish writes the record to a temporary file and links it to its final name, so
 * readers find complete files and a taken name is noticed. Browse and Resolve merely store
 * requests. Poll lists the folder, answers the stored resolutions, and reports to the sinks what
 * has gone or appeared since the last time. A sink may add or stop browses while it is called, so
 * Poll looks its browse up again by id after such calls.
 */
#include "sal/net/CNetZeroConfFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sal/libc/libc.h"
#include "sal/net/CNetZeroConf.h"
#include "sal/platform/InputFile.h"

namespace vdl {
namespace sal {

namespace {

// ListFolder passes over names without this ending, and also names that start with a dot, such as
// the temporary files of Publish.
constexpr const char* kSuffix = ".svc";
// A service file is a few short lines; anything longer is not one.
constexpr size_t kMaxFileBytes = 1024;
// The first try comes on top, so Publish makes at most 65 attempts. Replacing the file of a dead
// process uses up an attempt too.
constexpr int kMaxCollisions = 64;

// Writes two hex digits per byte: "Ab" becomes "ab", bytes 0x61 and 0x62, and so "6162". The
// result holds no slash or dot, so a text cannot leave the folder or blur the dots between the
// parts of a file name. The casts to unsigned char keep bytes above 127 from reaching tolower as
// negative values.
std::string LowerHex(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// Letter case takes no part in a service's identity, so the file name of a
// service is made from the lower-case texts.
std::string FileNameOf(const std::string& name, const std::string& type, const std::string& domain) {
    return LowerHex(type) + "." + LowerHex(domain) + "." + LowerHex(name) + kSuffix;
}

// A service file: a regular file of the folder itself (no link), at most
// kMaxFileBytes; false with the reason ("" when nothing is there).
bool ReadSmallFile(const std::string& path, std::string& text, std::string& reason) {
    return ReadInputFile(path.c_str(), kMaxFileBytes, text, reason, false) == EInputFile::READ;
}

// A write may take only part of the data: if 50 of 80 bytes go out, the next round writes the
// remaining 30 from offset 50. An interrupted call is repeated, and a count of 0 is a failure,
// which keeps the loop from spinning.
bool WriteWhole(int descriptor, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += size_t(count);
    }
    return true;
}

// Signal 0 delivers nothing and only tests whether the process exists. ESRCH alone means gone; a
// refusal for lack of permission means that the process is alive under another user. Zero and
// negative numbers would address process groups, so they count as not gone.
bool ProcessIsGone(long process) { return process > 0 && kill(pid_t(process), 0) != 0 && errno == ESRCH; }

// Takes digits only, which shuts out the signs and spaces that strtol would accept. "65536" with a
// maximum of 65535 is converted but answers false, so value counts only when the result is true.
bool ParseNumber(const std::string& text, long maximum, long& value) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = std::strtol(text.c_str(), nullptr, 10);
    return value <= maximum;
}

}  // namespace

// The last line also ends in a newline, because ParseRecord takes a line without one as a sign of
// a truncated file.
std::string CNetZeroConfFolder::FormatRecord(const TFileRecord& record) {
    return "name=" + record.mName + "\ntype=" + record.mType + "\ndomain=" + record.mDomain +
           "\nport=" + std::to_string(record.mPort) + "\nprocess=" + std::to_string(record.mProcess) + "\n";
}

// Needs the five keys exactly once each, in free order. A repeated or unknown key ends in the last
// else and refuses the file, and empty text fails the final check. The caller's record is written
// only on success.
bool CNetZeroConfFolder::ParseRecord(const std::string& text, TFileRecord& record) {
    TFileRecord parsed;
    bool hasName = false, hasType = false, hasDomain = false, hasPort = false, hasProcess = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return false;  // a file cut short
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return false;
        // The split is at the first equals sign, so a value may contain more of them: "name=a=b"
        // gives the value "a=b".
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        long number = 0;
        if (key == "name" && !hasName) {
            if (!ZeroConfNameIsValid(value.c_str())) return false;
            parsed.mName = value;
            hasName = true;
        } else if (key == "type" && !hasType) {
            if (value.empty() || value.size() > 255 || !ZeroConfTextIsValid(value.c_str())) return false;
            parsed.mType = value;
            hasType = true;
        } else if (key == "domain" && !hasDomain) {
            if (value.empty() || value.size() > 255 || !ZeroConfTextIsValid(value.c_str())) return false;
            parsed.mDomain = value;
            hasDomain = true;
        } else if (key == "port" && !hasPort) {
            if (!ParseNumber(value, 65535, number) || number == 0) return false;
            parsed.mPort = uint16_t(number);
            hasPort = true;
        } else if (key == "process" && !hasProcess) {
            if (!ParseNumber(value, 0x7FFFFFFF, number)) return false;
            parsed.mProcess = number;
            hasProcess = true;
        } else {
            return false;
        }
    }
    if (!(hasName && hasType && hasDomain && hasPort && hasProcess)) return false;
    record = parsed;
    return true;
}

// Trailing slashes are dropped because paths are built as folder, slash, file name: "/tmp/svc//"
// becomes "/tmp/svc". A lone "/" is kept.
CNetZeroConfFolder::CNetZeroConfFolder(const std::string& folder) : mFolder(folder), mNextId(1) {
    while (mFolder.size() > 1 && mFolder.back() == '/') mFolder.pop_back();
}

// Withdraws what this object still has published. A process that ends without getting here leaves
// its files behind, and ProcessIsGone lets others disregard them.
CNetZeroConfFolder::~CNetZeroConfFolder() {
    for (const TPublication& publication : mPublications) unlink(publication.mPath.c_str());
}

bool CNetZeroConfFolder::Publish(int32_t& id, uint16_t port, const char* domain, const char* type, const char* name) {
    // An existing folder is fine. mkdir makes only the last part of the path, so the parent must
    // exist.
    if (mkdir(mFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::printf("NetZeroConf: cannot make the folder '%s': %s\n", mFolder.c_str(), std::strerror(errno));
        return false;
    }
    TFileRecord record;
    record.mName = name;
    record.mType = type;
    record.mDomain = domain;
    record.mPort = port;
    record.mProcess = long(getpid());
    const int32_t publicationId = mNextId++;
    // Process id and publication id together keep the temporary names of live publishers apart.
    // The leading dot hides the file from ListFolder.
    const std::string temporary =
        mFolder + "/.publishing." + std::to_string(getpid()) + "." + std::to_string(publicationId);
    char alternative[kZeroConfMaxNameBytes + 1];
    for (int attempt = 0; attempt <= kMaxCollisions; ++attempt) {
        const std::string fileName = FileNameOf(record.mName, record.mType, record.mDomain);
        // The file name has two characters per byte of type, domain and name, plus two dots and
        // the four of the suffix. 124 bytes in total give 254 and pass; 125 give 256 and are
        // refused.
        if (fileName.size() > 255) return false;
        const std::string path = mFolder + "/" + fileName;
        // The folder is shared: whatever another process left at the
        // temporary name goes, and the file is made new (never through a link).
        int descriptor = -1;
        std::string reason;
        if (OpenNewFile(temporary.c_str(), descriptor, reason, 0644) != EFileOpen::OPENED) {
            std::printf("NetZeroConf: cannot publish through %s: it %s\n", temporary.c_str(), reason.c_str());
            return false;
        }
        const bool written = WriteWhole(descriptor, FormatRecord(record));
        close(descriptor);
        if (!written) {
            unlink(temporary.c_str());
            return false;
        }
        // Unlike rename, link fails with EEXIST when the target exists, so testing and taking the
        // name are one step. The record is already complete when it appears under its final name.
        const int linked = link(temporary.c_str(), path.c_str());
        // Saved at once, because the unlink that follows may change errno.
        const int linkError = errno;
        unlink(temporary.c_str());
        if (linked == 0) {
            mPublications.push_back({publicationId, path, record.mName});
            id = publicationId;
            return true;
        }
        if (linkError != EEXIST) return false;
        // Taken: by a process that is gone, the file is ours to replace;
        // otherwise the next alternative name.
        std::string text;
        TFileRecord holder;
        // A file that cannot be read or parsed counts as taken, as does one held by a live
        // process, this one included. Only a valid record of a dead process is removed, and the
        // same name is then tried again.
        if (ReadSmallFile(path, text, reason) && ParseRecord(text, holder) && ProcessIsGone(holder.mProcess)) {
            unlink(path.c_str());
            continue;
        }
        ZeroConfAlternativeName(record.mName.c_str(), alternative, sizeof alternative);
        if (alternative[0] == 0) return false;
        // Both the record text and the file name are built from this at the top of the loop, so
        // the next round uses the new name in both.
        record.mName = alternative;
    }
    return false;
}

// Removing the file is the whole withdrawal: browsers notice at their next Poll that it is
// missing.
void CNetZeroConfFolder::Unpublish(int32_t id) {
    for (auto publication = mPublications.begin(); publication != mPublications.end(); ++publication) {
        if (publication->mId == id) {
            unlink(publication->mPath.c_str());
            mPublications.erase(publication);
            return;
        }
    }
}

std::string CNetZeroConfFolder::PublishedName(int32_t id) const {
    for (const TPublication& publication : mPublications) {
        if (publication.mId == id) return publication.mName;
    }
    return std::string();
}

// Does not touch the folder. The browse starts with nothing seen, so its first turn in Poll
// announces the matching services already there.
bool CNetZeroConfFolder::Browse(int32_t& id, const char* domain, const char* type, INetZeroConfBrowseSink* sink) {
    if (sink == nullptr) return false;
    TBrowse browse;
    browse.mId = mNextId++;
    browse.mDomain = domain;
    browse.mType = type;
    browse.mSink = sink;
    id = browse.mId;
    mBrowses.push_back(browse);
    return true;
}

void CNetZeroConfFolder::StopBrowse(int32_t id) {
    mBrowses.erase(
        std::remove_if(mBrowses.begin(), mBrowses.end(), [&](const TBrowse& browse) { return browse.mId == id; }),
        mBrowses.end());
}

bool CNetZeroConfFolder::Resolve(int32_t browseId, const TZeroConfKey& key) {
    TBrowse* browse = FindBrowse(browseId);
    if (browse == nullptr) return false;
    // Answered at this browse's next turn in Poll, even when the call comes from a sink.
    browse->mResolves.push_back(key);
    return true;
}

// Removes all queued requests equal to the key, including repeated ones.
void CNetZeroConfFolder::CancelResolve(int32_t browseId, const TZeroConfKey& key) {
    TBrowse* browse = FindBrowse(browseId);
    if (browse == nullptr) return;
    browse->mResolves.erase(std::remove(browse->mResolves.begin(), browse->mResolves.end(), key),
                            browse->mResolves.end());
}

// The pointer is good only until mBrowses changes. A sink that calls Browse or StopBrowse can move
// or remove elements, so it must be fetched again after a sink call.
CNetZeroConfFolder::TBrowse* CNetZeroConfFolder::FindBrowse(int32_t id) {
    for (TBrowse& browse : mBrowses) {
        if (browse.mId == id) return &browse;
    }
    return nullptr;
}

std::vector<std::pair<TZeroConfKey, uint16_t>> CNetZeroConfFolder::ListFolder(const std::string& domain,
                                                                              const std::string& type) const {
    std::vector<std::pair<TZeroConfKey, uint16_t>> listed;
    DIR* directory = opendir(mFolder.c_str());
    // A folder that cannot be opened reads as empty, so services seen earlier are then reported as
    // removed.
    if (directory == nullptr) return listed;
    const size_t suffixLength = std::strlen(kSuffix);
    std::map<std::string, std::string> refused;
    while (dirent* entry = readdir(directory)) {
        const std::string fileName = entry->d_name;
        if (fileName.size() <= suffixLength || fileName[0] == '.' ||
            fileName.compare(fileName.size() - suffixLength, suffixLength, kSuffix) != 0) {
            continue;
        }
        std::string text, reason;
        TFileRecord record;
        const std::string path = mFolder + "/" + fileName;
        if (!ReadSmallFile(path, text, reason)) {
            // An empty reason means that the file vanished after readdir named it, which is normal
            // when a service is withdrawn.
            if (!reason.empty()) refused[fileName] = reason;
            continue;
        }
        if (!ParseRecord(text, record)) {
            refused[fileName] = "is no service record";
            continue;
        }
        // The leftover file is skipped but not deleted; Publish replaces it when it needs the
        // name.
        if (ProcessIsGone(record.mProcess)) continue;
        // This filter comes after the refusals are noted, so browses for different types gather
        // the same set of refused files and do not make each other's messages repeat.
        if (StrCaseCompare(record.mType.c_str(), type.c_str(), -1) != 0 ||
            StrCaseCompare(record.mDomain.c_str(), domain.c_str(), -1) != 0) {
            continue;
        }
        TZeroConfKey key;
        key.mName = record.mName;
        key.mType = record.mType;
        key.mDomain = record.mDomain;
        listed.push_back({key, record.mPort});
    }
    closedir(directory);
    // Each refused file is named once while it stays as it is, not at every poll.
    for (const auto& item : refused) {
        const auto known = mRefused.find(item.first);
        if (known != mRefused.end() && known->second == item.second) continue;
        std::printf("NetZeroConf: %s/%s passed over: it %s\n", mFolder.c_str(), item.first.c_str(),
                    item.second.c_str());
    }
    // Keeps only what was refused this time. A file that was mended or removed is forgotten, and
    // is reported again if it is refused later.
    mRefused.swap(refused);
    return listed;
}

void CNetZeroConfFolder::Poll() {
    // Works from a copy of the ids because sinks may change mBrowses during the loop. A browse
    // added meanwhile waits for the next Poll.
    std::vector<int32_t> ids;
    for (const TBrowse& browse : mBrowses) ids.push_back(browse.mId);
    for (int32_t id : ids) {
        TBrowse* browse = FindBrowse(id);
        if (browse == nullptr) continue;
        const auto listed = ListFolder(browse->mDomain, browse->mType);
        // Compares key and port together, so a service seen with port 631 and now listed with 632
        // counts as gone and the new pair as unseen.
        auto isListed = [&](const std::pair<TZeroConfKey, uint16_t>& seen) {
            return std::find(listed.begin(), listed.end(), seen) != listed.end();
        };
        // Answers to what was asked before this poll.
        std::vector<TZeroConfKey> asked;
        // Takes the queue away before calling sinks, so a request made from a sink lands in the
        // emptied queue and cannot disturb this loop.
        asked.swap(browse->mResolves);
        for (const TZeroConfKey& key : asked) {
            auto service =
                std::find_if(listed.begin(), listed.end(), [&](const auto& item) { return item.first == key; });
            INetZeroConfBrowseSink* sink = browse->mSink;
            if (service == listed.end()) {
                sink->OnResolveFailed(key);
            } else {
                // The answer is the loopback address with the port from the record.
                sink->OnServiceResolved(key, {{true, "127.0.0.1"}}, service->second);
            }
            browse = FindBrowse(id);
            if (browse == nullptr) break;
        }
        if (browse == nullptr) continue;
        // Gone (or moved to another port: gone, then announced anew).
        for (size_t index = 0; index < browse->mSeen.size();) {
            if (isListed(browse->mSeen[index])) {
                ++index;
                continue;
            }
            const TZeroConfKey key = browse->mSeen[index].first;
            // Erased before the sink is called, since that call may invalidate browse; the key was
            // copied for the same reason. The index stays put because the next element slides into
            // its place: without B, the list A, B, C has C at index 1.
            browse->mSeen.erase(browse->mSeen.begin() + long(index));
            browse->mSink->OnServiceRemoved(key);
            browse = FindBrowse(id);
            if (browse == nullptr) break;
        }
        if (browse == nullptr) continue;
        for (const auto& item : listed) {
            browse = FindBrowse(id);
            if (browse == nullptr) break;
            if (std::find(browse->mSeen.begin(), browse->mSeen.end(), item) != browse->mSeen.end()) continue;
            // Recorded before the sink is told, because browse may no longer be valid afterwards.
            // It also keeps an equal item later in the list from being announced twice.
            browse->mSeen.push_back(item);
            browse->mSink->OnServiceAdded(item.first);
        }
    }
}

}  // namespace sal
}  // namespace vdl
