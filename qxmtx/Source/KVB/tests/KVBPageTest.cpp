// The page-caching rewrite, the image list of the headless web view, the
// cached-page archive and the PNG header reader, as pure functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QXMTX_KVBImageLoader.h"
#include "QXMTX_KVBPage.h"
#include "QXMTX_KVBViews.h"
#include "QXMTX_KVBWebView.h"

namespace {

using qxmtx::KVBMd5Name;
using qxmtx::KVBRewritePage;

// The base for relative sources. It has a directory and a query, so a result shows which of the
// two was kept or replaced.
const char kPage[] = "http://h.example/dir/page.jsp?a=1";

// Expected names come from KVBMd5Name itself, so the cases check which text is hashed and where
// the name goes, not the digest.
std::string Local(const std::string& url) { return "images/" + KVBMd5Name(url); }

TEST(KVBPage, RewriteCases) {
    const struct {
        const char* name;
        std::string html;
        std::vector<std::string> sources;
        std::string expected;
        std::vector<std::string> fetched;
    } cases[] = {
        {"a source that begins another is not cut into it",
         "<img src=\"http://h/a.png\"><img src=\"http://h/a.png?x\">",
         {"http://h/a.png", "http://h/a.png?x"},
         "<img src=\"" + Local("http://h/a.png") + "\"><img src=\"" + Local("http://h/a.png?x") + "\">",
         {"http://h/a.png", "http://h/a.png?x"}},
        {"bare and single-quoted attributes",
         "<img src=http://h/a.png alt=x><img src='http://h/b.png'>",
         {"http://h/a.png", "http://h/b.png"},
         "<img src=" + Local("http://h/a.png") + " alt=x><img src='" + Local("http://h/b.png") + "'>",
         {"http://h/a.png", "http://h/b.png"}},
        {"relative sources as written",
         "<img src=\"../up.png\"><img src=\"pic.png?x=1&amp;y=2\">",
         {"http://h.example/up.png", "http://h.example/dir/pic.png?x=1&y=2"},
         "<img src=\"" + Local("http://h.example/up.png") + "\"><img src=\"" +
             Local("http://h.example/dir/pic.png?x=1&y=2") + "\">",
         {"http://h.example/up.png", "http://h.example/dir/pic.png?x=1&y=2"}},
        {"addresses that are not http or https stay",
         "<img src=\"file:///etc/passwd\"><div style=\"background-image:url(javascript:http)\"></div>",
         {"file:///etc/passwd", "ftp://h/x.png"},
         "<img src=\"file:///etc/passwd\"><div style=\"background-image:url(javascript:http)\"></div>",
         {}},
        {"a local background stays",
         "<b style=\"background-image:url(img/x.png)\"></b>",
         {},
         "<b style=\"background-image:url(img/x.png)\"></b>",
         {}},
        {"the same image twice is fetched once",
         "<img src=\"http://h/a.png\"><i style=\"background-image:url(http://h/a.png)\"></i><img src=\"http://h/a.png\">",
         {"http://h/a.png", "http://h/a.png"},
         "<img src=\"" + Local("http://h/a.png") + "\"><i style=\"background-image:url('" + Local("http://h/a.png") +
             "')\"></i><img src=\"" + Local("http://h/a.png") + "\">",
         {"http://h/a.png"}},
        {"a background with double-quote entities",
         "<b style=\"background-image:url(&quot;http://h/q.png&quot;)\"></b>",
         {},
         "<b style=\"background-image:url('images/" + KVBMd5Name("\"http://h/q.png\"") + "')\"></b>",
         {"http://h/q.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qxmtx::TKVBRewrittenPage page = KVBRewritePage(c.html, c.sources, kPage);
        EXPECT_EQ(page.html, c.expected);
        // Collected in the order of the page's image list, so the comparison below also catches a
        // changed order or a second fetch of one address.
        std::vector<std::string> fetched;
        for (const auto& image : page.images) {
            fetched.push_back(image.url);
            // The rewriter makes these names and the image loader judges them, so both have to
            // agree on the form.
            EXPECT_TRUE(qxmtx::KVBImageLoader::IsImageName(image.name)) << image.name;
        }
        EXPECT_EQ(fetched, c.fetched);
    }
}

TEST(KVBPage, ImageListResolvesEverySourceAgainstThePage) {
    const auto images = qxmtx::KVBPageImages(
        "<html><body><IMG SRC=\"a b.png\"><p><img src=\"/root.png?x=1&amp;y=2\"></p>"
        "<img src=\"https://other.example/c.png\"><img alt=\"no source\"><img src=\"#\"><img src=\"?b=2\"></body>",
        kPage);
    // Six img tags give five entries, as the one without a src is left out. The check is fatal
    // because the lines below index up to 4.
    ASSERT_EQ(images.size(), 5u) << "every img with a src, in document order";
    EXPECT_EQ(images[0].source, "a b.png");
    // Only the resolved address gets the space escaped; the source keeps it, so that it can still
    // be matched with the html.
    EXPECT_EQ(images[0].resolved, "http://h.example/dir/a%20b.png");
    EXPECT_EQ(images[1].source, "/root.png?x=1&y=2") << "entities are decoded";
    EXPECT_EQ(images[1].resolved, "http://h.example/root.png?x=1&y=2");
    EXPECT_EQ(images[2].resolved, "https://other.example/c.png");
    EXPECT_EQ(images[3].resolved, "http://h.example/dir/page.jsp?a=1#") << "a fragment names the page";
    EXPECT_EQ(images[4].resolved, "http://h.example/dir/page.jsp?b=2") << "a query replaces the page's";
    EXPECT_TRUE(qxmtx::KVBPageImages("", kPage).empty());
    // A base that is no address gives an empty result, not the relative source back.
    EXPECT_EQ(qxmtx::KVBResolveUrl("not a url", "x.png"), "");
}

TEST(KVBPage, CachedPageArchiveReadsBackOnlyATextArchive) {
    // Quotes, an entity and a two-byte UTF-8 letter must all survive the archive unchanged, with
    // the entity not decoded.
    const std::string page = "<html>\"quoted\" &amp; \xC3\xA4</html>";
    EXPECT_EQ(qxmtx::KVBReadCachedPage(qxmtx::KVBArchiveCachedPage(page)), page);
    // Well-formed values that are not a text in the archive's form give the same empty result as
    // broken bytes.
    for (const char* bytes : {"", "null", "{}", "[\"x\"]", "\"unterminated", "12"}) {
        EXPECT_EQ(qxmtx::KVBReadCachedPage(bytes), "") << bytes;
    }
    // An archived empty page and an unreadable archive read back alike, so a caller takes both as
    // no cached page.
    EXPECT_EQ(qxmtx::KVBReadCachedPage(qxmtx::KVBArchiveCachedPage("")), "") << "the cleared cache";
}

TEST(KVBPage, PngHeaderSize) {
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // The lengths are given because the literals hold zero bytes, which would end a plain C
    // string. 0x0d is the chunk's 13 data bytes, 0x0140 is 320 and 0x2c is 44.
    const std::string header = signature + std::string("\0\0\0\x0dIHDR", 8) + std::string("\0\0\x01\x40", 4) +
                               std::string("\0\0\0\x2c", 4) + std::string("\x08\x02\0\0\0", 5);
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_TRUE(qxmtx::KVBPngSize(header, width, height));
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 44u);
    const std::string zeroWidth = signature + std::string("\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x2c", 16);
    // "GIF89a" replaces exactly six bytes, so IHDR and the sizes stay in place and only the
    // signature is wrong.
    const std::string notPng = "GIF89a" + header.substr(6);
    const std::string otherChunk = signature + std::string("\0\0\0\x0dIDAT", 8) + header.substr(16);
    // The height ends with byte 23, so 23 bytes are one too few. Each of the other three inputs
    // breaks a single condition.
    for (const std::string& bad : {header.substr(0, 23), zeroWidth, notPng, otherChunk}) {
        EXPECT_FALSE(qxmtx::KVBPngSize(bad, width, height)) << bad.size();
    }
}

}  // namespace
