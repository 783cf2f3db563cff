// The news module's handler and requests, and the front end's news (see
// CFrontEndNews.h).
#include "frontend/CFrontEndNews.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/CLanguagesList.h"
#include "frontend/CEngine.h"
#include "frontend/News.h"
#include "telemetry/Telemetry.h"
#include "QXMTX_Main.h"
#include "QXMTX_Records.h"
#include "QXMTX_Util.h"
#include "VdlExt/gui/CBannerButton.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gui/CSettings.h"
#include "gui/CStateManager.h"
#include "gui/CTranslate.h"
#include "krt/strings/CRC32.h"
#include "news/BannerImage.h"
#include "res/resFileId.h"
#include "sal/app/iPhone/textinput.h"
#include "sal/platform/CHostSettings.h"
#include "sal/platform/info.h"

namespace vdl {
namespace GR4 {

namespace {

using TKey = gui::CSettings::TStr;

// Server event log entries of the two presses and their key numbers.
constexpr int32_t kEventBannerPressed = 30011;
constexpr int32_t kEventTickerPressed = 30012;
// The module has no mobile user identifier to give.
constexpr int32_t kEventNoMobileUserId = 39;
constexpr int32_t kKeyBannerId = 17;
constexpr int32_t kKeyTickerId = 16;

// The packaged banner and the size of its picture inside its texture.
constexpr float kPackagedBannerWidth = 320.0f;
constexpr float kPackagedBannerHeight = 60.0f;

// Taking 64 bits lets both the 32-bit identifiers and the signed checksum pass through unchanged,
// so -1 becomes "-1".
std::string DecimalText(int64_t value) { return std::to_string(value); }

// The name is appended with no separator, so the write path has to end with its own. Saving and
// loading both build the path here, which keeps them on the same file.
std::string BannerCachePath() { return std::string(sal::GetAppWritePath()) + "banner.tex"; }

// The text is for the log line alone. Code 0, which OnNewsEvent passes when the failure carries no
// data, takes the default branch.
const char* BannerErrorText(int32_t code) {
    switch (code) {
        case -50001:
            return "User not found";
        case -50002:
            return "Sell ID not found";
        case -50003:
            return "No banners available";
        default:
            return "Unknonw Error";
    }
}

bool IsAscii(const std::string& text) {
    // The unsigned type matters: where plain char is signed, bytes from 0x80 up would read as
    // negative and pass the test. Empty text counts as ASCII, so callers test for emptiness
    // themselves.
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

// One handler takes the module's events and sorts them by number. The two identifier events are
// dealt with before the engine test because they must get through without an engine. The rest goes
// to the engine's news, and is dropped when no engine exists.
void MTXStore_EventHandlerCallback(int32_t event, int32_t /*requestId*/, const void* data) {
    // The mobile user identifier is the online layer's, front end or not.
    if (event == MTX_EVENT_USER_ID) {
        OnNewQXMobileUId(static_cast<const char*>(data));
        return;
    }
    if (event == kEventNoMobileUserId) {
        // An empty identifier goes through the same call as a real one, so the receiver is told in
        // both cases.
        OnNewQXMobileUId("");
        return;
    }
    if (CEngine::gExistingInstance != nullptr) {
        CEngine::gExistingInstance->News().OnNewsEvent(event, data);
    }
}

void RegisterNewsHandler() { MTX_RegisterHandler(&MTXStore_EventHandlerCallback); }

void GetTickers(uint32_t language) {
    if (CEngine::gExistingInstance != nullptr) {
        CEngine::gExistingInstance->News().RequestNews(language);
    }
}

void EnterMoreGames(const CLanguagesList* languages, uint32_t language) {
    MTX_ShowMoreGames(GetLanguage(languages, language, false), "menu");
}

const char* GetURLFromBundle(const char* code, uint32_t index) {
    // The static string keeps the returned pointer valid after the return, but only until the next
    // call, which clears it. Callers that need two addresses must copy the first. The result is
    // never null: a null code, an absent key or too large an index gives empty text.
    static std::string sAddress;
    sAddress.clear();
    if (code == nullptr) {
        return sAddress.c_str();
    }
    // The code is appended as it is given, so "en" looks up "URL_legal_en".
    const std::string key = std::string("URL_legal_") + code;
    const char* value = sal::CHostSettings::Get().Find(sal::CHostSettings::SECTION_BUNDLE, key.c_str());
    if (value == nullptr) {
        return sAddress.c_str();
    }
    // Words separated by runs of blanks; the index-th one.
    const std::string text = value;
    uint32_t word = 0;
    size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) {
            ++position;
        }
        size_t end = position;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') {
            ++end;
        }
        // The counter advances only for a non-empty word, since trailing blanks leave end equal to
        // position. For "a  b" and index 1, "a" is compared as word 0, both blanks are skipped,
        // and "b" is compared as word 1 and taken.
        if (end > position && word++ == index) {
            sAddress = text.substr(position, end - position);
            break;
        }
        position = end;
    }
    return sAddress.c_str();
}

void CFrontEndNews::RequestNews(uint32_t language) {
    // The shown ticker is blanked before the request, so the old one does not stay up while the
    // answer is awaited. The list in mTickers is left alone, and PlayNextTicker can still show
    // from it.
    if (mEngine.mSettings != nullptr) {
        mEngine.mSettings->SetString(TKey("ticker_text"), "");
        mEngine.mSettings->SetString(TKey("ticker_url"), "");
        mEngine.mSettings->SetString(TKey("ticker_id"), "0");
    }
    MTX_GetTickers(GetLanguage(mEngine.GetLanguages(), language, true), 1, 3);
    if (!mNewsRequested) {
        // The flag is set when the requests are made, not when they are answered, so a failed
        // banner or message request is not repeated by later calls.
        mNewsRequested = true;
        MTX_GetMessage(GetLanguage(mEngine.GetLanguages(), language, false), 4, true);
        MTX_GetBanner(GetLanguage(mEngine.GetLanguages(), language, false), 1);
    }
}

// Copies the ticker at mTickerIndex into the settings, then moves the index on, so between calls
// it names the next ticker and not the one on show. With three tickers, index 2 shows the last
// one, becomes 3 and wraps to 0.
void CFrontEndNews::PlayNextTicker() {
    if (mTickers.empty() || mEngine.mSettings == nullptr) {
        return;
    }
    // The negative test comes before the cast, which would turn -1 into a huge unsigned number.
    // The list is known not to be empty here, so index 0 is valid.
    if (mTickerIndex < 0 || uint32_t(mTickerIndex) >= mTickers.size()) {
        mTickerIndex = 0;
    }
    const TTicker& ticker = mTickers[size_t(mTickerIndex)];
    mEngine.mSettings->SetString(TKey("ticker_text"), ticker.text.GetText());
    mEngine.mSettings->SetString(TKey("ticker_url"), ticker.url.GetText());
    mEngine.mSettings->SetString(TKey("ticker_id"), DecimalText(ticker.id).c_str());
    if (uint32_t(++mTickerIndex) >= mTickers.size()) {
        mTickerIndex = 0;
    }
}

void CFrontEndNews::AddTicker(const char* text, const char* url, int32_t id) {
    TTicker ticker;
    // Null text or link is stored as empty text. Nothing is filtered here; OnNewsEvent does that
    // before it calls.
    ticker.text = TText(text != nullptr ? text : "");
    ticker.url = TText(url != nullptr ? url : "");
    ticker.id = id;
    mTickers.push_back(ticker);
}

void CFrontEndNews::OnNewsEvent(int32_t event, const void* data) {
    switch (event) {
        case MTX_EVENT_BANNER: {
            // The event number decides what data points to: a banner record, a ticker list or an
            // error text. A cast that does not match its event would read the wrong type.
            const QXMTX_Banner* banner = static_cast<const QXMTX_Banner*>(data);
            if (banner == nullptr || banner->m_URL.empty()) {
                return;
            }
            if (!IsAscii(banner->m_URL)) {
                std::printf("GR4: banner %d refused: its link is not ASCII\n", int(banner->m_iBannerId));
                return;
            }
            // A picture that cannot be used leaves the previous banner, its
            // link and identifier as they were.
            TBannerImage image;
            std::string error;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(banner->m_ImgData.data());
            if (!DecodeBannerImage(bytes, banner->m_ImgData.size(), image, error)) {
                std::printf("GR4: banner %d refused: %s\n", int(banner->m_iBannerId), error.c_str());
                return;
            }
            // Link and identifier are written before the save because SaveBannerTexture returns
            // early for an unchanged picture, without touching the link. A new link on the same
            // picture is kept this way.
            if (mEngine.mSettings != nullptr) {
                mEngine.mSettings->SetString(TKey("banner_url"), banner->m_URL.c_str());
                mEngine.mSettings->SetString(TKey("banner_id"), DecimalText(banner->m_iBannerId).c_str());
            }
            SaveBannerTexture(image.mPixels.data(), int32_t(image.mWidth), int32_t(image.mHeight),
                              banner->m_URL.c_str());
            // This has to follow the save, which sets mBannerReady; without that flag
            // LoadBannerTexture returns at once.
            LoadBannerTexture();
            return;
        }
        case MTX_EVENT_BANNER_FAILED: {
            const char* text = static_cast<const char*>(data);
            // The error arrives as decimal text, so "-50003" becomes -50003. Text that does not
            // start with a number gives 0.
            const int32_t code = text != nullptr ? int32_t(std::strtol(text, nullptr, 10)) : 0;
            std::printf("Get banner Error: %s: (%d)\n", BannerErrorText(code), int(code));
            LoadBannerTexture();
            return;
        }
        case MTX_EVENT_TICKERS: {
            const QXMTX_TickerList* list = static_cast<const QXMTX_TickerList*>(data);
            if (list == nullptr || list->empty()) {
                return;
            }
            // An answer replaces the tickers of the one before and starts over
            // at its first ticker.
            std::vector<TTicker> previous;
            // The old list is set aside rather than cleared, so that an answer whose records are
            // all rejected below can be undone. In that case mTickerIndex has not been touched
            // either, and the rotation goes on where it was.
            previous.swap(mTickers);
            for (const QXMTX_Ticker& record : *list) {
                if (!record.m_Message.empty() && !record.m_URL.empty() && IsAscii(record.m_URL)) {
                    AddTicker(record.m_Message.c_str(), record.m_URL.c_str(), record.m_iTickerId);
                }
            }
            if (mTickers.empty()) {
                mTickers.swap(previous);
                return;
            }
            mTickerIndex = 0;
            // The first ticker is shown at once, which leaves the index at 1, or at 0 when the
            // list holds a single ticker.
            PlayNextTicker();
            return;
        }
        case MTX_EVENT_TICKERS_FAILED:
            // No tickers now: the earlier ones are not rotated in again.
            mTickers.clear();
            mTickerIndex = 0;
            if (mEngine.mSettings != nullptr) {
                mEngine.mSettings->SetString(TKey("ticker_text"), "");
                mEngine.mSettings->SetString(TKey("ticker_url"), "");
                mEngine.mSettings->SetString(TKey("ticker_id"), "0");
            }
            return;
        default:
            return;
    }
}

void CFrontEndNews::LaunchTickerURL() {
    if (mEngine.mSettings == nullptr) {
        return;
    }
    // The link is copied because LaunchURL may itself write to the settings when the network is
    // down.
    const std::string url = mEngine.mSettings->GetString(TKey("ticker_url"));
    if (!url.empty()) {
        LaunchURL(url.c_str());
    }
    // The press is logged whether or not a page was opened, so an empty or refused link still
    // counts as a press.
    LogQXServer(kEventTickerPressed, kKeyTickerId, mEngine.mSettings->GetString(TKey("ticker_id")), 0, nullptr);
}

void CFrontEndNews::BannerPressed() {
    if (mEngine.mSettings != nullptr) {
        LogQXServer(kEventBannerPressed, kKeyBannerId, mEngine.mSettings->GetString(TKey("banner_id")), 0, nullptr);
    }
    // The link is the one LoadBannerTexture published with the sprite, whereas the identifier
    // logged above is read from the settings.
    const std::string url = gui::gBannerURL;
    LaunchURL(url.c_str());
}

namespace {

// The legal page of the current language: 0 privacy, 1 terms, 2 licence.
const char* LegalPage(const CLanguagesList* list, const gui::CTranslate* translate, uint32_t page) {
    if (translate == nullptr || list == nullptr) {
        return nullptr;
    }
    const uint32_t language = translate->GetCurrentLanguage();
    // The language number is used as an index into the list's entries, so it is checked against
    // their count before the access.
    if (language >= list->GetEntries().size()) {
        return nullptr;
    }
    const CLanguagesList::TEntry& entry = list->GetEntries()[language];
    // Any page number other than 0 and 1 selects the licence.
    const CLanguagesList::TText& url = page == 0 ? entry.privacyUrl : page == 1 ? entry.termsUrl : entry.licenceUrl;
    return url.GetText();
}

}  // namespace

// A desktop host has no page overlay inside the game: the pages open
// outside it, as the news module's links do.
void CFrontEndNews::LaunchLegalPage(uint32_t page) {
    // A null address, for want of a list, a translator or an entry, is passed on as it is;
    // LaunchURL ignores it.
    LaunchURL(LegalPage(mEngine.GetLanguages(), mEngine.mTranslate, page));
}

bool CFrontEndNews::CanOpenLegalPage(uint32_t page) const {
    const char* url = LegalPage(mEngine.GetLanguages(), mEngine.mTranslate, page);
    // The network is not asked about here. A page can therefore be reported as available while
    // LaunchURL raises "NetworkNotAvailable" for it.
    return url != nullptr && qxmtx::IsWebLink(url) && sal::app::CanLaunchURL();
}

namespace {

// False, with "NetworkNotAvailable" raised, when the network is down.
bool NetworkForPage(vdlEngine& engine) {
    if (engine.IsNetworkAvailable()) {
        return true;
    }
    if (engine.mStateManager != nullptr) {
        engine.mStateManager->RaiseAction(gui::CSettings::TStr("NetworkNotAvailable"));
    }
    if (engine.mSettings != nullptr) {
        engine.mSettings->SetString(TKey("progress_message"), "NO NETWORK AVAILABLE");
    }
    return false;
}

}  // namespace

void CFrontEndNews::LaunchURL(const char* url) {
    // The order counts: an empty link returns before the network test, so it never raises the
    // network notice. With the network down, the notice comes before the link's scheme is looked
    // at.
    if (url == nullptr || *url == 0 || !NetworkForPage(mEngine)) {
        return;
    }
    // Links come from the news server: only web addresses leave the game, as
    // one argument to the host's launcher.
    if (!qxmtx::IsWebLink(url)) {
        std::printf("GR4: link refused, not http or https: %s\n", qxmtx::UrlForLog(url).c_str());
        return;
    }
    sal::app::LaunchURL(url);
}

void CFrontEndNews::SaveBannerTexture(const uint8_t* pixels, int32_t width, int32_t height, const char* url) {
    // Both sides are known to be positive before they are cast to unsigned, and the upper limit
    // bounds the byte count worked out below.
    if (pixels == nullptr || width <= 0 || height <= 0 || uint32_t(width) > TBannerImage::kMaxSide ||
        uint32_t(height) > TBannerImage::kMaxSide || mEngine.mSettings == nullptr) {
        return;
    }
    // The sides are widened before they are multiplied, so the product is not formed in 32 bits. A
    // picture of 320 by 60 gives 76800 bytes.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    const int32_t crc = int32_t(krt::ComputeCRC32(pixels, uint32_t(bytes)));
    const char* stored = mEngine.mSettings->GetString(TKey("banner_crc"));
    // The checksum is stored as signed decimal text, so 0xFFFFFFFF is kept as "-1" and reads back
    // equal to the int32_t value. A match skips writing the file but still marks the banner ready,
    // as the cached texture is to be used.
    if (stored != nullptr && *stored != 0 && std::strtoll(stored, nullptr, 10) == crc) {
        mBannerReady = true;
        return;
    }
    mEngine.SaveTextureToStdFilesystem(krt::io::CFileId(BannerCachePath().c_str()),
                                       reinterpret_cast<const char*>(pixels), width, height);
    // The size kept is the picture's own. LoadBannerTexture needs it to tell the picture from the
    // rest of a larger texture.
    mEngine.mSettings->SetTReal(TKey("banner_width"), float(width));
    mEngine.mSettings->SetTReal(TKey("banner_height"), float(height));
    mEngine.mSettings->SetString(TKey("banner_url"), url != nullptr ? url : "");
    mEngine.mSettings->SetString(TKey("banner_crc"), DecimalText(crc).c_str());
    mBannerReady = true;
}

void CFrontEndNews::LoadBannerTexture() {
    if (!mBannerReady || mEngine.mSettings == nullptr) {
        return;
    }
    // A cached texture smaller than the picture it should hold is damaged.
    const float width = mEngine.mSettings->GetTReal(TKey("banner_width"));
    const float height = mEngine.mSettings->GetTReal(TKey("banner_height"));
    gfxGuiSpriteDesc sprite(mEngine.LoadTextureFromStdFilesystem(krt::io::CFileId(BannerCachePath().c_str())));
    if (sprite.mTexture && width > 0.0f && height > 0.0f && sprite.mWidth >= width && sprite.mHeight >= height) {
        // The sprite ends where the picture ends, leaving out the remainder of the texture. For a
        // 320 by 60 picture in a 512 by 64 texture, mU1 is 0.625 and mV1 is 0.9375.
        sprite.mU1 = width / sprite.mWidth;
        sprite.mV1 = height / sprite.mHeight;
    } else {
        gfx::CAPI* graphics = mEngine.mGraphics.Get();
        // The sprite is reset first, so that a rejected cached texture is not kept when there is
        // no graphics object to load the packaged one.
        sprite = gfxGuiSpriteDesc();
        if (graphics != nullptr) {
            sprite = gfxGuiSpriteDesc(
                galTexture(graphics->GetManager()->GetTexture(resFileId("sprites/banner.tex")).Get()));
        }
        if (sprite.mTexture && sprite.mWidth >= kPackagedBannerWidth && sprite.mHeight >= kPackagedBannerHeight) {
            sprite.mU1 = kPackagedBannerWidth / sprite.mWidth;
            sprite.mV1 = kPackagedBannerHeight / sprite.mHeight;
        } else {
            // With neither picture usable, an empty sprite is published below in place of the
            // earlier one.
            sprite = gfxGuiSpriteDesc();
        }
    }
    gui::gBannerSprite = sprite;
    // The link comes from the settings whichever picture was chosen above.
    gui::gBannerURL = mEngine.mSettings->GetString(TKey("banner_url"));
}

}  // namespace GR4
}  // namespace vdl
