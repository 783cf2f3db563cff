#include "everykind.h"

#include "HeatTestSupport.h"
#include "RecordFillers.h"

#include "VexorSDK/shared/framework/tdf/tdfcopier.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

using namespace Vexor;
using Vexor::Sample::Choice;
using Vexor::Sample::Every;
using Vexor::Sample::Inner;
using VexorTest::TextPlacement;

namespace {

class RandomFill {
public:
    explicit RandomFill(uint32_t seed) : mRandom(seed) {}

    template <typename T>
    T integer() {
        switch (mRandom() % 4) {
            case 0:
                return std::numeric_limits<T>::min();
            case 1:
                return std::numeric_limits<T>::max();
            case 2:
                return 0;
            default:
                return static_cast<T>(mRandom());
        }
    }
    // Texts at the capacity's last fitting length, at the capacity (cut when
    // set), or shorter; bytes above 0x7F included.
    std::string text(uint32_t capacity) {
        uint32_t length;
        switch (mRandom() % 3) {
            case 0:
                length = capacity - 1;
                break;
            case 1:
                length = capacity;
                break;
            default:
                length = mRandom() % capacity;
        }
        std::string result;
        for (uint32_t i = 0; i < length; ++i)
            result += static_cast<char>(1 + mRandom() % 255);
        return result;
    }
    uint32_t below(uint32_t bound) { return mRandom() % bound; }

    void fill(Inner& inner) {
        inner.setValue(integer<int32_t>());
        inner.setLabel(text(17).c_str());
    }
    void fill(Choice& choice) {
        uint32_t index = below(5);
        choice.switchActiveMember(index == 4 ? 127 : index);
        switch (index) {
            case 0:
                choice.setNumber(integer<int32_t>());
                break;
            case 1:
                choice.setText(text(33).c_str());
                break;
            case 2:
                fill(*choice.getItem());
                break;
            case 3: {
                std::string bytes = text(40);
                choice.getBytes()->setData(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           static_cast<uint32_t>(bytes.size()));
                break;
            }
            default:
                break;
        }
    }
    void fill(Every& every) {
        every.setInt8Val(integer<int8_t>());
        every.setUInt8Val(integer<uint8_t>());
        every.setInt16Val(integer<int16_t>());
        every.setUInt16Val(integer<uint16_t>());
        every.setInt32Val(integer<int32_t>());
        every.setUInt32Val(integer<uint32_t>());
        every.setInt64Val(integer<int64_t>());
        every.setUInt64Val(integer<uint64_t>());
        every.setDepth(integer<int8_t>());
        every.setFlag(below(2) == 1);
        every.setKind(below(2) ? Sample::COLOR_BLUE : Sample::COLOR_RED);
        every.getBits().setBits(integer<uint32_t>());
        every.setShort(text(4).c_str());
        every.setName(text(33).c_str());
        every.setPassword(text(33).c_str());
        std::string blob = text(64);
        every.getData().setData(reinterpret_cast<const uint8_t*>(blob.data()), static_cast<uint32_t>(blob.size()));
        fill(every.getPick());
        if (below(2))
            fill(every.getSpare());
        if (below(2)) {
            every.getExtra().createTdf(every);
            fill(static_cast<Inner&>(*every.getExtra().get()));
        }
        for (uint32_t i = below(5); i > 0; --i)
            every.getNumbers().push_back(integer<uint32_t>());
        for (uint32_t i = below(5); i > 0; --i) {
            every.getNames().resize(every.getNames().size() + 1);
            every.getNames().back().set(text(13).c_str());
        }
        for (uint32_t i = below(5); i > 0; --i)
            fill(*every.getItems().pull_back());
        for (uint32_t i = below(5); i > 0; --i)
            fill(*every.getOptions().pull_back());
        for (uint32_t i = below(4); i > 0; --i)
            every.getKinds().push_back(below(2) ? Sample::COLOR_GREEN : 42);
        for (uint32_t i = below(6); i > 0; --i) {
            TdfString<33> key;
            key.set(text(33).c_str());
            every.getAttributes()[key].set(text(257).c_str());
        }
        for (uint32_t i = below(6); i > 0; --i)
            every.getScores()[integer<int64_t>()] = integer<int16_t>();
        for (uint32_t i = below(4); i > 0; --i) {
            uint32_t key = integer<uint32_t>();
            if (every.getByKey().find(key) != every.getByKey().end())
                continue;
            Inner* inner = every.getByKey().allocate_element();
            fill(*inner);
            every.getByKey().insert(std::make_pair(key, inner));
        }
        for (uint32_t i = below(4); i > 0; --i) {
            TdfString<17> key;
            key.set(text(17).c_str());
            if (every.getChoices().find(key) != every.getChoices().end())
                continue;
            Choice* choice = every.getChoices().allocate_element();
            fill(*choice);
            every.getChoices().insert(std::make_pair(key, choice));
        }
        fill(every.getNested());
    }

private:
    std::mt19937 mRandom;
};

class RoundTrip : public ::testing::Test {
protected:
    VexorTest::CountingAllocator mAllocator;
    VexorTest::ScopedDefaultAllocator mScope{&mAllocator};
};

}  // namespace

TEST_F(RoundTrip, SeededRecordsSurviveEncodeAndDecode) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        RandomFill random(seed);
        Every source(MEM_GROUP_FRAMEWORK_TEMP);
        random.fill(source);
        bool ok = false;
        std::vector<uint8_t> bytes = VexorTest::encodeRecord(source, &ok);
        ASSERT_TRUE(ok);
        for (bool useStringBuffer : {false, true}) {
            std::vector<uint8_t> payload = bytes;
            Every decoded(MEM_GROUP_FRAMEWORK_TEMP);
            VexorTest::decodeBytes(payload, decoded, useStringBuffer);
            EXPECT_EQ(VexorTest::encodeRecord(decoded), bytes) << "decode(encode(r)) encodes like r";
            EXPECT_EQ(decoded.getInt64Val(), source.getInt64Val());
            EXPECT_STREQ(decoded.getPassword(), source.getPassword()) << "secrets travel like any member";
            EXPECT_EQ(decoded.getPick().getActiveMemberIndex(), source.getPick().getActiveMemberIndex());
        }
    }
    EXPECT_EQ(mAllocator.live(), 0u);
    EXPECT_EQ(mAllocator.mBadFrees, 0);
}

TEST_F(RoundTrip, CloneEqualsItsSourceWithAllTextsInOneBlock) {
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE(seed);
        RandomFill random(seed);
        Every source(MEM_GROUP_FRAMEWORK);
        random.fill(source);
        Every* copy = source.clone(MEM_GROUP_FRAMEWORK_TEMP, true);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(VexorTest::encodeRecord(*copy), VexorTest::encodeRecord(source));
        TdfBufferTable* table = copy->getBufferTable();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->getSize(), source.getRequiredStringBufferSize(true));
        TextPlacement placement(table->getBuffer(), table->getBuffer() + table->getSize());
        copy->visit(placement, *copy);
        EXPECT_GT(placement.mStrings, 0);
        EXPECT_EQ(placement.mOutside, 0) << "every text of the clone lies in its one table";
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP), copy);

        Every estimated(MEM_GROUP_FRAMEWORK);
        source.copyInto(estimated, false);
        EXPECT_EQ(VexorTest::encodeRecord(estimated), VexorTest::encodeRecord(source))
            << "an estimated copy stays within its area and still copies everything";
    }
    EXPECT_EQ(mAllocator.live(), 0u);
}
