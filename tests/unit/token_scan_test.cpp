#include "token_scan.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "byte_order.hpp"

namespace arrtools::detail {
namespace {

TEST(ByteOrder, TheFirstByteOfTextIsTheLowestOfItsInteger) {
    const std::string text = "\x01\x02\x03\x04\x05\x06\x07\x08";
    EXPECT_EQ(load_text(text.data()), 0x0807'0605'0403'0201U);
    std::string stored(8, '\0');
    store_text(stored.data(), 0x0807'0605'0403'0201U);
    EXPECT_EQ(stored, text);
}

// Each form of the fast path that this build contains, held against the plain definition.
struct Swar {
    static std::uint64_t blank_mask(const char* p) { return swar::blank_mask(p); }
    static std::uint64_t digits_value(const char* end, unsigned count) {
        return swar::digits_value(end, count);
    }
};
#if defined(ARRTOOLS_HAVE_SSE2)
struct Sse2 {
    static std::uint64_t blank_mask(const char* p) { return sse2::blank_mask(p); }
    static std::uint64_t digits_value(const char* end, unsigned count) {
        return sse2::digits_value(end, count);
    }
};
using Forms = ::testing::Types<Swar, Sse2>;
#else
using Forms = ::testing::Types<Swar>;
#endif

class FormNames {
  public:
    template <typename Form>
    static std::string GetName(int /*index*/) {
        return std::is_same_v<Form, Swar> ? "swar" : "sse2";
    }
};

// A block of bytes that a form may load all of.
using Block = std::array<char, block_size>;

template <typename Form>
class BlankMask : public ::testing::Test {};
TYPED_TEST_SUITE(BlankMask, Forms, FormNames);

TYPED_TEST(BlankMask, AgreesWithThePlainFormForEveryByteAtEveryPlace) {
    for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t place = 0; place < block_size; ++place) {
            Block block;
            block.fill('7');
            block[place] = static_cast<char>(byte);
            EXPECT_EQ(TypeParam::blank_mask(block.data()), plain::blank_mask(block.data()))
                << "byte " << byte << " at " << place;
        }
    }
}

// Bytes next to each other that a form working on several at once could let disturb each
// other: every blank and its neighbours in value, among bytes with the high bit set.
TYPED_TEST(BlankMask, AgreesWithThePlainFormOnRandomBlocks) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> bytes(0, 255);
    const std::string near_blanks = " \t\n\v\f\r\x08\x0e\x1f!\x80\x89\xa0\xff";
    std::uniform_int_distribution<std::size_t> pick(0, near_blanks.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        Block block;
        for (char& c : block) {
            c = round % 2 == 0 ? static_cast<char>(bytes(random)) : near_blanks[pick(random)];
        }
        ASSERT_EQ(TypeParam::blank_mask(block.data()), plain::blank_mask(block.data()));
    }
}

TYPED_TEST(BlankMask, MarksExactlyTheSixBlanks) {
    Block block;
    block.fill('x');
    const std::string blanks = " \t\n\v\f\r";
    for (std::size_t i = 0; i < blanks.size(); ++i) {
        block[i * 10] = blanks[i];
    }
    EXPECT_EQ(TypeParam::blank_mask(block.data()), 0x0004'0100'4010'0401U);
}

// Digits placed at the end of a buffer with sixteen bytes before them, as the reader's
// buffer has.
template <typename Form>
class DigitsValue : public ::testing::Test {
  protected:
    std::uint64_t value_of(const std::string& digits, char before = ' ') {
        buffer_.fill(before);
        const std::size_t start = buffer_.size() - digits.size();
        digits.copy(buffer_.data() + start, digits.size());
        const char* const end = buffer_.data() + buffer_.size();
        const auto count = static_cast<unsigned>(digits.size());
        const std::uint64_t expected = plain::digits_value(end, count);
        EXPECT_EQ(Form::digits_value(end, count), expected) << '"' << digits << '"';
        return expected;
    }

  private:
    std::array<char, 32> buffer_{};
};
TYPED_TEST_SUITE(DigitsValue, Forms, FormNames);

TYPED_TEST(DigitsValue, ReadsEveryDigitCount) {
    EXPECT_EQ(this->value_of("0"), 0U);
    EXPECT_EQ(this->value_of("9"), 9U);
    EXPECT_EQ(this->value_of("42"), 42U);
    EXPECT_EQ(this->value_of("12345678"), 12345678U);
    EXPECT_EQ(this->value_of("123456789"), 123456789U);
    EXPECT_EQ(this->value_of("9999999999"), 9999999999U);
    EXPECT_EQ(this->value_of("0000000001"), 1U);
    EXPECT_EQ(this->value_of("2147483648"), 2147483648U);
}

TYPED_TEST(DigitsValue, IgnoresTheBytesBeforeTheDigits) {
    for (const char before : {'\0', '-', '9', '\xff', 'x', '/', ':'}) {
        for (const std::string digits : {"31", "12345678", "9876543210"}) {
            EXPECT_EQ(this->value_of(digits, before), std::stoull(digits));
        }
    }
}

TYPED_TEST(DigitsValue, RejectsEveryOtherByteAtEveryPlace) {
    for (int byte = 0; byte < 256; ++byte) {
        if (byte >= '0' && byte <= '9') {
            continue;
        }
        for (unsigned count = 1; count <= max_value_digits; ++count) {
            for (unsigned place = 0; place < count; ++place) {
                std::string digits = std::string("3141592653").substr(0, count);
                digits[place] = static_cast<char>(byte);
                EXPECT_EQ(this->value_of(digits), not_digits) << "byte " << byte << " at " << place;
            }
        }
    }
}

TYPED_TEST(DigitsValue, AgreesWithThePlainFormOnRandomDigits) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> digit('0', '9');
    std::uniform_int_distribution<unsigned> count(1, max_value_digits);
    for (int round = 0; round < 20000; ++round) {
        std::string digits(count(random), '0');
        for (char& c : digits) {
            c = static_cast<char>(digit(random));
        }
        ASSERT_EQ(this->value_of(digits), std::stoull(digits));
    }
}

}  // namespace
}  // namespace arrtools::detail
