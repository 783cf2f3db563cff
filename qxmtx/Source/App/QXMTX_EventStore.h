// The telemetry event store: one SQLite table "trackingdb" in a file of the
// Documents folder. Every operation is one transaction, every value is bound,
// and the store never holds more than MAX_ROWS rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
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

private:
    bool Exec(const char* sql);

    sqlite3* mDb = nullptr;
    std::string mPath;
};
