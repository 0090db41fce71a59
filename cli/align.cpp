// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/align.h"

namespace duo::cli {

// Estimation and application can each refuse the pair; both results are checked before either eye
// is assigned, so a refusal never leaves one eye aligned and the other not.
QString alignPair(EyePair& eyes, StereoWindow window, StereoAlignment* estimate)
{
    const StereoAlignment a = estimateStereoAlignment(eyes.right.image(), eyes.left.image(), window);
    // Copied before the check, so a caller also receives the model of a refused pair, with its
    // reason.
    if (estimate)
        *estimate = a;
    if (!a.ok())
        return QStringLiteral("Cannot align the pictures: %1.").arg(a.reason);
    const AlignedPair out = applyStereoAlignment(eyes.right.image(), eyes.left.image(), a);
    if (!out.ok())
        return QStringLiteral("Cannot align the pictures: %1.").arg(out.reason);
    eyes.right = Picture(out.right);
    eyes.left = Picture(out.left);
    return {};
}

QString alignmentReport(const StereoAlignment& a)
{
    auto n = [](double v, int decimals) {
        // No "-0.00" for a value that rounds to nothing.
        const QString s = QString::number(v, 'f', decimals);
        // The test reads the rounded text, not v: -0.004 at 2 decimals gives "-0.00", which equals
        // 0 and becomes "0.00", while -0.006 stays "-0.01".
        return s.toDouble() == 0 ? QString::number(0.0, 'f', decimals) : s;
    };
    QString text;
    text += QStringLiteral("rotation: %1 degrees\n").arg(n(a.rotationDegrees, 3));
    text += QStringLiteral("scale: %1\n").arg(n(a.scale, 4));
    text += QStringLiteral("vertical shift: %1 px\n").arg(n(a.verticalShift, 2));
    // The first arg call fills %1 and %2 together; the match count then takes %3, the lowest
    // marker left.
    text += QStringLiteral("vertical parallax: median %1 px, 95th percentile %2 px (%3 matches)\n")
                .arg(n(a.residualMedian, 2), n(a.residual95, 2))
                .arg(a.matches.size());
    text += QStringLiteral("disparity: %1 to %2 px\n").arg(n(a.disparityLow, 1), n(a.disparityHigh, 1));
    // A share of 0.953 prints as 95.3; the last % has no digit after it, so arg leaves it as text.
    text += QStringLiteral("frame kept: %1 %\n").arg(n(100 * a.keptShare, 1));
    text += a.rectified ? QStringLiteral("rectified: yes (keystone %1 %)\n").arg(n(100 * a.keystone, 1))
                        : QStringLiteral("rectified: no\n");
    return text;
}

} // namespace duo::cli
