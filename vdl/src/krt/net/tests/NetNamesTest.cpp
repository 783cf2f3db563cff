/*
 * Checks the helpers for address names, printable dumps, URL escaping and the on-screen status
 * text against exact results, often with buffers sized to the edge where the terminator still
 * fits. Two tests touch shared state: the ordering test fills the table of this device's addresses
 * by hand and empties it again, and the status test starts the queue manager and registers a GUI,
 * then undoes both.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "krt/net/krtNetNames.h"
#include "sal/net/NetInterfaces.h"

namespace {

using nettest::TName;

// Copies the texts, so a result stays valid when the same list is filled again.
std::vector<std::string> Texts(const vdl::TNetAddressNames& names) {
    std::vector<std::string> texts;
    for (uint32_t index = 0; index < names.size(); ++index) texts.push_back(names[index].GetText());
    return texts;
}

TEST(NetNames, SubnetsAndLocalFirstOrdering) {
    EXPECT_TRUE(vdl::krtNetSameSubRed("192.168.1.5", "192.168.1.77"));
    EXPECT_FALSE(vdl::krtNetSameSubRed("192.168.1.5", "192.168.2.5"));
    EXPECT_FALSE(vdl::krtNetSameSubRed("gamehost", "gamehost"));
    EXPECT_FALSE(vdl::krtNetSameSubRed(nullptr, "1.2.3.4"));

    vdl::sal::FreeAddresses();
    // strdup gives the table heap copies, whose release the test leaves to FreeAddresses below.
    // nextAddr becomes 1 because one entry is filled.
    vdl::sal::ip_names[0] = strdup("192.168.1.12");
    vdl::sal::if_names[0] = strdup("en0");
    vdl::sal::nextAddr = 1;
    vdl::TNetAddressNames names;
    vdl::krtNetFillAddressNameList(names, "10.0.0.9;192.168.1.40;172.16.0.2");
    EXPECT_FALSE(vdl::krtNetShortAddressNameListByLocalFirst(names)) << "none of them is this device";
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"192.168.1.40", "10.0.0.9", "172.16.0.2"}));
    vdl::krtNetFillAddressNameList(names, "10.0.0.9;192.168.1.12");
    EXPECT_TRUE(vdl::krtNetShortAddressNameListByLocalFirst(names));
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"192.168.1.12", "10.0.0.9"}));
    vdl::sal::FreeAddresses();
}

TEST(NetNames, AddressListsSplitAndJoin) {
    vdl::TNetAddressNames names;
    vdl::krtNetFillAddressNameList(names, "a;;b;");
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"a", "", "b"})) << "nothing follows a final separator";
    vdl::krtNetFillAddressNameList(names, std::string(2047, 'x').c_str());
    EXPECT_EQ(names.size(), 1u);
    vdl::krtNetFillAddressNameList(names, std::string(2048, 'x').c_str());
    EXPECT_EQ(names.size(), 0u) << "a text of 2048 bytes does not fit with its terminator";
    vdl::krtNetFillAddressNameList(names, "10.0.0.1;10.0.0.2");
    char joined[12];
    // 12 bytes hold 11 characters and the terminator, so the 17 characters of the full text are
    // cut inside the second address.
    vdl::krtNetFillAddressNameList(joined, sizeof joined, names);
    EXPECT_STREQ(joined, "10.0.0.1;10") << "cut to the buffer";
    vdl::krtNetSocketAddress a("10.0.0.1", 80), b("10.0.0.1", 81), c(std::string(64, 'z').c_str(), 1);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a > b) << "ports are ignored by >";
    EXPECT_STREQ(c.mAddress, "") << "an address of 64 bytes or more stays empty";
}

TEST(NetNames, DumpsAndEncoders) {
    const uint8_t bytes[] = {0x41, 0x0A, 0x7F, 0x20};
    char dump[64];
    // The last two arguments are item count and item size: 2 groups of 2 bytes here, 1 group of 3
    // below.
    EXPECT_STREQ(vdl::krtNetGetPrintableBytes(dump, dump + sizeof dump, bytes, 2, 2), "(A.0a.) (7f. .) ");
    const uint8_t abz[] = {0x41, 0x42, 0x00};
    EXPECT_STREQ(vdl::krtNetGetPrintableBytes(dump, dump + sizeof dump, abz, 1, 3), "(A.B.00.) ");
    EXPECT_STREQ(vdl::krtNetGetPrintableBytes(dump, dump + sizeof dump, abz, 0, 3), "");

    // mSize counts the terminator: %61%20%62 has 9 characters and needs 10. With 9, the third
    // escape is left out whole rather than cut in the middle.
    struct TRow {
        bool mEveryByte;
        const char* mText;
        int mSize;
        const char* mOut;
        bool mResult;
    } rows[] = {
        {true, "a b", 10, "%61%20%62", true},  {true, "a b", 9, "%61%20", false},
        {false, "a>b", 16, "a%3Eb", true},     {false, "abcdefg", 5, "abcd", false},
        {false, "x y@z", 16, "x%20y%40z", true},
    };
    for (const TRow& row : rows) {
        char out[32];
        const bool result = row.mEveryByte ? vdl::krtNetMakeSafeURL(out, row.mSize, row.mText)
                                           : vdl::krtNetMakeSafeURL_old(out, row.mSize, row.mText);
        EXPECT_EQ(result, row.mResult) << row.mText << " in " << row.mSize;
        EXPECT_STREQ(out, row.mOut) << row.mText << " in " << row.mSize;
    }
}

TEST(NetNames, StatusTextDrawsForItsTimeAndUpdates) {
    ASSERT_TRUE(vdl::krt::QueueManagerInit());
    nettest::HandClock clock;
    tasktest::RecordingGui gui;
    vdl::krt::dbg::AddGuiDebug(&gui);
    vdl::krtNetPrintState("joining", 100);
    nettest::Pump(30, 1);
    EXPECT_EQ(gui.texts.size(), 30u) << "still under 100 ms";
    nettest::Pump(100, 1);
    const size_t drawn = gui.texts.size();
    nettest::Pump(10, 1);
    EXPECT_EQ(gui.texts.size(), drawn) << "finished after 100 ms and 25 updates";
    ASSERT_FALSE(gui.texts.empty());
    EXPECT_EQ(gui.texts[0].text, "joining");
    EXPECT_EQ(gui.texts[0].x, 10.0f);
    // gui is a local object, so it has to be unregistered before the test returns.
    vdl::krt::dbg::AddGuiDebug(nullptr);
    vdl::krt::QueueManagerEnd();
}

}  // namespace
