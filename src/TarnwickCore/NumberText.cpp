#include "NumberText.h"

#include <QByteArray>

#include <cmath>

namespace {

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
    qsizetype digits = 0;
    for (; i < n && isDigit(text[i]); ++i)
        ++digits;
    if (i < n && text[i] == QLatin1Char('.')) {
        for (++i; i < n && isDigit(text[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && isSign(text[i]))
            ++i;
        qsizetype exponentDigits = 0;
        for (; i < n && isDigit(text[i]); ++i)
            ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    // Only ASCII is left, and QByteArray::toDouble ignores the locale.
    bool ok = false;
    const double value = text.toLatin1().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace NumberText
