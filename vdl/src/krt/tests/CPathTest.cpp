// Path arithmetic, file names and file identifiers.
#include "krt/io/CPath.h"

#include <gtest/gtest.h>

#include <string>

#include "krt/io/CFileId.h"
#include "krt/io/CFileName.h"

namespace {

using vdl::krt::io::CFileId;
using vdl::krt::io::CFileIdNS;
using vdl::krt::io::CFileName;
using vdl::krt::io::CPath;

std::string PathTestNormal(const char* text) { return CPath(text, true).GetText(); }

TEST(CPath, NormalForm) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"a\\b//c", "a/b/c/"},
        {"./a/./b/.", "a/b/"},
        {"a/b/../c", "a/c/"},
        {"../../x", "../../x/"},
        {"a/../../x", "../x/"},
        {"/a/..", ""},
        {"/a/../b", "b/"},
        {"c:/a/../b", "c:/b/"},
        {".cfg/..x/", ".cfg/..x/"},
        {"...", ".../"},
        {"\\\\srv\\share", "\\\\srv/share/"},
        {"A/B", "A/B/"},
        {"//a///b", "/a/b/"},
    };
    for (const auto& c : cases) EXPECT_EQ(PathTestNormal(c.in), c.out) << "input \"" << c.in << "\"";
    EXPECT_TRUE(CPath("", true).GetString() == vdl::krt::io::HStringCS()) << "the empty shared string";
}

TEST(CPath, NormalizeIntoABufferInPlaceAndRefusesWhatDoesNotFit) {
    char buffer[16] = "a//b/./c";
    ASSERT_TRUE(CPath::NormalizePath(buffer, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "a/b/c/");
    char small[4] = "xyz";
    EXPECT_FALSE(CPath::NormalizePath("abcdef", small, sizeof(small)));
    EXPECT_STREQ(small, "xyz") << "a refused result leaves the buffer alone";
}

TEST(CPath, LongPathsAreNeitherCutNorOverrun) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "abcd/";
    text += "../x";
    const CPath path(text.c_str(), true);
    const std::string expected = text.substr(0, text.size() - 9) + "x/";
    EXPECT_EQ(std::string(path.GetText()), expected);
    CFileId id;
    id.mPath = path;
    id.mFileName.Set("f.txt");
    EXPECT_STREQ(id.GetFullNameNoCopy(), "") << "a full name over 2047 characters is refused";
}

TEST(CPath, KindsRootsDrivesAndNames) {
    EXPECT_TRUE(CPath("/", true).IsRoot());
    EXPECT_TRUE(CPath("c:/", true).IsRoot());
    EXPECT_FALSE(CPath("c:/a/", true).IsRoot());
    EXPECT_FALSE(CPath("\\\\srv\\x", true).IsRoot());
    EXPECT_FALSE(CPath().IsRoot());

    EXPECT_TRUE(CPath::IsRelative("c:x"));
    EXPECT_TRUE(CPath::IsRelative("c:"));
    EXPECT_TRUE(CPath::IsRelative(""));
    EXPECT_FALSE(CPath::IsRelative("/x"));
    EXPECT_FALSE(CPath::IsRelative("Z:/x"));
    EXPECT_FALSE(CPath::IsRelative("\\\\srv"));

    EXPECT_EQ(CPath("d:/x/", true).GetDrive(), 'd');
    EXPECT_EQ(CPath("x/", true).GetDrive(), 0);

    EXPECT_STREQ(CPath("a/b/c/", true).GetName().GetText(), "c");
    EXPECT_STREQ(CPath("/", true).GetName().GetText(), "");
    EXPECT_STREQ(CPath("c:/", true).GetName().GetText(), "c:");
    EXPECT_STREQ(CPath::Last("a/b/c/"), "c/");
    EXPECT_STREQ(CPath::Last("abc"), "abc");
}

TEST(CPath, Parent) {
    const struct {
        const char* path;
        const char* parent;
    } cases[] = {{"a/b/", "a/"}, {"/a/", "/"}, {"c:/a/", "c:/"}, {"c:/", "c:/"},
                 {"/", "/"},     {"a/", ""},   {"", ""}};
    for (const auto& c : cases) {
        EXPECT_STREQ(CPath(c.path, true).GetParent().GetText(), c.parent) << "parent of " << c.path;
    }
}

TEST(CPath, ComposeJoinsAndNormalises) {
    CPath head("base/dir", true);
    head.Compose(CPath("../x/y", true));
    EXPECT_STREQ(head.GetText(), "base/x/y/");

    vdl::krt::io::HStringCS out;
    EXPECT_TRUE(CPath::Compose("a//b", "c/../d", out, 2048));
    EXPECT_STREQ(out.GetText(), "a/b/d/");
    EXPECT_FALSE(CPath::Compose("abcdef", "ghijkl", out, 8)) << "does not fit in 8 bytes";
}

TEST(CPath, RelativeTo) {
    const struct {
        const char* target;
        const char* base;
        const char* result;
    } cases[] = {
        {"a/b/c/", "a/d/", "../b/c/"}, {"a/bc/", "a/bd/", "../bc/"}, {"a/b/", "a/", "b/"},
        {"a/", "a/b/", "../"},         {"x/", "y/", "x/"},           {"/x/", "/y/", "/x/"},
        {"Data/Sub/", "data/sub/", ""}, {"/data/pak/gui/", "/DATA/pak/", "gui/"},
    };
    for (const auto& c : cases) {
        CPath path(c.target, true);
        path.RelativeTo(CPath(c.base, true));
        EXPECT_STREQ(path.GetText(), c.result) << c.target << " relative to " << c.base;
    }
}

TEST(CPath, ChildTests) {
    const CPath child("/data/Sub/x/", true);
    EXPECT_TRUE(child.IsChildOf(CPath("/data/", true)));
    EXPECT_FALSE(child.IsChildOf(CPath("/DATA/", true))) << "letter case counts";
    EXPECT_TRUE(child.NoCaseIsChildOf(CPath("/DATA/", true)));
    EXPECT_FALSE(child.IsChildOf(child)) << "the parent must be strictly shorter";
    EXPECT_FALSE(CPath("data/x/", true).IsChildOf(CPath("/data/", true)));
    EXPECT_FALSE(CPath("/data/x/", true).IsChildOf(CPath("data/", true))) << "kinds must match";
}

TEST(CFileName, SplitAtTheLastDot) {
    const struct {
        const char* text;
        const char* name;
        const char* extension;
    } cases[] = {{".hidden", "", "hidden"}, {"a.b.c", "a.b", "c"}, {"a.", "a.", ""}, {"a...", "a...", ""},
                 {"noext", "noext", ""},    {"", "", ""}};
    for (const auto& c : cases) {
        const CFileName name(c.text);
        EXPECT_STREQ(name.GetName().GetText(), c.name) << c.text;
        EXPECT_STREQ(name.GetExtension().GetText(), c.extension) << c.text;
        EXPECT_STREQ(name.GetFullName().GetText(), c.text) << "the full name gives the text back";
    }
    EXPECT_TRUE(CFileName("a.") != CFileName("a")) << "a trailing dot names another file";
    EXPECT_TRUE(CFileName("").IsEmpty());
    EXPECT_STREQ(CFileName("a.b.c").GetFullName().GetText(), "a.b.c");
    EXPECT_STREQ(CFileName("x", "").GetFullName().GetText(), "x");
    EXPECT_TRUE(CFileName("a.b") == CFileName("a", "b"));
    EXPECT_TRUE(CFileName("a.b") != CFileName("A", "b"));
}

TEST(CFileId, SetFullNameSplitsFolderAndName) {
    CFileId id;
    id.SetFullName("gui/game.states.bin");
    EXPECT_STREQ(id.mPath.GetText(), "gui/");
    EXPECT_STREQ(id.mFileName.mName.GetText(), "game.states");
    EXPECT_STREQ(id.mFileName.mExtension.GetText(), "bin");
    EXPECT_STREQ(id.GetFullNameNoCopy(), "gui/game.states.bin");
    EXPECT_STREQ(id.GetFullName().GetText(), "gui/game.states.bin");

    id.SetFullName("core.pak");
    EXPECT_TRUE(id.mPath.IsEmpty());
    EXPECT_STREQ(id.mFileName.mName.GetText(), "core");
    EXPECT_STREQ(id.mFileName.mExtension.GetText(), "pak");

    id.SetFullName("a\\b.c");
    EXPECT_STREQ(id.mPath.GetText(), "a/");

    id.SetFullName("/top.txt");
    EXPECT_STREQ(id.GetFullNameNoCopy(), "/top.txt") << "a file in the root stays there";
}

TEST(CFileIdNS, CaseVariantsShareTheCaseInsensitiveHandles) {
    const CFileId lower("data/sub/file.bin");
    const CFileId upper("DATA/Sub/FILE.Bin");
    EXPECT_FALSE(lower == upper);
    const CFileIdNS a(lower);
    const CFileIdNS b(upper);
    EXPECT_TRUE(a.mFolderNS == b.mFolderNS);
    EXPECT_TRUE(a.mNameNS == b.mNameNS);
    EXPECT_TRUE(a.mExtensionNS == b.mExtensionNS);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b.mFileId == upper) << "keeps the identifier it was made from";
    // The text is that of whichever variant was interned first.
    EXPECT_STREQ(b.GetFullNameNoCopy(), "data/sub/file.bin");
    EXPECT_STREQ(b.GetFileName().GetText(), "file.bin");
}

}  // namespace
