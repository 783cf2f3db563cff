// The front end's news through the news module and a scripted server on
// loopback: tickers rotated and replaced, the languages asked for, the
// presses logged, links handed to the host only when they are web
// addresses, and the banner decoded, cached in the write folder and shown.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/CLanguagesList.h"
#include "frontend/News.h"
#include "GuiResFixture.h"
#include "TestPaths.h"
#include "news/tests/NewsFixture.h"
#include "QXMTX_Main.h"
#include "QXMTX_Records.h"
#include "VdlExt/gui/CBannerButton.h"
#include "VdlExt/gui/CTableView.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"
#include "res/resFileId.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/net/CNetReachability.h"
#include "vdltest/HostileFiles.h"
#include "vdltest/TempDir.h"
#include "TestProbes.h"

namespace {

using newstest::kBannerPath;
using newstest::kEventLogPath;
using newstest::kTickersPath;
using vdl::GR4::CLanguagesList;
using vdltest::Exists;

// Gives the file's bytes unchanged, or "" when it can't be opened; a caller that needs the content
// has to check for that.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Fixture(const std::string& name) { return ReadFile(std::string(GR4_BANNER_FIXTURES) + "/" + name); }

const char kMessagePath[] = "/m2u/api/core/getMessage";

// Three complete records, so all of them are kept. The first letter of each link matches its
// message, which shows when text, link and id come from different records.
const char kTickersABC[] =
    "{\"resultCode\":0,\"tickers\":["
    "{\"tickerId\":11,\"message\":\"A\",\"url\":\"https://news.example/a\"},"
    "{\"tickerId\":12,\"message\":\"B\",\"url\":\"https://news.example/b\"},"
    "{\"tickerId\":13,\"message\":\"C\",\"url\":\"https://news.example/c\"}]}";

class NewsTest : public newstest::NewsFixture {
protected:
    // The engine on the content's state machine: its first frame loads the
    // states (and enters the menus, which ask for the news).
    void StartMenus() {
        Start();
        mEngine->Update(0.0);
    }
    // A menu's press: its trigger entered on the state machine.
    void Press(const char* trigger) { mEngine->mStateManager->SetState(vdl::GR4::CEngine::TName(trigger)); }
    std::string Shown() { return Text("ticker_text") + " " + Text("ticker_url") + " " + Text("ticker_id"); }
    // Every stored event posted; the bodies of the posts.
    std::string PostedEvents() {
        // Posting finishes only while the module is pumped, hence the wait. EXPECT is used because
        // ASSERT can't return from a function with a result; after a timeout the text is empty and
        // the callers' searches fail too.
        MTX_PostEventsByCount(100);
        EXPECT_TRUE(PumpUntil([&] { return !RequestsTo(kEventLogPath).empty(); })) << "the events are posted";
        std::string bodies;
        for (const auto& request : RequestsTo(kEventLogPath)) {
            bodies += request.mBody;
        }
        return bodies;
    }
};

TEST_F(NewsTest, TickersRotateInArrivalOrderAndASecondAnswerReplacesThem) {
    Route(kTickersPath, kTickersABC);
    // No frame is run, so the menus are not entered and don't ask for news themselves: the request
    // below is the only one.
    vdl::GR4::CEngine& engine = Start();
    engine.GetTickers();
    EXPECT_EQ(Shown(), "  0") << "the request empties the shown ticker";
    ASSERT_TRUE(PumpUntil([&] { return Text("ticker_text") == "A"; })) << "the answer shows its first ticker";
    EXPECT_EQ(Shown(), "A https://news.example/a 11");
    // "A" is already showing, so three steps give B, C and then A again by wrapping round at the
    // end of the list.
    std::string order;
    for (int i = 0; i < 3; ++i) {
        engine.News().PlayNextTicker();
        order += Text("ticker_text");
    }
    EXPECT_EQ(order, "BCA") << "A, B, C, A";

    // Reconnection: the same answer again (from the module's cache).
    engine.GetTickers();
    // The rotation ended on "A", but the new request empties the text at once, so this wait can
    // only be met by the second answer.
    ASSERT_TRUE(PumpUntil([&] { return Text("ticker_text") == "A"; }));
    EXPECT_EQ(vdl::GR4::CFrontEndNewsProbe(engine.News()).GetTickerList().size(), 3u)
        << "a second answer replaces the list instead of appending";
    engine.News().PlayNextTicker();
    EXPECT_EQ(Text("ticker_text"), "B") << "and rotation starts over at its first ticker";
}

TEST_F(NewsTest, RecordsWithoutMessageOrLinkAreSkippedAndAnEmptyRotationChangesNothing) {
    Route(kTickersPath,
          "{\"resultCode\":0,\"tickers\":[{\"tickerId\":1,\"message\":\"no link\"},"
          "{\"tickerId\":2,\"message\":\"B\",\"url\":\"https://news.example/b\"},"
          "{\"tickerId\":3,\"url\":\"https://news.example/none\"}]}");
    vdl::GR4::CEngine& engine = Start();
    // A marker value: a step through an empty list that wrote anything, even empty texts, would
    // overwrite it.
    Settings().SetString(vdl::gui::CSettings::TStr("ticker_text"), "kept");
    engine.News().PlayNextTicker();
    EXPECT_EQ(Text("ticker_text"), "kept") << "no tickers: the settings stay as they are";
    engine.GetTickers();
    ASSERT_TRUE(PumpUntil([&] { return Text("ticker_text") == "B"; }));
    // Of the three records, 1 lacks a link and 3 lacks a message, so only ticker 2 enters the
    // rotation.
    EXPECT_EQ(vdl::GR4::CFrontEndNewsProbe(engine.News()).GetTickerList().size(), 1u)
        << "only the record with both texts";
}

TEST_F(NewsTest, AnAnswerWithoutTickersClearsThem) {
    Route(kTickersPath, kTickersABC);
    vdl::GR4::CEngine& engine = Start();
    engine.GetTickers();
    ASSERT_TRUE(PumpUntil([&] { return Text("ticker_text") == "A"; }));
    // Moves off the first ticker, so the clearing below is tested in the middle of a rotation.
    engine.News().PlayNextTicker();
    ASSERT_EQ(Text("ticker_text"), "B");

    // Past the module's cache time the server has no tickers: event 26.
    Route(kTickersPath, "{\"resultCode\":-3}");
    // 3601 seconds are 3,601,000,000,000 ns, too many for 32 bits, hence the 64-bit product.
    // Without the step the module would answer from its cache and the new route would not be
    // asked.
    frontendtest::ClockNanoseconds() += uint64_t(3601) * 1000000000u;
    engine.GetTickers();
    // Waits on the list and not on the shown text, which the request alone already empties before
    // any answer arrives.
    ASSERT_TRUE(PumpUntil([&] { return vdl::GR4::CFrontEndNewsProbe(engine.News()).GetTickerList().empty(); }))
        << "event 26 clears the tickers";
    EXPECT_EQ(RequestsTo(kTickersPath).size(), 2u);
    EXPECT_EQ(Shown(), "  0") << "no ticker shown";
    engine.News().PlayNextTicker();
    EXPECT_EQ(Shown(), "  0") << "and none comes back in the rotation";
}

TEST_F(NewsTest, AKoreanPlayerGetsEnglishTickersButAKoreanBannerAndMessage) {
    // A Korean entry appended to the packaged languages.
    const std::string folder = "/tmp/gr4-news-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(guitest::SaveTextRes(folder + "languages.bin",
                                     "{ .languages [ { .key \"lang.ko\" .iso \"ko\" .font korean } ] }"));
    Route(kTickersPath, kTickersABC);
    Route(kBannerPath, "{\"resultCode\":-50003}");
    Start();
    CLanguagesList* languages = mEngine->GetLanguages();
    ASSERT_NE(languages, nullptr);
    languages->LoadData(vdl::resFileId((folder + "languages.bin").c_str()));
    // Removed before the assertions below, so a failure there leaves no folder behind.
    std::filesystem::remove_all(folder);
    // Loading appends, so the new entry is the last. Had the load failed, this would be the number
    // of a packaged language, which the check of "ko" below catches.
    const uint32_t korean = languages->GetCount() - 1;
    ASSERT_STREQ(vdl::GR4::GetLanguage(languages, korean, false), "ko");

    // The first round waits for the user id; each queued request keeps the
    // language it was asked in.
    vdl::GR4::GetTickers(korean);
    // All three requests must have arrived before element 0 of each list is read below.
    ASSERT_TRUE(PumpUntil([&] {
        return !RequestsTo(kTickersPath).empty() && !RequestsTo(kBannerPath).empty() &&
               !RequestsTo(kMessagePath).empty();
    }));
    // The "&" on both sides makes this match the whole parameter and not a longer value that
    // starts the same way.
    EXPECT_NE(RequestsTo(kTickersPath)[0].mQuery.find("&language=en&"), std::string::npos)
        << RequestsTo(kTickersPath)[0].mQuery;
    EXPECT_NE(RequestsTo(kBannerPath)[0].mQuery.find("&language=ko&"), std::string::npos)
        << RequestsTo(kBannerPath)[0].mQuery;
    EXPECT_NE(RequestsTo(kMessagePath)[0].mQuery.find("&language=ko&"), std::string::npos)
        << RequestsTo(kMessagePath)[0].mQuery;

    // Past the module's cache time: tickers again, alone (messages and the
    // banner are asked for once per run).
    frontendtest::ClockNanoseconds() += uint64_t(3601) * 1000000000u;
    vdl::GR4::GetTickers(korean);
    ASSERT_TRUE(PumpUntil([&] { return RequestsTo(kTickersPath).size() == 2; }));
    EXPECT_NE(RequestsTo(kTickersPath)[1].mQuery.find("&language=en&"), std::string::npos)
        << RequestsTo(kTickersPath)[1].mQuery;
    EXPECT_EQ(RequestsTo(kBannerPath).size(), 1u) << "the banner is asked for once per run";
    EXPECT_EQ(RequestsTo(kMessagePath).size(), 1u) << "messages are asked for once per run";
}

TEST_F(NewsTest, LaunchingAnEmptyTickerLinkOpensNothingButLogsThePress) {
    StartMenus();
    // Set after the first frame, because entering the menus asks for news and such a request
    // empties the shown ticker.
    Settings().SetString(vdl::gui::CSettings::TStr("ticker_url"), "");
    Settings().SetString(vdl::gui::CSettings::TStr("ticker_id"), "4242");
    Press("LaunchTickerURL");
    EXPECT_TRUE(Launched().empty()) << "nothing opens";
    const std::string posted = PostedEvents();
    EXPECT_NE(posted.find("30012"), std::string::npos) << "event 30012 is logged: " << posted;
    EXPECT_NE(posted.find("4242"), std::string::npos) << "with the ticker's id";
}

TEST_F(NewsTest, BannerPressLogsItsIdAndOpensItsLink) {
    StartMenus();
    // The press takes the id from the settings but the link from gBannerURL, so both are set here
    // by hand; no banner has to be delivered.
    Settings().SetString(vdl::gui::CSettings::TStr("banner_id"), "777");
    vdl::gui::gBannerURL = "https://shop.example/banner";
    Press("BannerPressed");
    EXPECT_EQ(Launched(), std::vector<std::string>{"https://shop.example/banner"});
    const std::string posted = PostedEvents();
    EXPECT_NE(posted.find("30011"), std::string::npos) << posted;
    EXPECT_NE(posted.find("777"), std::string::npos) << posted;
}

TEST_F(NewsTest, OnlyWebLinksReachTheHostAndOnlyWithANetwork) {
    const struct {
        const char* mUrl;
        bool mLaunched;
    } kCases[] = {
        {"https://news.example/a?b=c d", true},
        {"http://news.example/", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"-oProxyCommand=touch x", false},
        {"ftp://news.example/", false},
        {"news.example/no-scheme", false},
        {"", false},
    };
    vdl::GR4::CEngine& engine = Start();
    for (const auto& entry : kCases) {
        // Launches add up in the list, so it is emptied before each address to count that one
        // alone.
        Launched().clear();
        engine.News().LaunchURL(entry.mUrl);
        EXPECT_EQ(Launched().size(), entry.mLaunched ? 1u : 0u) << entry.mUrl;
        // The size check above doesn't end the case when it fails, so the list is tested again
        // before its first element is read.
        if (entry.mLaunched && !Launched().empty()) {
            EXPECT_EQ(Launched()[0], entry.mUrl) << "handed on unchanged, as one argument";
        }
    }
    // Refused addresses set no message either: the text is kept for a missing network, which the
    // last lines check with an address that was good enough before.
    EXPECT_EQ(Text("progress_message"), "") << "the network was there";
    vdl::sal::CNetReachability::mLocalStatus = vdl::sal::NET_STATUS_NOT_REACHABLE;
    Launched().clear();
    engine.News().LaunchURL("https://news.example/");
    EXPECT_TRUE(Launched().empty());
    EXPECT_EQ(Text("progress_message"), "NO NETWORK AVAILABLE");
}

TEST_F(NewsTest, LegalPagesComeFromTheBundleByLanguageCode) {
    // The double space after the first address is deliberate: index 1 still gives the terms, so a
    // run of spaces counts as one separator and makes no empty element.
    vdl::sal::CHostSettings::Get().Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "URL_legal_en",
                                       "https://x.example/privacy  https://x.example/terms https://x.example/eula");
    vdl::sal::CHostSettings::Get().Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "URL_legal_fr",
                                       "https://x.example/fr-privacy");
    const struct {
        const char* mCode;
        uint32_t mIndex;
        const char* mUrl;
    } kCases[] = {
        {"en", 0, "https://x.example/privacy"}, {"en", 1, "https://x.example/terms"},
        {"en", 2, "https://x.example/eula"},    {"en", 3, ""},
        {"fr", 0, "https://x.example/fr-privacy"}, {"fr", 1, ""},
        {"de", 0, ""},
    };
    for (const auto& entry : kCases) {
        // Compared at once, because the next call may overwrite the returned text.
        EXPECT_STREQ(vdl::GR4::GetURLFromBundle(entry.mCode, entry.mIndex), entry.mUrl)
            << entry.mCode << " " << entry.mIndex;
    }
    Start();
    ASSERT_NE(mEngine->GetLanguages(), nullptr);
    const CLanguagesList::TEntry& english = mEngine->GetLanguages()->GetEntries().at(0);
    EXPECT_STREQ(english.licenceUrl.GetText(), "https://x.example/eula") << "the list reads them at start";
    EXPECT_STREQ(english.termsUrl.GetText(), "https://x.example/terms");
    EXPECT_STREQ(english.privacyUrl.GetText(), "https://x.example/privacy");
}

// The About screen lists a legal page's row only where the page opens: a
// web address for the current language and a host that opens pages; the
// row's trigger opens it outside the game, unchanged.
TEST_F(NewsTest, TheAboutTableListsALegalRowOnlyWhereItsPageOpensOutside) {
    // Set before the start, when the languages list reads its addresses. The second address, the
    // terms, is a file and not a web page.
    vdl::sal::CHostSettings::Get().Set(vdl::sal::CHostSettings::SECTION_BUNDLE, "URL_legal_en",
                                       "https://x.example/privacy file:///etc/passwd https://x.example/eula");
    StartMenus();
    vdl::gui::ITableProvider* about =
        vdl::gui::CTableView::FindProvider(vdl::gui::CTableView::TName("about_buttons"));
    ASSERT_NE(about, nullptr);
    // Builds the list afresh from the provider at each call, so the checks below see a change of
    // language or launcher without running a frame. Every name is followed by a space, the last
    // one too.
    const auto rows = [about]() {
        std::string listed;
        for (uint32_t row = 0; row < about->GetRowCount(); ++row) listed += std::string(about->GetCellText(row, 0)) + " ";
        return listed;
    };
    EXPECT_EQ(rows(), "ABOUT... CREDITS LICENSE_AGREEMENT HELP_TOPICS PRIVACY_POLICY DISABLE_SHARING ")
        << "the terms' address is no web page: its row is left out";
    // Taken before the language changes, to compare with the stamp afterwards.
    const int32_t stamp = about->GetTimeStamp();
    Launched().clear();
    Press("LaunchLicenseURL");
    Press("LaunchPrivacyURL");
    EXPECT_EQ(Launched(), (std::vector<std::string>{"https://x.example/eula", "https://x.example/privacy"}))
        << "opened outside the game by the host";
    mEngine->mTranslate->SetCurrentLanguage(1.0f);
    EXPECT_EQ(rows(), "ABOUT... CREDITS HELP_TOPICS DISABLE_SHARING ") << "French has no legal pages here";
    EXPECT_NE(about->GetTimeStamp(), stamp) << "the view follows the change";
    // English again first, where the two legal rows would show, so their absence below is due to
    // the missing launcher and not to the language.
    mEngine->mTranslate->SetCurrentLanguage(0.0f);
    vdl::sal::app::host::SetUrlLauncher(nullptr);
    EXPECT_EQ(rows(), "ABOUT... CREDITS HELP_TOPICS DISABLE_SHARING ") << "a host that opens no page lists none";
}

// Hands banner records straight to the front end's event handler, without a server. Each case then
// checks what must agree after a delivery: the sprite, the link, the banner's settings and the
// cache file.
class BannerTest : public newstest::NewsFixture {
protected:
    static QXMTX_Banner Banner(const char* fixture, int32_t id, const char* url) {
        QXMTX_Banner banner;
        banner.m_iBannerId = id;
        banner.m_URL = url;
        // The picture stays encoded, as PNG or JPEG bytes; decoding it is the front end's part.
        banner.m_ImgData = Fixture(fixture);
        return banner;
    }
    std::string CachePath() const { return mWrite.File("banner.tex"); }
    void Deliver(const QXMTX_Banner& banner) { mEngine->News().OnNewsEvent(MTX_EVENT_BANNER, &banner); }
    static void ExpectPackagedSprite() {
        const vdl::gfxGuiSpriteDesc& sprite = vdl::gui::gBannerSprite;
        // A failure here leaves only this helper, not the case that called it, but it keeps the
        // divisions below from running on an empty sprite.
        ASSERT_TRUE(sprite.mTexture) << "the packaged banner";
        // The fractions cut the picture out of its padded texture: on one of 512 x 64 they would
        // be 0.625 across and 0.9375 down.
        EXPECT_FLOAT_EQ(sprite.mU1, 320.0f / sprite.mWidth) << "the packaged picture is 320 x 60";
        EXPECT_FLOAT_EQ(sprite.mV1, 60.0f / sprite.mHeight);
    }
};

TEST_F(BannerTest, AReceivedBannerIsCachedPaddedAndShownWithItsFractions) {
    Start();
    Deliver(Banner("rgba_6x3.png", 31, "https://shop.example/31"));
    ASSERT_TRUE(Exists(CachePath())) << "banner.tex in the write folder";
    const vdl::gfxGuiSpriteDesc& sprite = vdl::gui::gBannerSprite;
    ASSERT_TRUE(sprite.mTexture) << "the cached banner becomes the sprite";
    // 6 x 3 grows to the next powers of two, 8 x 4, so the picture covers 0.75 of the texture each
    // way. The settings below keep the unpadded 6 and 3.
    EXPECT_EQ(sprite.mWidth, 8.0f) << "padded to powers of two";
    EXPECT_EQ(sprite.mHeight, 4.0f);
    EXPECT_FLOAT_EQ(sprite.mU1, 6.0f / 8.0f);
    EXPECT_FLOAT_EQ(sprite.mV1, 3.0f / 4.0f);
    EXPECT_EQ(vdl::gui::gBannerURL, "https://shop.example/31");
    EXPECT_EQ(Text("banner_id"), "31");
    EXPECT_EQ(Real("banner_width"), 6.0f);
    EXPECT_EQ(Real("banner_height"), 3.0f);
    const std::string pixels = Fixture("rgba_6x3.png.rgba");
    // zlib's CRC is unsigned while the setting holds a signed number: 0xFFFFFFFF would be stored
    // as "-1". The cast makes the expected text take the same form.
    const int32_t crc = int32_t(crc32(0, reinterpret_cast<const Bytef*>(pixels.data()), uInt(pixels.size())));
    EXPECT_EQ(Text("banner_crc"), std::to_string(crc)) << "CRC-32 of the premultiplied pixels, signed";
}

TEST_F(BannerTest, TheSamePictureAgainIsNotRewrittenAndADamagedCacheFallsBackToThePackagedBanner) {
    Start();
    const QXMTX_Banner banner = Banner("gray_12x10.jpg", 5, "https://shop.example/5");
    Deliver(banner);
    ASSERT_TRUE(Exists(CachePath()));
    // The 12 pixel wide picture is padded to 16, which tells this sprite from the packaged one.
    ASSERT_EQ(vdl::gui::gBannerSprite.mWidth, 16.0f);

    // The same pixels again: the cache is not written (a removed file stays
    // away) and the loader falls back to the packaged banner.
    std::filesystem::remove(CachePath());
    Deliver(banner);
    EXPECT_FALSE(Exists(CachePath())) << "an equal CRC does not rewrite banner.tex";
    ExpectPackagedSprite();

    // A damaged cache: half of a real one.
    Deliver(Banner("rgb_5x4.png", 6, "https://shop.example/6"));
    const std::string whole = ReadFile(CachePath());
    ASSERT_FALSE(whole.empty());
    // The unnamed stream closes at the end of this statement, so the shortened file is complete on
    // disk before it is loaded below.
    std::ofstream(CachePath(), std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
    // The failure event carries no picture but makes the front end load its cache again, which
    // meets the damaged file.
    mEngine->News().OnNewsEvent(MTX_EVENT_BANNER_FAILED, "-50003");
    ExpectPackagedSprite();
    EXPECT_EQ(vdl::gui::gBannerURL, "https://shop.example/6") << "the link stays the last banner's";
}

// The cache lies in the write folder, which file sharing opens to others:
// whatever stands at its name is read without blocking, a file that is no
// regular one is named in the log, and the packaged banner shows instead;
// a valid cache is shown.
TEST_F(BannerTest, AHostileCacheFallsBackToThePackagedBannerPromptly) {
    Start();
    Deliver(Banner("rgba_6x3.png", 31, "https://shop.example/31"));
    // The first text is a real cache for the valid kind, the second 8 << 20 = 8,388,608 zero bytes
    // for the oversized one.
    const vdltest::THostileContents contents{ReadFile(CachePath()), std::string(8 << 20, '\0')};
    for (const vdltest::THostileFileKind& kind : vdltest::HostileFileKinds()) {
        SCOPED_TRACE(kind.mName);
        ASSERT_TRUE(vdltest::PutHostileFile(CachePath(), kind.mKind, contents));
        // Empties the output buffer first, so earlier text is not captured along with the log of
        // this load.
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        // The limit turns a load that blocks into a failure of this kind instead of a test that
        // never ends.
        vdltest::WithinSeconds(30, std::string("the banner's load of ") + kind.mName,
                               [&] { mEngine->News().LoadBannerTexture(); });
        const std::string log = testing::internal::GetCapturedStdout();
        if (kind.mKind == vdltest::EHostileFile::VALID) {
            EXPECT_EQ(vdl::gui::gBannerSprite.mWidth, 8.0f) << "the cached banner";
            continue;
        }
        ExpectPackagedSprite();
        // An oversized file is still a regular one, so the log line is not required for it.
        if (kind.mKind != vdltest::EHostileFile::OVERSIZED) {
            EXPECT_NE(log.find("file: " + CachePath() + " "), std::string::npos) << log;
        }
    }
}

TEST_F(BannerTest, ACacheSmallerThanItsPictureFallsBackToThePackagedBanner) {
    Start();
    Deliver(Banner("rgba_6x3.png", 1, "https://shop.example/1"));
    // Keeps the 8 x 4 texture cached for the first banner, to put it back after the second has set
    // the stored size to 12 x 10.
    const std::string small = ReadFile(CachePath());
    Deliver(Banner("gray_12x10.jpg", 2, "https://shop.example/2"));
    ASSERT_EQ(vdl::gui::gBannerSprite.mWidth, 16.0f);
    // A well-formed 8 x 4 texture where a 12 x 10 picture should be.
    std::ofstream(CachePath(), std::ios::binary | std::ios::trunc) << small;
    // Called directly: another delivery would set the size and the cache together again and remove
    // the mismatch.
    mEngine->News().LoadBannerTexture();
    ExpectPackagedSprite();
}

TEST_F(BannerTest, AnUnusablePictureKeepsThePreviousBanner) {
    Start();
    Deliver(Banner("rgba_6x3.png", 31, "https://shop.example/31"));
    // A copy, since the global sprite itself is what a wrong delivery would change.
    const vdl::gfxGuiSpriteDesc before = vdl::gui::gBannerSprite;
    const std::string crc = Text("banner_crc");
    const std::string cached = ReadFile(CachePath());
    // Two pictures with too large a side, one cut short and one that is no picture. Each comes
    // with a new id and link, so a delivery that was only partly applied would show in one of the
    // checks below.
    for (const char* fixture : {"huge_65536x65536.png", "gray_2049x1.png", "truncated_5x4.png", "text_1x1.bin"}) {
        SCOPED_TRACE(fixture);
        Deliver(Banner(fixture, 99, "https://evil.example/99"));
        EXPECT_TRUE(vdl::gui::gBannerSprite == before) << "the sprite stays";
        EXPECT_EQ(vdl::gui::gBannerURL, "https://shop.example/31");
        EXPECT_EQ(Text("banner_url"), "https://shop.example/31");
        EXPECT_EQ(Text("banner_id"), "31");
        EXPECT_EQ(Text("banner_crc"), crc);
        EXPECT_EQ(ReadFile(CachePath()), cached) << "the cache stays";
    }
    // A record without a link is ignored whatever its picture.
    Deliver(Banner("rgb_5x4.png", 40, ""));
    EXPECT_EQ(Text("banner_id"), "31");
}

}  // namespace
