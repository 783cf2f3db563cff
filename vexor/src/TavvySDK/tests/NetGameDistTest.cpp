// Input distribution: crafted packets through a scripted link, and two peers
// in lock step over real game links through the lossy relay.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "TavvySDK/game/netgamedist.h"
#include "TavvySDK/game/netgamelink.h"
#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"
#include "TavvySDK/tavvysock/tavvynet.h"
#include "UdpPairSupport.h"

namespace {

using tavvytest::UdpNow;
using tavvytest::UdpPair;

// A link that hands out scripted records and keeps what is sent.
struct ScriptedLink {
    std::deque<std::pair<uint8_t, std::string>> incoming;
    std::vector<std::pair<uint8_t, std::string>> sent;
    NetGameLinkStatT stats{};
};
ScriptedLink* g_script = nullptr;

int32_t ScriptSend(NetGameLinkRefT*, GamePacketRecord* packet, int32_t) {
    g_script->sent.emplace_back(packet->kind, std::string(reinterpret_cast<char*>(packet->payload), packet->length));
    return 1;
}

int32_t ScriptRecv(NetGameLinkRefT*, void* buffer, int32_t length, int32_t) {
    if (g_script->incoming.empty())
        return 0;
    const int32_t size = static_cast<int32_t>(sizeof(GamePacketRecord));
    if (length == 1)
        return size;
    auto* record = static_cast<GamePacketRecord*>(buffer);
    record->size = size;
    record->kind = g_script->incoming.front().first;
    record->length = static_cast<uint16_t>(g_script->incoming.front().second.size());
    std::memcpy(record->payload, g_script->incoming.front().second.data(), record->length);
    g_script->incoming.pop_front();
    return size;
}

NetGameLinkStatT* ScriptStat(NetGameLinkRefT*) {
    return &g_script->stats;
}

class DistScripted : public testing::Test {
protected:
    void SetUp() override {
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, &allocator_);
        tavvytest::UdpNow() = 100000;
        NetTickSetSource(tavvytest::UdpTestTick, nullptr);
        g_script = &script_;
        dist_ = NetGameDistCreate(nullptr, ScriptStat, ScriptSend, ScriptRecv, 4096, 4096);
        ASSERT_NE(dist_, nullptr);
        for (auto& buffer : buffers_)
            pointers_.push_back(buffer);
    }
    void TearDown() override {
        NetGameDistDestroy(dist_);
        NetTickSetSource(nullptr, nullptr);
        g_script = nullptr;
        TavvyMemGroupLeave();
        EXPECT_EQ(allocator_.Live(), 0u);
    }
    int32_t Local(const std::string& data, int32_t type = 2) {
        const void* pointer = data.data();
        const int32_t length = static_cast<int32_t>(data.size());
        return NetGameDistInputLocalMulti(dist_, &type, &pointer, &length, 0);
    }
    int32_t Query() { return NetGameDistInputQueryMulti(dist_, types_, pointers_.data(), lengths_); }
    std::string Data(int slot) const { return std::string(buffers_[slot], static_cast<size_t>(lengths_[slot])); }

    tavvytest::CountingAllocator allocator_;
    ScriptedLink script_;
    NetGameDistRefT* dist_ = nullptr;
    char buffers_[4][NETGAMEDIST_INPUT_MAX];
    std::vector<void*> pointers_;
    int32_t types_[4];
    int32_t lengths_[4];
};

// Four players read at slot 2: entries for slots 0, 1 and 3, two size fields.
std::string Multi(uint8_t delta, uint8_t type0, uint8_t type1, uint8_t type3, const std::string& d0, const std::string& d1,
                  const std::string& d3) {
    std::string packet;
    packet += static_cast<char>(delta);
    packet += static_cast<char>(type0 | (type1 << 4));
    packet += static_cast<char>(type3);
    packet += static_cast<char>(d0.size());
    packet += static_cast<char>(d1.size());
    return packet + d0 + d1 + d3;
}

TEST_F(DistScripted, MultiInputPacketsForFourPlayersAtSlotTwo) {
    NetGameDistMultiSetup(dist_, 2, 4);
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_EQ(Local("L" + std::to_string(frame)), 1);
    ASSERT_EQ(script_.sent.size(), 5u);
    EXPECT_EQ(script_.sent[0].first, 3) << "single-input kind";
    EXPECT_EQ(script_.sent[0].second, std::string("\x02L0", 3)) << "type byte, then the data";

    script_.incoming.push_back({4, Multi(1, 2, 9, 2, "AAA", "", "DDDD")});
    script_.incoming.push_back({4, Multi(0, 2, 2, 2, "a", "b", "d")});
    script_.incoming.push_back({4, Multi(3, 2, 2, 2, "x", "y", "z")});
    ASSERT_EQ(Query(), 1);
    EXPECT_EQ(types_[0], 2);
    EXPECT_EQ(Data(0), "AAA");
    EXPECT_EQ(types_[1], 1) << "type 9 without 'crcs' comes back as 1";
    EXPECT_EQ(lengths_[1], 0);
    EXPECT_EQ(Data(3), "DDDD") << "the last entry takes the remainder";
    EXPECT_EQ(Data(2), "L0");
    EXPECT_EQ(types_[2], 2) << "no checksum bit for the local type without 'crcs'";

    ASSERT_EQ(Query(), 2);
    EXPECT_EQ(types_[2], 1) << "delta 0: nothing of ours was consumed";
    EXPECT_EQ(lengths_[2], 0);
    ASSERT_EQ(Query(), 3);
    EXPECT_EQ(Data(2), "L3") << "delta 3 skips two local inputs";
    EXPECT_EQ(Data(3), "z");
    EXPECT_EQ(Query(), 0);
}

TEST_F(DistScripted, ChecksumRequestsAndMultiPacketsThatDoNotFit) {
    NetGameDistMultiSetup(dist_, 2, 4);
    NetGameDistControl(dist_, TavvyFourCC("crcs"), 1);
    ASSERT_EQ(Local("L0"), 1);
    ASSERT_EQ(Local("L1"), 1);
    std::string overrun = Multi(1, 2, 2, 2, "aa", "bb", "");
    overrun[3] = 9;  // the first size claims more than the packet holds
    script_.incoming.push_back({4, overrun});
    script_.incoming.push_back({4, std::string("\x01\x22", 2)});  // cut before its size fields
    script_.incoming.push_back({4, Multi(1, 2, 9, 2, "A", "", "D")});
    ASSERT_EQ(Query(), 1) << "the malformed packets were refused, the good one released";
    EXPECT_EQ(types_[1], 9) << "kept with 'crcs'";
    EXPECT_EQ(types_[2], 2 | NETGAMEDIST_TYPE_CRC) << "the local type asks for the checksum too";
    EXPECT_EQ(Data(2), "L0");
    EXPECT_EQ(Query(), 0);
}

TEST_F(DistScripted, SixtyTwoUnconsumedLocalInputsAtMost) {
    for (int frame = 0; frame < 62; ++frame)
        ASSERT_EQ(Local("f"), 1) << "frame " << frame;
    EXPECT_EQ(Local("f"), -2);
    char text[64];
    NetGameDistGetErrorText(dist_, text, sizeof(text));
    EXPECT_STREQ(text, "'?cws' failure.");
    EXPECT_EQ(NetGameDistControl(dist_, TavvyFourCC("plat"), 0), 62);
    EXPECT_EQ(Local("x", 1), -3) << "type 1 is the server's";
    EXPECT_EQ(Local("x", 4), -3);
}

TEST_F(DistScripted, FlowUpdatesAndPeerFrames) {
    NetGameDistControl(dist_, TavvyFourCC("lrcv"), 1);
    NetGameDistControl(dist_, TavvyFourCC("lcrc"), 0x01020304);
    script_.incoming.push_back({9, std::string("\x01\x00\x01\xAA\xBB\xCC\xDD", 7)});
    script_.incoming.push_back({3, std::string("\x02peer", 5)});
    EXPECT_EQ(NetGameDistUpdate(dist_), 0);
    ASSERT_FALSE(script_.sent.empty());
    EXPECT_EQ(script_.sent.back().first, 9);
    EXPECT_EQ(script_.sent.back().second, std::string("\x00\x01\x01\x01\x02\x03\x04", 7));
    EXPECT_EQ(NetGameDistControl(dist_, TavvyFourCC("rsnd"), 0), 1);
    EXPECT_EQ(NetGameDistControl(dist_, TavvyFourCC("rcrc"), 0), 1);
    EXPECT_EQ(static_cast<uint32_t>(NetGameDistControl(dist_, TavvyFourCC("rcrc"), 1)), 0xAABBCCDDu);
    EXPECT_EQ(NetGameDistControl(dist_, TavvyFourCC("rcrc"), 0), 0) << "taken once";
    EXPECT_EQ(Query(), 0) << "a peer's input waits for our own";
    ASSERT_EQ(Local("me"), 1);
    ASSERT_EQ(Query(), 1);
    EXPECT_EQ(Data(0), "me");
    EXPECT_EQ(Data(1), "peer");
}

TEST_F(DistScripted, InputCheckPacesByTheWindow) {
    NetGameDistInputRate(dist_, 33);
    script_.stats.late = 100;
    NetGameDistUpdate(dist_);  // keeps the status record
    int32_t delay = -1;
    int32_t ready = -1;
    NetGameDistInputCheck(dist_, &delay, &ready);
    EXPECT_EQ(NetGameDistControl(dist_, TavvyFourCC("wind"), 0), 4) << "(late + rate) / rate";
    EXPECT_EQ(delay, 10) << "nothing says the partner receives yet";
    EXPECT_EQ(ready, 0);
    NetGameDistControl(dist_, TavvyFourCC("maxi"), 3);
    script_.stats.late = 1000;
    tavvytest::UdpNow() += 40;
    NetGameDistInputCheck(dist_, nullptr, nullptr);
    EXPECT_EQ(NetGameDistControl(dist_, TavvyFourCC("wind"), 0), 3) << "clamped to the largest window";
    script_.incoming.push_back({9, std::string("\x01\x01", 2)});
    script_.incoming.push_back({3, std::string("\x02in", 3)});
    NetGameDistUpdate(dist_);
    NetGameDistInputCheck(dist_, &delay, &ready);
    EXPECT_GE(delay, 0);
    EXPECT_LE(delay, 66) << "at most two input periods to the next send";
    EXPECT_EQ(ready, 1);
}

// Stream messages handed to a receive callback, as "sender:kind:data".
std::vector<std::string> g_streamGot;
void RecordStream(NetGameDistStreamT*, int32_t sender, int32_t kind, const void* data, int32_t length) {
    g_streamGot.push_back(std::to_string(sender) + ":" + std::to_string(kind) + ":" +
                          std::string(static_cast<const char*>(data), static_cast<size_t>(length)));
}

// Merges a new input whose data starts with 'm'; records every offer.
std::vector<std::string> g_offers;
int32_t MergeMarked(NetGameDistRefT*, const uint8_t* previous, int32_t previousLength, uint8_t previousType,
                    const uint8_t* next, int32_t nextLength, uint8_t nextType) {
    g_offers.push_back(std::to_string(previousType) + std::string(reinterpret_cast<const char*>(previous),
                                                                  static_cast<size_t>(previousLength)) +
                       "|" + std::to_string(nextType) +
                       std::string(reinterpret_cast<const char*>(next), static_cast<size_t>(nextLength)));
    return nextLength > 0 && next[0] == 'm' ? 1 : 0;
}

class DistServerMerge : public DistScripted {
protected:
    void SetUp() override {
        DistScripted::SetUp();
        g_offers.clear();
        NetGameDistSetServer(dist_, 1);
        NetGameDistSetDropProc(dist_, MergeMarked);
    }
    // The partner's inputs released in order (slot 1 of two).
    std::vector<std::string> Drain() {
        std::vector<std::string> frames;
        for (int guard = 0; guard < 70 && Query() > 0; ++guard)
            frames.push_back(std::to_string(types_[1]) + Data(1));
        return frames;
    }
};

TEST_F(DistServerMerge, MergeReplacesThePreviousEntryAndRefusalKeepsBoth) {
    script_.incoming.push_back({3, std::string("\x02" "a1")});
    script_.incoming.push_back({3, std::string("\x03" "m2")});  // merged into a1
    script_.incoming.push_back({3, std::string("\x02" "b3")});  // refused: kept beside m2
    EXPECT_EQ(NetGameDistUpdate(dist_), 0);
    EXPECT_EQ(g_offers, (std::vector<std::string>{"2a1|3m2", "3m2|2b3"}))
        << "the first input had nothing to merge into; each later one meets the newest entry";
    EXPECT_EQ(NetGameDistControl(dist_, TavvyFourCC("?inp"), 0), 2) << "a merge takes no entry";
    EXPECT_EQ(Drain(), (std::vector<std::string>{"3m2", "2b3"}));
    EXPECT_EQ(NetGameDistGetError(dist_), 0);

    // Consumed inputs are never merged into.
    script_.incoming.push_back({3, std::string("\x02" "m4")});
    NetGameDistUpdate(dist_);
    EXPECT_EQ(g_offers.size(), 2u) << "the queue was empty: nothing to offer";
    EXPECT_EQ(Drain(), (std::vector<std::string>{"2m4"}));
}

TEST_F(DistServerMerge, NoMergeInThePeerRoleOrOnceAMultiPacketArrived) {
    NetGameDistSetServer(dist_, 0);
    ASSERT_EQ(Local("L0"), 1);
    ASSERT_EQ(Local("L1"), 1);
    script_.incoming.push_back({3, std::string("\x02" "a")});
    script_.incoming.push_back({3, std::string("\x02" "m")});
    NetGameDistUpdate(dist_);
    EXPECT_TRUE(g_offers.empty()) << "peer role";
    EXPECT_EQ(Drain(), (std::vector<std::string>{"2a", "2m"}));

    NetGameDistSetServer(dist_, 1);
    script_.incoming.push_back({4, std::string("\x01\x02x", 3)});  // two players: delta, types, data
    NetGameDistUpdate(dist_);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"2x"}));
    script_.incoming.push_back({3, std::string("\x02" "a")});
    script_.incoming.push_back({3, std::string("\x02" "m")});
    NetGameDistUpdate(dist_);
    EXPECT_TRUE(g_offers.empty()) << "a multi-input packet arrived before";
}

TEST_F(DistServerMerge, FullQueueAfterARefusedMergeOverflows) {
    for (int input = 0; input < 63; ++input)
        script_.incoming.push_back({3, "\x02" + std::to_string(input)});
    script_.incoming.push_back({3, std::string("\x02" "mm")});  // merged into the full queue's newest
    script_.incoming.push_back({3, std::string("\x02" "late")});
    script_.incoming.push_back({3, std::string("\x02" "after")});
    EXPECT_EQ(NetGameDistUpdate(dist_), -1);
    EXPECT_EQ(NetGameDistGetError(dist_), -6);
    char text[128];
    NetGameDistGetErrorText(dist_, text, sizeof(text));
    EXPECT_STREQ(text, "NetGameDistUpdate, buffer overflow (queue full).");
    EXPECT_EQ(script_.incoming.size(), 1u) << "receiving stopped at the overflow";
    const std::vector<std::string> frames = Drain();
    ASSERT_EQ(frames.size(), 64u) << "63 queued, then 'after' once there was room";
    EXPECT_EQ(frames[61], "261");
    EXPECT_EQ(frames[62], "2mm") << "the merged input replaced input 62";
    EXPECT_EQ(frames[63], "2after") << "'late' overflowed";

    // Without a drop function a full queue just waits.
    NetGameDistResetError(dist_);
    NetGameDistSetDropProc(dist_, nullptr);
    for (int input = 0; input < 64; ++input)
        script_.incoming.push_back({3, "\x02" + std::to_string(input)});
    EXPECT_EQ(NetGameDistUpdate(dist_), 64);
    EXPECT_EQ(NetGameDistGetError(dist_), 0);
    EXPECT_EQ(script_.incoming.size(), 1u) << "the 64th input waits";
}

// Local echo of held stream kinds ('~' and above) at the update.
TEST_F(DistScripted, HeldStreamMessagesAreDeliveredInOrderAtTheUpdate) {
    std::vector<std::string>& got = g_streamGot;
    got.clear();
    const NetGameDistStreamRecvT record = RecordStream;
    NetGameDistStreamT* stream = NetGameDistCreateStream(dist_, 3, TavvyFourCC("str0"), 256, 1024, 64, record);
    ASSERT_NE(stream, nullptr);
    const int32_t held1 = TavvyFourCC("~ab1");
    const int32_t held2 = TavvyFourCC("~ab2");
    const int32_t edge = 0x7E202020;  // not above the threshold: sent only
    EXPECT_EQ(NetGameDistSendStream(stream, 0, held1, "one", 3), 3);
    EXPECT_EQ(NetGameDistSendStream(stream, 1, edge, "sent", 4), 4);
    EXPECT_EQ(NetGameDistSendStream(stream, 2, held2, "two!", 4), 4);
    EXPECT_EQ(NetGameDistSendStream(stream, 0, held1, "no room for this one", 20), 0)
        << "its held copy does not fit: two 24-byte messages leave 16 of 64 bytes";
    EXPECT_TRUE(got.empty()) << "held until the update";

    NetGameDistUpdate(dist_);
    EXPECT_EQ(got, (std::vector<std::string>{"3:" + std::to_string(held1) + ":one", "3:" + std::to_string(held2) + ":two!"}))
        << "in order, with the stream's player count as sender";
    int chunks = 0;
    for (const auto& sent : script_.sent)
        chunks += sent.first == 1;
    EXPECT_EQ(chunks, 3) << "all three messages went to the partner too";

    // Messages queued after frames were released are still delivered.
    ASSERT_EQ(Local("L0"), 1);
    script_.incoming.push_back({3, std::string("\x02" "p")});
    ASSERT_EQ(Query(), 1);
    got.clear();
    EXPECT_EQ(NetGameDistSendStream(stream, 0, held1, "no room for this one", 20), 20) << "the held space was freed";
    NetGameDistUpdate(dist_);
    EXPECT_EQ(got, (std::vector<std::string>{"3:" + std::to_string(held1) + ":no room for this one"}));
    NetGameDistUpdate(dist_);
    EXPECT_EQ(got.size(), 1u) << "delivered once";
    NetGameDistDestroyStream(dist_, stream);
}

class DistPeers : public tavvytest::ClockedSocketTest {};

TEST_F(DistPeers, TwoPeersReleaseIdenticalFramesThroughALossyRelay) {
    vexortest::RelaySchedule schedule;
    schedule.drop = 0.15;
    schedule.duplicate = 0.1;
    schedule.reorder = 0.1;
    schedule.seed = 29;
    UdpPair pair(schedule, 300, 64);
    ASSERT_TRUE(pair.Open());
    NetGameLinkRefT* links[2] = {NetGameLinkCreate(reinterpret_cast<CommTransportT*>(pair.a), 0, 16384),
                                 NetGameLinkCreate(reinterpret_cast<CommTransportT*>(pair.b), 0, 16384)};
    NetGameDistRefT* dists[2];
    for (int side = 0; side < 2; ++side) {
        dists[side] = NetGameDistCreate(links[side], NetGameLinkStatus, NetGameLinkSend, NetGameLinkRecv, 8192, 8192);
        ASSERT_NE(dists[side], nullptr);
        NetGameDistSetLinkProc(dists[side], NetGameLinkControl);
        NetGameDistMultiSetup(dists[side], side, 2);
        NetGameDistInputRate(dists[side], 33);
    }
    char buffers[2][2][NETGAMEDIST_INPUT_MAX];
    std::vector<std::string> released[2];
    int queued[2] = {0, 0};
    const int frames = 1000;
    tavvytest::RunUntil(
        [&] {
            for (int side = 0; side < 2; ++side) {
                // Each side stays at most a few frames ahead of what it released.
                if (queued[side] < frames && queued[side] < static_cast<int>(released[side].size()) + 8) {
                    const std::string input = "s" + std::to_string(side) + "f" + std::to_string(queued[side]);
                    const int32_t type = 2;
                    const void* data = input.data();
                    const int32_t length = static_cast<int32_t>(input.size());
                    if (NetGameDistInputLocalMulti(dists[side], &type, &data, &length, 0) == 1)
                        ++queued[side];
                }
                NetGameDistUpdate(dists[side]);
                int32_t types[2];
                int32_t lengths[2];
                void* pointers[2] = {buffers[side][0], buffers[side][1]};
                while (NetGameDistInputQueryMulti(dists[side], types, pointers, lengths) > 0) {
                    released[side].push_back(std::string(buffers[side][0], static_cast<size_t>(lengths[0])) + "|" +
                                              std::string(buffers[side][1], static_cast<size_t>(lengths[1])));
                }
            }
            pair.Step();
        },
        [&] { return released[0].size() >= frames && released[1].size() >= frames; });
    ASSERT_EQ(released[0].size(), static_cast<size_t>(frames));
    EXPECT_EQ(released[0], released[1]) << "both peers release the same frames in the same order";
    EXPECT_EQ(released[0][999], "s0f999|s1f999");
    EXPECT_GT(pair.relay->Dropped(), 0) << "the relay really lost datagrams";
    for (int side = 0; side < 2; ++side) {
        NetGameDistDestroy(dists[side]);
        NetGameLinkDestroy(links[side]);
    }
}

TEST_F(DistPeers, StreamMessagesArriveWholeInChunks) {
    UdpPair pair(vexortest::RelaySchedule{}, 300, 64);
    ASSERT_TRUE(pair.Open());
    NetGameLinkRefT* la = NetGameLinkCreate(reinterpret_cast<CommTransportT*>(pair.a), 0, 16384);
    NetGameLinkRefT* lb = NetGameLinkCreate(reinterpret_cast<CommTransportT*>(pair.b), 0, 16384);
    NetGameDistRefT* da = NetGameDistCreate(la, NetGameLinkStatus, NetGameLinkSend, NetGameLinkRecv, 4096, 4096);
    NetGameDistRefT* db = NetGameDistCreate(lb, NetGameLinkStatus, NetGameLinkSend, NetGameLinkRecv, 4096, 4096);
    std::vector<std::string>& got = g_streamGot;
    got.clear();
    const NetGameDistStreamRecvT record = RecordStream;
    NetGameDistStreamT* sa = NetGameDistCreateStream(da, 2, TavvyFourCC("str0"), 1024, 1024, 1024, record);
    NetGameDistStreamT* sb = NetGameDistCreateStream(db, 2, TavvyFourCC("str0"), 1024, 1024, 1024, record);
    EXPECT_EQ(NetGameDistCreateStream(db, 2, TavvyFourCC("str0"), 1024, 1024, 1024, record), nullptr) << "ids are unique";
    const std::string big(700, 'm');
    EXPECT_EQ(NetGameDistSendStream(sa, 1, TavvyFourCC("chat"), big.data(), static_cast<int32_t>(big.size())), 700);
    EXPECT_EQ(NetGameDistSendStream(sa, 1, TavvyFourCC("chat"), "hi", -1), 3);
    EXPECT_EQ(NetGameDistSendStream(sa, 1, 0, big.data(), 1024), -2) << "not below the largest message";
    tavvytest::RunUntil(
        [&] {
            NetGameDistUpdate(da);
            NetGameDistUpdate(db);
            pair.Step();
        },
        [&] { return got.size() >= 2; });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "1:" + std::to_string(TavvyFourCC("chat")) + ":" + big) << "reassembled from 200-byte chunks";
    EXPECT_EQ(got[1], "1:" + std::to_string(TavvyFourCC("chat")) + ":" + std::string("hi\0", 3));
    NetGameDistDestroyStream(da, sa);
    NetGameDistDestroyStream(db, sb);
    NetGameDistDestroy(da);
    NetGameDistDestroy(db);
    NetGameLinkDestroy(la);
    NetGameLinkDestroy(lb);
}

}  // namespace
