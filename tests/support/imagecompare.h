// SPDX-License-Identifier: GPL-3.0-or-later
// One comparison of pictures for all tests: formats are normalised first, and a failure
// reads as a sentence naming the size or the first differing pixel and its two colours.
#pragma once

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QString>
#include <QTest>

namespace duo::test {

// Empty when equal, else what differs.
inline QString imageDifference(const QImage& actual, const QImage& expected)
{
    if (actual.isNull() != expected.isNull())
        return QStringLiteral("one picture is empty: actual %1, expected %2")
            .arg(actual.isNull() ? "empty" : "not empty", expected.isNull() ? "empty" : "not empty");
    if (actual.isNull())
        return {};
    if (actual.size() != expected.size())
        return QStringLiteral("size %1 x %2, expected %3 x %4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* re = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if ((ra[x] & 0xffffff) != (re[x] & 0xffffff))
                return QStringLiteral("first difference at (%1, %2): (%3, %4, %5), expected (%6, %7, %8)")
                    .arg(x)
                    .arg(y)
                    .arg(qRed(ra[x]))
                    .arg(qGreen(ra[x]))
                    .arg(qBlue(ra[x]))
                    .arg(qRed(re[x]))
                    .arg(qGreen(re[x]))
                    .arg(qBlue(re[x]));
        }
    }
    return {};
}

// The largest difference of one colour channel between two pictures of one size (256 when
// the sizes differ): for lossy formats, which keep a picture within a few levels.
inline int maxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max(
                {most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

} // namespace duo::test

// Fails the test with the difference as its message.
#define DUO_COMPARE_IMAGES(actual, expected)                                                                           \
    do {                                                                                                               \
        const QString duoDiff_ = duo::test::imageDifference((actual), (expected));                                     \
        if (!duoDiff_.isEmpty())                                                                                       \
            QFAIL(qPrintable(QStringLiteral("pictures differ: ") + duoDiff_));                                         \
    } while (false)
