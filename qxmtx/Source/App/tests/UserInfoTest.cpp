// The user record: archive round trips, held messages and crash-safe saves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

#include "MtxTestSupport.h"
#include "QXMTX_Globals.h"
#include "QXMTX_UserInfo.h"
#include "vdltest/TempDir.h"

namespace {

using nlohmann::json;

// The title follows from the id, "t5" for 5, so a message read back can be recognised by its
// title.
std::shared_ptr<QXMTX_Message> MakeMessage(int32_t id) {
    auto message = std::make_shared<QXMTX_Message>();
    message->messageId = id;
    message->hasMessageId = true;
    message->title = "t" + std::to_string(id);
    return message;
}

// The numbers all differ, so two fields archived under each other's key would show. m_bMarketOpt
// is left alone to prove that an unset flag comes back false.
TEST(UserInfo, ArchiveRoundTripKeepsEveryArchivedField) {
    QXMTX_UserInfo record;
    record.m_iQXUID = 4321;
    record.m_iAnonQXUID = -2;
    record.m_iHWID = 1234;
    record.m_iAppProdId = 55;
    record.m_iAppSellId = 77;
    record.m_iKVBId = 9;
    record.m_bUserRegistered = true;
    record.m_BundleId = "com.example";
    record.m_LangCode = "fr";
    record.m_DeviceToken = "<abcd>";
    record.m_ListLastUpdatedTime = 1234.5;
    record.hasTrackingData = true;
    record.m_TrackingData["10000-1-S"].eventType = "10000";
    record.hasEventsCounter = true;
    record.m_EventsCounter["10000"] = "1";
    record.m_bUserLoggingDisabled = true;
    record.m_DisabledEvents = {30000, 30001};
    record.addMessage(MakeMessage(5));
    // 3 is not the id of the held message, since an excluded id would be refused by addMessage.
    record.m_ExcludedMessageIds = {3};

    const auto copy = QXMTX_UserInfo::FromArchiveText(record.ArchiveText());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_iQXUID, 4321);
    EXPECT_EQ(copy->m_iAnonQXUID, -2);
    EXPECT_EQ(copy->m_iHWID, 1234);
    EXPECT_EQ(copy->m_iAppSellId, 77);
    EXPECT_EQ(copy->m_iKVBId, 9);
    EXPECT_TRUE(copy->m_bUserRegistered);
    EXPECT_FALSE(copy->m_bMarketOpt);
    EXPECT_EQ(copy->m_LangCode, "fr");
    EXPECT_EQ(copy->m_DeviceToken, "<abcd>");
    EXPECT_DOUBLE_EQ(copy->m_ListLastUpdatedTime, 1234.5);
    EXPECT_EQ(copy->m_TrackingData.at("10000-1-S").eventType, "10000");
    EXPECT_EQ(copy->m_EventsCounter.at("10000"), "1");
    EXPECT_TRUE(copy->m_bUserLoggingDisabled);
    EXPECT_EQ(copy->m_DisabledEvents, (std::vector<int32_t>{30000, 30001}));
    ASSERT_EQ(copy->m_Messages.size(), 1u);
    EXPECT_EQ(copy->m_Messages[0]->title, "t5");
    EXPECT_EQ(copy->m_Messages[0]->delegate, nullptr) << "a message read back has no delegate";
    EXPECT_EQ(copy->m_ExcludedMessageIds, std::vector<int32_t>{3});

    // A round trip alone would also pass if writer and reader changed together. Reading the raw
    // text pins the stored form: an array whose first element is an object with text values.
    const json archive = json::parse(record.ArchiveText());
    ASSERT_TRUE(archive.is_array());
    EXPECT_EQ(archive[0]["qxuid"], "4321") << "integers are archived as %d texts";
    EXPECT_EQ(archive[0]["registered"], "1") << "flags are archived as 0 or 1";
}

// The keys are looked up by name, and the password is also searched for in the whole text, which
// would catch it under some other key.
TEST(UserInfo, SecretsAreNeverArchived) {
    QXMTX_UserInfo record;
    record.m_Password = "hunter2";
    record.m_Email = "a@b.c";
    record.m_DOB = "1990-01-01";
    const std::string text = record.ArchiveText();
    for (const char* key : {"passcode", "email", "dob"}) {
        EXPECT_EQ(json::parse(text)[0].count(key), 0u) << key << " must not be archived";
    }
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

// Number texts are read up to the first character that does not fit: "12abc" gives 12 and "abc"
// gives 0. 99999999999 is held at INT32_MAX instead of wrapping round, and a missing "registered"
// reads as false.
TEST(UserInfo, ArchiveReadingTable) {
    struct TCase {
        const char* archive;
        int32_t userId;
        bool registered;
    };
    const TCase cases[] = {
        {R"([{"qxuid":"12abc","registered":"1"}])", 12, true},
        {R"([{"qxuid":"abc","registered":"0"}])", 0, false},
        {R"([{"qxuid":"-5"}])", -5, false},
        {R"([{"qxuid":"99999999999"}])", INT32_MAX, false},
    };
    for (const TCase& test : cases) {
        const auto record = QXMTX_UserInfo::FromArchiveText(test.archive);
        ASSERT_TRUE(record) << test.archive;
        EXPECT_EQ(record->m_iQXUID, test.userId) << test.archive;
        EXPECT_EQ(record->m_bUserRegistered, test.registered) << test.archive;
    }
    // An archive must be an array with an object as its first element. The texts fail at different
    // stages: nothing to parse, no element, no array, an element that is no object, no JSON, and
    // JSON that is cut off.
    for (const char* bad : {"", "[]", "{}", "[1]", "not json", "[{\"qxuid\":"}) {
        EXPECT_FALSE(QXMTX_UserInfo::FromArchiveText(bad)) << "'" << bad << "' is no archive";
    }
}

// A missing list is not an error. It must come back as an empty list that addMessage can use at
// once, not as something absent.
TEST(UserInfo, OldArchiveWithoutListsReadsEmptyListsThatGrow) {
    const auto record = QXMTX_UserInfo::FromArchiveText(R"([{"qxuid":"7"}])");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->m_Messages.empty());
    EXPECT_TRUE(record->m_ExcludedMessageIds.empty());
    EXPECT_TRUE(record->m_DisabledEvents.empty());
    record->addMessage(MakeMessage(1));
    EXPECT_EQ(record->m_Messages.size(), 1u);
}

// A message leaves the record through messageFinished. With true it stays held; with false it is
// removed and its id joins the excluded ids, which is why the same id is refused later.
TEST(UserInfo, MessagesAreHeldOnceAndNeverAfterExclusion) {
    QXMTX_UserInfo record;
    record.addMessage(MakeMessage(4));
    record.addMessage(MakeMessage(4));
    EXPECT_EQ(record.m_Messages.size(), 1u) << "an equal id is not added twice";
    record.m_ExcludedMessageIds.push_back(8);
    record.addMessage(MakeMessage(8));
    EXPECT_EQ(record.m_Messages.size(), 1u) << "an excluded id is refused";

    // Refers to the message that the list holds. It is not used after the removing call below,
    // which drops the record's pointer to it.
    QXMTX_Message& held = *record.m_Messages[0];
    record.messageFinished(held, true);
    EXPECT_EQ(record.m_Messages.size(), 1u) << "keep leaves it first";
    record.messageFinished(*record.m_Messages[0], false);
    EXPECT_TRUE(record.m_Messages.empty());
    // Goes through the archive text, so the refusal of id 4 can only come from what was archived,
    // not from memory.
    const auto restarted = QXMTX_UserInfo::FromArchiveText(record.ArchiveText());
    ASSERT_TRUE(restarted);
    restarted->addMessage(MakeMessage(4));
    EXPECT_TRUE(restarted->m_Messages.empty()) << "after a restart the finished id is still refused";
}

// Adds nothing to the fixture, but GoogleTest does not let TEST and TEST_F share a suite name, and
// UserInfo above is made of plain TESTs.
class UserInfoFileTest : public mtxtest::MtxTest {};

TEST_F(UserInfoFileTest, SavedArchiveIsPrivateAndReloads) {
    MTX_SetLoggingConfig(60, 600, 50);
    MTX_SetQXMobileUId(42);
    MTX_EnterBackground();
    const std::string path = mDocuments.File("ovratracking");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << "the archive is written on background";
    // The mask removes the file type bits that st_mode also holds. What remains must be read and
    // write for the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Plays the part of a restart: after it the id 42 has to come from the file, which the next
    // configuration call loads.
    qxmtx::host::Reset();
    MTX_SetLoggingConfig(60, 600, 50);
    EXPECT_EQ(qxmtx::CheckMTXUserInfo().m_iQXUID, 42) << "the next start loads the record";
}

// Both refused values are just past what an int32_t can tell apart. Cut to 32 bits, 0x100000000
// would become 0 and -0x80000001 would become INT32_MAX, so the range has to be checked before the
// value is narrowed.
TEST_F(UserInfoFileTest, SetUserIdRefusesValuesOutside32Bits) {
    EXPECT_EQ(MTX_SetQXMobileUId(5), 1);
    EXPECT_EQ(MTX_SetQXMobileUId(0x100000000L), 0);
    EXPECT_EQ(MTX_SetAnonQXMobileUId(-0x80000001L), 0);
    EXPECT_EQ(qxmtx::CheckMTXUserInfo().m_iQXUID, 5) << "a refused value changes nothing";
}

// A child saves archives of growing records as fast as it can and is killed
// at a seeded moment; the file then holds the old or the new archive, whole.
TEST(UserInfoCrash, KilledSaveLeavesOldOrNewArchive) {
    vdltest::TempDir folder;
    const std::string path = folder.File("ovratracking");
    // The fixed seed makes the number of saves per run repeatable. Where inside a save the kill
    // lands still depends on scheduling, hence the 20 runs.
    std::mt19937 random(77);
    for (int run = 0; run < 20; ++run) {
        // The child sends one byte through this pipe for each finished save.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With its own copy of the read end open, the child could never notice that the parent
            // is gone: its writes would not fail but block once the pipe was full.
            close(ready[0]);
            QXMTX_UserInfo record;
            for (int i = 1;; ++i) {
                record.m_iQXUID = i;
                // Keeps the list exactly as long as the id is high, so an archive mixed from two
                // saves would contradict itself.
                record.m_ExcludedMessageIds.push_back(i);
                qxmtx::WriteFileAtomically(path, record.ArchiveText());
                const char byte = 1;
                // Written only after the save has returned, so the bytes read by the parent are a
                // lower bound for the saves on disk.
                if (write(ready[1], &byte, 1) != 1) {
                    // _exit skips the exit handlers and buffered output that the child inherited
                    // from the test process.
                    _exit(0);
                }
            }
        }
        // With the parent's write end closed, the read below returns 0 if the child dies early
        // instead of waiting for ever.
        close(ready[1]);
        // Between 1 and 30, never 0, so at least one complete archive exists before the kill.
        const int saves = 1 + static_cast<int>(random() % 30);
        char byte;
        for (int i = 0; i < saves; ++i) {
            ASSERT_EQ(read(ready[0], &byte, 1), 1);
        }
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. Waiting for it ensures
        // that it no longer touches the file when the parent reads it.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);
        std::string text;
        ASSERT_TRUE(qxmtx::ReadWholeFile(path, text));
        const auto record = QXMTX_UserInfo::FromArchiveText(text);
        ASSERT_TRUE(record) << "run " << run << ": the archive is whole";
        // The child keeps saving while the parent counts. After 7 bytes it may be in its ninth
        // save, and the file then holds 8 or 9, so only the lower bound is certain.
        EXPECT_GE(record->m_iQXUID, saves) << "at least the last reported save is there";
        EXPECT_EQ(record->m_ExcludedMessageIds.size(), static_cast<size_t>(record->m_iQXUID));
        // The next run must start without a file, or an archive with a higher id from this run
        // could satisfy its checks.
        unlink(path.c_str());
    }
}

// The module's files in Documents (the archive, the device id, the cached
// page, the login flag) are read whole only when regular and within the cap:
// a FIFO neither blocks nor a device floods the module.
TEST(ModuleFiles, OnlyRegularFilesWithinTheCapAreRead) {
    vdltest::TempDir folder;
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = folder.File("big");
    {
        std::FILE* file = std::fopen(big.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // Seeking to the cap and writing one byte makes the file exactly one byte too long without
        // writing all the bytes before it.
        ASSERT_EQ(std::fseek(file, long(qxmtx::kMaxFileBytes), SEEK_SET), 0);
        std::fputc('x', file);
        std::fclose(file);
    }
    const std::string id = folder.File("mtxdeviceid");
    // Reading a file and accepting its contents are separate results: a trailing newline, a '+'
    // for a '-' and an empty file are all read, yet give no device id. Letters of either case are
    // accepted and returned unchanged. The rows that share a path work because each one rewrites
    // the file.
    const struct {
        std::string path;
        const char* contents;  // written first unless null
        bool read;
        const char* deviceId;
    } cases[] = {
        {id, "0F8FAD5B-D9CB-469F-A165-70867728950E", true, "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {id, "0f8fad5b-d9cb-469f-a165-70867728950e", true, "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {id, "0F8FAD5B-D9CB-469F-A165-70867728950E\n", true, ""},
        {id, "0F8FAD5B+D9CB-469F-A165-70867728950E", true, ""},
        {id, "", true, ""},
        {fifo, nullptr, false, ""},
        {"/dev/zero", nullptr, false, ""},
        {big, nullptr, false, ""},
        {folder.File("missing"), nullptr, false, ""},
    };
    for (const auto& c : cases) {
        if (c.contents != nullptr) {
            std::FILE* file = std::fopen(c.path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs(c.contents, file);
            std::fclose(file);
        }
        // Filled beforehand, so that a failed read must be seen to clear the text and not merely
        // leave it alone.
        std::string bytes = "left over";
        EXPECT_EQ(qxmtx::ReadWholeFile(c.path, bytes), c.read) << c.path;
        if (!c.read) {
            EXPECT_TRUE(bytes.empty()) << c.path;
        }
        // Rows share a path, so the message adds the contents; a null pointer must not be
        // streamed, hence the empty text in its place.
        EXPECT_EQ(qxmtx::ReadDeviceIdFile(c.path), c.deviceId) << c.path << ": " << (c.contents ? c.contents : "");
    }
}

}  // namespace
