/*
 * Checks how net messages are laid out as bytes, read back, wrapped inside other data, queued for
 * sending and handed to handlers. The table test runs small scenarios that turn what happened into
 * one line of text and compare it with the expected line. Received bytes take one path there:
 * WireMessage makes them, Feed appends them to the buffer, and Drain reads until no whole message
 * is left. The fixture at the end routes trace lines into a static list and removes its sink
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "krt/net/krtNetMsg.h"
#include "krt/net/krtNetNames.h"
#include "vdltest/NotifyCapture.h"

namespace {

using nettest::Bytes;
using nettest::WireMessage;
using vdl::krtNetData;
using vdl::krtNetMsgDesc;
using vdl::krtNetMsgReg;
using vdl::krt::CRecvBuffer;

// A fresh registry with a listener's built-in messages, which the rows use by number: 1
// InfMasterReady without data, 6 BehalfRemoteConn of variable size, 8 Ping, 9 Pong and 10
// AskVersionOk with ints. Id 200 serves as the unknown one.
krtNetMsgReg Listener() {
    krtNetMsgReg registry;
    registry.Init(vdl::eNetPeer_Listener);
    return registry;
}

// SpaceNeeded has to come first: it may compact or grow the buffer, so the write pointer is
// fetched after it. WrittenData then makes the bytes count as unread. A failed ASSERT leaves Feed
// alone, not the case that called it.
void Feed(CRecvBuffer& buffer, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(buffer.SpaceNeeded(int(bytes.size())));
    std::memcpy(buffer.WriteBufferPtr(), bytes.data(), bytes.size());
    buffer.WrittenData(int(bytes.size()));
}

// "Name(payload as ints or bytes)" for every message read, "skip" for one
// whose payload did not fit its descriptor.
std::string Drain(CRecvBuffer& buffer) {
    std::string seen;
    // Ends when no whole message is left, so a partial one stays in the buffer for a later Feed.
    // Messages with an unknown id are passed over here and leave nothing in the text.
    while (buffer.NextMsgDesc().IsOk()) {
        const vdl::krtNetMsgHeader* header = nullptr;
        krtNetData data;
        const bool read = buffer.ReadNextMsg(&header, data);
        if (!seen.empty()) seen += " ";
        // A refused payload is still consumed, otherwise the loop would meet the same message
        // forever. The header is left alone on this path, since it starts as null.
        if (!read) {
            seen += "skip";
            continue;
        }
        seen += buffer.Registry().GetMsgInfo(header->mMsgId).MsgStrId().GetText();
        seen += "(";
        if (data.Holds<int>()) {
            for (int item = 0; item < data.ItemsCount(); ++item) {
                int value;
                std::memcpy(&value, data.DataPtr() + 4 * item, 4);
                seen += (item ? "," : "") + std::to_string(value);
            }
        } else if (data.IsOk()) {
            // Item count times item size, as in 1x10. A message without data takes neither branch
            // and prints empty brackets.
            seen += std::to_string(data.ItemsCount()) + "x" + std::to_string(data.TypeSize());
        }
        seen += ")";
    }
    return seen;
}

std::vector<uint8_t> Int(int value) { return Bytes(int32_t(value)); }

struct TCase {
    const char* mName;
    std::function<std::string()> mRun;
    const char* mExpected;
};

TEST(NetMessageFormat, Cases) {
    // Lives across the whole table, so the check after the loop covers each row: refusing
    // malformed input must not raise a notification.
    vdltest::NotifyCapture notes;
    const TCase cases[] = {
        {"two messages and the first 5 bytes of a third: the 5 bytes wait",
         [] {
             CRecvBuffer buffer;
             buffer.Init(100, Listener());
             std::vector<uint8_t> stream = WireMessage(8, 1, Int(7));
             const std::vector<uint8_t> pong = WireMessage(9, 1, Int(8));
             const std::vector<uint8_t> third = WireMessage(10, 1, Int(2));
             stream.insert(stream.end(), pong.begin(), pong.end());
             // The split falls inside the 12-byte header of the third message. 16 + 16 + 5 bytes
             // are fed, two messages are read and 5 bytes stay; the other 11 complete the third.
             stream.insert(stream.end(), third.begin(), third.begin() + 5);
             Feed(buffer, stream);
             std::string seen = Drain(buffer);
             seen += " | unread " + std::to_string(buffer.Unread());
             Feed(buffer, std::vector<uint8_t>(third.begin() + 5, third.end()));
             return seen + " | " + Drain(buffer);
         },
         "Ping(7) Pong(8) | unread 5 | AskVersionOk(2)"},
        {"an unknown id is skipped whole",
         [] {
             CRecvBuffer buffer;
             buffer.Init(100, Listener());
             // Header and payload, 12 + 8 bytes, have to be stepped over together. Were just the
             // header skipped, the payload would be taken for the next header and Ping would be
             // lost.
             Feed(buffer, WireMessage(200, 2, {1, 2, 3, 4, 5, 6, 7, 8}));
             Feed(buffer, WireMessage(8, 1, Int(3)));
             return Drain(buffer);
         },
         "Ping(3)"},
        {"payload 6 for item size 4 is skipped, the next message is read",
         [] {
             CRecvBuffer buffer;
             buffer.Init(100, Listener());
             // One int item means 4 bytes, yet 6 follow the header. The reader has to move on by
             // the 6 that were sent, not the 4 it expected, or it would miss the start of Pong.
             Feed(buffer, WireMessage(8, 1, {1, 2, 3, 4, 5, 6}));
             Feed(buffer, WireMessage(9, 1, Int(9)));
             return Drain(buffer);
         },
         "skip Pong(9)"},
        {"a variable-size message of 0 items is skipped (no item size to derive)",
         [] {
             CRecvBuffer buffer;
             buffer.Init(100, Listener());
             // The item size of such a message is payload size over item count, here 5 over 0, so
             // the count has to be tested before the division.
             Feed(buffer, WireMessage(6, 0, {1, 2, 3, 4, 5}));
             Feed(buffer, WireMessage(9, 1, Int(4)));
             return Drain(buffer);
         },
         "skip Pong(4)"},
        {"a variable-size message of 10 bytes in 1 item has one item of 10",
         [] {
             CRecvBuffer buffer;
             buffer.Init(100, Listener());
             Feed(buffer, WireMessage(6, 1, std::vector<uint8_t>(10, 0x41)));
             return Drain(buffer);
         },
         "BehalfRemoteConn(1x10)"},
        {"a message without data reaches its reader with an empty block",
         [] {
             CRecvBuffer buffer;
             buffer.Init(100, Listener());
             Feed(buffer, WireMessage(1, 0, {}));
             return Drain(buffer);
         },
         "InfMasterReady()"},
        {"a block its reader keeps is never refilled; later messages of other shapes read whole",
         [] {
             CRecvBuffer buffer;
             buffer.Init(300, Listener());
             Feed(buffer, WireMessage(8, 1, Int(5)));
             Feed(buffer, WireMessage(6, 1, std::vector<uint8_t>(70, 0x42)));
             Feed(buffer, WireMessage(9, 1, Int(6)));
             Feed(buffer, WireMessage(6, 2, {1, 2, 3, 4, 5, 6, 7, 8}));
             Feed(buffer, WireMessage(6, 1, std::vector<uint8_t>(70, 0x44)));
             // Shows count, item size and every seventh byte: 10 samples from 70 bytes, bytes 0
             // and 7 from 8, and the first byte of an int.
             auto shape = [](const krtNetData& data) {
                 std::string text = std::to_string(data.ItemsCount()) + "x" + std::to_string(data.TypeSize()) + ":";
                 for (int index = 0; index < data.DataSize(); index += 7) {
                     text += std::to_string(data.DataPtr()[index]) + ",";
                 }
                 return text;
             };
             krtNetData kept;
             buffer.NextMsgDesc();
             buffer.ReadNextMsg(nullptr, kept);
             std::string seen = shape(kept);
             // One object takes all the later reads, with payloads of 70, 4, 8 and 70 bytes. A
             // read that landed in the first block would add "kept's block" to the text and could
             // change the shape of kept at the end.
             krtNetData data;
             while (buffer.NextMsgDesc().IsOk()) {
                 buffer.ReadNextMsg(nullptr, data);
                 seen += " " + shape(data) + (data == kept ? " kept's block" : "");
             }
             return seen + " | kept " + shape(kept);
         },
         "1x4:5, 1x70:66,66,66,66,66,66,66,66,66,66, 1x4:6, 2x4:1,8, 1x70:68,68,68,68,68,68,68,68,68,68, "
         "| kept 1x4:5,"},
        {"a build 1 byte short fails and leaves the position",
         [] {
             const krtNetMsgReg registry = Listener();
             const int value = 5;
             const krtNetData data = vdl::krtNetMakeData(&value, 1);
             uint8_t bytes[16];
             int position = 0;
             // A 12-byte header and a 4-byte int make 16, so a limit of 15 is one short. The
             // position must still be 0 afterwards, because the second call builds from it.
             const bool shortBuild = vdl::krt::NetCreateMsg(bytes, position, 15, registry.GetMsgInfo(8), data, 0);
             std::string seen = std::string(shortBuild ? "built" : "refused") + " at " + std::to_string(position);
             const bool exact = vdl::krt::NetCreateMsg(bytes, position, 16, registry.GetMsgInfo(8), data, 0);
             return seen + ", " + (exact ? "built" : "refused") + " to " + std::to_string(position);
         },
         "refused at 0, built to 16"},
        {"data of another type than the descriptor's is refused",
         [] {
             const krtNetMsgReg registry = Listener();
             const int64_t value = 5;
             uint8_t bytes[64];
             int position = 0;
             return std::string(vdl::krt::NetCreateMsg(bytes, position, 64, registry.GetMsgInfo(8),
                                                       vdl::krtNetMakeData(&value, 1), 0)
                                    ? "built"
                                    : "refused");
         },
         "refused"},
        {"the fifth raw message while four live fails; after one goes it builds",
         [] {
             const krtNetMsgReg registry = Listener();
             std::vector<std::unique_ptr<vdl::krt::CNetRawMsg>> live;
             for (int index = 0; index < 4; ++index) {
                 live.emplace_back(new vdl::krt::CNetRawMsg(registry.GetMsgInfo(1), vdl::krtNetDataEmpty, 0));
             }
             std::string seen;
             for (const auto& message : live) seen += std::to_string(message->Length()) + " ";
             // Failure shows as length -1 and a null buffer. This object is still in scope when
             // the next one is built, so a refused message holds no place among the four.
             const vdl::krt::CNetRawMsg fifth(registry.GetMsgInfo(1), vdl::krtNetDataEmpty, 0);
             seen += std::to_string(fifth.Length()) + (fifth.Buffer() == nullptr ? " null" : " buffer");
             live.pop_back();
             const vdl::krt::CNetRawMsg again(registry.GetMsgInfo(1), vdl::krtNetDataEmpty, 0);
             return seen + ", then " + std::to_string(again.Length());
         },
         "12 12 12 12 -1 null, then 12"},
        {"compaction: exactly as many free bytes as needed compacts, more leaves it, too few grows exactly",
         [] {
             CRecvBuffer buffer;
             buffer.Init(100, Listener());
             const std::vector<uint8_t> ping = WireMessage(8, 1, Int(1));  // 16 bytes
             std::vector<uint8_t> stream;
             for (int copy = 0; copy < 3; ++copy) stream.insert(stream.end(), ping.begin(), ping.end());
             stream.resize(60, 0);  // 3 messages and 12 more bytes
             Feed(buffer, stream);
             // The payload is not wanted, but the read needs an object to fill, so it gets a
             // temporary that lives until the end of the statement.
             buffer.ReadNextMsg(nullptr, *std::make_unique<krtNetData>());
             buffer.ReadNextMsg(nullptr, *std::make_unique<krtNetData>());  // read position 32, 28 unread
             char text[160];
             buffer.SpaceNeeded(39);  // 40 free > 39
             int length = std::snprintf(text, sizeof text, "39: read %d cap %d; ", buffer.ReadPosition(), buffer.Capacity());
             // Space is left alone only when strictly more than needed is free, so equality
             // already compacts. The 28 unread bytes move to the front, which leaves 100 - 28 = 72
             // free for the next step.
             buffer.SpaceNeeded(40);  // 40 free = 40
             length += std::snprintf(text + length, sizeof text - size_t(length), "40: read %d cap %d; ",
                                     buffer.ReadPosition(), buffer.Capacity());
             buffer.SpaceNeeded(200);  // 72 free < 200 = 28 unread + 200
             std::snprintf(text + length, sizeof text - size_t(length), "200: read %d cap %d unread %d",
                           buffer.ReadPosition(), buffer.Capacity(), buffer.Unread());
             return std::string(text);
         },
         "39: read 32 cap 100; 40: read 0 cap 100; 200: read 0 cap 228 unread 28"},
        {"behalf data of length 0 unwraps to false; a data-less message wraps to 24 bytes and back",
         [] {
             const krtNetMsgReg registry = Listener();
             krtNetData zero(vdl::dtl::TypeId<unsigned char>(), 12);
             zero.BeginWriting(1);
             std::memset(zero.DataPtr(), 0, 12);
             // Not set up with Init: the registry for unwrapping is passed as the last argument of
             // the call.
             CRecvBuffer buffer;
             krtNetMsgDesc desc;
             const vdl::krtNetMsgHeader* header = nullptr;
             krtNetData data;
             vdl::krtNetInt64 id;
             std::string seen = vdl::krt::UnwrapBehalfMessage(buffer, desc, &header, data, id, zero, registry)
                                    ? "zero unwrapped"
                                    : "zero refused";
             krtNetData behalf;
             vdl::krt::WrapBehalfMessage(behalf, registry.GetMsgInfo(1), vdl::krtNetDataEmpty, vdl::krtNetInt64(77), 0);
             seen += ", wrapped " + std::to_string(behalf.DataSize());
             // Stored first, because the call fills desc, id and data, and the operands of the +
             // chain below have no promised order of evaluation.
             const bool unwrapped = vdl::krt::UnwrapBehalfMessage(buffer, desc, &header, data, id, behalf, registry);
             return seen + ", " + (unwrapped ? desc.MsgStrId().GetText() : "refused") + " id " +
                    std::to_string(id.Get()) + (data.IsOk() ? " with data" : " without data");
         },
         "zero refused, wrapped 24, InfMasterReady id 77 without data"},
        {"behalf data whose length field passes the block is refused",
         [] {
             const krtNetMsgReg registry = Listener();
             const int value = 4;
             krtNetData behalf;
             vdl::krt::WrapBehalfMessage(behalf, registry.GetMsgInfo(8), vdl::krtNetMakeData(&value, 1),
                                         vdl::krtNetInt64(1), 0);
             // The inner length starts at byte 8 of the 12-byte prefix. The block has 12 + 16 = 28
             // bytes, so believing the 200 would read past its end.
             behalf.DataPtr()[8] = 200;  // 200 inner bytes claimed, 16 held
             CRecvBuffer buffer;
             krtNetMsgDesc desc;
             const vdl::krtNetMsgHeader* header = nullptr;
             krtNetData data;
             vdl::krtNetInt64 id;
             return std::string(vdl::krt::UnwrapBehalfMessage(buffer, desc, &header, data, id, behalf, registry)
                                    ? "unwrapped"
                                    : "refused") +
                    " " + vdl::krt::GetBehalfMessageName(behalf, registry);
         },
         "refused **** Unknown"},
    };
    for (const TCase& row : cases) {
        EXPECT_EQ(row.mRun(), row.mExpected) << row.mName;
    }
    EXPECT_EQ(notes.Count(), 0u) << "none of these is a reported contract violation";
}

// The size field has 16 bits, so 65535 is the largest payload a header can state. Cut to 16 bits,
// 65536 would become 0 and 70000 would become 4464. Unlike the refusals in the table, these raise
// a notification.
TEST(NetMessageFormat, PayloadsTheHeaderCannotDescribeAreRefusedAndReported) {
    const krtNetMsgReg registry = Listener();
    const krtNetMsgDesc bytes = registry.AddMsg(nettest::TName("Bytes"), vdl::dtl::TypeId<unsigned char>(), 1,
                                                &vdl::krtNetDataRW_Raw);
    struct TRow {
        int mItems;
        bool mBuilt;
    } rows[] = {{65535, true}, {65536, false}, {70000, false}};
    for (const TRow& row : rows) {
        vdltest::NotifyCapture notes;
        const krtNetData data = vdl::krtNetMakeData<unsigned char>(nullptr, row.mItems);
        const vdl::krt::CNetRawMsg raw(bytes, data, 0);
        EXPECT_EQ(raw.Length() > 0, row.mBuilt) << row.mItems << " items";
        EXPECT_EQ(notes.Count(), row.mBuilt ? 0u : 1u) << "a refusal is reported, " << row.mItems << " items";
        if (row.mBuilt) {
            EXPECT_EQ(raw.Length(), 12 + 65535);
            EXPECT_EQ(raw.Buffer()[4] | raw.Buffer()[5] << 8, 65535) << "the size field holds the whole payload";
        }
    }
    vdltest::NotifyCapture notes;
    krtNetData ragged(vdl::dtl::TypeId<int>(), 4);
    // Alloc counts bytes, not items, which makes this block possible: a header with 2 ints would
    // describe 8 bytes while 10 followed.
    ragged.Alloc(10);  // 2 items and 2 bytes more
    const vdl::krt::CNetRawMsg raw(registry.GetMsgInfo(8), ragged, 0);
    EXPECT_EQ(raw.Length(), -1) << "a payload that is not whole items would not match its header";
    EXPECT_EQ(notes.Count(), 1u);
}

TEST(NetMessageFormat, SendBufferGrowsByAFifthAndCuts) {
    vdl::krt::CSendBuffer buffer(10);
    const uint8_t bytes[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(buffer.Save(bytes, 8, 0));
    EXPECT_EQ(buffer.Capacity(), 10);
    // The last argument leaves out the first 8 of the 16 bytes, so 8 new ones join the 8 stored.
    // They do not fit in 10, and the capacity becomes 2 + 1 + 8 + 8 = 19.
    ASSERT_TRUE(buffer.Save(bytes, 16, 8));
    EXPECT_EQ(buffer.Capacity(), 2 + 1 + 8 + 8) << "capacity x 0.2 + 1 + stored + new";
    buffer.Cut(0);
    EXPECT_EQ(buffer.Size(), 16);
    buffer.Cut(5);
    EXPECT_EQ(buffer.BufferPtr()[0], 6) << "the rest moved to the front";
    buffer.Cut(100);
    EXPECT_EQ(buffer.Size(), 0);
}

// The handlers of a received message, the trace lines it writes.
class NetProcessMessage : public ::testing::Test {
protected:
    // Static because the sink is a plain function pointer and cannot carry the fixture, so the
    // list is static too. Each line is copied into a string of its own.
    static void Sink(const char* line) { sLines.push_back(line); }
    void SetUp() override {
        sLines.clear();
        vdl::krt::NetSetTraceSink(&Sink);
    }
    // The sink would stay set beyond this fixture, and later tests would go on adding lines to the
    // list.
    void TearDown() override { vdl::krt::NetSetTraceSink(nullptr); }

    static std::vector<std::string> sLines;
};
std::vector<std::string> NetProcessMessage::sLines;

TEST_F(NetProcessMessage, HandlersRunInOrderAndUnhandledMessagesOnlyTrace) {
    const krtNetMsgReg registry = Listener();
    const krtNetMsgDesc ping = registry.GetMsgInfo(8);
    // In little-endian order the bytes are 44 43 42 41, which the dump shows as D, C, B, A.
    const int value = 0x41424344;
    const krtNetData data = vdl::krtNetMakeData(&value, 1);
    // With no handler added yet, the trace says skipped and gives size and count as 0, although
    // one int is passed.
    vdl::krt::ProcessMessage(vdl::krtNetConnection(), nullptr, ping, data);
    ASSERT_EQ(sLines.size(), 1u);
    EXPECT_EQ(sLines[0], "[0x00000000] <=read=> (skipped) [MsgId:Ping (8)] [DataSize:0] [ItemsCount:0] [Data:]");

    nettest::MessageLog first, second;
    ping.AddResponse(first.Response());
    ping.AddResponse(second.Response());
    sLines.clear();
    vdl::krt::ProcessMessage(vdl::krtNetConnection(), nullptr, ping, data);
    EXPECT_EQ(first.Count("Ping"), 1);
    EXPECT_EQ(second.Count("Ping"), 1);
    ASSERT_EQ(sLines.size(), 1u);
    EXPECT_EQ(sLines[0], "[0x00000000] <=read=> [MsgId:Ping (8)] [DataSize:4] [ItemsCount:1] [Data:(D.C.B.A.) ]");

    vdl::krt::NetLogAddMsgIdFilter(nettest::TName("Pong"));
    sLines.clear();
    vdl::krt::ProcessMessage(vdl::krtNetConnection(), nullptr, ping, data);
    EXPECT_TRUE(sLines.empty()) << "a filter list without Ping selects other messages";
    // The filter list is not reset by TearDown; with Pong left in it, later tests would miss the
    // trace lines of other messages.
    vdl::krt::NetLogClearMsgIdFilters();
}

}  // namespace
