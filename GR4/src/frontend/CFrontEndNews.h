// The front end's news: tickers rotated into the settings "ticker_text",
// "ticker_url" and "ticker_id", the banner decoded, cached as "banner.tex" in
// the write folder and made the banner button's sprite, and the outside
// pages (links, more games, legal pages). Lives in the front end; reads and
// writes its engine's settings and raises its UI actions. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "krt/strings/HashString.h"

namespace vdl {
namespace GR4 {

class CGameEngine;

class CFrontEndNews {
public:
    using TText = krt::HashString<krt::CHStrMgrCS>;
    struct TTicker {
        TText text;
        TText url;
        int32_t id = 0;
    };

    explicit CFrontEndNews(CGameEngine& engine) : mEngine(engine) {}
    CFrontEndNews(const CFrontEndNews&) = delete;
    CFrontEndNews& operator=(const CFrontEndNews&) = delete;

    // A start of the front end: no banner is ready until one is saved or
    // found cached (the tickers of an earlier start stay).
    void Start() { mBannerReady = false; }
    // The news request of the language number: tickers every time, messages
    // and the banner once per run.
    void RequestNews(uint32_t language);
    void PlayNextTicker();
    void AddTicker(const char* text, const char* url, int32_t id);
    // A news event (the module's event number and data), as the registered
    // news handler passes it on.
    void OnNewsEvent(int32_t event, const void* data);
    // The system browser (http and https only); with no network
    // "NetworkNotAvailable" is raised instead.
    void LaunchURL(const char* url);
    // The presses of the ticker and the banner: their page, and the server
    // event naming what was pressed.
    void LaunchTickerURL();
    void BannerPressed();
    // The legal pages of the current language, opened outside the game by
    // the host; one can be opened when the language has a web address for it
    // and the host opens pages: 0 privacy, 1 terms of service, 2 licence.
    void LaunchLegalPage(uint32_t page);
    bool CanOpenLegalPage(uint32_t page) const;
    void LaunchPrivacyURL() { LaunchLegalPage(0); }
    void LaunchTermsURL() { LaunchLegalPage(1); }
    void LaunchLicenseURL() { LaunchLegalPage(2); }
    // `pixels`: width x height RGBA bytes.
    void SaveBannerTexture(const uint8_t* pixels, int32_t width, int32_t height, const char* url);
    void LoadBannerTexture();

private:
    friend struct CFrontEndNewsProbe;
    CGameEngine& mEngine;
    bool mBannerReady = false;
    std::vector<TTicker> mTickers;
    int32_t mTickerIndex = 0;
    // Messages and the banner are asked for once per run.
    bool mNewsRequested = false;
};

}  // namespace GR4
}  // namespace vdl
