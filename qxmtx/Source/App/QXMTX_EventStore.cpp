/*
 * Writes, reads and deletes rows of queued telemetry through two SQLite connections to one file:
 * mDb for the calling thread, mSyncDb for a checkpoint thread. Open checks the path, makes the
 * table and then starts that thread if the file can be switched to a write-ahead log. Each
 * successful write transaction ends in NoteCommit, which raises mCommits; the thread checkpoints
 * the log and moves mDurable up to the count it had read. WaitDurable waits on those two counters,
 * which mSyncLock guards. Close releases mDb before it stops the thread, so that mSyncDb is the
 * last connection to go.
 */
#include "QXMTX_EventStore.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <sqlite3.h>

#include "QXMTX_Util.h"

namespace {

// The free room a folder needs for the store to keep a write-ahead log.
constexpr uint64_t kLogFolderRoom = 1024 * 1024;

// The index follows the sort keys of kSelect, and SQLite ends each index entry with the rowid, so
// the rows come out in store order without a sort. With "if not exists" the script can run at each
// Open, where it also tests that the file is a database.
const char kCreateTable[] =
    "create table if not exists trackingdb (session text, eventType integer, step integer, priority integer, "
    "eventKeyType01 integer, eventValue01 text, eventKeyType02 integer, eventValue02 text, timestamp text);"
    "create index if not exists trackingdb_order on trackingdb (priority, session, step);";

// The parameter numbers 1 to 9 in InsertEvents follow this column list; a column added in the
// middle shifts the numbers after it.
const char kInsert[] =
    "insert into trackingdb (session, eventType, step, priority, eventKeyType01, eventValue01, eventKeyType02, "
    "eventValue02, timestamp) values (?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The rowid at the end makes the order total: rows equal in priority, session and step keep their
// insertion order from one select to the next. SelectEvents reads these columns by position, 0 for
// rowid to 8 for timestamp.
const char kSelect[] =
    "select rowid, session, eventType, step, eventKeyType01, eventValue01, eventKeyType02, eventValue02, timestamp "
    "from trackingdb order by priority asc, session asc, step asc, rowid asc limit ?";

// An SQL statement that is finalised on every path.
class CStatement {
public:
    // A null connection or SQL that cannot be prepared leaves an empty statement, so callers test
    // the object instead of checking mDb first.
    CStatement(sqlite3* db, const char* sql) {
        if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &mStatement, nullptr) != SQLITE_OK) {
            mStatement = nullptr;
        }
    }
    // Finalising null does nothing. The callers close the statement's scope before they commit, so
    // that no unfinished read stays open past the transaction.
    ~CStatement() { sqlite3_finalize(mStatement); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;
    sqlite3_stmt* get() const { return mStatement; }
    explicit operator bool() const { return mStatement != nullptr; }

private:
    sqlite3_stmt* mStatement = nullptr;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call.
void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The record carries its numbers as text; converting them here stores integers, so step 2 sorts
// before step 10.
void BindNumber(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_int(statement, index, qxmtx::LeadingInt(text));
}

// SQLite's pointer lasts only until the statement moves on, hence the copy. A null column reads as
// an empty string.
std::string ColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

std::string ColumnNumber(sqlite3_stmt* statement, int column) {
    return qxmtx::DecimalText(sqlite3_column_int(statement, column));
}

}  // namespace

// A std::thread destroyed while joinable ends the process; Close joins it first.
QXMTX_EventStore::~QXMTX_EventStore() { Close(); }

bool QXMTX_EventStore::Open(const std::string& path) {
    // Leaves no connection or thread from an earlier Open, which StartSyncThread relies on. mPath
    // then names the path last tried, even if the open fails.
    Close();
    mPath = path;
    struct stat info {};
    // lstat describes a link itself instead of its target, which is what lets the test below see
    // links. If it fails for whatever reason, the path counts as not existing.
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    // SQLite would block on a FIFO, read a device without end and make the
    // target of a link to nothing: only a regular file of the folder itself
    // (no link) is a store.
    if (exists && !S_ISREG(info.st_mode)) {
        qxmtx::WarningLog("Error!!!!! The tracking database %s is not a regular file (%s)", path.c_str(),
                          S_ISLNK(info.st_mode)   ? "a link"
                          : S_ISDIR(info.st_mode) ? "a folder"
                                                  : "a special file");
        return false;
    }
    // info keeps its size of 0 after the removal, and the choice of fresh further down depends on
    // that.
    if (exists && info.st_size == 0) {
        qxmtx::DebugLog("DB File Exists but contents are exmpty");
        std::remove(path.c_str());
    }
    // NOMUTEX means the connection does no locking of its own, so mDb must not be used by two
    // threads at once. NOFOLLOW repeats the link rule inside SQLite, for a link that appears after
    // the lstat.
    if (sqlite3_open_v2(path.c_str(), &mDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still hands back a handle, which holds the error text and has to
        // be closed; it is null only when SQLite could not allocate it.
        qxmtx::DebugLog("Error while opening Database: '%s'", mDb ? sqlite3_errmsg(mDb) : "out of memory");
        Close();
        return false;
    }
    ::chmod(path.c_str(), 0600);
    // A statement that meets another connection's lock retries for up to 2000 ms before it fails
    // as busy.
    sqlite3_busy_timeout(mDb, 2000);
    // A new store's set-up (its table, the switch to the log) holds no event
    // a sync would keep: it is written unsynced, so that a first write met in
    // a game frame does not wait on the disk. A torn new file is replaced by
    // a new store when next opened; the first commit's checkpoint syncs it.
    bool fresh = !exists || info.st_size == 0;
    if (fresh) Exec("pragma synchronous=off");
    // Opening does not read the file's contents, so this is the first statement that can find out
    // they are not a database.
    if (!Exec(kCreateTable)) {
        // Not a database (or a damaged one): start a new store in its place.
        qxmtx::WarningLog("Error!!!!! Not able to create tracking dabase -- %s", sqlite3_errmsg(mDb));
        Close();
        std::remove(path.c_str());
        mPath = path;
        if (sqlite3_open_v2(path.c_str(), &mDb,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK) {
            Close();
            return false;
        }
        // The synchronous setting belongs to a connection, not to the file, so the replacement
        // connection needs it set again.
        fresh = true;
        Exec("pragma synchronous=off");
        if (!Exec(kCreateTable)) {
            Close();
            return false;
        }
    }
    // Every early return in there leaves no thread. A new store must then go back to full syncing,
    // or its later commits would stay unsynced; an existing store never left its default.
    StartSyncThread();
    // Without the sync thread commits sync in place.
    if (fresh && !mSyncThread.joinable()) Exec("pragma synchronous=full");
    return true;
}

void QXMTX_EventStore::Close() {
    // The order matters: SQLite checkpoints the log when the last connection closes. mDb runs with
    // synchronous off while the thread exists, so mSyncDb has to be the one that does it.
    if (mDb != nullptr) {
        sqlite3_close_v2(mDb);
        mDb = nullptr;
    }
    StopSyncThread();
}

// Free bytes of the folder that holds `path`; 0 when it cannot be told.
static uint64_t FolderFreeBytes(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "/a/b.db" gives "/a", "/b.db" gives "/" and "b.db" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return 0;
    // Both factors are widened first: 2,000,000 blocks of 4096 bytes make 8,192,000,000, more than
    // 32 bits hold.
    return uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
}

// Needs mDb open and no thread running. Returning without a thread is a valid outcome: the other
// methods read an unjoinable mSyncThread as "commits sync in place".
void QXMTX_EventStore::StartSyncThread() {
    // The log and its shared index take some 40 KiB beside the file: on a
    // folder near full they would be what fills it, so there the store keeps
    // its in-place journal (and turns a logged store back to it).
    if (FolderFreeBytes(mPath) < kLogFolderRoom) {
        Exec("pragma journal_mode=delete");
        qxmtx::DebugLog("Tracking database: its folder is near full, commits sync in place");
        return;
    }
    bool logged = false;
    {
        CStatement mode(mDb, "pragma journal_mode=wal");
        logged = mode && sqlite3_step(mode.get()) == SQLITE_ROW && ColumnText(mode.get(), 0) == "wal";
    }
    if (!logged) {
        qxmtx::DebugLog("Tracking database: no write-ahead log, commits sync in place");
        return;
    }
    // Without the CREATE flag this connection can only join the file mDb has already made.
    if (sqlite3_open_v2(mPath.c_str(), &mSyncDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(mSyncDb);
        mSyncDb = nullptr;
        return;
    }
    // Sent directly because Exec works on mDb. With full syncing a checkpoint syncs the log before
    // copying it and the file afterwards.
    sqlite3_exec(mSyncDb, "pragma synchronous=full", nullptr, nullptr, nullptr);
    // Reading the file opens the connection's log: until then a checkpoint
    // of it would do nothing and say so as a success.
    {
        CStatement read(mSyncDb, "select count(*) from sqlite_master");
        logged = read && sqlite3_step(read.get()) == SQLITE_ROW;
    }
    {
        CStatement logMode(mSyncDb, "pragma journal_mode");
        logged = logged && logMode && sqlite3_step(logMode.get()) == SQLITE_ROW &&
                 ColumnText(logMode.get(), 0) == "wal";
    }
    if (!logged) {
        sqlite3_close_v2(mSyncDb);
        mSyncDb = nullptr;
        return;
    }
    // From here this connection neither syncs nor copies the log into the
    // file: the sync thread's does both.
    Exec("pragma synchronous=off");
    Exec("pragma wal_autocheckpoint=0");
    // The counters are set without the lock because the thread does not exist yet. Once it runs,
    // mSyncDb is used by that thread alone.
    mCommits = mDurable = 0;
    mStopSync = false;
    mSyncThread = std::thread(&QXMTX_EventStore::SyncLoop, this);
}

void QXMTX_EventStore::StopSyncThread() {
    if (!mSyncThread.joinable()) {
        return;
    }
    {
        // Setting the flag under the lock keeps it from slipping in between the loop's test and
        // its sleep, where the wake would be lost.
        std::lock_guard<std::mutex> lock(mSyncLock);
        mStopSync = true;
    }
    mSyncWake.notify_all();
    // After the join mSyncDb is closed and null and the thread is unjoinable, so a later Open can
    // start over.
    mSyncThread.join();
}

// Turns commits into durable ones in batches. With mCommits 5 and mDurable 3 the target is 5; if a
// sixth commit lands during the checkpoint, mDurable still becomes 5 and the next turn takes 6.
void QXMTX_EventStore::SyncLoop() {
    std::unique_lock<std::mutex> lock(mSyncLock);
    for (;;) {
        // A checkpoint that a reader kept from finishing is tried again on
        // the next commit, or after a tenth of a second.
        mSyncWake.wait_for(lock, std::chrono::milliseconds(100), [&] { return mStopSync || mDurable != mCommits; });
        // Read before the lock is released, so a commit made during the checkpoint is not reported
        // durable too early.
        const uint64_t target = mCommits;
        const bool stop = mStopSync;
        if (target == mDurable && !stop) {
            continue;
        }
        // The disk work runs unlocked; otherwise NoteCommit would hold up the calling thread for
        // as long as a sync takes.
        lock.unlock();
        int logFrames = -1, copiedFrames = -1;
        // A passive checkpoint does not wait for readers, and it reports success even when it
        // copied only part of the log. That is why the frame counts are compared as well.
        const int rc =
            sqlite3_wal_checkpoint_v2(mSyncDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
        if (stop) {
            // The calling thread's connection is closed: this last close
            // copies what is left and syncs.
            sqlite3_close_v2(mSyncDb);
            mSyncDb = nullptr;
        }
        lock.lock();
        // 12 frames in the log and 12 copied is complete; 12 and 9 is not, and mDurable stays
        // where it was.
        if (stop || (rc == SQLITE_OK && logFrames >= 0 && logFrames == copiedFrames)) {
            mDurable = target;
            mSyncDone.notify_all();
        }
        // Levels the counters so that no WaitDurable is left waiting on a thread that has ended.
        if (stop) {
            mDurable = mCommits;
            mSyncDone.notify_all();
            return;
        }
    }
}

// Call it only after a commit succeeded. Without the thread that commit has already synced in
// place and there is nothing to count.
void QXMTX_EventStore::NoteCommit() {
    if (!mSyncThread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mSyncLock);
        ++mCommits;
    }
    mSyncWake.notify_one();
}

// The target is fixed on entry, so later commits do not prolong the wait. There is no timeout.
void QXMTX_EventStore::WaitDurable() {
    if (!mSyncThread.joinable()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mSyncLock);
    const uint64_t target = mCommits;
    mSyncDone.wait(lock, [&] { return mDurable >= target; });
}

bool QXMTX_EventStore::Exec(const char* sql) {
    char* message = nullptr;
    const bool ok = mDb != nullptr && sqlite3_exec(mDb, sql, nullptr, nullptr, &message) == SQLITE_OK;
    if (message != nullptr) {
        qxmtx::DebugLog("SQL error: %s", message);
        sqlite3_free(message);
    }
    return ok;
}

bool QXMTX_EventStore::InsertEvents(const std::vector<QXMTX_EventRecord>& records, int64_t* stored) {
    if (stored != nullptr) {
        *stored = 0;
    }
    if (records.empty()) {
        return true;
    }
    // Taking the write lock at the start keeps the row count valid until the inserts are
    // committed.
    if (mDb == nullptr || !Exec("begin immediate")) {
        return false;
    }
    bool ok = true;
    int64_t count = 0;
    {
        CStatement counter(mDb, "select count(*) from trackingdb");
        ok = counter && sqlite3_step(counter.get()) == SQLITE_ROW;
        if (ok) {
            count = sqlite3_column_int64(counter.get(), 0);
        }
    }
    qxmtx::DebugLog("Events in DB Store: %lld", static_cast<long long>(count));
    // With 9,950 rows stored and 80 records given, room is 50: the first 50 are kept and the last
    // 30 dropped. The max keeps room from going negative.
    const int64_t room = std::max<int64_t>(0, MAX_ROWS - count);
    const int64_t toStore = std::min<int64_t>(room, static_cast<int64_t>(records.size()));
    if (ok && toStore > 0) {
        CStatement insert(mDb, kInsert);
        if (!insert) {
            qxmtx::DebugLog("Failed to create insert statement '%s'", sqlite3_errmsg(mDb));
            ok = false;
        }
        for (int64_t i = 0; ok && i < toStore; ++i) {
            const QXMTX_EventRecord& record = records[static_cast<size_t>(i)];
            sqlite3_stmt* statement = insert.get();
            BindText(statement, 1, record.session);
            BindNumber(statement, 2, record.eventType);
            BindNumber(statement, 3, record.step);
            // Each row gets priority 0, so in practice session and step decide the order.
            sqlite3_bind_int(statement, 4, 0);
            BindNumber(statement, 5, record.eventKeyType01);
            BindText(statement, 6, record.eventValue01);
            BindNumber(statement, 7, record.eventKeyType02);
            BindText(statement, 8, record.eventValue02);
            BindText(statement, 9, record.timestamp);
            if (sqlite3_step(statement) != SQLITE_DONE) {
                qxmtx::DebugLog("Error while inserting data '%s'", sqlite3_errmsg(mDb));
                ok = false;
            }
            // A statement that has been stepped must be reset before it can be bound again for the
            // next record.
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    }
    // A failed commit can leave the transaction open, and the next "begin immediate" would then
    // fail; the rollback ends it in both cases.
    if (!ok || !Exec("commit")) {
        Exec("rollback");
        return false;
    }
    NoteCommit();
    if (stored != nullptr) {
        *stored = toStore;
    }
    if (toStore < static_cast<int64_t>(records.size())) {
        qxmtx::DebugLog("Events Array Count: %zu (store full, %lld kept)", records.size(),
                        static_cast<long long>(toStore));
    }
    return true;
}

// A closed store also gives 0, so 0 alone does not prove that the store is empty.
int64_t QXMTX_EventStore::GetCount() {
    CStatement counter(mDb, "select count(*) from trackingdb");
    if (!counter || sqlite3_step(counter.get()) != SQLITE_ROW) {
        return 0;
    }
    return sqlite3_column_int64(counter.get(), 0);
}

std::vector<QXMTX_EventStore::TStoredEvent> QXMTX_EventStore::SelectEvents(int64_t n,
                                                                           const std::vector<int64_t>& exclude) {
    std::vector<TStoredEvent> events;
    if (n <= 0) {
        return events;
    }
    CStatement select(mDb, kSelect);
    if (!select) {
        return events;
    }
    // The limit allows for excluded rows that come first: for n = 10 and 3 exclusions it reads up
    // to 13, which still leaves 10.
    sqlite3_bind_int64(select.get(), 1, n + static_cast<int64_t>(exclude.size()));
    while (static_cast<int64_t>(events.size()) < n && sqlite3_step(select.get()) == SQLITE_ROW) {
        sqlite3_stmt* row = select.get();
        const int64_t rowId = sqlite3_column_int64(row, 0);
        // The binary search needs exclude in ascending order; an unsorted list would let excluded
        // rows through.
        if (std::binary_search(exclude.begin(), exclude.end(), rowId)) {
            continue;
        }
        TStoredEvent event;
        event.rowId = rowId;
        event.record.session = ColumnText(row, 1);
        event.record.eventType = ColumnNumber(row, 2);
        event.record.step = ColumnNumber(row, 3);
        event.record.eventKeyType01 = ColumnNumber(row, 4);
        event.record.eventValue01 = ColumnText(row, 5);
        event.record.eventKeyType02 = ColumnNumber(row, 6);
        event.record.eventValue02 = ColumnText(row, 7);
        event.record.timestamp = ColumnText(row, 8);
        events.push_back(std::move(event));
    }
    qxmtx::DebugLog("Selected Events Count '%zu'", events.size());
    return events;
}

int64_t QXMTX_EventStore::DeleteRows(const std::vector<int64_t>& rowIds) {
    if (rowIds.empty()) {
        return 0;
    }
    if (mDb == nullptr || !Exec("begin immediate")) {
        return -1;
    }
    int64_t deleted = 0;
    bool ok = true;
    {
        CStatement remove(mDb, "delete from trackingdb where rowid = ?");
        ok = static_cast<bool>(remove);
        for (size_t i = 0; ok && i < rowIds.size(); ++i) {
            sqlite3_bind_int64(remove.get(), 1, rowIds[i]);
            ok = sqlite3_step(remove.get()) == SQLITE_DONE;
            // Counts the rows each statement removed: an id that no longer exists, or the repeat
            // of one already deleted, adds 0.
            deleted += sqlite3_changes(mDb);
            sqlite3_reset(remove.get());
        }
    }
    if (!ok || !Exec("commit")) {
        // Logged before the rollback, which would replace the connection's error text.
        qxmtx::DebugLog("Error while deleting data '%s'", sqlite3_errmsg(mDb));
        Exec("rollback");
        return -1;
    }
    NoteCommit();
    qxmtx::DebugLog("'%lld' events deleted", static_cast<long long>(deleted));
    return deleted;
}

// The rows are picked first and then deleted by rowid. With n at 0 or below nothing is selected
// and the result is 0.
int64_t QXMTX_EventStore::DeleteEvents(int64_t n) {
    std::vector<int64_t> rowIds;
    for (const TStoredEvent& event : SelectEvents(n)) {
        rowIds.push_back(event.rowId);
    }
    return DeleteRows(rowIds);
}

// Collects the refused types first, then deletes by type. Rows of types 4, 7, 4 with 4 refused
// give one entry, so the result is 1 although two rows go.
int QXMTX_EventStore::RemoveDisabledEvents(const std::function<bool(int32_t)>& allow) {
    std::vector<int32_t> refused;
    for (const TStoredEvent& event : SelectEvents(1000)) {
        const int32_t type = qxmtx::LeadingInt(event.record.eventType);
        if (!allow(type) && std::find(refused.begin(), refused.end(), type) == refused.end()) {
            refused.push_back(type);
        }
    }
    qxmtx::DebugLog("Removing %zu Disabled Events", refused.size());
    if (refused.empty()) {
        return 0;
    }
    if (!Exec("begin immediate")) {
        return -1;
    }
    bool ok = true;
    {
        // Matches by type over the whole table, so rows beyond the first 1000 go as well if their
        // type was refused.
        CStatement remove(mDb, "delete from trackingdb where eventType=?");
        if (!remove) {
            qxmtx::DebugLog("Remove Disabled Events : Unable to prepare statement.");
            ok = false;
        }
        for (size_t i = 0; ok && i < refused.size(); ++i) {
            sqlite3_bind_int(remove.get(), 1, refused[i]);
            if (sqlite3_step(remove.get()) != SQLITE_DONE) {
                qxmtx::DebugLog("Remove Disabled Events : Unable to execute statement.");
                ok = false;
            }
            sqlite3_reset(remove.get());
        }
    }
    if (!ok || !Exec("commit")) {
        Exec("rollback");
        return -1;
    }
    NoteCommit();
    return static_cast<int>(refused.size());
}

// A sound file yields the single row "ok"; otherwise the first row describes a problem. A closed
// store gives false.
bool QXMTX_EventStore::IntegrityOk() {
    CStatement check(mDb, "pragma integrity_check");
    return check && sqlite3_step(check.get()) == SQLITE_ROW && ColumnText(check.get(), 0) == "ok";
}
