// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/base/convert.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace duo {

// Converts between numbers and text by fixed rules that depend on neither the locale nor the
// rounding mode. numberPart decides what counts as a number for both isNumeric and numericValue,
// so the two agree. Variant passes its texts through numericValue and its numbers through
// formatNumber, and a failed conversion comes back as an empty optional.
double roundHalfEven(double v)
{
    // nearbyint rounds in the current mode, which is round-to-nearest-even by default;
    // spelt out so that a changed mode elsewhere cannot move it.
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff < 0.5)
        return f;
    if (diff > 0.5)
        return f + 1;
    // An exact half goes to whichever neighbour is even, below zero as well: -2.5 has floor -3,
    // which is odd, so the result is -2.
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
}

std::optional<std::int16_t> CInt(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = roundHalfEven(v);
    // Tested after rounding, which decides the borders: 32767.5 rounds to 32768 and is refused,
    // while -32768.5 rounds to -32768 and fits.
    if (r < std::numeric_limits<std::int16_t>::min() || r > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(r);
}

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The trimmed number part of a numeric text, or an empty string.
QString numberPart(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    qsizetype i = b;
    // At most one sign, directly before the digits or point: "- 3" fails on the inner blank.
    if (i < e && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < e; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            digits = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return {};
    }
    // Requiring a digit rejects a lone sign or point. The sign stays in the returned text.
    return digits ? text.mid(b, e - b) : QString();
}

} // namespace

bool isNumeric(const QString& text)
{
    return !numberPart(text).isEmpty();
}

std::optional<double> numericValue(const QString& text)
{
    const QString n = numberPart(text);
    if (n.isEmpty())
        return std::nullopt;
    // Only ASCII signs, digits and a point can be left here, so the conversion loses nothing.
    const QByteArray latin = n.toLatin1();
    const char* first = latin.constData();
    const char* last = first + latin.size();
    if (*first == '+')
        ++first;
    // from_chars takes no leading '+'; ".5" and "1." are fine.
    double v = 0;
    const auto res = std::from_chars(first, last, v);
    if (res.ec == std::errc::result_out_of_range)
        return (*first == '-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (res.ec != std::errc() || res.ptr != last)
        return std::nullopt;
    return v;
}

QString formatNumber(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (v == 0)
        v = 0; // drops the sign of -0
    // Large enough for any finite double without an exponent: the largest has 309 digits, and the
    // tiniest need some 330 characters.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return QString::fromLatin1(buf, res.ptr - buf);
}

std::optional<double> Variant::toNumber() const
{
    if (const double* d = std::get_if<double>(&value_))
        return *d;
    if (const QString* s = std::get_if<QString>(&value_))
        return numericValue(*s);
    // Reached only when the value is empty.
    return 0.0;
}

QString Variant::toText() const
{
    if (const double* d = std::get_if<double>(&value_))
        return formatNumber(*d);
    if (const QString* s = std::get_if<QString>(&value_))
        return *s;
    return {};
}

} // namespace duo
