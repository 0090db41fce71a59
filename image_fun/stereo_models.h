// SPDX-License-Identifier: GPL-3.0-or-later
// The models the stereo alignment fits to the matches of the two eyes (the similarity and
// the similarity with a keystone, each with its seeded sample consensus), and the largest
// rectangles of the right frame that the eyes cover through them. Internal to
// image_fun/stereo_align.cpp.
#pragma once

#if !defined(DUOSCOPE_IMAGE_FUN_INTERNALS)
#error "image_fun/stereo_models.h is internal to the duoscope_image_fun target"
#endif

#include <vector>

#include <QSize>

#include <opencv2/core.hpp>

#include "image_fun/stereo_align.h"

namespace duo::stereo {

// The vertical part of the similarity of the left eye onto the right, about the eyes'
// centres: y_right - cy_right = b (x_left - cx_left) + a (y_left - cy_left) + ty, with
// a = s cos(angle) and b = s sin(angle). The horizontal part has the same a and b; its
// shift is the stereo window, not a property of the eyes.
struct VerticalModel {
    double a = 1, b = 0, ty = 0;
};

struct Centres {
    cv::Point2d right, left;
};

double residualOf(const VerticalModel& m, const Centres& c, const StereoMatch& p);

// Least squares over the matches picked by use (all when empty).
bool fitVertical(const std::vector<StereoMatch>& m, const std::vector<int>& use, const Centres& c, VerticalModel& out);

std::vector<int> inliersOf(const std::vector<StereoMatch>& m, const Centres& c, const VerticalModel& model,
                           double threshold);

// A seeded sample consensus on the vertical model: the same matches give the same result.
std::vector<int> robustVertical(const std::vector<StereoMatch>& m, const Centres& c, double threshold,
                                VerticalModel& model);

// The left-onto-right map of a vertical model with the horizontal shift tx.
AffineMap leftOntoRight(const VerticalModel& m, const Centres& c, double tx);

// The largest rectangle within the rows' extents [lo, hi], as x0, y0, width, height; empty
// when there is none.
cv::Rect largestRectangle(const std::vector<int>& lo, const std::vector<int>& hi);

// The largest rectangle of whole pixels of the right frame that both eyes cover (the left
// one through toRight), as x0, y0, width, height; empty when there is none.
cv::Rect commonArea(QSize right, QSize left, const AffineMap& toRight);

// The largest rectangle of whole pixels of the right frame that the left eye covers through
// a projective toRight. Where the left eye's point of a right pixel is a ratio of linear
// functions along a row, so with a positive denominator each edge of the left eye bounds the
// row's extent by a linear inequality: the extents stay exact.
cv::Rect commonArea(QSize right, QSize left, const ProjectiveMap& toRight);

// The similarity with a keystone, for a left eye seen through a small change of perspective:
// y_right - cy_right = (b u + a v + ty) / (g u + h v + 1) and
// x_right - cx_right = (a u - b v) / (g u + h v + 1) + tx, with (u, v) the left point about
// the left eye's centre. At the centre it is the similarity (a, b, ty), neither sheared nor
// stretched; g and h bend the frame into a trapezoid across and down. As with the similarity,
// only the vertical coordinates are fitted, and its five unknowns are exactly those of the
// vertical row of any homography: whatever one homography of the left eye can do to the
// vertical parallax, this one does, without the freedom to shear the eye sideways.
struct KeystoneModel {
    double a = 1, b = 0, ty = 0, g = 0, h = 0;
};

double keystoneResidual(const KeystoneModel& m, const Centres& c, const StereoMatch& p);

// How much the left eye's scale changes from one side of its frame to the other (across or
// down, the larger).
double keystoneOf(const KeystoneModel& m, QSize left);

// Least squares on the vertical coordinates, made linear by multiplying through by the
// denominator; dividing each equation by the previous model's denominator makes its error the
// residual itself again.
bool fitKeystone(const std::vector<StereoMatch>& m, const std::vector<int>& use, const Centres& c,
                 const KeystoneModel& previous, KeystoneModel& out);

std::vector<int> keystoneInliers(const std::vector<StereoMatch>& m, const Centres& c, const KeystoneModel& model,
                                 double threshold);

// The largest keystone the rectification may give the left eye: beyond it the eye would be
// visibly distorted, and a smaller crop of the similarity is preferred.
constexpr double MaxKeystone = 0.05;

// A seeded sample consensus on the keystone model, starting from the similarity's own
// consensus, then least squares on the consensus while it changes who belongs.
std::vector<int> robustKeystone(const std::vector<StereoMatch>& m, const Centres& c, double threshold, QSize left,
                                KeystoneModel& model);

// The left-onto-right map of a keystone model with the horizontal shift tx.
ProjectiveMap leftOntoRight(const KeystoneModel& m, const Centres& c, double tx);

} // namespace duo::stereo
