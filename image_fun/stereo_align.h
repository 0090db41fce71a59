// SPDX-License-Identifier: GPL-3.0-or-later
// Stereo alignment beyond a shift: the roll, scale and vertical offset between the eyes of a
// pair, estimated from features matched between them, removed so that no vertical parallax
// is left, with both eyes cropped to the area they share and the stereo window placed.
#pragma once

#include <vector>

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

namespace duo {

// Where the screen plane goes: at the nearest important point (nothing comes out of the
// frame), at the dominant depth, or where the pictures put it.
enum class StereoWindow { Near, Plane, None };

// An affine map out = (m00 x + m01 y + m02, m10 x + m11 y + m12), in pixel-centre coordinates.
struct AffineMap {
    double m00 = 1, m01 = 0, m02 = 0;
    double m10 = 0, m11 = 1, m12 = 0;
    [[nodiscard]] QPointF map(QPointF p) const
    {
        return {m00 * p.x() + m01 * p.y() + m02, m10 * p.x() + m11 * p.y() + m12};
    }
    [[nodiscard]] AffineMap inverted() const;
    // this after first
    [[nodiscard]] AffineMap after(const AffineMap& first) const;
};

// A projective map out = ((m00 x + m01 y + m02) / w, (m10 x + m11 y + m12) / w) with
// w = m20 x + m21 y + m22, in pixel-centre coordinates; an affine map when m20 = m21 = 0 and
// m22 = 1.
struct ProjectiveMap {
    double m00 = 1, m01 = 0, m02 = 0;
    double m10 = 0, m11 = 1, m12 = 0;
    double m20 = 0, m21 = 0, m22 = 1;
    [[nodiscard]] static ProjectiveMap of(const AffineMap& a)
    {
        return {a.m00, a.m01, a.m02, a.m10, a.m11, a.m12, 0, 0, 1};
    }
    [[nodiscard]] bool isAffine() const { return m20 == 0 && m21 == 0 && m22 == 1; }
    [[nodiscard]] QPointF map(QPointF p) const
    {
        const double w = m20 * p.x() + m21 * p.y() + m22;
        return {(m00 * p.x() + m01 * p.y() + m02) / w, (m10 * p.x() + m11 * p.y() + m12) / w};
    }
    [[nodiscard]] ProjectiveMap inverted() const;
    // this after first
    [[nodiscard]] ProjectiveMap after(const ProjectiveMap& first) const;
};

// A matched point of both eyes, in each eye's own pixels.
struct StereoMatch {
    QPointF right;
    QPointF left;
};

struct StereoAlignment {
    QString reason; // empty when the pair can be aligned; else why not (the end of a sentence)
    [[nodiscard]] bool ok() const { return reason.isEmpty(); }

    // The similarity of the left eye onto the right one, about the right eye's centre:
    // turned by rotationDegrees (clockwise on screen, y pointing down), scaled by scale and
    // moved down by verticalShift pixels.
    double rotationDegrees = 0;
    double scale = 1;
    double verticalShift = 0;
    // Whether the left eye was also rectified: where the similarity leaves more than half a
    // pixel of vertical parallax (converging cameras, a left eye seen through a small change
    // of perspective), a homography of the left eye alone, the similarity above with a
    // keystone, removes it. keystone is how much the left eye's scale then changes from one
    // side of the frame to the other (a fraction, the larger of across and down); 0 without.
    bool rectified = false;
    double keystone = 0;
    // From each eye's pixels to the pixels of the aligned pictures, both of outputSize. The
    // right eye is only cropped; the left one's map is affine unless it was rectified.
    AffineMap rightMap;
    ProjectiveMap leftMap;
    QSize outputSize;
    // The matches the model rests on, refined at full resolution.
    std::vector<StereoMatch> matches;
    // Of the matches in the aligned pictures: the vertical parallax left (absolute values,
    // median and 95th percentile, and the share within a pixel), and the horizontal
    // parallax x_right - x_left from its 2nd to its 98th percentile (negative: in front of
    // the screen).
    double residualMedian = 0;
    double residual95 = 0;
    double withinOnePixel = 0;
    double disparityLow = 0;
    double disparityHigh = 0;
    // The aligned pictures' area against the right eye's.
    double keptShare = 0;
    // The translation part alone, as an offset of the left picture: left(x + dx, y + dy)
    // shows what right(x, y) does, with the same stereo window.
    QPoint offset;
};

// The longest side of the reduced grey copies the features are found on.
inline constexpr int AlignWorkingSize = 1024;

// Deterministic: the same pictures give the same alignment. Both Format_RGB32.
[[nodiscard]] StereoAlignment estimateStereoAlignment(const QImage& right, const QImage& left,
                                                      StereoWindow window = StereoWindow::Near);

struct AlignedPair {
    QImage right;
    QImage left;
    QString reason; // empty when both were made; else why not (the end of a sentence)
    [[nodiscard]] bool ok() const { return reason.isEmpty(); }
};

// Both eyes resampled (bilinear) by a's maps into pictures of a.outputSize.
[[nodiscard]] AlignedPair applyStereoAlignment(const QImage& right, const QImage& left, const StereoAlignment& a);

// The refusal of a pair that shares too little.
inline constexpr const char* TooLittleInCommon = "the pictures have too little detail in common to align";

} // namespace duo
