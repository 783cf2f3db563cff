// The facade's own operations: the log line's cut, the time text and the
// service messages it keeps.
#include "online/community/VexorController.h"
#include "online/community/tests/support/VexorTestController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using vdl::GR4::VexorController;
using vdl::GR4::VexorTestController;

TEST(VexorControllerTest, LogLinesAreCutAt4095CharactersAndLoseTrailingBlanks) {
    struct Case {
        std::string text;
        std::string kept;
    };
    // Leading blanks stay, while a trailing control character such as \x01 goes along with the
    // blanks. The 4094-character case is 4097 long with its two spaces and line break: a cut at
    // 4095 would still leave one space, and that must go too.
    const Case cases[] = {
        {"Service Name: ashenpact2\n", "Service Name: ashenpact2"},
        {"padded \t \r\n\x01", "padded"},
        {" lead kept", " lead kept"},
        {std::string(5000, 'x'), std::string(4095, 'x')},
        {std::string(4094, 'y') + "  \n", std::string(4094, 'y')},
        {"\n\n", ""},
    };
    for (const Case& c : cases) {
        VexorController::logOutput("%s", c.text.c_str());
        EXPECT_EQ(std::string(VexorTestController::lastLogLine()), c.kept) << c.text.size();
    }
    VexorController::logOutput("%s [%d]", "VexorSDK Error", 42);
    EXPECT_STREQ(VexorTestController::lastLogLine(), "VexorSDK Error [42]");
}

TEST(VexorControllerTest, TimeTextIsTheLocalAsctimeFormWithoutItsLineBreak) {
    // Years count from 1900 and months from 0, so 110 and 5 mean June 2010. The -1 lets mktime
    // work out daylight saving; a 0 could shift the hour in a zone that has summer time.
    struct tm moment = {};
    moment.tm_year = 110;
    moment.tm_mon = 5;
    moment.tm_mday = 15;
    moment.tm_hour = 12;
    moment.tm_isdst = -1;
    // mktime reads the fields as local time and timeToString converts back to local time, so the
    // expected text does not depend on the machine's zone.
    time_t when = mktime(&moment);
    char* text = VexorTestController::timeToString(when);
    EXPECT_STREQ(text, "Tue Jun 15 12:00:00 2010");
    delete[] text;
}

TEST(VexorControllerTest, ServiceMessagesAreReplacedAndReleased) {
    auto make = [](const char* first) {
        // The list ends with a null pointer, and both the array and its text come from new[]. The
        // test never deletes them, since setServiceMessages takes them over.
        char** texts = new char*[2];
        texts[0] = new char[std::strlen(first) + 1];
        std::strcpy(texts[0], first);
        texts[1] = nullptr;
        return texts;
    };
    VexorController::setServiceMessages(make("first"));
    VexorController::setServiceMessages(make("second"));  // the leak checker sees the first go
    ASSERT_NE(VexorController::getServiceMessages(), nullptr);
    EXPECT_STREQ(VexorController::getServiceMessages()[0], "second");
    VexorController::setServiceMessages(nullptr);
    EXPECT_EQ(VexorController::getServiceMessages(), nullptr);
}

}  // namespace
