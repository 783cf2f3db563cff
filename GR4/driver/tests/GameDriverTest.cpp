/*
 * Starts the built game driver as a separate process and judges it from outside, by its exit code,
 * its printed text and the files it leaves in the write folder. The usual path is a fresh
 * temporary folder, a run through RunGame with that folder as the write folder, then ReadFile and
 * string or pixel checks on the log, the saved settings or the screenshots. The signal test forks
 * the program itself because it needs the process id. In these tests 0 means a finished run, 1 a
 * failed start or a failed write, 2 refused options, input or folders, and 128 plus the signal
 * number a stopped run. The packaged content folder is shared and only read; tests that need a
 * damaged or partial package build one in a temporary folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "krt/io/CPackagerFileSystem.h"
#include "vdltest/TempDir.h"

using namespace vdl;

namespace {
struct RunResult {
    // -1 when no pipe could be opened or the shell did not exit by itself, so it equals none of
    // the codes the tests expect.
    int exitCode;
    // Standard output and standard error together, as the program wrote them into the one pipe.
    std::string output;
};

// `environment` goes before the program, as in "env -u DISPLAY"; the test
// scene's runs take the test driver, VDL_GAME_TESTMODES_PATH.
RunResult RunGame(const std::string& arguments, const std::string& environment = "",
                  const char* program = VDL_GAME_PATH) {
    // `environment` is plain shell text in front of the program, so it can be an "env -u" prefix,
    // a "cd folder &&" or a "trap ...; ulimit ...;" whose effect the program inherits. The shell
    // splits the arguments at blanks, so a path among them must hold none.
    const std::string command = environment + " " + std::string(program) + " " + arguments + " 2>&1";
    RunResult result{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 256> buffer;
    // A line longer than 255 characters arrives in pieces that are joined again here. The pipe is
    // read to its end before pclose, which waits for the program: a program blocked on a full pipe
    // would not end.
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        result.output += buffer.data();
    }
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code: an exit with 2 is status 512 on Linux, from
    // which WEXITSTATUS takes the 2.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Returns "" for a file that cannot be opened as well as for an empty one. Tests use that to show
// that a file was not written, and print the text in their messages without a check first.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

// Needs the test driver, since the product refuses --test-scene; the empty string only fills the
// environment's place to reach the program parameter.
TEST(GameDriver, HeadlessRunEndsWithZeroAndWritesTheLog) {
    vdltest::TempDir write;
    const std::string shot = write.Path() + "shot.ppm";
    const RunResult run = RunGame(std::string("--frames 600 --test-scene --content ") + VDL_CONTENT_DIR +
                                      " --write " + write.Path() + " --screenshot " + shot,
                                  "", VDL_GAME_TESTMODES_PATH);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string log = ReadFile(write.Path() + "vdl_log.txt");
    EXPECT_NE(log.find("engine started"), std::string::npos) << log;
    // The device is upright, 320 x 480, while the game plays turned, 480 x 320. Screenshots keep
    // the device's orientation, which is why their headers say 320 480.
    EXPECT_NE(log.find("display 320 x 480 (oriented 480 x 320)"), std::string::npos) << log;
    EXPECT_NE(log.find("ending after 600 frames"), std::string::npos) << log;
    EXPECT_NE(run.output.find("vdl_log.txt"), std::string::npos) << "says where the log went";
    // The first frame as the display's framebuffer held it: cleared to the
    // test scene's colour, top-left pixel.
    const std::string image = ReadFile(shot);
    const std::string header = "P6\n320 480\n255\n";
    // 15 bytes of header and 460800 bytes of pixels, 460815 together. The assertion stops the test
    // here, so the indexing below stays inside the picture.
    ASSERT_EQ(image.size(), header.size() + 320u * 480u * 3u) << run.output;
    EXPECT_EQ(image.compare(0, header.size(), header), 0);
    // The three bytes are the red, green and blue of CDemoScene::kClearColour. The cast is needed
    // where char is signed: 204 would otherwise read as -52.
    EXPECT_EQ(static_cast<uint8_t>(image[header.size()]), 51);
    EXPECT_EQ(static_cast<uint8_t>(image[header.size() + 1]), 102);
    EXPECT_EQ(static_cast<uint8_t>(image[header.size() + 2]), 204);
}

TEST(GameDriver, WithoutANewsServiceTheLogSaysSoOnceAndWarnsOfNoConnection) {
    // No bundle key names a news service: the module says so once, sends
    // nothing and so warns of no failed connection; the device's language
    // is logged with what it is.
    vdltest::TempDir write;
    // With the four language variables removed, the language the driver finds does not depend on
    // the shell that started the tests.
    const RunResult run = RunGame(std::string("--frames 600 --content ") + VDL_CONTENT_DIR + " --write " +
                                      write.Path(),
                                  "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string log = ReadFile(write.Path() + "vdl_log.txt");
    const std::string told = "no news service configured";
    const size_t first = log.find(told);
    EXPECT_NE(first, std::string::npos) << log;
    // The second search starts one character after the first hit. Had there been no hit, npos + 1
    // wraps to 0 and the whole log is searched again, which finds nothing either.
    EXPECT_EQ(log.find(told, first + 1), std::string::npos) << "said once:\n" << log;
    EXPECT_EQ(log.find("live server"), std::string::npos) << log;
    EXPECT_EQ(log.find("Connection error"), std::string::npos) << log;
    EXPECT_EQ(log.find("\nen\n"), std::string::npos) << "a bare language line:\n" << log;
    EXPECT_NE(log.find("device language en\n"), std::string::npos) << log;
}

TEST(GameDriver, TheProductHasNoTestScene) {
    // vdl-game refuses the picture tests' scene before it starts anything:
    // no log, no settings in the write folder.
    vdltest::TempDir write;
    // No program is named, so RunGame takes VDL_GAME_PATH, the driver without the test scene.
    const RunResult run =
        RunGame(std::string("--frames 2 --test-scene --content ") + VDL_CONTENT_DIR + " --write " + write.Path());
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("--test-scene: this driver has no test scene"), std::string::npos) << run.output;
    // An empty result covers both a log that was not created and one that holds nothing.
    EXPECT_EQ(ReadFile(write.Path() + "vdl_log.txt"), "");
}

TEST(GameDriver, FirstFrameShowsTheDemoLevel) {
    // Frame 1 of two runs of the test scene: its level drawn through the
    // "Default" scene drawer covers part of the picture beside the clear
    // colour and the moving square, nearly the same in both runs (no
    // animation time before frame 1; a few pixels of the skinned rope vary
    // between runs).
    std::string images[2];
    for (std::string& image : images) {
        // A folder for each run, so that the second cannot load settings the first one saved.
        vdltest::TempDir write;
        const std::string shot = write.Path() + "shot.ppm";
        const RunResult run = RunGame(std::string("--frames 2 --test-scene --content ") + VDL_CONTENT_DIR + " --write " +
                                          write.Path() + " --screenshot " + shot,
                                      "", VDL_GAME_TESTMODES_PATH);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(ReadFile(write.Path() + "vdl_log.txt").find("scene/demo/level.bin shown"), std::string::npos);
        image = ReadFile(shot);
    }
    const std::string header = "P6\n320 480\n255\n";
    ASSERT_EQ(images[0].size(), header.size() + 320u * 480u * 3u);
    ASSERT_EQ(images[0].size(), images[1].size());
    size_t differing = 0, first = 0;
    for (size_t i = header.size(); i < images[0].size(); ++i) {
        // The counter goes up only on a differing byte, and `first` is set on the first of them.
        // Dividing the byte offset by 3 gives the pixel: offset 961 is pixel 320, printed below as
        // (0, 1).
        if (images[0][i] != images[1][i] && differing++ == 0) first = (i - header.size()) / 3;
    }
    // The bound is 2304 of the 460800 colour bytes. Bytes are counted, not pixels, so a pixel that
    // differs in all three channels counts three times.
    EXPECT_LE(differing, 320u * 480u * 3u / 200u)
        << "frame 1 is the same picture every run within half a percent; first differing pixel (" << first % 320
        << ", " << first / 320 << ")";
    int level = 0;
    for (size_t i = header.size(); i + 2 < images[0].size(); i += 3) {
        const uint8_t r = uint8_t(images[0][i]), g = uint8_t(images[0][i + 1]), b = uint8_t(images[0][i + 2]);
        // The clear colour and the square's colour are matched exactly; a pixel blended with
        // either of them counts for the level.
        const bool clear = r == 51 && g == 102 && b == 204, square = r == 255 && g == 204 && b == 0;
        if (!clear && !square) ++level;
    }
    // A twentieth of the 153600 pixels is 7680.
    EXPECT_GT(level, 320 * 480 / 20) << "the level's objects cover at least a twentieth of the picture";
}

TEST(GameDriver, SavesTheSettingsFileInTheWriteFolderAtExit) {
    vdltest::TempDir write;
    // The folder starts empty, so a settings file found afterwards was written by this run.
    const RunResult run = RunGame(std::string("--frames 3 --content ") + VDL_CONTENT_DIR + " --write " +
                                  write.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string settings = ReadFile(write.Path() + "settings.dat");
    // Asserted first so that the comparison of the leading 8 bytes has all of them to look at.
    ASSERT_GE(settings.size(), 8u) << "settings.dat written at exit";
    EXPECT_EQ(settings.compare(0, 8, "1TNQENON"), 0) << "an uncompressed binary resource";
    const std::string log = ReadFile(write.Path() + "vdl_log.txt");
    EXPECT_NE(log.find("state \"Start\" of gui/game.states.bin"), std::string::npos) << log;

    // The next run reads it back.
    const RunResult again = RunGame(std::string("--frames 1 --content ") + VDL_CONTENT_DIR + " --write " +
                                    write.Path());
    // This run was given the same write folder, so the file it loads is the one the first run
    // saved.
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(ReadFile(write.Path() + "vdl_log.txt").find("settings.dat loaded"), std::string::npos);
}

TEST(GameDriver, InputScriptPlaysOrIsRefusedWithTheBadLine) {
    vdltest::TempDir write;
    const std::string script = write.Path() + "script.txt";
    {
        // The block ends the stream's life, so the script is closed and complete before the
        // driver, another process, opens it.
        std::ofstream out(script);
        out << "# the title, OK, the main menu\n"
            << "20 shot " << write.Path() << "title.ppm\n"
            << "100 key down OK\n120 key up OK\n"
            << "150 touch down 240 160\n160 touch move 250 170\n170 touch up 250 170\n"
            << "400 shot " << write.Path() << "menu.ppm\n";
    }
    const RunResult run = RunGame(std::string("--frames 40 --content ") + VDL_CONTENT_DIR + " --write " +
                                  write.Path() + " --input " + script);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("2 screenshots written"), std::string::npos) << run.output;
    const std::string title = ReadFile(write.Path() + "title.ppm");
    const std::string menu = ReadFile(write.Path() + "menu.ppm");
    // Both pictures are checked by size alone here, as proof that they were written whole; what
    // the title and the main menu show is compared in the test of the three seconds.
    EXPECT_EQ(title.size(), std::string("P6\n320 480\n255\n").size() + 320u * 480u * 3u);
    EXPECT_EQ(menu.size(), title.size());

    {
        std::ofstream out(script);
        out << "10 key down OK\n# fine so far\n20 touch down 600 10\n";
    }
    const RunResult bad = RunGame(std::string("--frames 5 --content ") + VDL_CONTENT_DIR + " --write " +
                                  write.Path() + " --input " + script);
    EXPECT_EQ(bad.exitCode, 2) << bad.output;
    EXPECT_NE(bad.output.find("script.txt: line 3: the touch lies outside the 480 x 320 screen"), std::string::npos)
        << bad.output;
    // The driver reports the frames it ran with a line holding "ran "; its absence shows that the
    // refusal came before the first frame. Other tests below rely on the same text.
    EXPECT_EQ(bad.output.find("ran "), std::string::npos) << "no frame runs";

    // none.txt is never created, so this is the case of a script that does not exist.
    const RunResult missing = RunGame(std::string("--frames 5 --content ") + VDL_CONTENT_DIR + " --write " +
                                      write.Path() + " --input " + write.Path() + "none.txt");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.output.find("none.txt: cannot be read"), std::string::npos) << missing.output;

    // The write folder itself is given as the script. Linux lets a folder be opened for reading
    // and fails only the read, so this case differs from a missing file and has a message of its
    // own.
    const RunResult folder = RunGame(std::string("--frames 5 --content ") + VDL_CONTENT_DIR + " --write " +
                                     write.Path() + " --input " + write.Path());
    EXPECT_EQ(folder.exitCode, 2) << folder.output;
    EXPECT_NE(folder.output.find(write.Path() + ": is a folder"), std::string::npos) << folder.output;
    EXPECT_EQ(folder.output.find("ran "), std::string::npos) << "no frame runs";
}

TEST(GameDriver, TextSpritesAreWrittenOrTheRunFails) {
    vdltest::TempDir write;
    const std::string requests = write.Path() + "texts.txt";
    {
        std::ofstream out(requests);
        // A request is one line: the output file, the font's number, the size, two more words and
        // the text at the end. The line with # in front is a comment.
        out << "# a caption\n" << write.Path() << "hi.pam 0 110x20 center none Hi\n";
    }
    const RunResult run = RunGame(std::string("--frames 1 --content ") + VDL_CONTENT_DIR + " --write " +
                                  write.Path() + " --text-sprites " + requests);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string sprite = ReadFile(write.Path() + "hi.pam");
    // rfind with position 0 can match only at the start, so this is a test for a prefix. The
    // width's value is left open.
    EXPECT_EQ(sprite.rfind("P7\nWIDTH ", 0), 0u) << "a PAM of the text size";
    EXPECT_NE(sprite.find("TUPLTYPE RGB_ALPHA\nENDHDR\n"), std::string::npos);

    // The lines lack the output file, which the loop puts in front, and so each holds a single
    // mistake: a font number the game does not have, or a translation key left empty.
    const struct {
        const char* line;
        const char* error;
    } failures[] = {
        {"9 110x20 center none Hi", "hi.pam: the game has no font 9"},
        {"0 110x20 center none key:", "line 1: key: takes one translation key"},
    };
    for (const auto& failure : failures) {
        {
            std::ofstream out(requests);
            out << write.Path() << "hi.pam " << failure.line << "\n";
        }
        const RunResult failed = RunGame(std::string("--frames 1 --content ") + VDL_CONTENT_DIR + " --write " +
                                         write.Path() + " --text-sprites " + requests);
        // Only a code other than zero is asked for; the message tells the two failures apart.
        EXPECT_NE(failed.exitCode, 0) << failure.line << " is told as a failure: " << failed.output;
        EXPECT_NE(failed.output.find(failure.error), std::string::npos) << failed.output;
    }
    {
        std::ofstream out(requests);
        // The folder none/ does not exist and the driver is expected not to create it, unlike the
        // write folder itself. The request is well formed, so the failure comes from writing the
        // file.
        out << write.Path() << "none/hi.pam 0 110x20 center none Hi\n";
    }
    const RunResult unwritable = RunGame(std::string("--frames 1 --content ") + VDL_CONTENT_DIR + " --write " +
                                         write.Path() + " --text-sprites " + requests);
    EXPECT_EQ(unwritable.exitCode, 1) << unwritable.output;
    EXPECT_NE(unwritable.output.find("none/hi.pam: cannot be written"), std::string::npos) << unwritable.output;
}

// Pixels within 8 per channel of the main menu's gold (214, 176, 64) in a
// PPM screenshot: the edge under its heading's band and the tops of its
// buttons. The title screen and the backdrop hold none.
static size_t MenuGoldPixels(const std::string& image) {
    const std::string header = "P6\n320 480\n255\n";
    // A missing or cut picture counts as 0 gold pixels, which the main menu's check, asking for
    // more than 480, does not accept. It also keeps the index below inside the picture.
    if (image.size() != header.size() + 320u * 480u * 3u) return 0;
    const int gold[3] = {214, 176, 64};
    size_t count = 0;
    for (size_t i = header.size(); i + 2 < image.size(); i += 3) {
        bool near = true;
        // A pixel counts when red is 206 to 222, green 168 to 184 and blue 56 to 72. Going through
        // uint8_t first matters where char is signed, since 214 would read as -42.
        for (int c = 0; c < 3; ++c) near = near && std::abs(int(uint8_t(image[i + c])) - gold[c]) <= 8;
        if (near) ++count;
    }
    return count;
}

TEST(GameDriver, MainMenuFollowsTheTitleAfterThreeSecondsOfFrames) {
    // Frames run on a 1/60 s frame clock: the title shows for 3 s, 180
    // frames, whatever the machine's speed, so frame 240 shows the main menu.
    struct Shot {
        // Frame 170 is about 2.8 s of the frame clock and frame 240 is 4 s, one on either side of
        // the title's 3 s with room to spare.
        unsigned frame;
        std::string image, log;
    } shots[] = {{170, "", ""}, {240, "", ""}};
    for (Shot& shot : shots) {
        vdltest::TempDir write;
        const std::string path = write.Path() + "shot.ppm";
        const std::string frame = std::to_string(shot.frame);
        // The run is as long as the number of the pictured frame, so the log ends where the
        // picture was taken and both describe the same moment.
        const RunResult run = RunGame("--frames " + frame + " --content " + VDL_CONTENT_DIR + " --write " +
                                      write.Path() + " --screenshot " + path + " --screenshot-frame " + frame);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        shot.image = ReadFile(path);
        // State names are case-insensitive names, logged as first spelled.
        shot.log = ReadFile(write.Path() + "vdl_log.txt");
        // The cast comes before tolower because a negative argument is undefined there, and a log
        // may hold bytes above 127.
        for (char& c : shot.log) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_NE(shots[0].log.find("frame 1: state start"), std::string::npos) << shots[0].log;
    EXPECT_EQ(shots[0].log.find("state mainmenu"), std::string::npos) << "still the title at frame 170";
    const size_t entered = shots[1].log.find("state mainmenu");
    ASSERT_NE(entered, std::string::npos) << shots[1].log;
    // Searches backwards from the state's name to the nearest "frame ", the one that opens the
    // same log line. For "frame 181: state mainmenu" the 6 skips "frame ", and atoi stops at the
    // colon with 181.
    const size_t number = shots[1].log.rfind("frame ", entered);
    ASSERT_NE(number, std::string::npos);
    const int frame = std::atoi(shots[1].log.c_str() + number + 6);
    EXPECT_GE(frame, 180) << "not before 3 s of frames";
    EXPECT_LE(frame, 183) << "at the first frames past 3 s";
    EXPECT_EQ(MenuGoldPixels(shots[0].image), 0u) << "the title shows none of the menu's gold";
    // 480 pixels equal one row across the turned screen, so a few stray pixels of a like colour
    // are not enough.
    EXPECT_GT(MenuGoldPixels(shots[1].image), 480u) << "the main menu's gold edge under its heading";
}

TEST(GameDriver, MountsTheCompiledContentPackage) {
    vdltest::TempDir write;
    const RunResult run = RunGame(std::string("--frames 3 --content ") + VDL_CONTENT_DIR + " --write " +
                                  write.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string log = ReadFile(write.Path() + "vdl_log.txt");
    // The log names the package core.pak, although on disk it is a pair, the header core.pakh and
    // the data core.pakd000.
    EXPECT_NE(log.find("core.pak (base folder iphone"), std::string::npos) << log;
    EXPECT_NE(log.find("data/game_info.bin: title \"Vandrel\", version 1, 3 screens"), std::string::npos)
        << "a resource compiled from content/ is read through the package: " << log;
}

TEST(GameDriver, BadSettingsFileIsRefusedWithItsLine) {
    vdltest::TempDir write;
    {
        std::ofstream settings(write.Path() + "vdl_settings.txt");
        // The third line has no equals sign. The two lines before it are valid, so the number in
        // the message must come from counting lines and not from a fixed text.
        settings << "[bundle]\nUIFileSharingEnabled = true\nno equals sign here\n";
    }
    // No content folder is named, since the run is to end at the settings file.
    const RunResult run = RunGame("--frames 1 --write " + write.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("line 3"), std::string::npos) << run.output;

    // A second write folder, because the first already holds a plain file of that name and mkdir
    // would fail on it.
    vdltest::TempDir other;
    mkdir((other.Path() + "vdl_settings.txt").c_str(), 0755);
    const RunResult folder = RunGame("--frames 1 --write " + other.Path());
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_NE(folder.output.find("vdl_settings.txt: is a folder"), std::string::npos) << folder.output;
}

TEST(GameDriver, FailedStartExitsNonZeroWithAClearMessage) {
    vdltest::TempDir write;
    // The content folder named here does not exist, while the write folder does. The log can
    // therefore be opened before the start fails, and the reason is expected in it as well as on
    // the output.
    const RunResult run = RunGame("--frames 5 --content " + write.Path() + "no-such-folder --write " +
                                  write.Path());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("file system cannot be rooted"), std::string::npos) << run.output;
    const std::string log = ReadFile(write.Path() + "vdl_log.txt");
    EXPECT_NE(log.find("cannot be rooted"), std::string::npos) << "the log says it too: " << log;
}

TEST(GameDriver, MissingOrDamagedPackageFailsWithTheReasonOnStandardError) {
    // The header and the data are separate files, so each can be left out or spoiled without the
    // other.
    const std::string package = std::string(VDL_CONTENT_DIR) + "/core.pakh";
    const std::string data = std::string(VDL_CONTENT_DIR) + "/core.pakd000";
    struct Case {
        const char* name;
        // At most one of the two header flags is set in a case: both would write the same file,
        // and the later one would win.
        bool header;  // copy the real header
        bool garbageHeader;
        bool dataFile;
        const char* reason;
    } const cases[] = {
        {"no package", false, false, false, "core.pakh is missing"},
        {"damaged header", false, true, true, "core.pakh is damaged"},
        {"no data file", true, false, false, "damaged: data/game_info.bin cannot be read"},
    };
    for (const Case& c : cases) {
        vdltest::TempDir content;
        vdltest::TempDir write;
        if (c.header) {
            // The stream is a temporary that closes at the end of the statement, so the file is
            // complete when the driver starts. The same form is used for the other small files of
            // these tests.
            std::ofstream(content.Path() + "core.pakh", std::ios::binary) << ReadFile(package);
        }
        if (c.garbageHeader) {
            std::ofstream(content.Path() + "core.pakh", std::ios::binary) << "not a package header";
        }
        if (c.dataFile) {
            std::ofstream(content.Path() + "core.pakd000", std::ios::binary) << ReadFile(data);
        }
        const RunResult run = RunGame("--frames 3 --content " + content.Path() + " --write " +
                                      write.Path());
        // A package that is missing or cannot be read is a failed start, code 1, and not a refused
        // option, code 2. In the case without a data file the header itself is accepted, and the
        // first read from the data fails.
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.name << ": " << run.output;
        EXPECT_EQ(run.output.find("ran "), std::string::npos) << c.name << ": no frames run";
    }
}

namespace {
// A folder path under `base` exactly `length` bytes long, '/' included at the end.
std::string FolderOfLength(const std::string& base, size_t length) {
    // Folders named with the letter d are added until the length is met. A base that already has
    // the length or more comes back unchanged.
    std::string path = base;
    while (path.size() < length) {
        // Bytes still to fill. A component uses its letters and one more byte for the slash, hence
        // the 201 for 200 letters.
        const size_t left = length - path.size();
        // Components of at most 200 bytes; never leave a single byte for the last one.
        size_t take = left > 201 ? 200 : left - 1;
        // Holds for 202 alone: 200 letters and a slash would leave one byte, too little for a
        // letter and its slash. With 150 letters, 51 bytes remain and the next round takes 50. At
        // 201 the full component fits exactly.
        if (left > 201 && left - 201 < 2) {
            take = 150;
        }
        path += std::string(take, 'd') + "/";
    }
    return path;
}
}  // namespace

TEST(GameDriver, WriteFolderIsCreatedOrRefusedWithExitTwo) {
    vdltest::TempDir write;
    // Two levels are missing, so the driver has to create the parent as well as the folder.
    const std::string nested = write.Path() + "new/run/";
    RunResult run = RunGame(std::string("--frames 2 --content ") + VDL_CONTENT_DIR + " --write " +
                            nested);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(ReadFile(nested + "vdl_log.txt").find("ending after 2 frames"), std::string::npos)
        << "a missing write folder is created with its parents";

    // The longest write folder whose "<folder>/" + "/vdl_log.txt" fits 1023 bytes, and one more.
    const std::string longest = FolderOfLength(write.Path(), 1011);
    // 1011 bytes and the 12 of "/vdl_log.txt" make 1023. The assertion keeps a slip in the helper
    // from moving the limit unnoticed.
    ASSERT_EQ(longest.size(), 1011u);
    run = RunGame(std::string("--frames 1 --content ") + VDL_CONTENT_DIR + " --write " + longest);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(ReadFile(longest + "/vdl_log.txt").find("ending after 1 frames"), std::string::npos);
    // One byte more makes 1024, which must be refused instead of cut short.
    const std::string tooLong = FolderOfLength(write.Path(), 1012);
    run = RunGame(std::string("--frames 1 --content ") + VDL_CONTENT_DIR + " --write " + tooLong);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("too long"), std::string::npos) << run.output;

    std::ofstream(write.Path() + "plain") << "x";
    mkdir((write.Path() + "logfolder").c_str(), 0755);
    mkdir((write.Path() + "logfolder/vdl_log.txt").c_str(), 0755);
    mkdir((write.Path() + "full").c_str(), 0755);
    // /dev/full can be opened, but writes to it fail. The expected message names the kind of file,
    // so the driver has to look at what the link leads to before it relies on opening it.
    ASSERT_EQ(symlink("/dev/full", (write.Path() + "full/vdl_log.txt").c_str()), 0);
    // An ordinary folder; only the shell prefix of its case makes the writes fail. The ignored
    // signal is inherited by the program, so a write past the limit returns an error, "File too
    // large", instead of ending the process.
    mkdir((write.Path() + "limited").c_str(), 0755);
    struct Case {
        std::string folder;
        const char* reason;
        const char* shell;  // before the program: a file size limit whose excess fails the write
    } const cases[] = {
        {write.Path() + "plain", "is not a folder", ""},
        {write.Path() + "plain/below", "Not a directory", ""},
        {write.Path() + "logfolder", "could not be written: is a folder, not a regular file", ""},
        {write.Path() + "full", "could not be written: is a character device, not a regular file", ""},
        // The log starts, then its writes fail past one block of 512 bytes.
        {write.Path() + "limited", "could not be written: File too large", "trap '' XFSZ; ulimit -f 1;"},
    };
    for (const Case& c : cases) {
        run = RunGame(std::string("--frames 2 --content ") + VDL_CONTENT_DIR + " --write " + c.folder, c.shell);
        // All five cases are told as a folder that cannot be used, code 2, even the last, where
        // the log could be opened and failed later.
        EXPECT_EQ(run.exitCode, 2) << c.folder << ": " << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.folder << ": " << run.output;
        // A finished run names its log after "; log ", as the test of the log paths checks.
        EXPECT_EQ(run.output.find("; log "), std::string::npos)
            << "no claim that the log went somewhere: " << run.output;
    }
}

TEST(GameDriver, SignalEndsTheRunThroughTheNormalEndAndKeepsTheLog) {
    for (const int number : {SIGINT, SIGTERM}) {
        vdltest::TempDir write;
        // The test sees each line of the log when the driver writes it: each
        // write is an event of the folder's watch.
        const std::string logPath = write.Path() + "vdl_log.txt";
        // Without IN_NONBLOCK the loop that empties the watch would hang on its last read.
        // IN_CLOEXEC keeps the watch out of the driver started below.
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        // The watch is set before the fork, so the log's creation and first lines cannot slip past
        // it.
        ASSERT_GE(inotify_add_watch(watch, write.Path().c_str(), IN_MODIFY | IN_CREATE), 0);
        // This file lies in the watched folder too, so its writes also wake the poll; that costs
        // one more reading of the log and nothing else.
        const std::string errPath = write.Path() + "stderr.txt";
        // Forked here instead of through RunGame, since popen starts a shell and does not tell the
        // id of the program the signal has to reach.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            // The frame count is far beyond what runs during the test, so the signal is what ends
            // the run. With no shell in between, the child's id is the driver's own.
            execl(VDL_GAME_PATH, "vdl-game", "--frames", "100000000", "--content", VDL_CONTENT_DIR,
                  "--write", write.Path().c_str(), static_cast<char*>(nullptr));
            // Reached only when the program could not be started. _exit leaves the test process's
            // exit handlers and buffered output, copied by the fork, alone; 127 differs from both
            // codes expected below.
            _exit(127);
        }
        std::string text;
        // Reads the log until `marker` arrives; the poll bound only keeps a broken driver
        // from hanging the test.
        auto readUntil = [&](const char* marker) {
            // The log is read before each wait. A line written between the reading and the poll
            // leaves its event queued, so the poll returns at once and no line is missed.
            while ((text = ReadFile(logPath)).find(marker) == std::string::npos) {
                pollfd wait = {watch, POLLIN, 0};
                // Two minutes for each wait, not for the whole run. Zero is the time running out
                // and a negative value an error; both give up.
                if (poll(&wait, 1, 120000) <= 0) {
                    return false;
                }
                char events[4096];
                // Empties the queue until the read fails for want of events. What the events say
                // is not looked at: many writes lead to one new reading of the log.
                while (read(watch, events, sizeof events) > 0) {
                }
            }
            return true;
        };
        const bool started = readUntil("engine started");
        // An expectation and not an assertion: the test must go on to the signal and the wait, or
        // the child would keep running after a failure.
        EXPECT_TRUE(started) << "each log line is written at once: " << text;
        // Sent only once the log shows the engine started, so there is a running engine to bring
        // to its end.
        kill(child, number);
        EXPECT_TRUE(readUntil("ending after")) << "the application ends as after its last frame: " << text;
        int status = 0;
        // Collects the child, so the log and the error text are final when they are read below.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(watch);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of the end sequence";
        // The shell's convention: 130 for SIGINT, which is 2, and 143 for SIGTERM, which is 15.
        // The driver returns the code itself, as the assertion above shows that it exited
        // normally.
        EXPECT_EQ(WEXITSTATUS(status), 128 + number);
        EXPECT_NE(ReadFile(errPath).find(number == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"),
                  std::string::npos)
            << ReadFile(errPath);
    }
}

TEST(GameDriver, RemoteConsoleRunsAndAWindowWithoutItsMeansIsRefused) {
    vdltest::TempDir write;
    RunResult run = RunGame(std::string("--frames 1 --remote-console --content ") + VDL_CONTENT_DIR +
                            " --write " + write.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("no remote console"), std::string::npos) << run.output;
    // The text stops before the port's number, so the test holds for whatever port is used.
    EXPECT_NE(ReadFile(write.File("vdl_log.txt")).find("Remote console: listening on 127.0.0.1 port "),
              std::string::npos);

    // With the three variables removed the driver finds no display, even when the tests run on a
    // desktop.
    run = RunGame(std::string("--frames 1 --window --content ") + VDL_CONTENT_DIR + " --write " +
                      write.Path(),
                  "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("window"), std::string::npos) << "says what cannot be had: " << run.output;
    EXPECT_EQ(run.output.find("ran "), std::string::npos) << run.output;
}

TEST(GameDriver, BadOptionsExitWithUsage) {
    // Neither folder is named: the value is refused while the options are read, before a folder
    // matters.
    const RunResult run = RunGame("--frames abc");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
}

namespace {
// Copies a file byte for byte.
void CopyFile(const std::string& from, const std::string& to) {
    // Source and copy are both whole in memory or on disk when this returns. A source that cannot
    // be read leaves an empty copy, since ReadFile gives "".
    std::ofstream(to, std::ios::binary) << ReadFile(from);
}

// The text vdl-rescc decompiles a binary resource to ("" when it cannot).
std::string Decompile(const std::string& binary, const std::string& text) {
    const std::string command = std::string(VDL_RESCC_PATH) + " decompile " + binary + " " + text + " 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    return ReadFile(text);
}

bool Compile(const std::string& text, const std::string& binary) {
    const std::string command = std::string(VDL_RESCC_PATH) + " compile " + text + " " + binary + " >/dev/null 2>&1";
    // The tool's own messages are discarded above, so a caller learns of a failure from this
    // result alone.
    return std::system(command.c_str()) == 0;
}
}  // namespace

TEST(GameDriver, APushInvitationNamesItsInviterInTheSavedSettings) {
    // The script's invitations reach the running game as push notifications:
    // a valid one names the inviter, one whose game id is out of range is
    // dropped before the game sees it.
    struct Case {
        const char* line;
        // Null when the settings must name no inviter at all.
        const char* saved;
    } const cases[] = {{"1 invite 4321 Ada Lovelace", ".invitername \"ada lovelace\""},
                       {"1 invite 4294967373 Mallory", nullptr}};
    // The second id is 2 to the power of 32 plus 77. Cut to 32 bits it would pass as game 77, so
    // the range has to be checked on the full number.
    for (const Case& c : cases) {
        vdltest::TempDir write;
        std::ofstream(write.Path() + "script.txt") << c.line << "\n";
        const RunResult run = RunGame(std::string("--frames 3 --content ") + VDL_CONTENT_DIR + " --write " +
                                      write.Path() + " --input " + write.Path() + "script.txt");
        // Zero for both cases: a dropped invitation is not a failure of the run.
        ASSERT_EQ(run.exitCode, 0) << c.line << ": " << run.output;
        std::string text = Decompile(write.Path() + "settings.dat", write.Path() + "settings.txt");
        ASSERT_FALSE(text.empty()) << c.line << ": settings.dat saved at exit";
        // Keys are spelt as first interned: compare in lower case.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        if (c.saved != nullptr) {
            EXPECT_NE(text.find(c.saved), std::string::npos) << c.line << ": " << text;
        } else {
            // Looks for the key alone, so an inviter saved with an empty or different name would
            // be noticed too.
            EXPECT_EQ(text.find("invitername"), std::string::npos) << c.line << ": " << text;
        }
    }
}

TEST(GameDriver, TheAboutTablesSharingRowSwitchesUsageSharingOff) {
    // The main menu's About button opens the About table, whose last row,
    // DISABLE_SHARING, opens the sharing pop-up; its check box sets the
    // option and the back button applies it.
    vdltest::TempDir write;
    // Times are milliseconds; the last, 5600, lies within the 7000 that 420 frames last. The key
    // leaves the title, then the four touches hit the About button, the table's last row, the
    // check box and the back button in that order. The points follow the screens' layout and have
    // to move with it.
    std::ofstream(write.Path() + "script.txt") << "100 key down OK\n120 key up OK\n"
                                                  "2000 touch down 331 230\n2100 touch up 331 230\n"
                                                  "3500 touch down 240 174\n3600 touch up 240 174\n"
                                                  "4500 touch down 240 128\n4600 touch up 240 128\n"
                                                  "5500 touch down 240 198\n5600 touch up 240 198\n";
    const RunResult run = RunGame(std::string("--frames 420 --content ") + VDL_CONTENT_DIR + " --write " +
                                  write.Path() + " --input " + write.Path() + "script.txt");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string log = ReadFile(write.Path() + "vdl_log.txt");
    // These are the first entries of the two states. Searching again from the place of the second
    // one is what shows the return to About, since a plain search would find the first entry once
    // more.
    const size_t about = log.find("state about");
    const size_t sharing = log.find("state sharing");
    ASSERT_NE(about, std::string::npos) << log;
    ASSERT_NE(sharing, std::string::npos) << "the table's button row raised its text: " << log;
    EXPECT_LT(about, sharing);
    EXPECT_NE(log.find("state about", sharing), std::string::npos) << "Sharing_Updated returns to About: " << log;
    std::string text = Decompile(write.Path() + "settings.dat", write.Path() + "settings.txt");
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    // Two keys are needed: the check box alone accounts for the first, and the second shows that
    // the back button applied it.
    EXPECT_NE(text.find(".usage_sharing_disabled 1.0"), std::string::npos) << text;
    EXPECT_NE(text.find(".usage_sharing_was_disabled 1.0"), std::string::npos) << "the switch was applied: " << text;
}

TEST(GameDriver, SettingsAreSavedAndLoadedBackInEveryWriteFolder) {
    // Each run starts in a fresh working folder; the write folder is named
    // relative to it, absolutely, or left to the default (the working folder).
    // The first run saves "settings.dat"; a music volume changed in it between
    // the runs must come back from the second run's save, which it only does
    // when the second run loaded the file.
    enum EWrite { RELATIVE, ABSOLUTE, DEFAULT };
    struct Case {
        EWrite write;
        // False adds --no-log-redirect, and the log's lines are then looked for in the program's
        // output.
        bool redirect;
    } const cases[] = {{RELATIVE, true}, {RELATIVE, false}, {ABSOLUTE, true},
                       {ABSOLUTE, false}, {DEFAULT, true},   {DEFAULT, false}};
    for (const Case& c : cases) {
        vdltest::TempDir work;
        vdltest::TempDir absolute;
        const std::string name = std::string(c.write == RELATIVE ? "relative" : c.write == ABSOLUTE ? "absolute" : "default") +
                                 (c.redirect ? "" : ", --no-log-redirect");
        // `option` is what the driver is told and `folder` where the test expects the files, with
        // a slash at its end. They are kept apart so that the driver's reading of a relative path
        // is checked and not assumed.
        std::string option, folder;
        switch (c.write) {
            case RELATIVE:
                option = " --write new/run";
                folder = work.Path() + "new/run/";
                break;
            case ABSOLUTE:
                option = " --write " + absolute.Path() + "run";
                folder = absolute.Path() + "run/";
                break;
            case DEFAULT:
                // No option is given; the working folder itself must receive the files.
                folder = work.Path();
                break;
        }
        const std::string arguments = std::string("--frames 3 --content ") + VDL_CONTENT_DIR + option +
                                      (c.redirect ? "" : " --no-log-redirect");
        // The folder changes in the shell of that run only, not in the test process. Both runs use
        // the same one, so "new/run" names the same folder twice.
        const std::string inWork = "cd " + work.Path() + " &&";
        const RunResult first = RunGame(arguments, inWork);
        EXPECT_EQ(first.exitCode, 0) << name << ": " << first.output;
        EXPECT_EQ(first.output.find("could not be saved"), std::string::npos) << name << ": " << first.output;
        const std::string text = Decompile(folder + "settings.dat", work.Path() + "settings.txt");
        // The line end belongs to the text searched for, so the whole value is matched.
        const std::string volume = ".music_volume 100.0\r\n";
        const size_t at = text.find(volume);
        ASSERT_NE(at, std::string::npos) << name << ": settings.dat saved in the write folder with the "
                                         << "first start's music volume: " << text << first.output;
        {
            std::ofstream edited(work.Path() + "edited.txt");
            // Everything around the one line is kept byte for byte, so the volume is the only
            // difference between the saved file and the edited one.
            edited << text.substr(0, at) << ".music_volume 25.0\r\n" << text.substr(at + volume.size());
        }
        ASSERT_TRUE(Compile(work.Path() + "edited.txt", folder + "settings.dat")) << name;

        const RunResult second = RunGame(arguments, inWork);
        EXPECT_EQ(second.exitCode, 0) << name << ": " << second.output;
        // Without redirection there is no log file to read, and the same line is expected in the
        // output.
        const std::string log = c.redirect ? ReadFile(folder + "vdl_log.txt") : second.output;
        EXPECT_NE(log.find("settings.dat loaded"), std::string::npos) << name << ": " << log;
        // A start without a settings file saves 100.0, as the first run showed, so 25.0 can only
        // have come through the edited file.
        EXPECT_NE(Decompile(folder + "settings.dat", work.Path() + "again.txt").find(".music_volume 25.0\r\n"),
                  std::string::npos)
            << name << ": the second run loaded the edited settings and saved them again";
        // One comparison for both ways: redirected, the log must hold text; otherwise it must be
        // missing or empty.
        EXPECT_EQ(ReadFile(folder + "vdl_log.txt").empty(), !c.redirect)
            << name << ": the log is written in the write folder only when redirected";
    }
}

TEST(GameDriver, PackageInTheWriteFolderIsUsedWhenFileSharingIsOn) {
    // The cases cover the rule from both sides: the write folder's package is taken when sharing
    // is on and the package is there, and the content folder's otherwise. With sharing off and a
    // package in the write folder alone, the start fails with 1.
    struct Case {
        const char* name;
        const char* sharing;      // UIFileSharingEnabled, or null for no settings file
        bool packageInWrite;      // core.pakh and core.pakd000 copied into the write folder
        bool packageInContent;
        int exitCode;
        bool fromWrite;           // mounted from the write folder
    } const cases[] = {
        {"sharing on, package in the write folder", "true", true, false, 0, true},
        {"sharing on, both folders hold one", "yes", true, true, 0, true},
        {"sharing off", "false", true, false, 1, false},
        {"no settings file", nullptr, true, true, 0, false},
        {"sharing on, no package in the write folder", "true", false, true, 0, false},
    };
    for (const Case& c : cases) {
        vdltest::TempDir content;
        vdltest::TempDir write;
        for (const char* file : {"core.pakh", "core.pakd000"}) {
            if (c.packageInWrite) CopyFile(std::string(VDL_CONTENT_DIR) + "/" + file, write.Path() + file);
            if (c.packageInContent) CopyFile(std::string(VDL_CONTENT_DIR) + "/" + file, content.Path() + file);
        }
        if (c.sharing != nullptr) {
            // Both "true" and "yes" are used as values that switch sharing on. The name belongs
            // under the [bundle] heading.
            std::ofstream(write.Path() + "vdl_settings.txt") << "[bundle]\nUIFileSharingEnabled = " << c.sharing << "\n";
        }
        const RunResult run = RunGame("--frames 2 --content " + content.Path() + " --write " + write.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.output;
        // A failed start has mounted no package, so there is no line to look for.
        if (c.exitCode != 0) continue;
        const std::string log = ReadFile(write.Path() + "vdl_log.txt");
        // The folder in front of the package's name is what tells the two apart, as both packages
        // are copies of the same files.
        const std::string mounted = "mounted " + (c.fromWrite ? write.Path() : content.Path()) + "core.pak ";
        EXPECT_NE(log.find(mounted), std::string::npos) << c.name << ": " << log;
    }
}

namespace {
// Where a packaged file's stored bytes lie in core.pakd000, and the first file
// in the driver's check order that reads them (files with equal content share them).
struct TStoredRange {
    // Counted in bytes from the start of the data file, so it can index the file's text directly.
    uint32_t mOffset = 0;
    uint32_t mSize = 0;
    std::string mFirstReader;
};

bool FindStoredRange(const std::string& packagedName, bool lastInDataFile, TStoredRange& range) {
    // Opens the real package in the test process to learn where its contents lie, instead of fixed
    // offsets that would change with the content. False means an unreadable header, an unknown
    // name or an entry that no listed file uses.
    krt::io::CFileId header((std::string(VDL_CONTENT_DIR) + "/core.pakh").c_str());
    // The base folder is the one the driver's log names when it mounts the package.
    krt::io::CPackagerFileSystem package(header, krt::io::CPath("iphone"));
    if (!package.IsHeaderValid()) return false;
    krt::io::CPakDFilesManager& manager = package.GetDataFilesManager();
    const krt::io::CPakDFilesManager::TEntry* target = nullptr;
    if (lastInDataFile) {
        for (uint32_t i = 0; i < manager.GetEntryCount(); ++i) {
            const auto* entry = manager.GetEntryAt(i);
            // Keeps the entry with the greatest offset, since the order of the entries need not be
            // that of the data.
            if (target == nullptr || entry->mOffset > target->mOffset) target = entry;
        }
    } else {
        // A name leads to its content's digest and the digest to the stored entry; files with the
        // same digest therefore meet at the same entry.
        krt::THashValue<4> digest;
        if (!package.GetFileMD5(krt::io::CFileId(packagedName.c_str()), digest)) return false;
        target = manager.FindEntry(digest);
    }
    if (target == nullptr) return false;
    // Copied out, because the entry belongs to the package object, which ends with this function.
    range.mOffset = target->mOffset;
    range.mSize = target->mStoredSize;
    vdl::dtl::vector<krt::io::CFileId> files;
    package.GetFiles(files);
    // The order of this list decides the result: the first file that leads to the target is the
    // one whose read fails first.
    for (const krt::io::CFileId& file : files) {
        krt::THashValue<4> digest;
        if (package.GetFileMD5(file, digest) && manager.FindEntry(digest) == target) {
            range.mFirstReader = file.GetFullName().GetText();
            return true;
        }
    }
    return false;
}
}  // namespace

TEST(GameDriver, DamagedPackageDataStopsTheStartNamingTheFile) {
    struct Case {
        const char* name;
        const char* file;  // the packaged file damaged; null: the data file is cut
    } const cases[] = {
        {"data file cut by one byte", nullptr},
        {"byte flipped in a font", "fonts/euro14.font"},
        {"byte flipped in a mesh", "scene/demo/cube.bin"},
        {"byte flipped in a sound", "sounds/music/Stats_16kHz.wav"},
    };
    // Read once; each case spoils a copy of its own, so the damage does not add up.
    const std::string data = ReadFile(std::string(VDL_CONTENT_DIR) + "/core.pakd000");
    ASSERT_FALSE(data.empty());
    for (const Case& c : cases) {
        TStoredRange range;
        ASSERT_TRUE(FindStoredRange(c.file ? c.file : "", c.file == nullptr, range)) << c.name;
        std::string damaged = data;
        if (c.file == nullptr) {
            // Makes sure that the cut hits stored content: with unused bytes at the end, losing
            // one would damage nothing.
            ASSERT_EQ(uint64_t(range.mOffset) + range.mSize, data.size()) << "the last stored content ends the file";
            damaged.resize(damaged.size() - 1);
        } else {
            // Flips one bit in the middle of the stored bytes, so the byte surely changes while
            // the file keeps its size. For an offset of 1000 and a size of 40 that is byte 1020.
            damaged[range.mOffset + range.mSize / 2] ^= 0x20;
        }
        vdltest::TempDir content;
        vdltest::TempDir write;
        // The header is left whole, so the damage shows only when the data is read.
        CopyFile(std::string(VDL_CONTENT_DIR) + "/core.pakh", content.Path() + "core.pakh");
        std::ofstream(content.Path() + "core.pakd000", std::ios::binary) << damaged;
        const RunResult run = RunGame("--frames 3 --content " + content.Path() + " --write " + write.Path());
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.output;
        // Names the first reader of the damaged bytes, which can be a different file from the one
        // in the case when two files have the same content.
        EXPECT_NE(run.output.find("core.pak is damaged: " + range.mFirstReader + ": "), std::string::npos)
            << c.name << ": names " << range.mFirstReader << ": " << run.output;
        EXPECT_EQ(run.output.find("ran "), std::string::npos) << c.name << ": no frames run";
        EXPECT_NE(ReadFile(write.Path() + "vdl_log.txt").find("core.pak: " + range.mFirstReader + " cannot be read: "),
                  std::string::npos)
            << c.name << ": the log names it too";
    }
}

TEST(GameDriver, ScreenshotOnAFullDiskLeavesThePreviousPicture) {
    vdltest::TempDir write;
    const std::string shot = write.Path() + "shot.ppm";
    // Something must stand at the path beforehand, or the test could not tell a kept picture from
    // one that was never written.
    std::ofstream(shot) << "previous picture";
    // A file-size limit of 64 KiB stands for a full disk: the log fits, the
    // 450 KiB picture does not. SIGXFSZ is ignored so that the write fails.
    const RunResult run = RunGame(std::string("--frames 2 --content ") + VDL_CONTENT_DIR + " --write " +
                                      write.Path() + " --screenshot " + shot,
                                  "trap '' XFSZ; ulimit -f 64;");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write " + shot), std::string::npos) << run.output;
    // Holds only if the new picture is completed elsewhere before it takes the old one's place;
    // the .tmp name below is that place and has to be cleared after the failure.
    EXPECT_EQ(ReadFile(shot), "previous picture") << "the previous picture stays whole";
    EXPECT_FALSE(std::ifstream(shot + ".tmp").good()) << "no temporary file is left";
}

TEST(GameDriver, FailedSettingsSaveIsToldOnStandardError) {
    vdltest::TempDir write;
    // A folder where the settings file goes: it can be neither loaded nor replaced.
    ASSERT_EQ(mkdir((write.Path() + "settings.dat").c_str(), 0755), 0);
    const RunResult run = RunGame(std::string("--frames 2 --content ") + VDL_CONTENT_DIR + " --write " + write.Path());
    // The frames themselves ran; the code tells of the save that failed at the end.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("vdl-game: the settings could not be saved to " + write.Path() + "settings.dat"),
              std::string::npos)
        << run.output;
}

TEST(GameDriver, LogPathsPrintWithoutADoubledSeparator) {
    vdltest::TempDir write;
    const RunResult run = RunGame(std::string("--frames 1 --content ") + VDL_CONTENT_DIR + " --write " + write.Path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The write folder's path already ends with a slash, so joining it with another would double
    // it. The line end in the text makes sure that nothing follows the file's name.
    EXPECT_NE(run.output.find("; log " + write.Path() + "vdl_log.txt\n"), std::string::npos) << run.output;
    // Searches the whole output, so a doubled slash in any other printed path fails the test as
    // well.
    EXPECT_EQ(run.output.find("//"), std::string::npos) << run.output;

    mkdir((write.Path() + "logfolder").c_str(), 0755);
    mkdir((write.Path() + "logfolder/vdl_log.txt").c_str(), 0755);
    const RunResult refused = RunGame(std::string("--frames 1 --content ") + VDL_CONTENT_DIR + " --write " +
                                      write.Path() + "logfolder");
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    // This time the folder was given without a slash at its end, so the driver has to add one: the
    // two runs cover both spellings, and the second one the message of a refusal.
    EXPECT_NE(refused.output.find(write.Path() + "logfolder/vdl_log.txt"), std::string::npos) << refused.output;
    EXPECT_EQ(refused.output.find("//"), std::string::npos) << refused.output;
}
