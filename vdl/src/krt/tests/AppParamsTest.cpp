#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "krt/app/CAppParams.h"
#include "sal/app/MainParams.h"

using vdl::krt::CAppParams;

namespace {
// Owns the texts of an argument vector for the life of a test.
struct Args {
    explicit Args(std::vector<std::string> list) : texts(std::move(list)) {
        for (std::string& text : texts) {
            pointers.push_back(text.data());
        }
    }
    int count() const { return static_cast<int>(pointers.size()); }
    char** vector() { return pointers.data(); }
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};
}  // namespace

TEST(CAppParams, InitRefusesEmptyVectors) {
    CAppParams params;
    EXPECT_FALSE(params.Init(0, nullptr));
    EXPECT_FALSE(params.IsInitialised());
    Args args({"prog"});
    EXPECT_FALSE(params.Init(0, args.vector()));
    EXPECT_TRUE(params.Init(1, args.vector()));
    params.End();
    EXPECT_FALSE(params.IsInitialised());
}

TEST(CAppParams, ThePlatformsMainParamsFindNothing) {
    int count = 0;
    char** vector = nullptr;
    vdl::sal::app::GetMainParams(count, vector);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(vector[0], "DummyParam");

    CAppParams params;
    ASSERT_TRUE(params.Init(count, vector));
    EXPECT_EQ(params.GetCount(), 0);
    EXPECT_FALSE(params.GetExists("DummyParam"));
    char text[16];
    EXPECT_TRUE(params.GetByName_Str("level", text, sizeof text, "none"));
    EXPECT_STREQ(text, "none");
    int number = 0;
    EXPECT_TRUE(params.GetByName_Int("level", &number, 7));
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(params.GetByIndex_Str(0, text, sizeof text));
    EXPECT_FALSE(params.GetWithNoNameByIndex_Str(0, text, sizeof text));
    EXPECT_EQ(params.BuscaPosRealDeParamSinNombre(0), -1);
}

TEST(CAppParams, NamedAndUnnamedQueries) {
    Args args({"prog", "-Level", "3", "file.bin", "/Speed", "1.5", "-flag"});
    CAppParams params;
    ASSERT_TRUE(params.Init(args.count(), args.vector()));
    EXPECT_EQ(params.GetCount(), 6);

    EXPECT_TRUE(params.GetExists("level")) << "names compare case-insensitively";
    EXPECT_TRUE(params.GetExists("FLAG")) << "a name given last still exists";
    EXPECT_FALSE(params.GetExists("file.bin"));

    char text[16];
    EXPECT_TRUE(params.GetByName_Str("flag", text, sizeof text, "default"));
    EXPECT_STREQ(text, "default") << "a name given last has no value";
    EXPECT_TRUE(params.GetByName_Str("level", text, sizeof text, "x"));
    EXPECT_STREQ(text, "3");
    EXPECT_FALSE(params.GetByName_Str("", text, sizeof text, "x"));
    EXPECT_FALSE(params.GetByName_Str("level", nullptr, 4, "x"));
    EXPECT_FALSE(params.GetByName_Str("level", text, 0, "x"));

    int level = 0;
    EXPECT_TRUE(params.GetByName_Int("LEVEL", &level, -1));
    EXPECT_EQ(level, 3);
    float speed = 0.0f;
    EXPECT_TRUE(params.GetByName_Float("speed", &speed, 0.0f));
    EXPECT_FLOAT_EQ(speed, 1.5f);

    EXPECT_TRUE(params.GetByIndex_Str(2, text, sizeof text));
    EXPECT_STREQ(text, "file.bin");
    int value = 0;
    EXPECT_TRUE(params.GetByIndex_Int(1, &value));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(params.GetByIndex_Str(6, text, sizeof text)) << "index past the last argument";
    EXPECT_FALSE(params.GetByIndex_Float(2, &speed)) << "file.bin is not a float text";

    // Unnamed arguments are those that are not names: "3", "file.bin", "1.5".
    EXPECT_EQ(params.BuscaPosRealDeParamSinNombre(0), 2);
    EXPECT_EQ(params.BuscaPosRealDeParamSinNombre(1), 3);
    EXPECT_EQ(params.BuscaPosRealDeParamSinNombre(2), 5);
    EXPECT_EQ(params.BuscaPosRealDeParamSinNombre(3), -1);
    EXPECT_TRUE(params.GetWithNoNameByIndex_Str(1, text, sizeof text));
    EXPECT_STREQ(text, "file.bin");
    float unnamed = 0.0f;
    EXPECT_TRUE(params.GetWithNoNameByIndex_Float(1, &unnamed)) << "takes unnamed index k + 1";
    EXPECT_FLOAT_EQ(unnamed, 1.5f);

    const char* found = "stale";
    EXPECT_EQ(params.BuscaPosParam(&found, "flag", true), -1) << "the last name has no value";
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(params.BuscaPosParam(&found, "flag", false), 6);
}

TEST(CAppParams, InvalidFloatValueIsRefusedWithoutWriting) {
    Args args({"prog", "-speed", "-12"});
    CAppParams params;
    ASSERT_TRUE(params.Init(args.count(), args.vector()));
    float out = 42.0f;
    EXPECT_FALSE(params.GetByName_Float("speed", &out, 1.0f));
    EXPECT_EQ(out, 42.0f);
}

TEST(CAppParams, FloatTexts) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {{"-12", false}, {"1e5", false}, {"1.5", true}, {".", true},
                          {"", false},    {"+1", false},  {"007", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(!vdl::krt::ut_String_ContieneCharsInvalidosParaFloat(c.text), c.valid)
            << '"' << c.text << '"';
    }
}

TEST(CAppParams, LongArgumentsDoNotOverflowTheConversionBuffer) {
    Args args({"prog", std::string(150, '1')});
    CAppParams params;
    ASSERT_TRUE(params.Init(args.count(), args.vector()));
    int value = 0;
    EXPECT_FALSE(params.GetByIndex_Int(0, &value)) << "150 characters do not fit 100 bytes";
}
