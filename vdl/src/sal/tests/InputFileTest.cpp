// Whole reads of outside files: only regular files within the limit, the
// others refused without blocking; outside bytes escaped for messages.
#include "sal/platform/InputFile.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "vdltest/TempDir.h"

namespace {

using vdl::sal::EInputFile;
using vdl::sal::PrintableText;
using vdl::sal::ReadInputFile;

// Each kind of file is made once in a fresh folder, then one table asks for it with a limit and
// compares the result together with the bytes or the reason.
TEST(InputFile, OnlyRegularFilesWithinTheLimitAreRead) {
    vdltest::TempDir folder;
    const std::string dir = folder.Path();
    std::ofstream(dir + "ten.txt") << "0123456789";
    std::ofstream(dir + "empty.txt");
    // symlink does not look at its target, so both links can be made here. Only the first has a
    // file behind it; the second must be refused by name and not be taken for an absent file.
    ASSERT_EQ(symlink((dir + "ten.txt").c_str(), (dir + "link.txt").c_str()), 0);
    ASSERT_EQ(symlink((dir + "gone.txt").c_str(), (dir + "dangling.txt").c_str()), 0);
    // No process ever opens this FIFO for writing, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "folder").c_str(), 0700), 0);
    // A socket bound in the folder (short relative path: sun_path is small).
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir + "sock";
    // The comparison is strict because the terminating zero needs a place too; a longer path would
    // be cut by snprintf and bound under another name.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // The last field is the content for READ, the message for REFUSED and empty for ABSENT. The
    // limit is inclusive: ten bytes pass at 10 and are refused at 9, and an empty file passes even
    // at 0.
    const struct {
        std::string path;
        size_t limit;
        EInputFile result;
        std::string bytesOrReason;
    } cases[] = {
        {dir + "ten.txt", 10, EInputFile::READ, "0123456789"},
        {dir + "ten.txt", 9, EInputFile::REFUSED, "is larger than 9 bytes"},
        {dir + "empty.txt", 0, EInputFile::READ, ""},
        {dir + "link.txt", 64, EInputFile::READ, "0123456789"},
        {dir + "missing.txt", 64, EInputFile::ABSENT, ""},
        {dir + "dangling.txt", 64, EInputFile::REFUSED, "is a link to " + dir + "gone.txt, which does not exist"},
        {dir + "fifo", 64, EInputFile::REFUSED, "is a FIFO, not a regular file"},
        {dir + "folder", 64, EInputFile::REFUSED, "is a folder, not a regular file"},
        {dir + "sock", 64, EInputFile::REFUSED, "is a socket, not a regular file"},
        {"/dev/zero", 1024 * 1024, EInputFile::REFUSED, "is a character device, not a regular file"},
        {dir + "ten.txt/below", 64, EInputFile::REFUSED, "cannot be read: Not a directory"},
        {"", 64, EInputFile::REFUSED, "the path is empty"},
    };
    for (const auto& c : cases) {
        // The old text makes a read that forgets to clear its output visible, for absent and
        // refused paths as well as for the empty file.
        std::string bytes = "left over", error;
        const EInputFile result = ReadInputFile(c.path.c_str(), c.limit, bytes, error);
        EXPECT_EQ(int(result), int(c.result)) << c.path << ": " << error;
        EXPECT_EQ(result == EInputFile::REFUSED ? error : bytes, c.bytesOrReason) << c.path;
        if (result != EInputFile::READ) {
            EXPECT_TRUE(bytes.empty()) << c.path << ": nothing read is handed on";
        }
    }
    close(listener);
}

// The file has 65537 bytes, one more than 64 KiB. The limit of 65536 is a whole number of KiB and
// is named in that unit, where the limit of 9 above is named in bytes.
TEST(InputFile, MegabyteLimitsInTheirUnits) {
    vdltest::TempDir folder;
    const std::string path = folder.Path() + "big.bin";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the first read.
    std::ofstream(path) << std::string(64 * 1024 + 1, 'x');
    std::string bytes, error;
    EXPECT_EQ(int(ReadInputFile(path.c_str(), 64 * 1024, bytes, error)), int(EInputFile::REFUSED));
    EXPECT_EQ(error, "is larger than 64 KiB");
    EXPECT_EQ(int(ReadInputFile(path.c_str(), 1024 * 1024, bytes, error)), int(EInputFile::READ)) << error;
    EXPECT_EQ(bytes.size(), 64u * 1024u + 1u);
}

// The limit counts bytes of the input, not of the escaped text: at 3, "ab" and the first byte of
// the next character are kept, and that lone byte is then escaped.
TEST(InputFile, PrintableTextEscapesWhatATerminalWouldNotShow) {
    // A text with a zero inside needs its length given, or it would end there. Some literals are
    // split in two because a hex escape takes in every hex digit that follows it.
    const struct {
        std::string text;
        size_t limit;
        const char* shown;
    } cases[] = {
        {"plain words 123", 200, "plain words 123"},
        {std::string("a\0b", 3), 200, "a\\0b"},
        {"tab\tcr\rlf\n", 200, "tab\\tcr\\rlf\\n"},
        {"\x1b[31mred", 200, "\\x1b[31mred"},
        {"back\\slash", 200, "back\\\\slash"},
        {"\x7f", 200, "\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", 200, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xff\xfe", 200, "\\xff\\xfe"},
        {"\xc3", 200, "\\xc3"},                    // a character cut short
        {"\xc0\xaf", 200, "\\xc0\\xaf"},           // an overlong '/'
        {"\xed\xa0\x80", 200, "\\xed\\xa0\\x80"},  // a surrogate
        {"abcdef", 3, "abc..."},
        {"ab\xc3\xa9", 3, "ab\\xc3..."},  // the cut splits the character
        {"\xef\xbb\xbf"
         "10",
         200, "\\ufeff10"},  // a byte-order mark
        {"a\xe2\x80\xae"
         "cba",
         200, "a\\u202ecba"},                  // a right-to-left override
        {"x\xe2\x80\x8by", 200, "x\\u200by"},  // a zero-width space
        {"\xc2\x9b"
         "31m",
         200, "\\u009b31m"},                            // a C1 control sequence introducer
        {"\xc2\xa0\xc2\xae", 200, "\xc2\xa0\xc2\xae"},  // a no-break space and a registered sign stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableText(c.text, c.limit), c.shown) << c.shown;
    }
}

}  // namespace
