// vdl-pak: creates, lists, prints and verifies packages through the engine's
// package file system, so what it writes is exactly what the game reads.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "krt/io/CFile.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/io/IStdFileSystem.h"
#include "krt/streams/CCompressedInputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CRC32.h"
#include "sal/platform/InputFile.h"
#include "ToolMain.h"

namespace {

using vdl::krt::io::CFileId;
using vdl::krt::io::CFileName;
using vdl::krt::io::CPackagerFileSystem;
using vdl::krt::io::CPakDFilesManager;
using vdl::krt::io::CPath;

// Implements four commands, create, list, cat and verify, which Run selects from the command line
// and whose results become the exit status. The three reading commands pass through
// OpenForReading, then mount the package and walk it with the package file system. Create fills a
// package under a hidden temporary name, syncs it, and renames the data files before the header,
// so a header never appears ahead of its data. The global gPending carries the temporary name to
// the signal handler, which removes the unfinished files. Verify checks the raw header's checksum
// before mounting, then goes on collecting problems instead of stopping at the first.
const char kUsage[] =
    "usage: vdl-pak <command> ...\n"
    "\n"
    "  create PACKAGE FOLDER [--limit BYTES] [--verbose]\n"
    "        store every file below FOLDER in a new package; BYTES bounds the\n"
    "        size of each data file (0 or none: no limit); --verbose prints each\n"
    "        file as it is stored or skipped. Hidden files and folders (a name\n"
    "        starting with '.'), editor backups (name~, #name#) and temporary\n"
    "        files (*.tmp) are skipped. An existing PACKAGE is refused, never\n"
    "        replaced: remove it first. The package is written under temporary\n"
    "        names, synced, and appears only when it is complete; a failed or\n"
    "        interrupted run leaves no package behind, and what a killed run\n"
    "        left is removed by the next create beside it.\n"
    "  list PACKAGE       print size, digest and path of every file\n"
    "  cat PACKAGE PATH   write the content of one file to standard output\n"
    "  verify PACKAGE     check the header checksum and structure, that every\n"
    "                     stored content decompresses to its size and digest, and\n"
    "                     that reference counts match the files\n"
    "\n"
    "PACKAGE is the header file (name.pakh) or the package name (name.pak, name);\n"
    "its data files name.pakd000, name.pakd001, ... lie beside it.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  failure (bad input, failed write) or damaged package\n"
    "  2  usage error\n";

// Returns the failure status so that a command can print its message and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "vdl-pak: %s\n", message.c_str());
    return 1;
}

// The header file of a package argument.
CFileId PackageId(const std::string& argument) {
    // Whatever extension the argument has, the header's is put in its place, so "out/name.pak" and
    // "out/name" both lead to "out/name.pakh".
    CFileId id(argument.c_str());
    id.mFileName.SetExtension("pakh");
    return id;
}

std::string HeaderPath(const CFileId& id) { return id.GetFullName().GetText(); }

// The folder of a path, "." for a bare name, for messages about that folder.
std::string FolderOrDot(const std::string& path) {
    const std::string folder = vdltool::FolderOf(path);
    // The folder comes with its trailing separator, which is dropped for the message: "out/" reads
    // "out". The root "/" is one character long and is kept whole.
    return folder.empty() ? std::string(".") : folder.substr(0, folder.size() > 1 ? folder.size() - 1 : 1);
}

// Two lower-case digits per byte, high half first, so 0x0A gives "0a" and a 16-byte digest gives
// 32 characters.
std::string Hex(const uint8_t* bytes, unsigned count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Every file of the package as (full path, id), sorted by path. Each folder is
// visited once, however deep the tree (the header's path length bounds it).
void CollectFiles(const CPackagerFileSystem& pak, std::vector<std::pair<std::string, CFileId>>& out) {
    // The walk starts at the package root, the empty path, and keeps its own stack, so a deep tree
    // costs no call depth.
    std::vector<CPath> pending(1, CPath());
    std::set<std::string> visited;
    while (!pending.empty()) {
        const CPath folder = pending.back();
        pending.pop_back();
        // A folder reached a second time is dropped here, which also guarantees that the walk ends
        // if the folder records lead back to one already seen.
        if (!visited.insert(folder.GetText()).second) continue;
        vdl::dtl::vector<CFileName> files;
        vdl::dtl::vector<CPath> folders;
        pak.EnumeratePath(folder, files, folders);
        for (const CFileName& name : files) {
            CFileId id(folder, name);
            out.emplace_back(std::string(folder.GetText()) + name.GetFullName().GetText(), id);
        }
        for (const CPath& sub : folders) {
            // Compose changes the path it is called on, so each subfolder starts from a fresh copy
            // of its parent.
            CPath child = folder;
            child.Compose(sub);
            pending.push_back(child);
        }
    }
    // The stack visits folders in no useful order; sorting makes the output of list and the
    // messages of verify repeatable.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The reading commands share this mount at the empty path. The constructor reports nothing, so the
// caller must ask IsHeaderValid before using the package.
struct TMount {
    explicit TMount(const CFileId& id) : mPak(id, CPath(), false) {}
    CPackagerFileSystem mPak;
};

// The temporary package of a running create: its files are removed when the
// run fails or is interrupted. The paths are composed before any signal can
// come, so that the handler only unlinks.
struct TPendingPackage {
    // A fixed array rather than a string, because the signal handler reads it and must not
    // allocate.
    char mBase[4096] = {0};  // folder and name, without extension
    // Set only once mBase is complete and cleared after the files are gone; while it is false the
    // removal does nothing.
    bool mActive = false;
};
TPendingPackage gPending;

// Joins mBase and suffix by hand, without library calls, because it runs inside the signal
// handler. Output is cut at size - 1 characters and always terminated, so size must be at least 1.
void PendingPath(char* out, size_t size, const char* suffix) {
    size_t n = 0;
    for (const char* p = gPending.mBase; *p != 0 && n + 1 < size; ++p) out[n++] = *p;
    for (const char* p = suffix; *p != 0 && n + 1 < size; ++p) out[n++] = *p;
    out[n] = 0;
}

// Async-signal-safe: unlink only.
void RemovePendingPackage() {
    if (!gPending.mActive) return;
    char path[4200];
    // The empty suffix is the placeholder that mkstemp created to reserve the name.
    PendingPath(path, sizeof(path), "");
    ::unlink(path);
    PendingPath(path, sizeof(path), ".pakh");
    ::unlink(path);
    PendingPath(path, sizeof(path), ".pakh.tmp");
    ::unlink(path);
    char suffix[] = ".pakd000";
    // Every possible data file name is tried, since the handler cannot know how many exist;
    // unlinking a missing one does no harm. The digits are set by hand because snprintf is not
    // async-signal-safe: index 123 fills positions 5 to 7 with '1', '2' and '3'.
    for (unsigned i = 0; i < CPakDFilesManager::kMaxDataFiles; ++i) {
        suffix[5] = char('0' + i / 100);
        suffix[6] = char('0' + i / 10 % 10);
        suffix[7] = char('0' + i % 10);
        PendingPath(path, sizeof(path), suffix);
        ::unlink(path);
    }
}

extern "C" void PakOnSignal(int signal) {
    RemovePendingPackage();
    // With the default action restored, raising the signal again ends the process by that signal,
    // so the parent sees an interrupted run and not an ordinary exit status.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Index 7 gives ".pakd007". The form must agree with the names RemovePendingPackage builds digit
// by digit, or an interrupted run would leave data files behind.
std::string DataFileSuffix(unsigned index) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), ".pakd%03u", index);
    return suffix;
}

std::string Lower(std::string text) {
    // Only ASCII letters are folded and bytes of 0x80 and above pass unchanged, so the result does
    // not depend on the locale and UTF-8 names stay intact.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Names create never stores: hidden files and folders (version control,
// editor state, the tools' own temporaries), editor backups and temporaries.
bool IsLeftover(const std::string& name) {
    const size_t n = name.size();
    // The length tests guard the index and compare calls. They also decide the short names: "#"
    // alone is kept, because the #name# form needs two characters. The ".tmp" ending is matched in
    // lower case only.
    return n == 0 || name[0] == '.' || name[n - 1] == '~' || (n >= 2 && name[0] == '#' && name[n - 1] == '#') ||
           (n >= 4 && name.compare(n - 4, 4, ".tmp") == 0);
}

// Regular files below `root` (relative, '/'-separated, sorted), leftovers
// (IsLeftover) apart in `skipped`. A folder that cannot be listed is named in
// `error`.
bool CollectSources(const std::filesystem::path& root, std::vector<std::string>& out,
                    std::vector<std::string>& skipped, std::string& error) {
    namespace fs = std::filesystem;
    std::vector<fs::path> pending(1, root);
    while (!pending.empty()) {
        const fs::path folder = pending.back();
        pending.pop_back();
        std::error_code code;
        fs::directory_iterator it(folder, code), end;
        // An error from opening or advancing the iterator ends the loop and is still in code
        // afterwards, where it is told apart from the normal end.
        for (; !code && it != end; it.increment(code)) {
            std::error_code kind;
            // Tested before the type, so a hidden folder is reported as one skipped entry and
            // nothing below it is visited.
            if (IsLeftover(it->path().filename().string())) {
                skipped.push_back(fs::relative(it->path(), root).generic_string());
                continue;
            }
            // Folders are judged without following links, so a link to a folder is not entered and
            // a cycle of links cannot trap the walk. Files are judged through the link, so a link
            // to a regular file is stored with its target's content.
            const fs::file_status link = it->symlink_status(kind);
            if (fs::is_directory(link)) {
                pending.push_back(it->path());
            } else if (fs::is_regular_file(it->status(kind))) {
                out.push_back(fs::relative(it->path(), root).generic_string());
            }
        }
        // One unreadable folder fails the whole collection, because a package that silently lacked
        // its files would look complete.
        if (code) {
            error = folder.string() + ": cannot read the folder (" + code.message() + ")";
            return false;
        }
    }
    // Directory order is unspecified, so sorting is what makes the order of storing depend on the
    // names alone.
    std::sort(out.begin(), out.end());
    std::sort(skipped.begin(), skipped.end());
    return true;
}

// Flushes a written file to the disk; 0 or the errno.
int SyncFile(const std::string& path) {
    // fsync works on the file and not on the descriptor that wrote it, so a read-only descriptor
    // opened after writing is enough.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int failure = ::fsync(fd) == 0 ? 0 : errno;
    // A close error counts only when fsync succeeded, so the first cause is the one returned.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    return failure;
}

// Moves a finished file of the package to its name, never over an existing
// file; 0 or the errno (EEXIST when the name is taken).
int MoveIntoPlace(const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE the check for an existing target and the rename are one step in the
    // kernel.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: check, then rename.
    struct stat info;
    // lstat does not follow links, so even a link whose target is missing counts as a taken name.
    if (::lstat(to.c_str(), &info) == 0) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool ReadSource(const std::string& path, std::string& bytes, std::string& error) {
    // A failed stream open need not set errno, so it is cleared first, and the message falls back
    // to EIO rather than showing a stale error.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read (" + std::strerror(errno != 0 ? errno : EIO) + ")";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": cannot be read (" + std::strerror(errno != 0 ? errno : EIO) + ")";
        return false;
    }
    return true;
}

// Stores the sources into the temporary package `pendingId`; false with
// `error` set on the first failure.
bool FillPackage(const CFileId& pendingId, uint32_t limit, const std::string& folder,
                 const std::vector<std::string>& sources, bool verbose, unsigned& contents,
                 unsigned& dataFiles, std::string& error) {
    // The package object lives only inside this function, so it is destroyed before Create syncs
    // and renames the files it wrote.
    CPackagerFileSystem pak(pendingId, limit);
    if (!pak.IsHeaderValid() || pak.IsReadOnly()) {
        error = HeaderPath(pendingId) + ": cannot be written";
        return false;
    }
    std::map<std::string, std::string> seen;  // stored name, case folded -> source name
    for (const std::string& relative : sources) {
        const CFileId fileId(relative.c_str());
        const std::string stored = fileId.GetFullName().GetText();
        // The name must survive the trip through CFileId unchanged; otherwise the file would be
        // stored under a path other than the one the user sees.
        if (stored != relative) {
            error = relative + ": the name cannot be stored as written";
            return false;
        }
        // emplace fails when an earlier source has the same folded name, and its iterator then
        // leads to that source: after "README", the file "Readme" is refused and both names are
        // shown.
        const auto clash = seen.emplace(Lower(stored), relative);
        if (!clash.second) {
            error = relative + " and " + clash.first->second +
                    ": differ only in letter case; a package cannot hold both";
            return false;
        }
        std::string bytes;
        if (!ReadSource(folder + "/" + relative, bytes, error)) return false;
        // Sizes are handed to the package as 32-bit numbers, so this check must come before the
        // cast below; 4 GiB less one byte still passes.
        if (bytes.size() > 0xFFFFFFFFu) {
            error = relative + ": larger than 4 GiB";
            return false;
        }
        vdl::krt::IOutputStream* out = pak.OpenOutputStream(fileId, vdl::krt::io::OPEN_WRITE);
        if (out == nullptr) {
            error = relative + ": name cannot be stored in a package";
            return false;
        }
        const unsigned size = static_cast<unsigned>(bytes.size());
        // An empty file has nothing to write, so opening and closing the stream is all it takes to
        // store it.
        const bool written = size == 0 || out->Write(bytes.data(), size) == size;
        // The close comes first in the condition so that the stream is closed even when the write
        // fell short.
        if (!pak.CloseOutputStream(out) || !written) {
            error = relative + ": cannot be stored (" + FolderOrDot(HeaderPath(pendingId)) +
                    ": write failed or disk full)";
            return false;
        }
        if (verbose) std::printf("stored %s\n", relative.c_str());
    }
    // Closing the streams is not the end of writing: the package counts as stored only when this
    // succeeds, and the counts below are read after it.
    if (!pak.Flush()) {
        error = FolderOrDot(HeaderPath(pendingId)) + ": writing the package failed (disk full or not writable)";
        return false;
    }
    // This can be lower than the number of sources, because several files can refer to one stored
    // content.
    contents = pak.GetDataFilesManager().GetEntryCount();
    dataFiles = pak.GetDataFilesManager().GetDataFileCount();
    return true;
}

int Create(const std::string& package, const std::string& folder, uint32_t limit, bool verbose) {
    const CFileId id = PackageId(package);
    const std::string header = HeaderPath(id);
    // Tested apart from the next check, which would also catch a folder but would only say that
    // the name exists.
    if (vdltool::IsFolder(header)) return Fail(header + ": is a folder");
    struct stat info;
    if (::lstat(header.c_str(), &info) == 0) return Fail(header + ": already exists");
    const std::string finalBase = std::string(id.mPath.GetText()) + id.mFileName.mName.GetText();
    // A leftover data file would otherwise be met only when the finished files are renamed, after
    // all the work of storing.
    for (unsigned i = 0; i < CPakDFilesManager::kMaxDataFiles; ++i) {
        const std::string data = finalBase + DataFileSuffix(i);
        if (::lstat(data.c_str(), &info) == 0) {
            return Fail(data + ": already exists (a data file without its header); remove it first");
        }
    }
    if (!vdltool::IsFolder(folder)) return Fail(folder + ": not a folder");
    std::vector<std::string> sources, skipped;
    std::string error;
    if (!CollectSources(folder, sources, skipped, error)) return Fail(error);
    if (verbose) {
        for (const std::string& name : skipped) std::printf("skipped %s\n", name.c_str());
    }

    // The output folder, created when missing; a unique temporary name in it.
    const std::string outFolder = vdltool::FolderOf(header);
    // An empty folder means the current one, which needs no creating.
    if (!outFolder.empty()) {
        std::error_code code;
        std::filesystem::create_directories(outFolder, code);
        if (code) return Fail(outFolder + ": cannot create the output folder (" + code.message() + ")");
    }
    // For a package "game" the prefix is ".game-pak-". The leading dot makes IsLeftover pass over
    // such files if the output folder lies inside a source folder.
    const std::string prefix = "." + std::string(id.mFileName.mName.GetText()) + "-pak-";
    vdltool::RemoveStaleTemporaries(outFolder, prefix);
    // mkstemp needs the name to end in six X characters. It replaces them and creates an empty
    // file that reserves the name; the package's own files add their extensions to it.
    std::string base = vdltool::TemporaryBase(outFolder, prefix) + "XXXXXX";
    const int fd = ::mkstemp(&base[0]);
    if (fd < 0) {
        return Fail(FolderOrDot(header) + ": cannot write in the output folder (" + std::strerror(errno) + ")");
    }
    ::close(fd);
    // The 16 spare characters cover the longest suffix, ".pakh.tmp" with 9, and the terminator.
    // gPending is not active yet, so the placeholder must be unlinked here by hand.
    if (base.size() + 16 >= sizeof(gPending.mBase)) {
        ::unlink(base.c_str());
        return Fail(header + ": path too long");
    }
    std::memcpy(gPending.mBase, base.c_str(), base.size() + 1);
    // Set before the handlers go in, so a handler finds the complete base as soon as it can run.
    gPending.mActive = true;
    // SIGPIPE too: a reader of --verbose that goes away ends the create as a
    // signal would, and its pending SIGPIPE is delivered before a SIGTERM. A
    // signal the caller ignores (nohup, a supervisor) stays ignored.
    const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    // Each disposition is read before the handler goes in, so that an
    // ignored signal arriving meanwhile is never taken.
    struct sigaction previous[4];
    for (int i = 0; i < 4; ++i) {
        sigaction(kSignals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN) std::signal(kSignals[i], PakOnSignal);
    }

    unsigned contents = 0, dataFiles = 0;
    // The pending header shares its base with the data files, so the loops below can name every
    // file as base plus suffix.
    const CFileId pendingId((base + ".pakh").c_str());
    bool ok = FillPackage(pendingId, limit, folder, sources, verbose, contents, dataFiles, error);
    // Every file on the disk before any is renamed; data files first, the
    // header last (a package is there once its header is), then the folder.
    for (unsigned i = 0; ok && i <= dataFiles; ++i) {
        // The index one past the last data file stands for the header: with two data files the
        // order is .pakd000, .pakd001, .pakh. The rename loop counts the same way.
        const std::string from = base + (i < dataFiles ? DataFileSuffix(i) : std::string(".pakh"));
        const int failure = SyncFile(from);
        if (failure != 0) {
            error = FolderOrDot(header) + ": cannot sync the package (" + std::strerror(failure) + ")";
            ok = false;
        }
    }
    if (ok) {
        // Syncing a file does not cover its directory entry, so the folder is synced for the
        // temporary names here and once more for the final names after the renames.
        const int failure = vdltool::SyncFolder(outFolder);
        if (failure != 0) {
            error = FolderOrDot(header) + ": cannot sync the folder (" + std::strerror(failure) + ")";
            ok = false;
        }
    }
    // Counts the renames that succeeded. The loop breaks before counting a failed one, so the
    // clean-up removes only this run's files and leaves alone a file of the same name that someone
    // else put there.
    unsigned moved = 0;
    for (; ok && moved <= dataFiles; ++moved) {
        const bool isHeader = moved == dataFiles;
        const std::string suffix = isHeader ? std::string(".pakh") : DataFileSuffix(moved);
        const std::string to = isHeader ? header : finalBase + suffix;
        const int failure = MoveIntoPlace(base + suffix, to);
        if (failure != 0) {
            // EEXIST here means that the name was free when Create checked it and was taken during
            // the run.
            error = to + (failure == EEXIST ? std::string(": appeared while the package was written")
                                            : ": cannot be written (" + std::string(std::strerror(failure)) + ")");
            ok = false;
            break;
        }
    }
    if (ok) {
        const int failure = vdltool::SyncFolder(outFolder);
        if (failure != 0) {
            error = FolderOrDot(header) + ": cannot sync the folder (" + std::strerror(failure) + ")";
            ok = false;
            moved = dataFiles + 1;
        }
    }
    if (!ok) {
        // Files already moved belong to no complete package: remove them too.
        for (unsigned i = 0; i < moved && i <= dataFiles; ++i) {
            ::unlink((i == dataFiles ? header : finalBase + DataFileSuffix(i)).c_str());
        }
    }
    // Needed after success too: the renames moved the package files, but the placeholder from
    // mkstemp is still there. It must come before mActive is cleared, which would turn it into a
    // no-op.
    RemovePendingPackage();
    gPending.mActive = false;
    // The caller's dispositions return only after the clean-up, so a signal during the removal
    // still reaches the handler.
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &previous[i], nullptr);
    if (!ok) return Fail(error);
    std::printf("%s: %zu files, %u stored contents, %u data files\n", header.c_str(), sources.size(),
                contents, dataFiles);
    return 0;
}

// On failure the message is already printed, so callers just return 1. The descriptor serves only
// to test the file and is closed at once; id is set in either case.
bool OpenForReading(const std::string& package, CFileId& id) {
    id = PackageId(package);
    // Only a regular file is a header: a FIFO or a device there is named, not read.
    int descriptor = -1;
    std::string reason;
    switch (vdl::sal::OpenRegularFile(HeaderPath(id).c_str(), O_RDONLY, descriptor, reason)) {
        case vdl::sal::EFileOpen::OPENED:
            ::close(descriptor);
            return true;
        case vdl::sal::EFileOpen::ABSENT:
            Fail(HeaderPath(id) + ": no such package header");
            return false;
        case vdl::sal::EFileOpen::REFUSED:
            // The refusal's own reason is printed after the switch, unlike the fixed message for
            // an absent header.
            break;
    }
    Fail(HeaderPath(id) + ": " + reason);
    return false;
}

int List(const std::string& package) {
    CFileId id;
    if (!OpenForReading(package, id)) return 1;
    TMount mount(id);
    // A damaged header must stop the command here, before the package is enumerated.
    if (!mount.mPak.IsHeaderValid()) return Fail(HeaderPath(id) + ": damaged header (run verify)");
    std::vector<std::pair<std::string, CFileId>> files;
    CollectFiles(mount.mPak, files);
    for (const auto& file : files) {
        unsigned size = 0;
        vdl::krt::THashValue<4> digest;
        // Both size and digest must be found; otherwise the file is listed with placeholders. The
        // columns fit the widest values, 10 digits for 4294967295 and 32 for the digest.
        if (mount.mPak.GetFileSize(file.second, size) && mount.mPak.GetFileMD5(file.second, digest))
            std::printf("%10u  %s  %s\n", size, Hex(digest.mBytes, 16).c_str(), file.first.c_str());
        else
            std::printf("%10s  %-32s  %s\n", "-", "(no content)", file.first.c_str());
    }
    return 0;
}

int Cat(const std::string& package, const std::string& path) {
    CFileId id;
    if (!OpenForReading(package, id)) return 1;
    TMount mount(id);
    if (!mount.mPak.IsHeaderValid()) return Fail(HeaderPath(id) + ": damaged header (run verify)");
    const CFileId fileId(path.c_str());
    unsigned size = 0;
    // The three lookups go from general to particular, so the message tells a missing file, a file
    // without content and unreadable content apart.
    if (!mount.mPak.FileExists(fileId)) return Fail(path + ": not in the package");
    if (!mount.mPak.GetFileSize(fileId, size)) return Fail(path + ": has no content");
    vdl::krt::IInputStream* in = mount.mPak.OpenInputStream(fileId);
    if (in == nullptr) return Fail(path + ": stored content cannot be read");
    std::vector<char> buffer(1 << 16);
    uint64_t total = 0;
    for (;;) {
        const unsigned got = in->Read(buffer.data(), static_cast<unsigned>(buffer.size()));
        // A read of 0 ends the loop at the end of the content and at an error alike, so the total
        // is compared with the recorded size afterwards.
        if (got == 0) break;
        total += got;
        if (std::fwrite(buffer.data(), 1, got, stdout) != got) {
            mount.mPak.CloseInputStream(in);
            return Fail("writing to standard output failed");
        }
    }
    mount.mPak.CloseInputStream(in);
    // fwrite may only have filled stdio's buffer; flushing brings out a late error such as a full
    // disk while the exit status can still report it.
    if (std::fflush(stdout) != 0) return Fail("writing to standard output failed");
    // The bytes are already written when this is noticed, so after status 1 the output has to be
    // taken as incomplete.
    if (total != size) return Fail(path + ": stored content is damaged");
    return 0;
}

// Failures of the header end the check at once, since nothing read through it would mean anything.
// Later findings go through report, which counts them, so one run shows them all.
int Verify(const std::string& package) {
    CFileId id;
    if (!OpenForReading(package, id)) return 1;
    const std::string header = HeaderPath(id);
    {
        std::string bytes, reason;
        if (!vdl::sal::ReadNeededInputFile(header, CPackagerFileSystem::kMaxHeaderBytes, bytes, reason))
            return Fail(reason);
        // Also keeps bytes.size() - 4 from wrapping around for a shorter file.
        if (bytes.size() < 4) return Fail(header + ": too short to be a package header");
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(bytes.data());
        const size_t n = bytes.size() - 4;
        // The last four bytes hold the checksum of everything before them, lowest byte first: 78
        // 56 34 12 reads as 0x12345678.
        const uint32_t stored = uint32_t(raw[n]) | uint32_t(raw[n + 1]) << 8 |
                                uint32_t(raw[n + 2]) << 16 | uint32_t(raw[n + 3]) << 24;
        if (vdl::krt::ComputeCRC32(raw, static_cast<uint32_t>(n)) != stored)
            return Fail(header + ": header checksum does not match");
    }
    TMount mount(id);
    CPackagerFileSystem& pak = mount.mPak;
    if (!pak.IsHeaderValid())
        return Fail(header + ": header is damaged (bad magic, counts, indices, names, or a subfolder listed twice)");

    int problems = 0;
    auto report = [&problems, &header](const std::string& message) {
        std::fprintf(stderr, "vdl-pak: %s: %s\n", header.c_str(), message.c_str());
        ++problems;
    };
    CPakDFilesManager& manager = pak.GetDataFilesManager();
    if (manager.GetDroppedEntryCount() != 0)
        report(std::to_string(manager.GetDroppedEntryCount()) + " entry records repeat the digest of an earlier one");
    if (pak.GetSkippedNameCount() != 0)
        report(std::to_string(pak.GetSkippedNameCount()) + " subfolder names are empty");
    for (uint32_t i = 0; i < manager.GetDataFileCount(); ++i) {
        // kNone marks a data file without a usable size. The access call only picks the message: a
        // file that exists cannot be opened, any other is reported as missing.
        if (manager.GetDataFileSize(i) == CPakDFilesManager::kNone) {
            const std::string name = manager.GetDataFileName(i).GetText();
            report(name + ": missing or unreadable data file (" +
                   (::access(name.c_str(), F_OK) == 0 ? std::string("cannot be opened") : std::strerror(ENOENT)) + ")");
        }
    }
    // The files that use each stored content: a damaged one is named by them
    // (its digest after), as the user knows the files, not the digests.
    std::map<const CPakDFilesManager::TEntry*, uint32_t> uses;
    std::map<const CPakDFilesManager::TEntry*, std::vector<std::string>> users;
    std::vector<std::pair<std::string, CFileId>> files;
    CollectFiles(pak, files);
    for (const auto& file : files) {
        vdl::krt::THashValue<4> digest;
        // Files without content refer to no entry, so they add nothing to the reference counts.
        if (!pak.GetFileMD5(file.second, digest)) continue;
        const CPakDFilesManager::TEntry* used = manager.FindEntry(digest);
        ++uses[used];
        users[used].push_back(file.first);
    }
    // Gives for example "a.txt, b.txt (entry ...)". It reads users by reference, so it may be
    // called only after the loop above has filled the map.
    auto entryName = [&users](const CPakDFilesManager::TEntry* entry) {
        const std::string digest = "entry " + Hex(entry->mHash.mBytes, 16);
        const auto found = users.find(entry);
        if (found == users.end()) return digest + " (no file uses it)";
        std::string paths;
        for (const std::string& path : found->second) paths += (paths.empty() ? "" : ", ") + path;
        return paths + " (" + digest + ")";
    };
    // Free and used ranges per data file: no hole may overlap a live entry or
    // another hole, and every stored range lies inside its data file.
    struct TRange {
        uint32_t mDataFile;
        // Ranges are half-open, and the bounds have 64 bits because a 32-bit offset plus a 32-bit
        // size can pass 4 GiB: 0xFFFFFFF0 + 0x20 is 0x100000010.
        uint64_t mBegin;
        uint64_t mEnd;
        bool mHole;
        std::string mName;
    };
    std::vector<TRange> ranges;
    for (uint32_t i = 0; i < manager.GetHoleCount(); ++i) {
        uint32_t file = 0, offset = 0, size = 0;
        manager.GetHoleAt(i, file, offset, size);
        ranges.push_back({file, offset, uint64_t(offset) + size, true,
                          "hole (" + std::to_string(file) + ", " + std::to_string(offset) + ", " +
                              std::to_string(size) + ")"});
    }
    for (uint32_t i = 0; i < manager.GetEntryCount(); ++i) {
        const CPakDFilesManager::TEntry* entry = manager.GetEntryAt(i);
        const uint64_t end = uint64_t(entry->mOffset) + entry->mStoredSize;
        const std::string name = entryName(entry);
        const uint64_t fileSize = manager.GetDataFileSize(entry->mDataFile);
        // A data file without a size was reported above, so its entries are not reported again for
        // their ranges.
        if (fileSize != CPakDFilesManager::kNone && end > fileSize)
            report(name + ": stored range [" + std::to_string(entry->mOffset) + ", " + std::to_string(end) +
                   ") ends past its data file (" + std::to_string(fileSize) + " bytes)");
        // An entry with no stored bytes occupies nothing and cannot overlap a hole.
        if (entry->mStoredSize != 0) ranges.push_back({entry->mDataFile, entry->mOffset, end, false, name});
    }
    // Ordering by data file and then by start is what lets a single pass find the overlaps.
    std::sort(ranges.begin(), ranges.end(), [](const TRange& a, const TRange& b) {
        return a.mDataFile != b.mDataFile ? a.mDataFile < b.mDataFile : a.mBegin < b.mBegin;
    });
    // Sweep: the range reaching furthest so far, per data file.
    const TRange* reach = nullptr;
    for (const TRange& range : ranges) {
        // Comparing with the furthest reach and not just the previous range matters: after entries
        // [0, 100) and [10, 20), a hole at [90, 120) still meets the first. Ranges that only
        // touch, [0, 10) and [10, 20), pass. Only pairs with a hole in them are reported.
        if (reach != nullptr && reach->mDataFile == range.mDataFile && range.mBegin < reach->mEnd &&
            (range.mHole || reach->mHole))
            report(range.mName + " overlaps " + reach->mName + " in data file " + std::to_string(range.mDataFile));
        // The pointer refers into ranges, which must not grow or be reordered during the sweep.
        if (reach == nullptr || reach->mDataFile != range.mDataFile || range.mEnd > reach->mEnd) reach = &range;
    }

    vdl::krt::CCompressedInputStream decoder(nullptr);
    std::vector<uint8_t> content;
    std::vector<uint8_t> buffer(1 << 16);
    for (uint32_t i = 0; i < manager.GetEntryCount(); ++i) {
        const CPakDFilesManager::TEntry* entry = manager.GetEntryAt(i);
        const std::string name = entryName(entry);
        // For an entry that no file uses, the lookup adds a count of 0, so any recorded reference
        // is reported.
        if (entry->mRefCount != uses[entry])
            report(name + ": " + std::to_string(entry->mRefCount) + " references recorded, " +
                   std::to_string(uses[entry]) + " files use it");
        vdl::krt::IInputStream* source = manager.GetInputStream(entry);
        if (source == nullptr) {
            report(name + ": " + manager.GetDataFileName(entry->mDataFile).GetText() + " cannot be read");
            continue;
        }
        decoder.Reset(source);
        content.clear();
        // The loop reads on at exactly the recorded size, so that surplus output is noticed and
        // the decoder can reach the end of its stream. Beyond that size it stops, so content grows
        // past mSize by at most one buffer of 65536 bytes, whatever the stream claims.
        while (decoder.IsOk() && content.size() <= entry->mSize) {
            const unsigned got = decoder.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
            if (got == 0) break;
            content.insert(content.end(), buffer.begin(), buffer.begin() + got);
        }
        // Asked before Reset takes the decoder off this source.
        const bool complete = decoder.IsComplete();
        decoder.Reset(nullptr);
        // Size, stream end and digest are checked in this order and the first failure ends the
        // entry, so one damaged content gives one message here.
        if (content.size() != entry->mSize) {
            report(name + ": decompresses to " + std::to_string(content.size()) + " bytes, " +
                   std::to_string(entry->mSize) + " recorded");
            continue;
        }
        if (!complete) {
            report(name + ": compressed stream ends without its final checksum (Adler-32)");
            continue;
        }
        vdl::krt::THashValue<4> digest;
        // The digest is that of the decompressed bytes, so it is computed only once they are known
        // to be complete.
        CPakDFilesManager::ComputeDigest(content.data(), static_cast<uint32_t>(content.size()), digest);
        if (digest != entry->mHash) report(name + ": content digest is " + Hex(digest.mBytes, 16));
    }
    if (problems != 0) return 1;
    std::printf("%s: OK, %zu files, %u stored contents, %u holes, %u data files\n", header.c_str(),
                files.size(), manager.GetEntryCount(), manager.GetHoleCount(),
                manager.GetDataFileCount());
    return 0;
}

int Run(int argc, char** argv) {
    // Help that was asked for goes to standard output with status 0; a call without arguments gets
    // the same text on standard error with status 2.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    if (command == "create" && argc >= 4) {
        uint32_t limit = 0;
        bool verbose = false;
        // Options are read only after the package and folder, from the fifth word on, and in any
        // order; a repeated --limit replaces the earlier value.
        for (int i = 4; i < argc; ++i) {
            if (std::strcmp(argv[i], "--verbose") == 0) {
                verbose = true;
            } else if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
                char* end = nullptr;
                const char* text = argv[++i];
                const unsigned long long value = std::strtoull(text, &end, 10);
                // end == text catches a value without digits and *end one with a tail, such as
                // "10k". strtoull accepts a minus sign and wraps the value around, so that is
                // refused by its character. An overflowing number comes back as the largest value
                // and fails the range test.
                if (end == text || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFull) {
                    std::fprintf(stderr, "vdl-pak: --limit takes a byte count below 4 GiB\n");
                    return 2;
                }
                limit = static_cast<uint32_t>(value);
            } else {
                // An unknown option and a --limit without a value after it both end here.
                std::fputs(kUsage, stderr);
                return 2;
            }
        }
        return Create(argv[2], argv[3], limit, verbose);
    }
    if (command == "list" && argc == 3) return List(argv[2]);
    if (command == "cat" && argc == 4) return Cat(argv[2], argv[3]);
    if (command == "verify" && argc == 3) return Verify(argv[2]);
    // Reached by an unknown command and also by a known one with the wrong number of arguments.
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) { return vdltool::RunWithSharedStrings("vdl-pak", Run, argc, argv); }
