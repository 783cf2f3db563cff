// The first byte picks a record of the stats, game-reporting, association-list
// and census-data schemas; the rest goes through RecordFuzzSupport.h's round trip. The
// same bytes then reach each of the four proxies as a notification of a type
// the first byte picks among the handled ones and one unknown.
#include "associationlists.h"
#include "associationlistscomponent.h"
#include "censusdata.h"
#include "censusdatacomponent.h"
#include "gamereporting.h"
#include "gamereportingcomponent.h"
#include "stats.h"
#include "statscomponent.h"

#include "RecordFuzzSupport.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!vexorfuzz::beginInput(size))
        return 0;
    static const std::vector<const Vexor::TdfRecordInfo*> records = vexorfuzz::recordsOf(
        {&Vexor::Registry::statsRecords, &Vexor::Registry::gamereportingRecords,
         &Vexor::Registry::associationlistsRecords, &Vexor::Registry::censusdataRecords});
    vexorfuzz::roundTrip(*records[data[0] % records.size()], data + 1, size - 1);

    // Their handlers are empty: decoding, logging and dropping are what is exercised.
    static Vexor::Stats::StatsComponent stats(nullptr);
    static Vexor::GameReporting::GameReportingComponent reporting(nullptr);
    static Vexor::Association::AssociationListsComponent lists(nullptr);
    static Vexor::CensusData::CensusDataComponent census(nullptr);
    const uint16_t statsTypes[] = {50, 51, 52};
    const uint16_t reportingTypes[] = {114, 113};
    const uint16_t listTypes[] = {1, 2, 3};
    const uint16_t censusTypes[] = {1, 2};
    const uint32_t length = static_cast<uint32_t>(size - 1);
    stats.handleNotification(statsTypes[data[0] % 3], data + 1, length);
    reporting.handleNotification(reportingTypes[data[0] % 2], data + 1, length);
    lists.handleNotification(listTypes[data[0] % 3], data + 1, length);
    census.handleNotification(censusTypes[data[0] % 2], data + 1, length);
    return 0;
}
