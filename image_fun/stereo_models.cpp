// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/stereo_models.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace duo {

// Fits how the left eye's heights relate to the right eye's from matched points, turns the fit
// into a left-to-right map, and finds the largest rectangle of the right frame covered through
// that map. The two consensus routines share a pattern: fit small random samples, keep the model
// with the most inliers, then refit on those inliers. Horizontal coordinates are never fitted; the
// caller supplies tx when leftOntoRight builds the map. commonArea inverts the map, reduces each
// right row to an interval of columns, and leaves the choice of rectangle to largestRectangle.
AffineMap AffineMap::inverted() const
{
    const double det = m00 * m11 - m01 * m10;
    AffineMap r;
    r.m00 = m11 / det;
    r.m01 = -m01 / det;
    r.m10 = -m10 / det;
    r.m11 = m00 / det;
    r.m02 = -(r.m00 * m02 + r.m01 * m12);
    r.m12 = -(r.m10 * m02 + r.m11 * m12);
    return r;
}

AffineMap AffineMap::after(const AffineMap& f) const
{
    AffineMap r;
    r.m00 = m00 * f.m00 + m01 * f.m10;
    r.m01 = m00 * f.m01 + m01 * f.m11;
    // The first map's shift goes through this map's linear part before this map's own shift is
    // added, so order matters: scaling by 2 after a shift of 3 gives a shift of 6, the reverse
    // order a shift of 3.
    r.m02 = m00 * f.m02 + m01 * f.m12 + m02;
    r.m10 = m10 * f.m00 + m11 * f.m10;
    r.m11 = m10 * f.m01 + m11 * f.m11;
    r.m12 = m10 * f.m02 + m11 * f.m12 + m12;
    return r;
}

ProjectiveMap ProjectiveMap::inverted() const
{
    // The adjugate; a projective map is the same up to a common factor, normalised so that
    // an affine map's inverse stays affine.
    ProjectiveMap r;
    r.m00 = m11 * m22 - m12 * m21;
    r.m01 = m02 * m21 - m01 * m22;
    r.m02 = m01 * m12 - m02 * m11;
    r.m10 = m12 * m20 - m10 * m22;
    r.m11 = m00 * m22 - m02 * m20;
    r.m12 = m02 * m10 - m00 * m12;
    r.m20 = m10 * m21 - m11 * m20;
    r.m21 = m01 * m20 - m00 * m21;
    r.m22 = m00 * m11 - m01 * m10;
    // The upper-left 2x2 determinant must not be zero, as it is the divisor here. Scaling by it
    // also fixes the sign of the denominator, which becomes 1 at the point (0, 0).
    const double k = 1 / r.m22;
    for (double* v : {&r.m00, &r.m01, &r.m02, &r.m10, &r.m11, &r.m12, &r.m20, &r.m21})
        *v *= k;
    // Set outright, not multiplied, so that rounding cannot spoil the exact comparison in
    // isAffine.
    r.m22 = 1;
    return r;
}

ProjectiveMap ProjectiveMap::after(const ProjectiveMap& f) const
{
    // The product is not normalised: m22 can differ from 1 once a keystone is involved. For two
    // affine maps it stays exactly 1.
    ProjectiveMap r;
    r.m00 = m00 * f.m00 + m01 * f.m10 + m02 * f.m20;
    r.m01 = m00 * f.m01 + m01 * f.m11 + m02 * f.m21;
    r.m02 = m00 * f.m02 + m01 * f.m12 + m02 * f.m22;
    r.m10 = m10 * f.m00 + m11 * f.m10 + m12 * f.m20;
    r.m11 = m10 * f.m01 + m11 * f.m11 + m12 * f.m21;
    r.m12 = m10 * f.m02 + m11 * f.m12 + m12 * f.m22;
    r.m20 = m20 * f.m00 + m21 * f.m10 + m22 * f.m20;
    r.m21 = m20 * f.m01 + m21 * f.m11 + m22 * f.m21;
    r.m22 = m20 * f.m02 + m21 * f.m12 + m22 * f.m22;
    return r;
}

} // namespace duo

namespace duo::stereo {

// Signed, in pixels of the right eye, and positive where the right point lies lower than
// predicted. With a = 1, b = 0, ty = 2, a left point 10 below its centre and a right point 13
// below its own give 13 - 12 = 1.
double residualOf(const VerticalModel& m, const Centres& c, const StereoMatch& p)
{
    return (p.right.y() - c.right.y) - (m.b * (p.left.x() - c.left.x) + m.a * (p.left.y() - c.left.y) + m.ty);
}

namespace {

// Gaussian elimination on copies of the arguments, so the caller's matrix and vector stay as they
// were. x is written only when the system can be solved.
bool solve3(std::array<std::array<double, 3>, 3> a, std::array<double, 3> b, std::array<double, 3>& x)
{
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::abs(a[size_t(r)][size_t(col)]) > std::abs(a[size_t(pivot)][size_t(col)]))
                pivot = r;
        // The limit is absolute, so it depends on the scaling done in fitVertical. Left points
        // that all lie on one line do not determine the model and end here, up to rounding.
        if (std::abs(a[size_t(pivot)][size_t(col)]) < 1e-12)
            return false;
        std::swap(a[size_t(col)], a[size_t(pivot)]);
        std::swap(b[size_t(col)], b[size_t(pivot)]);
        for (int r = col + 1; r < 3; ++r) {
            const double f = a[size_t(r)][size_t(col)] / a[size_t(col)][size_t(col)];
            for (int k = col; k < 3; ++k)
                a[size_t(r)][size_t(k)] -= f * a[size_t(col)][size_t(k)];
            b[size_t(r)] -= f * b[size_t(col)];
        }
    }
    // Solved from the last row up, since each unknown needs the ones after it.
    for (int r = 2; r >= 0; --r) {
        double s = b[size_t(r)];
        for (int k = r + 1; k < 3; ++k)
            s -= a[size_t(r)][size_t(k)] * x[size_t(k)];
        x[size_t(r)] = s / a[size_t(r)][size_t(r)];
    }
    return true;
}

} // namespace

// Accumulates the normal equations for rows (u, v, 1), where (u, v) is the left point about its
// centre. When false comes back, out may be untouched or hold values that are not finite, so
// callers fit into a local and copy it only on success.
bool fitVertical(const std::vector<StereoMatch>& m, const std::vector<int>& use, const Centres& c, VerticalModel& out)
{
    std::array<std::array<double, 3>, 3> ata{};
    std::array<double, 3> atb{};
    // Coordinates in units of a thousand pixels keep the sums well scaled.
    constexpr double k = 1e-3;
    for (const int i : use) {
        const StereoMatch& p = m[size_t(i)];
        const std::array<double, 3> row{(p.left.x() - c.left.x) * k, (p.left.y() - c.left.y) * k, 1.0};
        const double y = (p.right.y() - c.right.y) * k;
        for (size_t r = 0; r < 3; ++r) {
            for (size_t q = 0; q < 3; ++q)
                ata[r][q] += row[r] * row[q];
            atb[r] += row[r] * y;
        }
    }
    std::array<double, 3> x{};
    if (!solve3(ata, atb, x))
        return false;
    // Both sides were scaled by k, which cancels for b and a but not for the constant term: a
    // shift of 5 pixels is solved as 0.005 and has to be scaled back.
    out.b = x[0];
    out.a = x[1];
    out.ty = x[2] / k;
    return std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.ty);
}

std::vector<int> inliersOf(const std::vector<StereoMatch>& m, const Centres& c, const VerticalModel& model,
                           double threshold)
{
    // Indices come out in ascending order, which lets the refit loop detect an unchanged consensus
    // with a plain comparison.
    std::vector<int> in;
    for (size_t i = 0; i < m.size(); ++i)
        if (std::abs(residualOf(model, c, m[i])) <= threshold)
            in.push_back(int(i));
    return in;
}

std::vector<int> robustVertical(const std::vector<StereoMatch>& m, const Centres& c, double threshold,
                                VerticalModel& model)
{
    // Seeded afresh on each call, so the draws do not depend on earlier calls.
    cv::RNG rng(0x5eed5eedu);
    std::vector<int> best;
    const int n = int(m.size());
    if (n < 3)
        return best;
    for (int iter = 0; iter < 1500; ++iter) {
        // The upper bound is exclusive. A draw with a repeated index uses up its iteration: with n
        // = 3 only 6 of 27 draws are distinct, so about 333 of the 1500 iterations do any work.
        const int i = rng.uniform(0, n), j = rng.uniform(0, n), k = rng.uniform(0, n);
        if (i == j || j == k || i == k)
            continue;
        VerticalModel trial;
        // Discards samples that imply an implausible pose before the costlier inlier count. At
        // scale 1, b = 0.5 corresponds to a turn of 30 degrees.
        if (!fitVertical(m, {i, j, k}, c, trial) || trial.a <= 0.5 || trial.a >= 2 || std::abs(trial.b) > 0.5)
            continue;
        std::vector<int> in = inliersOf(m, c, trial, threshold);
        // Strictly more, so the earliest of equally good samples wins.
        if (in.size() > best.size()) {
            best = std::move(in);
            model = trial;
        }
    }
    // A least-squares fit on the consensus, repeated while it changes who belongs.
    for (int round = 0; round < 4 && best.size() >= 3; ++round) {
        VerticalModel refit;
        if (!fitVertical(m, best, c, refit))
            break;
        std::vector<int> in = inliersOf(m, c, refit, threshold);
        // Model and consensus advance together: the list returned always holds the inliers of the
        // model returned. If no sample was accepted, the list is empty and model keeps the
        // caller's values.
        model = refit;
        if (in == best)
            break;
        best = std::move(in);
    }
    return best;
}

AffineMap leftOntoRight(const VerticalModel& m, const Centres& c, double tx)
{
    AffineMap a;
    a.m00 = m.a;
    a.m01 = -m.b;
    a.m10 = m.b;
    a.m11 = m.a;
    // The shifts are chosen so that the left centre lands on the right centre moved by (tx, ty);
    // the rotation and scale therefore act about the centres, not about the corner pixel.
    a.m02 = c.right.x - m.a * c.left.x + m.b * c.left.y + tx;
    a.m12 = c.right.y - m.b * c.left.x - m.a * c.left.y + m.ty;
    return a;
}

// For each top row, extends downwards while intersecting the rows' extents, and stops once nothing
// is left. Ends are inclusive. Rows [0,9], [2,9], [5,9] from the top give areas 10, 16 and 15, so
// the result is x 2, y 0, width 8, height 2. A row with lo > hi cannot be part of a rectangle, and
// both vectors must have the same length.
cv::Rect largestRectangle(const std::vector<int>& lo, const std::vector<int>& hi)
{
    const int h = int(lo.size());
    cv::Rect best;
    std::int64_t bestArea = 0;
    for (int y0 = 0; y0 < h; ++y0) {
        int l = lo[size_t(y0)], r = hi[size_t(y0)];
        for (int y1 = y0; y1 < h && l <= r; ++y1) {
            l = std::max(l, lo[size_t(y1)]);
            r = std::min(r, hi[size_t(y1)]);
            if (l > r)
                break;
            // Widened before multiplying, so the area is computed in 64 bits.
            const std::int64_t area = std::int64_t(r - l + 1) * (y1 - y0 + 1);
            if (area > bestArea) {
                bestArea = area;
                best = cv::Rect(l, y0, r - l + 1, y1 - y0 + 1);
            }
        }
    }
    return best;
}

cv::Rect commonArea(QSize right, QSize left, const AffineMap& toRight)
{
    const AffineMap back = toRight.inverted();
    const int h = right.height();
    std::vector<int> lo(static_cast<size_t>(h)), hi(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        // Starting from the full right row keeps the result inside the right frame too.
        double a = 0, b = right.width() - 1;
        // back.m?0 * x + (back.m?1 * y + back.m?2) within [0, size - 1], for both rows of back.
        const std::array<std::array<double, 3>, 2> rows{
            {{back.m00, back.m01 * y + back.m02, double(left.width() - 1)},
             {back.m10, back.m11 * y + back.m12, double(left.height() - 1)}}};
        for (const auto& r : rows) {
            // The left coordinate is practically constant along this row, so the row passes or
            // fails as a whole. An end of -1 marks it empty, because a starts at 0 and only grows.
            if (std::abs(r[0]) < 1e-12) {
                if (r[1] < 0 || r[1] > r[2])
                    b = -1;
                continue;
            }
            // Solves for the columns where the left coordinate reaches its two limits. A slope of
            // 0.5, an offset of -10 and a last pixel of 99 give x from 20 to 218; a negative slope
            // yields them in reverse, hence the swap.
            double x1 = (0 - r[1]) / r[0], x2 = (r[2] - r[1]) / r[0];
            if (x1 > x2)
                std::swap(x1, x2);
            a = std::max(a, x1);
            b = std::min(b, x2);
        }
        // A hair of slack so that an exact edge is not lost to rounding.
        lo[size_t(y)] = int(std::ceil(a - 1e-9));
        hi[size_t(y)] = int(std::floor(b + 1e-9));
    }
    return largestRectangle(lo, hi);
}

cv::Rect commonArea(QSize right, QSize left, const ProjectiveMap& toRight)
{
    const ProjectiveMap back = toRight.inverted();
    const int h = right.height();
    const double lastX = right.width() - 1;
    std::vector<int> lo(static_cast<size_t>(h)), hi(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        double a = 0, b = lastX;
        const double d1 = back.m20, d0 = back.m21 * y + back.m22;
        // The denominator is linear in x, so being positive at both ends makes it positive along
        // the row. Otherwise the row is dropped whole, since multiplying the inequalities below by
        // it would not keep their direction.
        if (!(d0 > 0 && d1 * lastX + d0 > 0))
            b = -1;
        const double w = left.width() - 1, hh = left.height() - 1;
        const double ax = back.m00, bx = back.m01 * y + back.m02, ay = back.m10, by = back.m11 * y + back.m12;
        // alpha x + beta >= 0 for each of the four edges.
        const std::array<std::array<double, 2>, 4> edges{
            {{ax, bx}, {w * d1 - ax, w * d0 - bx}, {ay, by}, {hh * d1 - ay, hh * d0 - by}}};
        for (const auto& [alpha, beta] : edges) {
            if (std::abs(alpha) < 1e-12) {
                if (beta < 0)
                    b = -1;
            } else if (alpha > 0) {
                a = std::max(a, -beta / alpha);
            } else {
                // Dividing by a negative alpha turns the inequality round, giving an upper limit:
                // alpha = -0.5 and beta = 50 mean x <= 100.
                b = std::min(b, -beta / alpha);
            }
        }
        lo[size_t(y)] = int(std::ceil(a - 1e-9));
        hi[size_t(y)] = int(std::floor(b + 1e-9));
    }
    return largestRectangle(lo, hi);
}

// With g = h = 0 this equals residualOf for the same a, b and ty.
double keystoneResidual(const KeystoneModel& m, const Centres& c, const StereoMatch& p)
{
    const double u = p.left.x() - c.left.x, v = p.left.y() - c.left.y;
    return (p.right.y() - c.right.y) - (m.b * u + m.a * v + m.ty) / (m.g * u + m.h * v + 1);
}

double keystoneOf(const KeystoneModel& m, QSize left)
{
    // For a left eye of 2000 by 1500 with g = 0.00002 and h = 0.00001, the terms are 0.04 and
    // 0.015, so the result is 0.04.
    return std::max(std::abs(m.g) * left.width(), std::abs(m.h) * left.height());
}

bool fitKeystone(const std::vector<StereoMatch>& m, const std::vector<int>& use, const Centres& c,
                 const KeystoneModel& previous, KeystoneModel& out)
{
    if (use.size() < 5)
        return false;
    // Coordinates in units of a thousand pixels keep the system well scaled.
    constexpr double k = 1e-3;
    cv::Mat lhs(int(use.size()), 5, CV_64F), rhs(int(use.size()), 1, CV_64F);
    for (size_t i = 0; i < use.size(); ++i) {
        const StereoMatch& p = m[size_t(use[i])];
        const double u = p.left.x() - c.left.x, v = p.left.y() - c.left.y, y = p.right.y() - c.right.y;
        // A default previous model gives every equation weight 1.
        const double w = 1 / (previous.g * u + previous.h * v + 1);
        double* row = lhs.ptr<double>(int(i));
        row[0] = u * k * w;
        row[1] = v * k * w;
        row[2] = w;
        // The columns of g and h multiply two coordinates and so carry k twice, while the equation
        // as a whole carries it once. Their unknowns are therefore g / k and h / k, which is why
        // both are multiplied by k afterwards: g = 0.00002 is solved as 0.02.
        row[3] = -u * k * y * k * w;
        row[4] = -v * k * y * k * w;
        rhs.at<double>(int(i)) = y * k * w;
    }
    cv::Mat x;
    // SVD handles both the exact five-point samples and the overdetermined refits.
    if (!cv::solve(lhs, rhs, x, cv::DECOMP_SVD))
        return false;
    out.b = x.at<double>(0);
    out.a = x.at<double>(1);
    out.ty = x.at<double>(2) / k;
    out.g = x.at<double>(3) * k;
    out.h = x.at<double>(4) * k;
    return std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.ty) && std::isfinite(out.g)
        && std::isfinite(out.h);
}

std::vector<int> keystoneInliers(const std::vector<StereoMatch>& m, const Centres& c, const KeystoneModel& model,
                                 double threshold)
{
    std::vector<int> in;
    for (size_t i = 0; i < m.size(); ++i)
        if (std::abs(keystoneResidual(model, c, m[i])) <= threshold)
            in.push_back(int(i));
    return in;
}

std::vector<int> robustKeystone(const std::vector<StereoMatch>& m, const Centres& c, double threshold, QSize left,
                                KeystoneModel& model)
{
    // model is read as well as written: it must hold the starting model on entry, and a sample
    // replaces it only by gathering more inliers.
    std::vector<int> best = keystoneInliers(m, c, model, threshold);
    cv::RNG rng(0x6ee5707eu);
    const int n = int(m.size());
    if (n < 5)
        return best;
    for (int iter = 0; iter < 1000; ++iter) {
        std::vector<int> pick;
        // Redraws until the five indices are distinct, which ends only because n is at least 5.
        while (pick.size() < 5) {
            const int i = rng.uniform(0, n);
            if (std::find(pick.begin(), pick.end(), i) == pick.end())
                pick.push_back(i);
        }
        KeystoneModel trial;
        // Five equations in five unknowns are met exactly whatever their weights, so no previous
        // model is needed. The keystone limit for samples is twice MaxKeystone, 0.1, and refits
        // have none, so the returned model may exceed MaxKeystone.
        if (!fitKeystone(m, pick, c, KeystoneModel{}, trial) || trial.a <= 0.5 || trial.a >= 2
            || std::abs(trial.b) > 0.5 || keystoneOf(trial, left) > 2 * MaxKeystone)
            continue;
        std::vector<int> in = keystoneInliers(m, c, trial, threshold);
        if (in.size() > best.size()) {
            best = std::move(in);
            model = trial;
        }
    }
    for (int round = 0; round < 4 && best.size() >= 5; ++round) {
        KeystoneModel refit;
        // Weighted by the denominators of the last accepted model, so the weights follow the fit
        // from round to round.
        if (!fitKeystone(m, best, c, model, refit))
            break;
        std::vector<int> in = keystoneInliers(m, c, refit, threshold);
        model = refit;
        if (in == best)
            break;
        best = std::move(in);
    }
    return best;
}

ProjectiveMap leftOntoRight(const KeystoneModel& m, const Centres& c, double tx)
{
    // About the centres: x w = (a + X g) u + (-b + X h) v + X with X = tx + cx_right, and
    // y w = (b + cy_right g) u + (a + cy_right h) v + ty + cy_right, w = g u + h v + 1.
    const double X = tx + c.right.x, Y = c.right.y;
    // X and Y are multiplied into the g and h terms because the final division applies to the
    // whole numerator; added only to the constant terms, they would be divided by w and the shift
    // would vary across the frame.
    const ProjectiveMap centred{m.a + X * m.g, -m.b + X * m.h, X, m.b + Y * m.g, m.a + Y * m.h, m.ty + Y, m.g, m.h, 1};
    // Moves left pixels to centre-relative coordinates first. The resulting m22 is 1 - g cx - h
    // cy: with g = 0.00002, h = 0 and cx = 1000 it is 0.98.
    return centred.after(ProjectiveMap{1, 0, -c.left.x, 0, 1, -c.left.y, 0, 0, 1});
}

} // namespace duo::stereo
