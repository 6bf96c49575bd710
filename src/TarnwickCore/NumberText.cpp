#include "NumberText.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kExponentCap = 1000000;

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

} // namespace

namespace NumberText {

std::optional<qint64> parseInteger(QStringView text, qint64 min, qint64 max)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == QLatin1Char('-');
    if (!text.isEmpty() && isSign(text[0]))
        ++i;
    if (i == text.size())
        return std::nullopt;
    // Accumulate towards the sign's side so INT64_MIN parses without overflow.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        const int digit = text[i].unicode() - '0';
        if (negative) {
            if (value < (INT64_MIN + digit) / 10)
                return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (INT64_MAX - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
    }
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && isSign(text[i]))
        ++i;
    // The value lies in [10^(order-1), 10^order): 3 for "512", -2 for "0.001". That tells a value
    // the conversion refuses apart: below the smallest double, or above the largest.
    qsizetype digits = 0;
    qint64 order = 0;
    bool nonZero = false;
    for (; i < n && isDigit(text[i]); ++i) {
        ++digits;
        nonZero = nonZero || text[i] != QLatin1Char('0');
        if (nonZero)
            ++order;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        for (++i; i < n && isDigit(text[i]); ++i) {
            ++digits;
            if (!nonZero && text[i] == QLatin1Char('0'))
                --order;
            nonZero = nonZero || text[i] != QLatin1Char('0');
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        const bool negative = i < n && text[i] == QLatin1Char('-');
        if (i < n && isSign(text[i]))
            ++i;
        qsizetype exponentDigits = 0;
        qint64 exponent = 0;
        for (; i < n && isDigit(text[i]); ++i) {
            ++exponentDigits;
            // Far beyond any double's range, and far from overflowing.
            exponent = std::min<qint64>(exponent * 10 + (text[i].unicode() - '0'), kExponentCap);
        }
        if (exponentDigits == 0)
            return std::nullopt;
        order += negative ? -exponent : exponent;
    }
    if (i != n)
        return std::nullopt;

    // Only ASCII is left, and QByteArray::toDouble ignores the locale.
    bool ok = false;
    const double value = text.toLatin1().toDouble(&ok);
    if (ok && std::isfinite(value))
        return value;
    // The text is a valid number, so the conversion failed on its range: too small a magnitude
    // is as good as zero (a tool printing 1e-400 means nothing else), too large has no value.
    if (nonZero && order <= 0)
        return 0.0;
    return std::nullopt;
}

} // namespace NumberText
