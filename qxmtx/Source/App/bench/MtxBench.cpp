// Telemetry costs against raw SQLite.
//   BM_LogQXServer: one event into a buffer that is not full; goal <= 5 us.
//   BM_StoreInsert100 / BM_RawSqliteInsert100: moving 100 events into the
//     store against one raw transaction; goal <= 1.2x. On the wall clock
//     (/real_time) what the calling thread waits for, syncs included: the
//     store syncs on a thread of its own, the raw transaction in place.
//   BM_StoreSelectDelete200 / BM_RawSqliteSelectDelete200: select and delete
//     200 of 10,000 rows; goal <= 1.2x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "QXMTX_Controller.h"
#include "QXMTX_EventStore.h"
#include "QXMTX_Globals.h"
#include "QXMTX_Main.h"
#include "QXMTX_UserInfo.h"
#include "sal/platform/info.h"
#include "vdltest/TempDir.h"

namespace {

// The module's write folder, removed with its stores when the process ends.
const std::string& BenchFolder() {
    static const vdltest::TempDir folder("qxmtx_bench");
    return folder.Path();
}

// The step counts up from base, so batches made with a rising base get distinct steps and sort
// behind earlier ones of the same session. The event types cycle through 10000 to 10004.
std::vector<QXMTX_EventRecord> MakeEvents(int count, int base) {
    std::vector<QXMTX_EventRecord> records;
    for (int i = 0; i < count; ++i) {
        QXMTX_EventRecord record;
        record.session = "202401010000001234567890";
        record.eventType = std::to_string(10000 + i % 5);
        record.step = std::to_string(base + i);
        record.eventKeyType01 = "1";
        record.eventValue01 = "value";
        record.eventKeyType02 = "2";
        record.eventValue02 = "other";
        record.timestamp = "20240101_000000";
        records.push_back(record);
    }
    return records;
}

// The index has the leading columns of the ordering used by the raw select, so SQLite can read the
// first 200 rows in order without sorting the whole table.
const char kRawSchema[] =
    "create table if not exists trackingdb (session text, eventType integer, step integer, priority integer, "
    "eventKeyType01 integer, eventValue01 text, eventKeyType02 integer, eventValue02 text, timestamp text);"
    "create index if not exists trackingdb_order on trackingdb (priority, session, step);";

// The whole batch shares one transaction and one prepared statement. Without the explicit
// transaction each insert would commit by itself, and the comparison would measure a commit per
// row.
void RawInsert(sqlite3* db, const std::vector<QXMTX_EventRecord>& records) {
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into trackingdb (session, eventType, step, priority, eventKeyType01, eventValue01, "
                       "eventKeyType02, eventValue02, timestamp) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (const auto& record : records) {
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not
        // depend on how long the record lives.
        sqlite3_bind_text(insert, 1, record.session.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, std::stoi(record.eventType));
        sqlite3_bind_int(insert, 3, std::stoi(record.step));
        sqlite3_bind_int(insert, 4, 0);
        sqlite3_bind_int(insert, 5, 1);
        sqlite3_bind_text(insert, 6, record.eventValue01.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 7, 2);
        sqlite3_bind_text(insert, 8, record.eventValue02.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 9, record.timestamp.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // A stepped statement must be reset before new values can be bound. The reset keeps the
        // old bindings, which the next round overwrites, all nine of them.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

// Removes a file left by an earlier run of the same benchmark function, so that each run starts
// with an empty table. The caller closes the handle.
sqlite3* OpenRaw(const std::string& path) {
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, kRawSchema, nullptr, nullptr, nullptr);
    return db;
}

void BM_LogQXServer(benchmark::State& state) {
    vdl::sal::host::SetAppFolders(BenchFolder().c_str(), BenchFolder().c_str());
    // This call creates the controller that the next line dereferences, so it has to come first,
    // and the folders have to be set before it.
    MTX_SetLoggingConfig(60, -1, 99);
    QXMTX_Controller& controller = *qxmtx::gMtx.controller;
    QXMTX_UserInfo& user = qxmtx::CheckMTXUserInfo();
    controller.dMaxEventsCache = 1e9;  // never full
    int logged = 0;
    for (auto _ : state) {
        MTX_LogQXServer(10000 + logged % 13, 1, "value", 2, "other", nullptr);
        // Every 1000 events the buffers are emptied with the timer stopped, so they do not grow
        // with the number of iterations and the cleaning is not counted. Pausing has a cost of its
        // own, which is why it does not happen in each iteration.
        if (++logged % 1000 == 0) {
            state.PauseTiming();
            user.m_TrackingData.clear();
            user.m_EventsCounter.clear();
            controller.requestsQ.clear();
            state.ResumeTiming();
        }
    }
    qxmtx::host::Reset();
}
BENCHMARK(BM_LogQXServer);

void BM_StoreInsert100(benchmark::State& state) {
    const std::string path = BenchFolder() + "store_insert.sqlite";
    std::remove(path.c_str());
    QXMTX_EventStore store;
    store.Open(path);
    // The records are built once outside the loop, so the timing covers the insert alone.
    const auto records = MakeEvents(100, 0);
    int rounds = 0;
    for (auto _ : state) {
        store.InsertEvents(records);
        // 90 rounds insert 9,000 events before the store is emptied. The raw benchmark clears its
        // table at the same interval, so both sides insert into tables of similar size.
        if (++rounds % 90 == 0) {
            state.PauseTiming();
            store.DeleteEvents(QXMTX_EventStore::MAX_ROWS);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_StoreInsert100);
// The same on the wall clock: what the calling thread waits, the disk's
// syncs included (the store's own thread makes them).
BENCHMARK(BM_StoreInsert100)->UseRealTime();

void BM_RawSqliteInsert100(benchmark::State& state) {
    sqlite3* db = OpenRaw(BenchFolder() + "raw_insert.sqlite");
    const auto records = MakeEvents(100, 0);
    int rounds = 0;
    for (auto _ : state) {
        RawInsert(db, records);
        if (++rounds % 90 == 0) {
            state.PauseTiming();
            sqlite3_exec(db, "delete from trackingdb", nullptr, nullptr, nullptr);
            state.ResumeTiming();
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteInsert100);
// Registers the same function a second time, measured by elapsed time, so that waiting for the
// disk counts as well as processor time.
BENCHMARK(BM_RawSqliteInsert100)->UseRealTime();

void BM_StoreSelectDelete200(benchmark::State& state) {
    const std::string path = BenchFolder() + "store_select.sqlite";
    std::remove(path.c_str());
    QXMTX_EventStore store;
    store.Open(path);
    store.InsertEvents(MakeEvents(10000, 0));
    // The first fill uses steps 0 to 9999, so the refills start at 10000 and go on by 200.
    int base = 10000;
    for (auto _ : state) {
        std::vector<int64_t> rows;
        for (const auto& event : store.SelectEvents(200)) {
            rows.push_back(event.rowId);
        }
        store.DeleteRows(rows);
        // The refill runs untimed and puts back as many events as the round removed, so each round
        // starts from 10,000 rows again.
        state.PauseTiming();
        store.InsertEvents(MakeEvents(200, base));
        base += 200;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreSelectDelete200);

void BM_RawSqliteSelectDelete200(benchmark::State& state) {
    sqlite3* db = OpenRaw(BenchFolder() + "raw_select.sqlite");
    RawInsert(db, MakeEvents(10000, 0));
    int base = 10000;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db,
                           "select rowid, session, eventType, step, eventKeyType01, eventValue01, eventKeyType02, "
                           "eventValue02, timestamp from trackingdb order by priority asc, session asc, step asc, "
                           "rowid asc limit 200",
                           -1, &select, nullptr);
        std::vector<int64_t> rows;
        // The texts are copied because SQLite's column pointers last only until the next step.
        // Columns 1, 5, 7 and 8 are the session, the two values and the timestamp; RawInsert binds
        // a text to each, so none of them is null here.
        std::vector<std::string> texts;
        while (sqlite3_step(select) == SQLITE_ROW) {
            rows.push_back(sqlite3_column_int64(select, 0));
            texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
            texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 5)));
            texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 7)));
            texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 8)));
        }
        sqlite3_finalize(select);
        // All 200 deletes share one transaction, so there is one commit per round and not one per
        // row.
        sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
        sqlite3_stmt* remove = nullptr;
        sqlite3_prepare_v2(db, "delete from trackingdb where rowid = ?", -1, &remove, nullptr);
        for (int64_t row : rows) {
            sqlite3_bind_int64(remove, 1, row);
            sqlite3_step(remove);
            sqlite3_reset(remove);
        }
        sqlite3_finalize(remove);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        // Keeps the compiler from dropping the copied texts, which nothing else reads.
        benchmark::DoNotOptimize(texts);
        state.PauseTiming();
        RawInsert(db, MakeEvents(200, base));
        base += 200;
        state.ResumeTiming();
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteSelectDelete200);

}  // namespace

BENCHMARK_MAIN();
