// Strict number parsing, against the C library's own reading of the same text. Input: the text,
// then 16 bytes for the integer range (taken from the end).
#include "FuzzCheck.h"
#include "NumberText.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// [+-]digits
bool integerSyntax(const std::string &s)
{
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i]))
            return false;
    }
    return true;
}

// [+-](digits[.digits] | .digits)[(e|E)[+-]digits]
bool decimalSyntax(const std::string &s)
{
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i)
        ++digits;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && isDigit(s[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exponent = 0;
        for (; i < s.size() && isDigit(s[i]); ++i)
            ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == s.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    qint64 min = provider.ConsumeIntegral<qint64>();
    qint64 max = provider.ConsumeIntegral<qint64>();
    if (min > max)
        std::swap(min, max);
    const std::string text = provider.ConsumeRemainingBytesAsString();
    // UTF-8, so that digits of other scripts and full-width signs reach the parsers too.
    const QString qtext = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const bool ascii = QString::fromLatin1(text.data(), qsizetype(text.size())) == qtext;

    const std::optional<qint64> integer = NumberText::parseInteger(qtext, min, max);
    if (integer)
        FUZZ_CHECK(*integer >= min && *integer <= max);
    if (ascii) {
        std::optional<qint64> expected;
        if (integerSyntax(text)) {
            const char *begin = text.data() + (text[0] == '+' ? 1 : 0);
            qint64 value = 0;
            const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
            FUZZ_CHECK(ec == std::errc() || ec == std::errc::result_out_of_range);
            if (ec == std::errc() && value >= min && value <= max)
                expected = value;
        }
        FUZZ_CHECK(integer == expected);
    } else {
        FUZZ_CHECK(!integer);
    }

    const std::optional<double> decimal = NumberText::parseDecimal(qtext);
    if (decimal)
        FUZZ_CHECK(std::isfinite(*decimal));
    if (!ascii || !decimalSyntax(text)) {
        FUZZ_CHECK(!decimal);
        return 0;
    }
    // The C library rounds correctly too: the same double, HUGE_VAL past the largest one, and
    // zero or a subnormal below the smallest normal one.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    errno = 0;
    const double reference = ::strtod_l(text.c_str(), nullptr, c);
    if (std::isinf(reference)) {
        FUZZ_CHECK(!decimal);
    } else {
        FUZZ_CHECK(decimal.has_value());
        FUZZ_CHECK(*decimal == reference);
    }
    return 0;
}
