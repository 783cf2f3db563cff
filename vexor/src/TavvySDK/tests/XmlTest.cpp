#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "TavvySDK/xml/xmlparse.h"

namespace {

#include "vectors/XmlCases.inc"

const char kDevice[] =
    "<?xml version=\"1.0\"?><root><device><deviceType>x</deviceType></device></root>";

std::string Content(const char* element, int32_t size = 256) {
    std::string buffer(static_cast<size_t>(size), '\0');
    int32_t length = XmlContentGetString(element, &buffer[0], size, "DEF");
    if (length < 0)
        return "<fail>";
    return buffer.substr(0, static_cast<size_t>(length));
}

TEST(XmlFind, FollowsPathsLevelByLevel) {
    const char* device = XmlFind(kDevice, "root.device");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device, std::strstr(kDevice, "<device>"));
    const char* type = XmlFind(device, ".deviceType");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(Content(type), "x");
    EXPECT_EQ(XmlFind(kDevice, "root.deviceType"), nullptr) << "a grandchild is not a child";
    EXPECT_EQ(XmlFind(kDevice, "root.device."), std::strstr(kDevice, "<deviceType>"))
        << "a trailing dot gives the position after the start tag";
    EXPECT_EQ(XmlFind(kDevice, "root.dev"), nullptr) << "a name must end where the path's name ends";
    EXPECT_EQ(XmlFind(kDevice, ""), nullptr);
    EXPECT_EQ(XmlFind(nullptr, "root"), nullptr);
    EXPECT_EQ(XmlFind("", "root"), nullptr);
}

TEST(XmlFind, WildcardPrefixesMatchAnyNamespace) {
    const char* documents[] = {
        "<s:Envelope><s:Body><r>1</r></s:Body></s:Envelope>",
        "<SOAP-ENV:Envelope a='1'><SOAP-ENV:Body><r>1</r></SOAP-ENV:Body></SOAP-ENV:Envelope>",
    };
    for (const char* document : documents) {
        const char* body = XmlFind(document, "%*:Envelope.%*:Body");
        ASSERT_NE(body, nullptr) << document;
        EXPECT_EQ(body, std::strstr(document, "<s:Body>") ? std::strstr(document, "<s:Body>")
                                                          : std::strstr(document, "<SOAP-ENV:Body>"));
        EXPECT_EQ(XmlContentGetInteger(XmlFind(body, ".r"), -1), 1) << document;
    }
    EXPECT_EQ(XmlFind("<Foo><s:Envelope/></Foo>", "%*:Envelope"), nullptr)
        << "the wildcard stays inside one name";
}

TEST(XmlNext, WalksSameNamedSiblingsOfOneLevel) {
    const char document[] =
        "<r><l><ips>1</ips><!-- c --><other/><ips a='2'>2</ips><ips/></l><ips>4</ips></r>";
    const char* first = XmlFind(document, "r.l.ips");
    ASSERT_NE(first, nullptr);
    const char* second = XmlNext(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(XmlAttribGetInteger(second, "a", 0), 2);
    const char* third = XmlNext(second);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(std::string(third, 6), "<ips/>");
    EXPECT_EQ(XmlNext(third), nullptr) << "the level ends before the later ips";
}

TEST(XmlContent, DecodesReferencesAndTrimsWhiteSpace) {
    struct Case {
        const char* document;
        const char* content;
    };
    const Case cases[] = {
        {"<a>  a &amp; b  </a>", "a & b"},
        {"<a>&#65;&#x41;&#x30;</a>", "AA0"},
        {"<a>&nbsp;</a>", "~nbsp;"},
        {"<a>&lt;&gt;&quot;&apos;</a>", "<>\"'"},
        {"<a>&amp</a>", "&"},
        {"<a><![CDATA[<x>]]></a>", "<x>"},
        {"<a>  <![CDATA[ a&amp; ]]></a>", " a&amp;"},
        {"<a>text<b>child</b>tail</a>", "text"},
        {"<a>", ""},
        {"<a", ""},
        {"<a/>", "DEF"},
        {"<a x='1' />", "DEF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Content(c.document), c.content) << c.document;
    EXPECT_EQ(Content("<a>abcdef</a>", 4), "abc") << "the copy stops when the buffer is full";
    char buffer[4];
    EXPECT_EQ(XmlContentGetString("<a/>", buffer, 4, nullptr), -1) << "no content and no default";
    EXPECT_EQ(XmlContentGetString("<a>x</a>", nullptr, 4, nullptr), -1);
    EXPECT_EQ(XmlContentGetString("<a>x</a>", buffer, 0, "d"), -1);
}

// A reference names one byte or gives the substitute 0x1A: never a NUL that
// cuts the text, nor a value reduced to its low byte (&#x10D; is no CR).
TEST(XmlContent, NumericReferencesGiveTheirByteOrTheSubstitute) {
    struct Case {
        const char* reference;
        std::string decoded;
    };
    const std::string substitute = "\x1A";
    const Case cases[] = {
        {"&#65;", "A"},
        {"&#x41;", "A"},
        {"&#xfF;", "\xFF"},
        {"&#255;", "\xFF"},
        {"&#00065;", "A"},
        {"&#13;&#10;", "\r\n"},
        {"&#1;", "\x01"},
        {"&#0;", substitute},
        {"&#x0;", substitute},
        {"&#000;", substitute},
        {"&#256;", substitute},
        {"&#x100;", substitute},
        {"&#321;", substitute},
        {"&#x10D;&#x10A;", substitute + substitute},
        {"&#x120;", substitute},
        {"&#4294967309;", substitute},
        {"&#x10000000D;", substitute},
        {"&#99999999999999999999999999;", substitute},
        {"&#xFFFFFFFFFFFFFFFF0A;", substitute},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("a") + c.reference + "b";
        EXPECT_EQ(Content(("<e>" + text + "</e>").c_str()), "a" + c.decoded + "b")
            << c.reference << " in content";
        char buffer[64];
        const int32_t length =
            XmlAttribGetString(("<e v='" + text + "'/>").c_str(), "v", buffer, sizeof(buffer), nullptr);
        EXPECT_EQ(std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0u), "a" + c.decoded + "b")
            << c.reference << " in an attribute";
    }
}

TEST(XmlContent, ReadsNumbersTokensAddressesAndBytes) {
    EXPECT_EQ(XmlContentGetInteger("<a>+-12</a>", 5), -12);
    EXPECT_EQ(XmlContentGetInteger("<a> 42x</a>", 5), 42);
    EXPECT_EQ(XmlContentGetInteger("<a>x</a>", 5), 0) << "no digits read as zero";
    EXPECT_EQ(XmlContentGetInteger("<a/>", 5), 5);
    EXPECT_EQ(XmlContentGetInteger(nullptr, 5), 5);
    EXPECT_EQ(XmlContentGetToken("<a>abc</a>", 0), 0x20616263);
    EXPECT_EQ(XmlContentGetToken("<a>abcdef</a>", 0), 0x63646566) << "only the last four remain";
    EXPECT_EQ(XmlContentGetToken("<a/>", 7), 7);
    EXPECT_EQ(XmlContentGetAddress("<a>192.168.1.20</a>", 0), static_cast<int32_t>(0xC0A80114u));
    EXPECT_EQ(XmlContentGetAddress("<a>192.168.1</a>", -2), -2);
    EXPECT_EQ(XmlContentGetAddress("<a>1 2.3.4</a>", -2), -2);
    EXPECT_EQ(XmlContentGetAddress("<a>0.0.0.0</a>", -2), 0);
    EXPECT_EQ(XmlContentGetAddress("<a>255.255.255.255 \r\n</a>", -2), -1) << "white space may end the content";
    for (const char* impossible : {"<a>300.1.2.3.4</a>", "<a>999.999.999.999</a>", "<a>1.2.3.4.5</a>",
                                   "<a>1.2.3.256</a>", "<a>1..2.3</a>", "<a>1.2.3.</a>", "<a>0001.2.3.4</a>",
                                   "<a>1.2.3.4x</a>", "<a>1.2.3.4 5</a>", "<a>4294967297.0.0.1</a>"}) {
        EXPECT_EQ(XmlContentGetAddress(impossible, -2), -2) << impossible << " is no address";
    }
    char bytes[4] = {};
    EXPECT_EQ(XmlContentGetBinary("<a> 00fFA1</a>", nullptr, 0), 3);
    EXPECT_EQ(XmlContentGetBinary("<a>00fFA1e</a>", bytes, 2), 2);
    EXPECT_EQ(std::memcmp(bytes, "\x00\xff", 2), 0);
    EXPECT_EQ(XmlContentGetBinary("<a>0</a>", bytes, 4), 0) << "a lone digit is no pair";
    EXPECT_EQ(XmlContentGetBinary("<a>00</a>", bytes, -1), -1);
    EXPECT_EQ(XmlContentGetBinary(nullptr, bytes, 4), 0);
}

TEST(XmlContent, ReadsDatesInTheirRanges) {
    struct Case {
        const char* document;
        int32_t seconds;
    };
    const Case cases[] = {
        {"<d>2009-02-13T23:31:30</d>", 1234567890},
        {"<d>2009-02-13 23:31:30</d>", 1234567890},
        {"<d>2009.02.13 23:31:30</d>", 1234567890},
        {"<d>20090213233130</d>", 1234567890},
        {"<d>1970-01-01 00:00:00</d>", 0},
        {"<d>2009-02-30 00:00:00</d>", 0},  // a day the month does not have
        {"<d>2008-02-29 00:00:00</d>", 1204243200},
        {"<d>1969-12-31 23:59:59</d>", -1},
        {"<d>2100-01-01 00:00:00</d>", -1},
        {"<d>2009-13-01 00:00:00</d>", -1},
        {"<d>2009-02-13 24:00:00</d>", -1},
        {"<d>2009-02-13</d>", -1},
        {"<d/>", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlContentGetDate(c.document, -1), c.seconds) << c.document;
    EXPECT_EQ(XmlAttribGetDate("<d at=\"2009-02-13T23:31:30\"/>", "at", -1), 1234567890);
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    EXPECT_EQ(XmlConvEpoch2Date(1234567890u, &year, &month, &day, &hour, &minute, &second), 0);
    EXPECT_EQ((std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day) + " " +
               std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second)),
              "109/1/13 23:31:30");
    XmlConvEpoch2Date(0u, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(XmlAttrib, FindsNamedAttributesInTheStartTag) {
    const char element[] = "<e idx='9' id = \"a &amp; b\" flag='TRUE' off=\"False\" tok='abc' n=-3>x</e>";
    char buffer[32];
    EXPECT_EQ(XmlAttribGetString(element, "id", buffer, sizeof(buffer), nullptr), 5);
    EXPECT_STREQ(buffer, "a & b");
    EXPECT_EQ(XmlAttribGetInteger(element, "idx", 0), 9) << "id must not match idx";
    EXPECT_EQ(XmlAttribGetInteger(element, "flag", 5), 1);
    EXPECT_EQ(XmlAttribGetInteger(element, "off", 5), 0);
    EXPECT_EQ(XmlAttribGetToken(element, "tok", 0), 0x20616263);
    EXPECT_EQ(XmlAttribGetInteger(element, "n", 5), -3) << "an unquoted value reads up to '>'";
    EXPECT_EQ(XmlAttribGetInteger(element, "missing", 5), 5);
    EXPECT_EQ(XmlAttribGetInteger("<e n=3 m='4'>", "m", 5), 5) << "nothing after an unquoted value is found";
    EXPECT_EQ(XmlAttribGetString(element, "missing", buffer, sizeof(buffer), "dflt"), 4);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(XmlAttribGetString(element, "missing", buffer, sizeof(buffer), nullptr), -1);
    EXPECT_EQ(XmlAttribGetString(element, "id", buffer, 3, nullptr), 2);
    EXPECT_STREQ(buffer, "a ");
    EXPECT_EQ(XmlAttribGetInteger("<e><c a='1'/></e>", "a", 5), 5) << "only the element's own start tag";
}

// Every walk must stop at the terminating zero, whatever prefix of a document it gets.
TEST(XmlSkip, CutOffMarkupNeverWalksPastTheEnd) {
    const char* documents[] = {
        "<?xml version=\"1.0\"?><r>1</r>",
        "<!DOCTYPE r [<!ENTITY e 'x'>]><r/>",
        "<!-- comment --><r a='1'><![CDATA[ <x> ]]><c/><!-- in --></r> ",
        "<r><s:Body a=\"1\">&#x41;&amp;</s:Body><ips/><ips>2</ips></r>",
    };
    for (const char* document : documents) {
        const size_t total = std::strlen(document);
        for (size_t length = 1; length <= total; ++length) {
            // An exact-size heap copy lets the address sanitizer see any overrun.
            std::unique_ptr<char[]> text(new char[length + 1]);
            std::memcpy(text.get(), document, length);
            text[length] = 0;
            const char* begin = text.get();
            const char* end = begin + length;
            auto inside = [&](const char* p) { return p == nullptr || (p >= begin && p <= end); };
            const char* skipped = XmlSkip(begin);
            EXPECT_TRUE(inside(skipped)) << "prefix " << length << " of " << document;
            EXPECT_TRUE(inside(XmlFind(begin, "r.c"))) << length;
            EXPECT_TRUE(inside(XmlFind(begin, "%*:Body.")) ) << length;
            EXPECT_TRUE(inside(XmlNext(XmlFind(begin, "r.ips")))) << length;
            char buffer[64];
            XmlContentGetString(XmlFind(begin, "r"), buffer, sizeof(buffer), "");
            XmlAttribGetInteger(XmlFind(begin, "r"), "a", 0);
        }
    }
    EXPECT_EQ(XmlSkip("<?x"), nullptr);
    EXPECT_EQ(XmlSkip("<?x?"), nullptr);
    EXPECT_EQ(XmlSkip("<!x <y>"), nullptr);
    EXPECT_EQ(XmlSkip("x<a/>"), nullptr) << "the position must hold '<'";
    const char pair[] = "<a><b/></a>  <c/>";
    EXPECT_EQ(XmlSkip(pair), std::strstr(pair, "<c/>"));
    EXPECT_EQ(XmlSkip("<a/> "), nullptr) << "nothing follows";
}

TEST(XmlOracle, AgreesWithElementTreeOnRandomDocuments) {
    for (const XmlOracleCase& c : kXmlOracleCases) {
        const char* document = kXmlOracleDocuments[c.document];
        const char* found = XmlFind(document, c.path);
        SCOPED_TRACE(std::string("document ") + std::to_string(c.document) + " path " + c.path);
        if (c.uid == nullptr) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        char uid[16];
        XmlAttribGetString(found, "uid", uid, sizeof(uid), "");
        EXPECT_STREQ(uid, c.uid) << "the first match of each level";
        if (c.content == nullptr) {
            EXPECT_EQ(Content(found), "DEF") << "self-closing elements have no content";
        } else {
            EXPECT_EQ(Content(found), c.content);
        }
        int32_t siblings = 0;
        for (const char* at = found; at != nullptr && siblings < 100; at = XmlNext(at))
            ++siblings;
        EXPECT_EQ(siblings, c.siblings) << "same-named elements of the level from the match on";
        char value[256];
        int32_t length = XmlAttribGetString(found, c.attribute, value, sizeof(value), nullptr);
        if (c.value == nullptr) {
            EXPECT_EQ(length, -1) << c.attribute;
        } else {
            EXPECT_STREQ(value, c.value) << c.attribute;
        }
    }
}

}  // namespace
