#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "sal/app/iPhone/HostDevice.h"
#include "sal/app/iPhone/IPhoneFacade.h"
#include "sal/platform/CHostSettings.h"
#include "sal/platform/info.h"
#include "sal/platform/iPhone/info.h"
#include "vdltest/TempDir.h"

using namespace vdl::sal;
using namespace vdl::sal::app::iPhone;

TEST(IPhoneFacade, VersionsCompareNumerically) {
    // Components are compared as numbers, so "10.0" is above 4.0 although it sorts before it as
    // text, and "04.0" equals it. "3.10" stays below because the major number decides first, and a
    // bare "4" without a minor part does not count as 4.0.
    struct Case {
        const char* version;
        bool ios4;
    } const cases[] = {{"4.0", true}, {"4.1", true}, {"10.0", true}, {"3.2", false},
                       {"4", false},  {"04.0", true}, {"3.10", false}};
    for (const Case& c : cases) {
        TDeviceProfile profile;
        std::snprintf(profile.mSystemVersion, sizeof profile.mSystemVersion, "%s", c.version);
        app::iPhone::host::ResetDevice(profile);
        EXPECT_EQ(IsIOS4Device(), c.ios4) << c.version;
    }
    // As text "3.10" would come before "3.9"; as numbers 10 is greater than 9.
    EXPECT_LT(CompareVersions("3.9", "3.10"), 0);
    app::iPhone::host::ResetDevice(TDeviceProfile());
}

TEST(IPhoneFacade, LanguageFromTheEnvironmentsLocale) {
    // The first entry of a colon list counts, and whatever follows a dot or an at sign is dropped.
    // An underscore region is dropped too ("fr_CA" gives "fr"), but a hyphen region is kept in
    // upper case ("pt-br" gives "pt-BR"). Chinese is the exception: CN and SG select "zh-Hans", TW
    // and HK select "zh-Hant", an explicit script wins, and bare "zh" stays. "C" and "POSIX" name
    // no language and give an empty string.
    struct Case {
        const char* locale;
        const char* language;
    } const cases[] = {
        {"fr_FR.UTF-8", "fr"},  {"fr_CA.UTF-8", "fr"}, {"de:en", "de"},        {"C", ""},
        {"POSIX", ""},             {"C.UTF-8", ""},          {"pt-br", "pt-BR"},     {"EN", "en"},
        {"", ""},                  {"en_US", "en"},       {"zh_CN.UTF-8", "zh-Hans"},
        {"zh_SG", "zh-Hans"},      {"zh_TW", "zh-Hant"},     {"zh_HK.Big5", "zh-Hant"},
        {"zh-Hans", "zh-Hans"},    {"zh_hant_TW", "zh-Hant"}, {"zh", "zh"},         {"sr_RS@latin", "sr"},
        {"zh_CN:en_US", "zh-Hans"}, {"fr-CA", "fr-CA"}, {"de_DE_", "de"},
    };
    for (const Case& c : cases) {
        // The buffer is new and uninitialised for each case, so even an empty result has to be
        // written by the function.
        char language[16];
        LanguageFromLocale(c.locale, language, sizeof language);
        EXPECT_STREQ(language, c.language) << c.locale;
    }
}

TEST(IPhoneFacade, PadAnswerIsCachedUntilTheDeviceChanges) {
    TDeviceProfile tablet;
    ASSERT_TRUE(GetDeviceProfile("tablet", tablet));
    app::iPhone::host::ResetDevice(tablet);
    EXPECT_TRUE(IsIPadDevice());
    // Changing the live profile in place goes around ResetDevice, which is the step that discards
    // the cached answer. Code that alters the idiom has to reset the device for it to take effect.
    DeviceProfile().mIdiom = IDIOM_PHONE;
    EXPECT_TRUE(IsIPadDevice()) << "decided at the first call";
    app::iPhone::host::ResetDevice(TDeviceProfile());
    EXPECT_FALSE(IsIPadDevice());
    EXPECT_FALSE(GetDeviceProfile("watch", tablet));
}

TEST(DeviceInfo, OldMachines) {
    const char* const old[] = {"iPod1,1", "iPod2,1", "iPhone1,1", "iPhone1,2"};
    for (const char* name : old) {
        EXPECT_TRUE(IsOldMachineName(name)) << name;
    }
    EXPECT_FALSE(IsOldMachineName("iPhone2,1"));
    EXPECT_FALSE(IsOldMachineName("x86_64"));
    TDeviceProfile profile;
    std::snprintf(profile.mMachine, sizeof profile.mMachine, "iPod1,1");
    app::iPhone::host::ResetDevice(profile);
    // Both answers follow from the machine name alone, and an iPod of the first generation falls
    // under the "3G or lower" test as well.
    EXPECT_FALSE(GetBlueToohSupport());
    EXPECT_TRUE(IsIPhone3GOrLower());
    app::iPhone::host::ResetDevice(TDeviceProfile());
    EXPECT_TRUE(GetBlueToohSupport()) << "the host's own machine";
    EXPECT_FALSE(InSilentProfile());
}

TEST(DeviceInfo, DocumentsFolderNeedsTheKeyAndAPackage) {
    vdltest::TempDir folder;
    ASSERT_TRUE((vdl::sal::host::SetAppFolders(folder.Path().c_str(), folder.Path().c_str())));
    CHostSettings& settings = CHostSettings::Get();
    // The settings object is shared by the whole process, so entries left by other tests are
    // removed before the missing key is tested.
    settings.Clear();
    // The extension is in upper case, so the search for a package must ignore case.
    std::ofstream(folder.Path() + "/Core.PAK") << "x";
    EXPECT_FALSE(UseDocumentsFolder()) << "the key is missing";
    // Set stores a value that Parse would refuse for this key, so UseDocumentsFolder has to cope
    // with text that is not a boolean.
    settings.Set(CHostSettings::SECTION_BUNDLE, "UIFileSharingEnabled", "maybe");
    EXPECT_FALSE(UseDocumentsFolder()) << "not a boolean";
    settings.Set(CHostSettings::SECTION_BUNDLE, "UIFileSharingEnabled", "0");
    EXPECT_FALSE(UseDocumentsFolder()) << "false";
    settings.Set(CHostSettings::SECTION_BUNDLE, "UIFileSharingEnabled", "true");
    EXPECT_TRUE(UseDocumentsFolder());
    vdltest::TempDir other;
    // The key stays "true" from here on and just the folder changes. The name has ".pak" in its
    // middle, which is enough, and the new answers show that the folder is examined again at each
    // call.
    std::ofstream(other.Path() + "/notes.pak.txt") << "x";
    vdl::sal::host::SetAppFolders(other.Path().c_str(), other.Path().c_str());
    EXPECT_TRUE(UseDocumentsFolder()) << "a substring counts";
    vdltest::TempDir empty;
    vdl::sal::host::SetAppFolders(empty.Path().c_str(), empty.Path().c_str());
    EXPECT_FALSE(UseDocumentsFolder());
    settings.Clear();
    // The folders go back to the current directory because the temporary ones disappear when the
    // test ends.
    vdl::sal::host::SetAppFolders("./", "./");
}

TEST(CHostSettings, ParsesSectionsAndRefusesBadLines) {
    CHostSettings settings;
    // The text mixes what the parser must tolerate: a comment, a blank line, spaces around key and
    // value, and a carriage return at the line end. The last entry is split at its first equals
    // sign, so the value keeps the second one: "A = B".
    const std::string good =
        "# host settings\n[bundle]\n  iPad = YES \r\nLite=false\n\n[defaults]\nname = A = B\n";
    ASSERT_TRUE(settings.Parse(good.data(), static_cast<uint32_t>(good.size())))
        << settings.Error();
    bool value = false;
    EXPECT_TRUE(settings.FindBool(CHostSettings::SECTION_BUNDLE, "iPad", value) && value);
    EXPECT_TRUE(settings.FindBool(CHostSettings::SECTION_BUNDLE, "Lite", value) && !value);
    EXPECT_STREQ(settings.Find(CHostSettings::SECTION_DEFAULTS, "name"), "A = B");
    // Keys belong to their section; an entry of the bundle is not found among the defaults.
    EXPECT_EQ(settings.Find(CHostSettings::SECTION_DEFAULTS, "iPad"), nullptr);

    // Line numbers in the messages count from 1. A key of 64 characters and a value of 256 are
    // already too long. The last text is built with an explicit length of 16, since a plain C
    // string would end at the zero byte and hide it from the parser.
    struct Case {
        std::string text;
        const char* error;
    } const cases[] = {{"key = value\n", "line 1: an entry before any section"},
                       {"[bundle]\n[other]\n", "line 2: unknown section"},
                       {"[bundle]\njust text\n", "line 2: expected key = value"},
                       {"[bundle]\n = v\n", "line 2: an empty key"},
                       {"[bundle]\n" + std::string(64, 'k') + " = v\n", "line 2: a key longer"},
                       {"[bundle]\nk = " + std::string(256, 'v') + "\n", "line 2: a value longer"},
                       {std::string("[bundle]\nk = a\0b\n", 16), "line 2: a zero byte"}};
    for (const Case& c : cases) {
        // The object still holds the entries of the good text at the first failure, so the count
        // of 0 below means that a refused text also discards what was there before.
        EXPECT_FALSE(settings.Parse(c.text.data(), static_cast<uint32_t>(c.text.size())));
        // Searching backwards from position 0 can match just at the start, so this tests for a
        // prefix and leaves the rest of the message open.
        EXPECT_EQ(std::string(settings.Error()).rfind(c.error, 0), 0u)
            << settings.Error() << " / expected " << c.error;
        EXPECT_EQ(settings.Count(CHostSettings::SECTION_BUNDLE), 0) << "nothing is kept";
    }
    std::string full = "[defaults]\n";
    for (int i = 0; i < 65; ++i) {
        full += "k" + std::to_string(i) + " = v\n";
    }
    EXPECT_FALSE(settings.Parse(full.data(), static_cast<uint32_t>(full.size())));
    EXPECT_EQ(std::string(settings.Error()), "line 66: more than 64 entries in the section");
}

TEST(CHostSettings, BooleansTakeSixSpellingsAndSwitchesRefuseOthers) {
    CHostSettings settings;
    struct Case {
        const char* value;
        bool accepted;
        bool expected;
    } const cases[] = {{"true", true, true},  {"YES", true, true},   {"1", true, true},
                       {"False", true, false}, {"no", true, false},  {"0", true, false},
                       {"ture", false, false}, {"2", false, false},  {"", false, false},
                       {"on", false, false}};
    for (const Case& c : cases) {
        const std::string text =
            std::string("[bundle]\nLite = no\nUIFileSharingEnabled = ") + c.value + "\n";
        EXPECT_EQ(settings.Parse(text.data(), static_cast<uint32_t>(text.size())), c.accepted)
            << "'" << c.value << "': " << settings.Error();
        if (c.accepted) {
            // Starting from the opposite value shows that FindBool really stored its result.
            bool value = !c.expected;
            EXPECT_TRUE(settings.FindBool(CHostSettings::SECTION_BUNDLE, "UIFileSharingEnabled", value));
            EXPECT_EQ(value, c.expected) << c.value;
        } else {
            EXPECT_STREQ(settings.Error(),
                         "line 3: UIFileSharingEnabled takes true, false, yes, no, 1 or 0")
                << "'" << c.value << "'";
        }
    }
    // The same misspelt value is accepted twice: under the defaults the key is not a switch, and
    // in the bundle "name" is an ordinary entry. The check depends on section and key together.
    const std::string other = "[defaults]\nUIFileSharingEnabled = ture\n[bundle]\nname = ture\n";
    EXPECT_TRUE(settings.Parse(other.data(), static_cast<uint32_t>(other.size())))
        << "only the bundle's switches must be booleans: " << settings.Error();
}

TEST(CHostSettings, ByteOrderMarkIsSkipped) {
    CHostSettings settings;
    // These three bytes are the UTF-8 byte order mark, which some editors put at the start of a
    // file. Unless skipped, they would hide the bracket that opens the section.
    const std::string text = "\xEF\xBB\xBF[bundle]\niPad = yes\n";
    ASSERT_TRUE(settings.Parse(text.data(), static_cast<uint32_t>(text.size()))) << settings.Error();
    bool value = false;
    EXPECT_TRUE(settings.FindBool(CHostSettings::SECTION_BUNDLE, "iPad", value) && value);
    // On the second line the mark is part of the text, so the line no longer begins with a bracket
    // and is refused.
    const std::string inside = "[bundle]\n\xEF\xBB\xBF[defaults]\n";
    EXPECT_FALSE(settings.Parse(inside.data(), static_cast<uint32_t>(inside.size())))
        << "a mark is skipped only at the start";
}

TEST(CHostSettings, SaveWritesBothSectionsBackAndRefusesUnwritableEntries) {
    vdltest::TempDir folder;
    const std::string path = folder.Path() + "vdl_settings.txt";
    CHostSettings settings;
    settings.Set(CHostSettings::SECTION_BUNDLE, "Lite", "true");
    settings.Set(CHostSettings::SECTION_DEFAULTS, "Game_MMIRegister", "true");
    // The value contains the separator itself and must survive the round trip, which works because
    // loading splits at the first equals sign.
    settings.Set(CHostSettings::SECTION_DEFAULTS, "name", "a b = c");
    ASSERT_TRUE(settings.Save(path.c_str()));
    CHostSettings loaded;
    ASSERT_TRUE(loaded.Load(path.c_str())) << loaded.Error();
    EXPECT_STREQ(loaded.Find(CHostSettings::SECTION_DEFAULTS, "Game_MMIRegister"), "true");
    EXPECT_STREQ(loaded.Find(CHostSettings::SECTION_DEFAULTS, "name"), "a b = c");
    EXPECT_STREQ(loaded.Find(CHostSettings::SECTION_BUNDLE, "Lite"), "true");

    // Set takes the line break without complaint, so Save is the place that has to refuse it. It
    // must do so before touching the file, as the reload below still finds the earlier contents.
    settings.Set(CHostSettings::SECTION_DEFAULTS, "bad", "two\nlines");
    EXPECT_FALSE(settings.Save(path.c_str())) << "a line break would forge an entry";
    ASSERT_TRUE(loaded.Load(path.c_str()));
    EXPECT_EQ(loaded.Find(CHostSettings::SECTION_DEFAULTS, "bad"), nullptr) << "the old file stays";
}

TEST(CHostSettings, LoadReportsAFolderAndAnUnreadablePath) {
    vdltest::TempDir folder;
    CHostSettings settings;
    // A missing file counts as success with no entries, so a host without a settings file can
    // start normally.
    EXPECT_TRUE(settings.Load((folder.Path() + "missing.txt").c_str())) << "a missing file is empty";
    EXPECT_EQ(settings.Count(CHostSettings::SECTION_BUNDLE), 0);

    EXPECT_FALSE(settings.Load(folder.Path().c_str()));
    EXPECT_STREQ(settings.Error(), "is a folder, not a regular file");

    // A regular file used as a folder in the path makes the open fail with an error other than
    // "not found", so this must be reported and not taken for a missing file.
    std::ofstream(folder.Path() + "plain") << "[bundle]\n";
    EXPECT_FALSE(settings.Load((folder.Path() + "plain/vdl_settings.txt").c_str()));
    EXPECT_EQ(std::string(settings.Error()).rfind("cannot be read: ", 0), 0u) << settings.Error();

    const std::string marked = folder.Path() + "marked.txt";
    // Load has to skip the byte order mark just as Parse does for text in memory.
    std::ofstream(marked) << "\xEF\xBB\xBF[bundle]\nLite = 1\n";
    ASSERT_TRUE(settings.Load(marked.c_str())) << settings.Error();
    bool value = false;
    EXPECT_TRUE(settings.FindBool(CHostSettings::SECTION_BUNDLE, "Lite", value) && value);
}
