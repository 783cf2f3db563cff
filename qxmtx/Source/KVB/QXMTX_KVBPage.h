// The store front's page cache: the rewrite that turns a catalogue page into
// its offline copy (every web image reference names a local file
// "images/<MD5>", the image's address goes to the loader) and the archive of
// the cached page in the Documents file "cachedPage".
#pragma once

#include <string>
#include <vector>

namespace qxmtx {

struct TKVBImageRequest {
    std::string url;   // http or https
    std::string name;  // 32 upper-case hexadecimal digits
};

struct TKVBRewrittenPage {
    std::string html;
    std::vector<TKVBImageRequest> images;  // in page order, each name once
};

// `html` is the page's outerHTML, `imageSources` the answer of the image-list
// script split at ',' (resolved addresses), `pageUrl` the page's address.
// Background images ("background-image:url(...)", quoted or not) are named by
// the MD5 of the reference as written (quotes included, entities decoded) and
// become 'images/<MD5>'; image sources are named by the MD5 of the resolved
// address and every quoted or bare attribute value that states them, as
// written or relative, becomes images/<MD5>. References that are not http or
// https are left alone, so every rewritten reference has an image to fetch.
TKVBRewrittenPage KVBRewritePage(const std::string& html, const std::vector<std::string>& imageSources,
                                 const std::string& pageUrl);

// Without one leading and one trailing quote character (' or ").
std::string KVBStripQuotes(std::string text);

// Splits the image-list answer at ','; empty items are dropped.
std::vector<std::string> KVBSplitImageList(const std::string& list);

// The "cachedPage" file's bytes for a page, and the page of such bytes ("" for
// anything that is not an archived text).
std::string KVBArchiveCachedPage(const std::string& html);
std::string KVBReadCachedPage(const std::string& bytes);

}  // namespace qxmtx
