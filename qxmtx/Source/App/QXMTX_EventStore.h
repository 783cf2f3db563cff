// The telemetry event store: one SQLite table "trackingdb" in a file of the
// Documents folder. Every operation is one transaction, every value is bound,
// and the store never holds more than MAX_ROWS rows.
// Operations run on the calling thread (the game's) and never wait for the
// disk: the store is a write-ahead log whose commits the calling thread
// writes without a sync, and the store's own sync thread, with a connection
// of its own, makes them durable (syncs the log, copies it into the file and
// syncs that) right after each commit. A crash of the process loses nothing
// committed; a power cut may lose the commits of the last moments, never the
// file's soundness. Where the log cannot be had (a file system without
// shared memory, or a folder with less than 1 MiB free, where the log's room
// would be what fills it), commits sync on the calling thread as before.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QXMTX_UserInfo.h"

struct sqlite3;

class QXMTX_EventStore {
public:
    enum : int64_t { MAX_ROWS = 10000 };

    struct TStoredEvent {
        int64_t rowId = 0;
        QXMTX_EventRecord record;
    };

    QXMTX_EventStore() = default;
    ~QXMTX_EventStore();
    QXMTX_EventStore(const QXMTX_EventStore&) = delete;
    QXMTX_EventStore& operator=(const QXMTX_EventStore&) = delete;

    // Opens (creating the file and the table when needed) the store at path;
    // an empty or unreadable file is replaced by a new store. Anything but a
    // regular file there (a FIFO, a device, a folder) is left alone: false.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return mDb != nullptr; }
    const std::string& Path() const { return mPath; }

    // Stores as many records as fit under MAX_ROWS, all or nothing. False
    // (nothing stored) when the write failed; true otherwise, with `stored`
    // the number kept (0 when the store was full: those records are dropped).
    bool InsertEvents(const std::vector<QXMTX_EventRecord>& records, int64_t* stored = nullptr);
    // 0 when anything fails.
    int64_t GetCount();
    // Up to n rows in store order (priority, session, step, rowid), leaving
    // out the rows in `exclude` (sorted).
    std::vector<TStoredEvent> SelectEvents(int64_t n, const std::vector<int64_t>& exclude = {});
    // Deletes exactly these rows; the number deleted, -1 on failure.
    int64_t DeleteRows(const std::vector<int64_t>& rowIds);
    // Deletes the first n rows in store order.
    int64_t DeleteEvents(int64_t n);
    // Deletes every stored event whose type `allow` refuses (among the first
    // 1000 rows' types); the number of types removed, -1 on failure.
    int RemoveDisabledEvents(const std::function<bool(int32_t)>& allow);
    // PRAGMA integrity_check answers "ok".
    bool IntegrityOk();
    // Blocks until every commit made so far is durable (at once when the
    // store syncs on the calling thread, or is closed); for shut-down paths
    // and tests, never a frame.
    void WaitDurable();
    // Whether commits are made durable by the sync thread.
    bool SyncsApart() const { return mSyncThread.joinable(); }

private:
    bool Exec(const char* sql);
    // After Open's table: the write-ahead log and the sync thread, when the
    // file system allows them.
    void StartSyncThread();
    void StopSyncThread();
    void SyncLoop();
    // A commit of the calling thread: wakes the sync thread.
    void NoteCommit();

    sqlite3* mDb = nullptr;
    std::string mPath;
    // The sync thread's connection, opened by Open and closed by that thread
    // after the calling thread's, so that the last close's checkpoint syncs.
    sqlite3* mSyncDb = nullptr;
    std::thread mSyncThread;
    std::mutex mSyncLock;
    std::condition_variable mSyncWake, mSyncDone;
    uint64_t mCommits = 0;  // guarded by mSyncLock, as are the two below
    uint64_t mDurable = 0;
    bool mStopSync = false;
};
