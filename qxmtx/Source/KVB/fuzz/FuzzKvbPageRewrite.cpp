// The page-caching rewrite: any HTML and image list. Every name handed to the
// loader is an MD5 name and every address a web address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QXMTX_KVBImageLoader.h"
#include "QXMTX_KVBPage.h"
#include "QXMTX_KVBWebView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) {
        return 0;
    }
    // The HTML, then after the first NUL the image list as the script answers it.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string html = input.substr(0, split);
    const std::string list = split == std::string::npos ? std::string() : input.substr(split + 1);
    std::string sources = list;
    for (const qxmtx::TKVBPageImage& image : qxmtx::KVBPageImages(html, "http://127.0.0.1:8080/dir/page.jsp?a=1")) {
        sources += "," + image.resolved;
    }
    const qxmtx::TKVBRewrittenPage page =
        qxmtx::KVBRewritePage(html, qxmtx::KVBSplitImageList(sources), "http://127.0.0.1:8080/dir/page.jsp?a=1");
    for (const qxmtx::TKVBImageRequest& image : page.images) {
        const bool web = image.url.compare(0, 7, "http://") == 0 || image.url.compare(0, 8, "https://") == 0;
        if (!qxmtx::KVBImageLoader::IsImageName(image.name) || !web) {
            std::abort();
        }
    }
    return 0;
}
