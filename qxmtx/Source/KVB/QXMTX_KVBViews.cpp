/*
 * Reads small files from the bundle folder, takes image sizes from PNG headers, estimates text
 * widths and keeps a tree of view models. An image is described by reading its whole file and then
 * looking at the header alone; no pixels are decoded. In the tree a parent shares ownership of its
 * children, while a child holds a plain pointer back, so both sides have to be changed together.
 */
#include "QXMTX_KVBViews.h"

#include <algorithm>
#include <cstring>

#include "krt/io/CFileId.h"
#include "krt/io/CFileSystem.h"
#include "krt/streams/Streams.h"

namespace qxmtx {

namespace {

const char kBundleFolder[] = "kvb/";
// Bundle files are small: texts, a page, bar images.
const size_t kMaxBundleFile = 4u << 20;

// Counts the bytes that are not continuation bytes (10xxxxxx), which is one per code point: C3 A9
// counts as 1.
size_t Utf8Length(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

uint32_t BigEndian32(const unsigned char* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

}  // namespace

bool KVBPngSize(const std::string& bytes, uint32_t& width, uint32_t& height) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The header is laid out as signature (0 to 7), chunk length (8 to 11), "IHDR" (12 to 15),
    // width (16 to 19) and height (20 to 23), hence the minimum of 24 bytes. The length test has
    // to come first.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    width = BigEndian32(data + 16);
    height = BigEndian32(data + 20);
    // The format allows 1 to 2^31 - 1 in each direction.
    return width > 0 && height > 0 && width <= 0x7FFFFFFFu && height <= 0x7FFFFFFFu;
}

bool KVBReadBundleFile(const std::string& name, std::string& bytes) {
    bytes.clear();
    vdl::krt::io::CFileSystem* files = vdl::krt::io::CFileSystem::GetInstance();
    if (files == nullptr || name.empty()) {
        return false;
    }
    const vdl::krt::io::CFileId fileId((kBundleFolder + name).c_str());
    vdl::krt::IInputStream* stream = files->OpenInputStream(fileId);
    if (stream == nullptr) {
        return false;
    }
    char buffer[4096];
    unsigned got = 0;
    bool fits = true;
    while ((got = stream->Read(buffer, sizeof buffer)) > 0) {
        // Tested before appending, so a file of exactly 4 MiB still passes and a larger one is
        // dropped whole, not cut short. The break still reaches Close.
        if (bytes.size() + got > kMaxBundleFile) {
            fits = false;
            break;
        }
        bytes.append(buffer, got);
    }
    files->Close(stream);
    if (!fits) {
        bytes.clear();
    }
    return fits;
}

TKVBImage KVBBundleImage(const std::string& name) {
    TKVBImage image;
    std::string bytes;
    uint32_t width = 0;
    uint32_t height = 0;
    if (KVBReadBundleFile(name, bytes) && KVBPngSize(bytes, width, height)) {
        image.name = name;
        image.width = static_cast<float>(width);
        image.height = static_cast<float>(height);
    }
    return image;
}

std::string KVBBundleFolder() {
    vdl::krt::io::CFileSystem* files = vdl::krt::io::CFileSystem::GetInstance();
    std::string base = files != nullptr ? files->mBaseFolder.GetText() : "";
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    return base + kBundleFolder;
}

float KVBMeasureText(const std::string& text, float fontSize, bool bold, float maxWidth) {
    // Example: 10 characters at size 17 give 93.5, or 102 in bold. A negative maxWidth gives 0.
    const float width = static_cast<float>(Utf8Length(text)) * fontSize * (bold ? 0.6f : 0.55f);
    return std::max(0.0f, std::min(width, maxWidth));
}

void KVBView::addSubview(const std::shared_ptr<KVBView>& view) {
    if (!view || view.get() == this) {
        return;
    }
    // The argument may refer to an element of the former parent's own list, which the removal
    // erases. This copy keeps the view alive until it is in the new list; adding a view to its
    // present parent again moves it to the end.
    const std::shared_ptr<KVBView> keep = view;
    keep->removeFromSuperview();
    keep->mParent = this;
    mSubviews.push_back(keep);
}

void KVBView::removeFromSuperview() {
    KVBView* parent = mParent;
    if (parent == nullptr) {
        return;
    }
    mParent = nullptr;
    auto& list = parent->mSubviews;
    // Erasing may release the last reference to this view, so no member is touched afterwards.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const std::shared_ptr<KVBView>& child) { return child.get() == this; }),
               list.end());
}

void KVBView::removeAllSubviews() {
    std::vector<std::shared_ptr<KVBView>> children;
    children.swap(mSubviews);
    for (const auto& child : children) {
        child->mParent = nullptr;
    }
}

void KVBView::tap() const {
    // Runs a copy, because the action may destroy the view and mAction with it.
    const std::function<void()> action = mAction;
    if (action) {
        action();
    }
}

}  // namespace qxmtx
