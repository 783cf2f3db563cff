// The engine's messages against an independent encoder of the wire tables
// (wire_oracle.py, Python's struct).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "NetTestSupport.h"
#include "TestPaths.h"
#include "krt/net/krtNetMsg.h"
#include "krt/net/service/NetRegistryRecords.h"

namespace {

using vdl::krtNetData;
using vdl::krtNetMsgReg;

// Runs a Python script that prints one "name hex" line per case, builds the same cases with the
// engine's own message and record code, and compares the two as hex text. Both sides end up in
// maps keyed by the case name, so the order in which either side produces its cases does not
// matter. Built encodes whole messages, while RecordHex dumps payload structs as they lie in
// memory. The comparison runs from the script's cases to the engine's, and a final size check
// covers the other direction.
std::map<std::string, std::string> OracleCases() {
    std::map<std::string, std::string> cases;
    const std::string command = std::string(VDL_PYTHON3) + " " + VDL_TEST_SOURCE_DIR + "/tests/wire_oracle.py";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return cases;
    char line[16384];
    // A line is read whole only up to 16383 characters, with its name, space and line end.
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t space = text.find(' ');
        // The name ends at the first space and the rest is the hex text; a line without a space is
        // skipped.
        if (space != std::string::npos) cases[text.substr(0, space)] = text.substr(space + 1);
    }
    pclose(pipe);
    return cases;
}

// High half of the byte first and in lower case, so 0x4A becomes "4a"; the script's text has to
// follow the same form.
std::string Hex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t index = 0; index < size; ++index) {
        text += kDigits[bytes[index] >> 4];
        text += kDigits[bytes[index] & 15];
    }
    return text;
}

// The word "refused" can never equal hex text, so a message the engine declines to build shows up
// as an ordinary mismatch under its case name.
std::string Built(const vdl::krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags = 0) {
    const vdl::krt::CNetRawMsg raw(desc, data, flags);
    return raw.Length() > 0 ? Hex(raw.Buffer(), size_t(raw.Length())) : "refused";
}

template <class T>
std::string RecordHex(const T& record) {
    // Takes the object's bytes, padding included, so layout and field order of the struct are
    // under test too.
    return Hex(reinterpret_cast<const uint8_t*>(&record), sizeof record);
}

template <class T>
krtNetData One(const T& value) {
    // The calls pass temporaries, which live to the end of the full expression; that is why One is
    // used directly inside the Built call that reads the data.
    return vdl::krtNetMakeData(&value, 1);
}

TEST(NetWire, MatchesTheStructEncoder) {
    const std::map<std::string, std::string> oracle = OracleCases();
    ASSERT_FALSE(oracle.empty()) << "wire_oracle.py printed nothing";

    krtNetMsgReg listener;
    listener.Init(vdl::eNetPeer_Listener);
    listener.AddMsg(vdl::krt::gid_AskLocalBroadcastingEnabled, vdl::dtl::TypeId<uint8_t>(), 1, &vdl::krtNetDataRW_Raw);
    const vdl::krtNetMsgDesc connectionId = listener.AddMsg(
        vdl::krt::gid_InfConnectionId, vdl::dtl::TypeId<vdl::krtNetInt64>(), 8, &vdl::krtNetDataRW_Raw);

    std::map<std::string, std::string> engine;
    engine["InfMasterReady"] = Built(listener.GetMsgInfo(1), vdl::krtNetDataEmpty);
    engine["AskVersionOk"] = Built(listener.GetMsgInfo(10), One(int(2)));
    engine["Ping"] = Built(listener.GetMsgInfo(8), One(int(123456)));
    // The one case that hands Built a flag, and a negative value to show the sign bytes.
    engine["PongBroadcast"] = Built(listener.GetMsgInfo(9), One(int(-5)), vdl::krtNetMsgFlag_Broadcast);
    engine["ResVersionOk"] = Built(listener.GetMsgInfo(11), One(true));

    // A second registry without the two added messages, so its table holds just what Init
    // registers.
    krtNetMsgReg kernel;
    kernel.Init(vdl::eNetPeer_Listener);
    krtNetData table;
    ASSERT_TRUE(kernel.CreateNetDataMsgs(table, 0, uint16_t(kernel.MsgsCount())));
    // Entry n of the table describes message n, so this is the entry of message 8, used for Ping
    // above.
    engine["TableEntry"] = Hex(table.DataPtr() + 8 * sizeof(vdl::TListenerInfoMsg), sizeof(vdl::TListenerInfoMsg));
    engine["KernelTable"] = Built(kernel.GetMsgInfo(3), table);
    krtNetData tail;
    ASSERT_TRUE(listener.CreateNetDataMsgs(tail, 15, uint16_t(listener.MsgsCount())));
    engine["ListenerTableTail"] = Built(listener.GetMsgInfo(3), tail);
    // Eight different bytes, so that swapped halves or a wrong byte order cannot go unnoticed.
    engine["InfConnectionId"] = Built(connectionId, One(vdl::krtNetInt64(0x0123456789ABCDEFll)));

    // A named variable, since the wrapped data needs an address to read from.
    const int seven = 7;
    krtNetData behalf;
    ASSERT_TRUE(vdl::krt::WrapBehalfMessage(behalf, listener.GetMsgInfo(8), vdl::krtNetMakeData(&seven, 1),
                                            vdl::krtNetInt64(0x1122334455667788ll), vdl::krtNetMsgFlag_Broadcast));
    engine["BehalfPing"] = Built(listener.GetMsgInfo(6), behalf);
    engine["Reconnecting"] = Built(listener.GetMsgInfo(12), One(vdl::krtNetInt64(-2)));

    using namespace vdl::krt;
    TServiceServerMsg service = NetEmptyServiceServerMsg();
    EXPECT_TRUE(NetSetRecordText(service.mAddress, "127.0.0.1"));
    service.mPort = 4100;
    service.mConnectionId = vdl::krtNetInt64(7);
    service.mServiceId = vdl::krtNetInt64(9);
    EXPECT_TRUE(NetSetRecordText(service.mName, "Alpha"));
    EXPECT_TRUE(NetSetRecordText(service.mFullName, "Alpha"));
    EXPECT_TRUE(NetSetRecordText(service.mType, "_gr4game._tcp"));
    engine["ServiceRecord"] = RecordHex(service);
    TServiceServerMsg limits = NetEmptyServiceServerMsg();
    limits.mPort = 1;
    EXPECT_TRUE(NetSetRecordText(limits.mName, std::string(63, 'N').c_str()));
    // The refused text still matters: whatever this call leaves in mFullName is part of the record
    // compared below.
    EXPECT_FALSE(NetSetRecordText(limits.mFullName, std::string(64, 'M').c_str())) << "64 characters do not fit";
    EXPECT_TRUE(NetSetRecordText(limits.mType, "t"));
    engine["ServiceRecordLimits"] = RecordHex(limits);
    TResNextBridgeInfoMsg next = {};
    NetSetRecordText(next.mAddress, "bridge.example");
    next.mPort = 4200;
    engine["ResNextBridgeInfo"] = RecordHex(next);
    TInfBridgeInfoMsg info = {};
    info.mPort = 4200;
    NetSetRecordText(info.mAddress, "bridge.example");
    engine["InfBridgeInfo"] = RecordHex(info);
    const TResConnectRemoteListenerMsg connect = {vdl::krtNetInt64(0x0102030405060708ll), 1};
    engine["ResConnectRemoteListener"] = RecordHex(connect);
    const TResAcceptNewClientMsg accepted = {vdl::krtNetInt64(3), vdl::krtNetConnectionIdInvalid};
    engine["ResAcceptNewClient"] = RecordHex(accepted);

    for (const auto& entry : oracle) {
        const auto built = engine.find(entry.first);
        // Stops the test here, because the next line would read through the end iterator.
        ASSERT_NE(built, engine.end()) << "the engine side has no case " << entry.first;
        EXPECT_EQ(built->second, entry.second) << entry.first;
    }
    // All script names were found above, so equal sizes mean equal sets; a 17th engine case
    // against 16 script lines fails here.
    EXPECT_EQ(engine.size(), oracle.size()) << "every engine case has its oracle";
}

}  // namespace
