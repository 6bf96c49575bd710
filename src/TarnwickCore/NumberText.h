#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

// Strict number parsing for tool output: the whole text must be the number, with no
// surrounding white space and no locale-specific spelling.
namespace NumberText {

// An optional "+" or "-", then one or more ASCII digits; nothing when outside [min, max].
std::optional<qint64> parseInteger(QStringView text, qint64 min = INT64_MIN, qint64 max = INT64_MAX);

// A decimal number with optional sign, fraction and exponent ("512", "-1.5", ".5", "2e3").
// Infinities, NaN and values that overflow to infinity give nothing; values too small for a
// double (1e-400) give 0.
std::optional<double> parseDecimal(QStringView text);

} // namespace NumberText
