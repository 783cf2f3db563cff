/*
 * Rewrites a catalogue page so that its web images come from the local images folder, and lists
 * the files to download for it. KVBRewritePage first handles background images in one pass over
 * the markup, then image elements by replacing attribute values. Each address gets a name from
 * KVBMd5Name that goes both into the page and into the request, which ties the two together. The
 * last two functions turn a page into the bytes of its archive and back.
 */
#include "QXMTX_KVBPage.h"

#include <set>

#include <nlohmann/json.hpp>

#include "QXMTX_KVBImageLoader.h"
#include "QXMTX_KVBWebView.h"
#include "QXMTX_Util.h"

namespace qxmtx {

namespace {

const char kBackgroundMarker[] = "background-image:url(";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return text;
    }
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Moves past the inserted text; when "&" is replaced by "&amp;" the search would otherwise
        // find its own output and never end.
        at += to.size();
    }
    return text;
}

// The entities a serialiser writes inside attribute values.
std::string DecodeAttributeEntities(const std::string& text) {
    // The ampersand is decoded last, so "&amp;quot;" becomes the text "&quot;" and is not decoded
    // a second time into a quote.
    return ReplaceAll(ReplaceAll(ReplaceAll(text, "&quot;", "\""), "&#39;", "'"), "&amp;", "&");
}

void AddRequest(TKVBRewrittenPage& page, std::set<std::string>& names, const std::string& url,
                const std::string& name) {
    if (names.insert(name).second) {
        page.images.push_back({url, name});
    }
}

// Replaces the attribute value `value` (quoted either way, or bare and ended
// by a blank or '>') by `to`.
std::string ReplaceAttributeValue(std::string html, const std::string& value, const std::string& to) {
    // An empty value would match empty attributes such as alt="".
    if (value.empty()) {
        return html;
    }
    for (const char quote : {'"', '\''}) {
        html = ReplaceAll(html, quote + value + quote, quote + to + quote);
    }
    const std::string bare = "=" + value;
    size_t at = 0;
    while ((at = html.find(bare, at)) != std::string::npos) {
        const size_t end = at + bare.size();
        // The value must end here: "=a.png" followed by "2" belongs to a longer address and is
        // left alone.
        if (end < html.size() && (html[end] == '>' || html[end] == ' ' || html[end] == '\t' || html[end] == '\n' ||
                                  html[end] == '\r')) {
            html.replace(at + 1, value.size(), to);
            at += 1 + to.size();
        } else {
            at = end;
        }
    }
    return html;
}

}  // namespace

std::string KVBStripQuotes(std::string text) {
    if (!text.empty() && (text.front() == '\'' || text.front() == '"')) {
        text.erase(0, 1);
    }
    if (!text.empty() && (text.back() == '\'' || text.back() == '"')) {
        text.pop_back();
    }
    return text;
}

std::vector<std::string> KVBSplitImageList(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        // Empty items are dropped, so "a,,b," gives a and b.
        if (end > start) {
            items.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return items;
}

TKVBRewrittenPage KVBRewritePage(const std::string& html, const std::vector<std::string>& imageSources,
                                 const std::string& pageUrl) {
    TKVBRewrittenPage page;
    std::set<std::string> names;

    // Background images, in one pass so that a reference is only ever
    // rewritten inside its own url(...).
    const std::string marker = kBackgroundMarker;
    size_t copied = 0;
    size_t at = 0;
    while ((at = html.find(marker, at)) != std::string::npos) {
        const size_t start = at + marker.size();
        size_t end = html.find(')', start);
        if (end == std::string::npos) {
            end = html.size();
        }
        const std::string written = html.substr(start, end - start);
        const std::string reference = DecodeAttributeEntities(written);
        const std::string url = KVBStripQuotes(reference);
        // Set before the test below, so a skipped reference still moves the search on. copied
        // stays where it is, and the next append carries the skipped text over unchanged.
        at = end;
        if (written.find("http") == std::string::npos || !IsWebLink(url)) {
            continue;
        }
        // The hash is taken with the quotes still on and the download address without them, so one
        // address written with and without quotes gets two names.
        const std::string name = KVBMd5Name(reference);
        AddRequest(page, names, url, name);
        page.html.append(html, copied, start - copied);
        page.html += "'images/" + name + "'";
        copied = end;
    }
    page.html.append(html, copied, std::string::npos);

    // Image elements: the sources the page engine resolved, and each source
    // attribute that resolves to one of them as the page wrote it.
    const std::vector<TKVBPageImage> elements = KVBPageImages(html, pageUrl);
    for (const std::string& source : imageSources) {
        if (!IsWebLink(source)) {
            continue;
        }
        const std::string name = KVBMd5Name(source);
        AddRequest(page, names, source, name);
        const std::string local = "images/" + name;
        std::set<std::string> written = {source};
        for (const TKVBPageImage& element : elements) {
            // The page may write a relative "a.png" that resolves to this source; both spellings
            // are then replaced by the same local path.
            if (element.resolved == source) {
                written.insert(element.source);
            }
        }
        for (const std::string& value : written) {
            // The markup may hold an ampersand either way, so the escaped "?x=1&amp;y=2" and the
            // plain "?x=1&y=2" are both replaced.
            page.html = ReplaceAttributeValue(page.html, ReplaceAll(value, "&", "&amp;"), local);
            page.html = ReplaceAttributeValue(page.html, value, local);
        }
    }
    return page;
}

std::string KVBArchiveCachedPage(const std::string& html) { return DumpJson(TextOrNull(html)); }

std::string KVBReadCachedPage(const std::string& bytes) {
    // Anything but a JSON string, such as an object or a number, reads as an empty page.
    const nlohmann::json archive = ParseJson(bytes);
    return archive.is_string() ? archive.get<std::string>() : std::string();
}

}  // namespace qxmtx
