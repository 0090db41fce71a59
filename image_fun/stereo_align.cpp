#include "image_fun/stereo_align.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <exception>
#include <numbers>
#include <system_error>
#include <thread>
#include <type_traits>
#include <optional>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/picture.h"

namespace duo {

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
    const double k = 1 / r.m22;
    for (double* v : {&r.m00, &r.m01, &r.m02, &r.m10, &r.m11, &r.m12, &r.m20, &r.m21})
        *v *= k;
    r.m22 = 1;
    return r;
}

ProjectiveMap ProjectiveMap::after(const ProjectiveMap& f) const
{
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

namespace {

// A view of a Format_RGB32 raster as OpenCV's BGRA (the byte order of QRgb in memory on
// little-endian machines), sharing the pixels.
cv::Mat bgraView(const QImage& img)
{
    return cv::Mat(img.height(), img.width(), CV_8UC4, const_cast<uchar*>(img.constBits()), size_t(img.bytesPerLine()));
}

cv::Mat greyOf(const QImage& img)
{
    cv::Mat grey;
    cv::cvtColor(bgraView(img), grey, cv::COLOR_BGRA2GRAY);
    return grey;
}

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

double residualOf(const VerticalModel& m, const Centres& c, const StereoMatch& p)
{
    return (p.right.y() - c.right.y) - (m.b * (p.left.x() - c.left.x) + m.a * (p.left.y() - c.left.y) + m.ty);
}

bool solve3(std::array<std::array<double, 3>, 3> a, std::array<double, 3> b, std::array<double, 3>& x)
{
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::abs(a[size_t(r)][size_t(col)]) > std::abs(a[size_t(pivot)][size_t(col)]))
                pivot = r;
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
    for (int r = 2; r >= 0; --r) {
        double s = b[size_t(r)];
        for (int k = r + 1; k < 3; ++k)
            s -= a[size_t(r)][size_t(k)] * x[size_t(k)];
        x[size_t(r)] = s / a[size_t(r)][size_t(r)];
    }
    return true;
}

// Least squares over the matches picked by use (all when empty).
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
    out.b = x[0];
    out.a = x[1];
    out.ty = x[2] / k;
    return std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.ty);
}

std::vector<int> inliersOf(const std::vector<StereoMatch>& m, const Centres& c, const VerticalModel& model,
                           double threshold)
{
    std::vector<int> in;
    for (size_t i = 0; i < m.size(); ++i)
        if (std::abs(residualOf(model, c, m[i])) <= threshold)
            in.push_back(int(i));
    return in;
}

// A seeded sample consensus on the vertical model: the same matches give the same result.
std::vector<int> robustVertical(const std::vector<StereoMatch>& m, const Centres& c, double threshold,
                                VerticalModel& model)
{
    cv::RNG rng(0x5eed5eedu);
    std::vector<int> best;
    const int n = int(m.size());
    if (n < 3)
        return best;
    for (int iter = 0; iter < 1500; ++iter) {
        const int i = rng.uniform(0, n), j = rng.uniform(0, n), k = rng.uniform(0, n);
        if (i == j || j == k || i == k)
            continue;
        VerticalModel trial;
        if (!fitVertical(m, {i, j, k}, c, trial) || trial.a <= 0.5 || trial.a >= 2 || std::abs(trial.b) > 0.5)
            continue;
        std::vector<int> in = inliersOf(m, c, trial, threshold);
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
        model = refit;
        if (in == best)
            break;
        best = std::move(in);
    }
    return best;
}

struct Features {
    std::vector<cv::KeyPoint> points;
    cv::Mat descriptors;
};

// At most this many features of each eye take part (the strongest).
constexpr size_t MaxFeatures = 2000;
// At most this many matches are refined at full resolution, spread over all of them.
constexpr size_t MaxRefined = 500;

Features detect(const cv::Mat& grey)
{
    Features f;
    const cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
    sift->detect(grey, f.points);
    // The detector collects its points on several threads in no fixed order: a total
    // order makes the choice of the strongest, and everything after it, repeatable.
    std::sort(f.points.begin(), f.points.end(), [](const cv::KeyPoint& a, const cv::KeyPoint& b) {
        if (a.response != b.response)
            return a.response > b.response;
        if (a.pt.x != b.pt.x)
            return a.pt.x < b.pt.x;
        if (a.pt.y != b.pt.y)
            return a.pt.y < b.pt.y;
        if (a.size != b.size)
            return a.size < b.size;
        if (a.angle != b.angle)
            return a.angle < b.angle;
        return a.octave < b.octave;
    });
    if (f.points.size() > MaxFeatures)
        f.points.resize(MaxFeatures);
    if (!f.points.empty())
        sift->compute(grey, f.points, f.descriptors);
    return f;
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double pos = q * double(v.size() - 1);
    const auto i = size_t(pos);
    const double f = pos - double(i);
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

// The left-onto-right map of a vertical model with the horizontal shift tx.
AffineMap leftOntoRight(const VerticalModel& m, const Centres& c, double tx)
{
    AffineMap a;
    a.m00 = m.a;
    a.m01 = -m.b;
    a.m10 = m.b;
    a.m11 = m.a;
    a.m02 = c.right.x - m.a * c.left.x + m.b * c.left.y + tx;
    a.m12 = c.right.y - m.b * c.left.x - m.a * c.left.y + m.ty;
    return a;
}

// The half-size of the full-resolution patches the matches are refined on.
constexpr int PatchHalf = 16;
constexpr int Patch = 2 * PatchHalf;

// Each match moved to a whole right pixel and its left point placed there to a fraction of
// a pixel by phase correlation of the two neighbourhoods, the left one resampled by the
// map (with the match's own horizontal parallax, which the map lacks). Matches whose
// neighbourhoods do not correlate are dropped.
// The map is the similarity's AffineMap or the rectification's ProjectiveMap.
template <class Map>
std::vector<StereoMatch> refineMatches(const cv::Mat& greyRight, const cv::Mat& greyLeft,
                                       const std::vector<StereoMatch>& in, const Map& toRight)
{
    const Map toLeft = toRight.inverted();
    cv::Mat window;
    cv::createHanningWindow(window, cv::Size(Patch, Patch), CV_64F);
    std::vector<StereoMatch> out;
    out.reserve(in.size());
    cv::Mat rightPatch, leftPatch;
    for (const StereoMatch& m : in) {
        const int px = int(std::lround(m.right.x())), py = int(std::lround(m.right.y()));
        if (px - PatchHalf < 0 || py - PatchHalf < 0 || px + PatchHalf > greyRight.cols
            || py + PatchHalf > greyRight.rows)
            continue;
        const QPointF seen = toRight.map(m.left);
        const double ex = seen.x() - px, ey = seen.y() - py;
        // The patch's corners in the left eye must lie inside it.
        bool inside = true;
        for (const QPointF corner : {QPointF(-PatchHalf, -PatchHalf), QPointF(PatchHalf, -PatchHalf),
                                     QPointF(-PatchHalf, PatchHalf), QPointF(PatchHalf, PatchHalf)}) {
            const QPointF q = toLeft.map(QPointF(px + ex, py + ey) + corner);
            inside = inside && q.x() >= 0 && q.y() >= 0 && q.x() <= greyLeft.cols - 1 && q.y() <= greyLeft.rows - 1;
        }
        if (!inside)
            continue;
        greyRight(cv::Rect(px - PatchHalf, py - PatchHalf, Patch, Patch)).convertTo(rightPatch, CV_64F);
        // Patch pixel (i, j) is the right frame's (px - half + i + ex, py - half + j + ey).
        const AffineMap shift{1, 0, px - PatchHalf + ex, 0, 1, py - PatchHalf + ey};
        cv::Mat warped;
        if constexpr (std::is_same_v<Map, AffineMap>) {
            const AffineMap sample = toLeft.after(shift);
            const cv::Matx23d w(sample.m00, sample.m01, sample.m02, sample.m10, sample.m11, sample.m12);
            cv::warpAffine(greyLeft, warped, w, cv::Size(Patch, Patch), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                           cv::BORDER_REPLICATE);
        } else {
            const ProjectiveMap sample = toLeft.after(ProjectiveMap::of(shift));
            const cv::Matx33d w(sample.m00, sample.m01, sample.m02, sample.m10, sample.m11, sample.m12, sample.m20,
                                sample.m21, sample.m22);
            cv::warpPerspective(greyLeft, warped, w, cv::Size(Patch, Patch), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                                cv::BORDER_REPLICATE);
        }
        warped.convertTo(leftPatch, CV_64F);
        double response = 0;
        const cv::Point2d d = cv::phaseCorrelate(rightPatch, leftPatch, window, &response);
        if (!(response >= 0.2) || std::abs(d.x) > PatchHalf / 3.0 || std::abs(d.y) > PatchHalf / 3.0)
            continue;
        // What the right eye shows at (px, py) the mapped left one shows at this point.
        out.push_back({QPointF(px, py), toLeft.map(QPointF(px + ex + d.x, py + ey + d.y))});
    }
    return out;
}

// The largest rectangle within the rows' extents [lo, hi], as x0, y0, width, height; empty
// when there is none.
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
            const std::int64_t area = std::int64_t(r - l + 1) * (y1 - y0 + 1);
            if (area > bestArea) {
                bestArea = area;
                best = cv::Rect(l, y0, r - l + 1, y1 - y0 + 1);
            }
        }
    }
    return best;
}

// The largest rectangle of whole pixels of the right frame that both eyes cover (the left
// one through toRight), as x0, y0, width, height; empty when there is none.
cv::Rect commonArea(QSize right, QSize left, const AffineMap& toRight)
{
    const AffineMap back = toRight.inverted();
    const int h = right.height();
    std::vector<int> lo(static_cast<size_t>(h)), hi(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        double a = 0, b = right.width() - 1;
        // back.m?0 * x + (back.m?1 * y + back.m?2) within [0, size - 1], for both rows of back.
        const std::array<std::array<double, 3>, 2> rows{
            {{back.m00, back.m01 * y + back.m02, double(left.width() - 1)},
             {back.m10, back.m11 * y + back.m12, double(left.height() - 1)}}};
        for (const auto& r : rows) {
            if (std::abs(r[0]) < 1e-12) {
                if (r[1] < 0 || r[1] > r[2])
                    b = -1;
                continue;
            }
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

// The largest rectangle of whole pixels of the right frame that the left eye covers through
// a projective toRight. Where the left eye's point of a right pixel is a ratio of linear
// functions along a row, so with a positive denominator each edge of the left eye bounds the
// row's extent by a linear inequality: the extents stay exact.
cv::Rect commonArea(QSize right, QSize left, const ProjectiveMap& toRight)
{
    const ProjectiveMap back = toRight.inverted();
    const int h = right.height();
    const double lastX = right.width() - 1;
    std::vector<int> lo(static_cast<size_t>(h)), hi(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        double a = 0, b = lastX;
        const double d1 = back.m20, d0 = back.m21 * y + back.m22;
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
                b = std::min(b, -beta / alpha);
            }
        }
        lo[size_t(y)] = int(std::ceil(a - 1e-9));
        hi[size_t(y)] = int(std::floor(b + 1e-9));
    }
    return largestRectangle(lo, hi);
}

// The dominant horizontal parallax: the fullest one-pixel bin of a histogram smoothed over
// five bins, refined to the median of the values in the peak.
double dominant(const std::vector<double>& v)
{
    if (v.empty())
        return 0;
    const double lo = *std::min_element(v.begin(), v.end());
    const double hi = *std::max_element(v.begin(), v.end());
    const int bins = int(hi - lo) + 1;
    std::vector<int> count(size_t(bins), 0);
    for (const double x : v)
        ++count[size_t(std::min(bins - 1, int(x - lo)))];
    int bestBin = 0, bestCount = -1;
    for (int i = 0; i < bins; ++i) {
        int s = 0;
        for (int k = std::max(0, i - 2); k <= std::min(bins - 1, i + 2); ++k)
            s += count[size_t(k)];
        if (s > bestCount) {
            bestCount = s;
            bestBin = i;
        }
    }
    std::vector<double> peak;
    for (const double x : v)
        if (std::abs(x - (lo + bestBin + 0.5)) <= 2.5)
            peak.push_back(x);
    return percentile(peak, 0.5);
}

// Fewer matches than this that agree on the model, and the pair is refused.
constexpr size_t MinMatches = 24;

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

double keystoneResidual(const KeystoneModel& m, const Centres& c, const StereoMatch& p)
{
    const double u = p.left.x() - c.left.x, v = p.left.y() - c.left.y;
    return (p.right.y() - c.right.y) - (m.b * u + m.a * v + m.ty) / (m.g * u + m.h * v + 1);
}

// How much the left eye's scale changes from one side of its frame to the other (across or
// down, the larger).
double keystoneOf(const KeystoneModel& m, QSize left)
{
    return std::max(std::abs(m.g) * left.width(), std::abs(m.h) * left.height());
}

// Least squares on the vertical coordinates, made linear by multiplying through by the
// denominator; dividing each equation by the previous model's denominator makes its error the
// residual itself again.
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
        const double w = 1 / (previous.g * u + previous.h * v + 1);
        double* row = lhs.ptr<double>(int(i));
        row[0] = u * k * w;
        row[1] = v * k * w;
        row[2] = w;
        row[3] = -u * k * y * k * w;
        row[4] = -v * k * y * k * w;
        rhs.at<double>(int(i)) = y * k * w;
    }
    cv::Mat x;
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

// The largest keystone the rectification may give the left eye: beyond it the eye would be
// visibly distorted, and a smaller crop of the similarity is preferred.
constexpr double MaxKeystone = 0.05;

// A seeded sample consensus on the keystone model, starting from the similarity's own
// consensus, then least squares on the consensus while it changes who belongs.
std::vector<int> robustKeystone(const std::vector<StereoMatch>& m, const Centres& c, double threshold, QSize left,
                                KeystoneModel& model)
{
    std::vector<int> best = keystoneInliers(m, c, model, threshold);
    cv::RNG rng(0x6ee5707eu);
    const int n = int(m.size());
    if (n < 5)
        return best;
    for (int iter = 0; iter < 1000; ++iter) {
        std::vector<int> pick;
        while (pick.size() < 5) {
            const int i = rng.uniform(0, n);
            if (std::find(pick.begin(), pick.end(), i) == pick.end())
                pick.push_back(i);
        }
        KeystoneModel trial;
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

// The left-onto-right map of a keystone model with the horizontal shift tx.
ProjectiveMap leftOntoRight(const KeystoneModel& m, const Centres& c, double tx)
{
    // About the centres: x w = (a + X g) u + (-b + X h) v + X with X = tx + cx_right, and
    // y w = (b + cy_right g) u + (a + cy_right h) v + ty + cy_right, w = g u + h v + 1.
    const double X = tx + c.right.x, Y = c.right.y;
    const ProjectiveMap centred{m.a + X * m.g, -m.b + X * m.h, X, m.b + Y * m.g, m.a + Y * m.h, m.ty + Y, m.g, m.h, 1};
    return centred.after(ProjectiveMap{1, 0, -c.left.x, 0, 1, -c.left.y, 0, 0, 1});
}

// The figures of the aligned pictures at the matches, from the result's maps.
void measure(StereoAlignment& result, std::vector<StereoMatch> refined)
{
    std::vector<double> vertical, horizontal;
    for (const StereoMatch& m : refined) {
        const QPointF a = result.rightMap.map(m.right), b = result.leftMap.map(m.left);
        vertical.push_back(std::abs(a.y() - b.y()));
        horizontal.push_back(a.x() - b.x());
    }
    result.residualMedian = percentile(vertical, 0.5);
    result.residual95 = percentile(vertical, 0.95);
    result.withinOnePixel = double(std::count_if(vertical.begin(), vertical.end(), [](double v) { return v <= 1.0; }))
        / double(vertical.size());
    result.disparityLow = percentile(horizontal, 0.02);
    result.disparityHigh = percentile(horizontal, 0.98);
    result.matches = std::move(refined);
}

// Vertical parallax the similarity leaves above this (95th percentile of the matches, in
// pixels) calls for the rectification.
constexpr double RectifyAbove = 0.5;

// The rectification of the left eye, where the similarity leaves vertical parallax and a
// keystone removes it; nothing when the similarity is enough or the rectification would not
// do clearly better within its limits. The right eye stays untouched: a left eye seen through
// a slightly different perspective is undone by one homography of its own, and the frame
// stays the right eye's.
std::optional<StereoAlignment> rectify(const std::vector<StereoMatch>& matches, const VerticalModel& similarity,
                                       const Centres& centres, double threshold, const cv::Mat& greyRight,
                                       const cv::Mat& greyLeft, QSize rightSize, QSize leftSize, StereoWindow window)
{
    KeystoneModel model{similarity.a, similarity.b, similarity.ty, 0, 0};
    std::vector<int> in = robustKeystone(matches, centres, threshold, leftSize, model);
    if (in.size() < MinMatches)
        return std::nullopt;
    // Where the keystone moves no corner of the frame by half a pixel against the similarity,
    // there is nothing for it to do (and nothing is refined for it).
    double bend = 0;
    for (const QPointF corner : {QPointF(0, 0), QPointF(leftSize.width() - 1, 0), QPointF(0, leftSize.height() - 1),
                                 QPointF(leftSize.width() - 1, leftSize.height() - 1)}) {
        const double u = corner.x() - centres.left.x, v = corner.y() - centres.left.y;
        const double withKeystone = (model.b * u + model.a * v + model.ty) / (model.g * u + model.h * v + 1);
        const double without = similarity.b * u + similarity.a * v + similarity.ty;
        bend = std::max(bend, std::abs(withKeystone - without));
    }
    if (bend < RectifyAbove)
        return std::nullopt;

    // At full resolution as for the similarity: the matches placed by phase correlation of
    // neighbourhoods resampled through the keystone, the model fitted again, three times.
    std::vector<StereoMatch> agreed;
    const size_t stride = (in.size() + MaxRefined - 1) / MaxRefined;
    for (size_t i = 0; i < in.size(); i += stride)
        agreed.push_back(matches[size_t(in[i])]);
    std::vector<double> parallax;
    auto parallaxOf = [&](const std::vector<StereoMatch>& m, const ProjectiveMap& map) {
        parallax.clear();
        for (const StereoMatch& p : m)
            parallax.push_back(p.right.x() - map.map(p.left).x());
    };
    parallaxOf(agreed, leftOntoRight(model, centres, 0));
    double guessTx = percentile(parallax, 0.5);
    std::vector<StereoMatch> refined;
    for (int round = 0; round < 3; ++round) {
        refined = refineMatches(greyRight, greyLeft, agreed, leftOntoRight(model, centres, guessTx));
        if (refined.size() < MinMatches)
            return std::nullopt;
        std::vector<int> use(refined.size());
        for (size_t i = 0; i < use.size(); ++i)
            use[i] = int(i);
        KeystoneModel fit;
        if (!fitKeystone(refined, use, centres, model, fit))
            return std::nullopt;
        use = keystoneInliers(refined, centres, fit, 1.0);
        if (use.size() < MinMatches || !fitKeystone(refined, use, centres, fit, fit))
            return std::nullopt;
        model = fit;
        agreed.clear();
        for (const int i : use)
            agreed.push_back(refined[size_t(i)]);
        parallaxOf(agreed, leftOntoRight(model, centres, 0));
        guessTx = percentile(parallax, 0.5);
    }
    const double scale = std::hypot(model.a, model.b);
    const double angle = std::atan2(model.b, model.a);
    if (!(scale > 0.7 && scale < 1.4) || std::abs(angle) > 20 * std::numbers::pi / 180
        || !(keystoneOf(model, leftSize) <= MaxKeystone))
        return std::nullopt;

    // Both models judged on the same matches, those placed through the keystone: the
    // rectification is taken only where the similarity leaves more than half a pixel and the
    // keystone clearly lowers it. The similarity is fitted to these matches too, so that it
    // is not judged on matches refined for another model.
    // Matches beyond a pixel from the keystone (neighbourhoods straddling two depths) are
    // left out of both.
    const std::vector<int> trusted = keystoneInliers(refined, centres, model, 1.0);
    VerticalModel plain;
    if (trusted.size() < MinMatches || !fitVertical(refined, trusted, centres, plain))
        return std::nullopt;
    std::vector<double> before, after;
    for (const int i : trusted) {
        before.push_back(std::abs(residualOf(plain, centres, refined[size_t(i)])));
        after.push_back(std::abs(keystoneResidual(model, centres, refined[size_t(i)])));
    }
    const double before95 = percentile(before, 0.95), after95 = percentile(after, 0.95);
    if (!(before95 > RectifyAbove) || !(after95 < 0.8 * before95 && after95 + 0.1 < before95)
        || !(percentile(after, 0.5) <= percentile(before, 0.5)))
        return std::nullopt;

    double tx = 0;
    parallaxOf(refined, leftOntoRight(model, centres, 0));
    if (window == StereoWindow::Near)
        tx = percentile(parallax, 0.02);
    else if (window == StereoWindow::Plane)
        tx = dominant(parallax);
    const ProjectiveMap toRight = leftOntoRight(model, centres, tx);
    const cv::Rect area = commonArea(rightSize, leftSize, toRight);
    if (area.width < 16 || area.height < 16)
        return std::nullopt;

    StereoAlignment result;
    result.rotationDegrees = angle * 180 / std::numbers::pi;
    result.scale = scale;
    result.verticalShift = model.ty;
    result.rectified = true;
    result.keystone = keystoneOf(model, leftSize);
    result.rightMap = AffineMap{1, 0, -double(area.x), 0, 1, -double(area.y)};
    result.leftMap = ProjectiveMap::of(result.rightMap).after(toRight);
    result.outputSize = QSize(area.width, area.height);
    result.keptShare = double(area.area()) / (double(rightSize.width()) * rightSize.height());
    measure(result, std::move(refined));
    const QPointF centre(centres.right.x, centres.right.y);
    const QPointF seen = toRight.inverted().map(centre) - centre;
    result.offset = QPoint(int(std::lround(seen.x())), int(std::lround(seen.y())));
    return result;
}

StereoAlignment estimate(const QImage& rightImage, const QImage& leftImage, StereoWindow window)
{
    StereoAlignment result;
    if (rightImage.width() < 64 || rightImage.height() < 64 || leftImage.width() < 64 || leftImage.height() < 64) {
        result.error = QStringLiteral("the pictures are too small to align (at least 64 x 64 pixels are needed)");
        return result;
    }
    const QImage r =
        rightImage.format() == QImage::Format_RGB32 ? rightImage : rightImage.convertToFormat(QImage::Format_RGB32);
    const QImage l =
        leftImage.format() == QImage::Format_RGB32 ? leftImage : leftImage.convertToFormat(QImage::Format_RGB32);
    const cv::Mat greyRight = greyOf(r), greyLeft = greyOf(l);

    // Both eyes are reduced by the same factor, so that their scales stay comparable.
    const int longest = std::max({r.width(), r.height(), l.width(), l.height()});
    const double factor = std::max(1.0, double(longest) / AlignWorkingSize);
    auto reduce = [&](const cv::Mat& g, cv::Point2d& scale) {
        if (factor == 1.0) {
            scale = {1, 1};
            return g;
        }
        cv::Mat small;
        const cv::Size s(std::max(1, int(std::lround(g.cols / factor))),
                         std::max(1, int(std::lround(g.rows / factor))));
        cv::resize(g, small, s, 0, 0, cv::INTER_AREA);
        scale = {double(g.cols) / s.width, double(g.rows) / s.height};
        return small;
    };
    cv::Point2d scaleRight, scaleLeft;
    // The two eyes' detections on two threads (each uses OpenCV's pool too).
    Features fr, fl;
    {
        const cv::Mat smallRight = reduce(greyRight, scaleRight), smallLeft = reduce(greyLeft, scaleLeft);
        std::exception_ptr failure;
        std::thread other([&] {
            try {
                fl = detect(smallLeft);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        try {
            fr = detect(smallRight);
        } catch (...) {
            other.join();
            throw;
        }
        other.join();
        if (failure)
            std::rethrow_exception(failure);
    }
    const QString tooLittle = QString::fromLatin1(TooLittleInCommon);
    if (fr.points.size() < MinMatches || fl.points.size() < MinMatches) {
        result.error = tooLittle;
        return result;
    }

    std::vector<std::vector<cv::DMatch>> knn;
    cv::BFMatcher(cv::NORM_L2).knnMatch(fl.descriptors, fr.descriptors, knn, 2);
    std::vector<StereoMatch> matches;
    for (const auto& k : knn) {
        if (k.size() < 2 || !(k[0].distance < 0.75f * k[1].distance))
            continue;
        const cv::Point2f pr = fr.points[size_t(k[0].trainIdx)].pt, pl = fl.points[size_t(k[0].queryIdx)].pt;
        matches.push_back({QPointF((pr.x + 0.5) * scaleRight.x - 0.5, (pr.y + 0.5) * scaleRight.y - 0.5),
                           QPointF((pl.x + 0.5) * scaleLeft.x - 0.5, (pl.y + 0.5) * scaleLeft.y - 0.5)});
    }
    const Centres centres{{(r.width() - 1) / 2.0, (r.height() - 1) / 2.0},
                          {(l.width() - 1) / 2.0, (l.height() - 1) / 2.0}};
    VerticalModel model;
    std::vector<int> in = robustVertical(matches, centres, std::max(1.0, 1.5 * factor), model);
    if (in.size() < MinMatches || double(in.size()) < 0.2 * double(matches.size())) {
        result.error = tooLittle;
        return result;
    }
    std::vector<StereoMatch> agreed;
    const size_t stride = (in.size() + MaxRefined - 1) / MaxRefined;
    for (size_t i = 0; i < in.size(); i += stride)
        agreed.push_back(matches[size_t(in[i])]);

    // At full resolution: the matches placed to a fraction of a pixel, the model fitted to
    // them, and again with the better model. The horizontal shift is irrelevant here (each
    // match brings its own); that of the first guess keeps the map near the matches.
    std::vector<double> parallax;
    auto parallaxOf = [&](const std::vector<StereoMatch>& m, const AffineMap& map) {
        parallax.clear();
        for (const StereoMatch& p : m)
            parallax.push_back(p.right.x() - map.map(p.left).x());
    };
    parallaxOf(agreed, leftOntoRight(model, centres, 0));
    double guessTx = percentile(parallax, 0.5);
    std::vector<StereoMatch> refined;
    for (int round = 0; round < 3; ++round) {
        refined = refineMatches(greyRight, greyLeft, agreed, leftOntoRight(model, centres, guessTx));
        if (refined.size() < MinMatches) {
            result.error = tooLittle;
            return result;
        }
        // A match whose neighbourhood straddles two depths can correlate to either: beyond
        // a pixel from the fit it is left out.
        std::vector<int> use(refined.size());
        for (size_t i = 0; i < use.size(); ++i)
            use[i] = int(i);
        VerticalModel fit;
        if (!fitVertical(refined, use, centres, fit))
            break;
        use = inliersOf(refined, centres, fit, 1.0);
        if (use.size() < MinMatches || !fitVertical(refined, use, centres, fit)) {
            result.error = tooLittle;
            return result;
        }
        model = fit;
        agreed.clear();
        for (const int i : use)
            agreed.push_back(refined[size_t(i)]);
        parallaxOf(agreed, leftOntoRight(model, centres, 0));
        guessTx = percentile(parallax, 0.5);
    }
    // A model this far from level is no stereo pair but a match of unrelated detail.
    const double scale = std::hypot(model.a, model.b);
    const double angle = std::atan2(model.b, model.a);
    if (!(scale > 0.7 && scale < 1.4) || std::abs(angle) > 20 * std::numbers::pi / 180) {
        result.error = tooLittle;
        return result;
    }

    // The window and the figures come from all the matches refined in the last round, those
    // left out of the last fit included.
    double tx = 0;
    parallaxOf(refined, leftOntoRight(model, centres, 0));
    if (window == StereoWindow::Near)
        tx = percentile(parallax, 0.02);
    else if (window == StereoWindow::Plane)
        tx = dominant(parallax);
    const AffineMap toRight = leftOntoRight(model, centres, tx);

    const cv::Rect area = commonArea(r.size(), l.size(), toRight);
    if (area.width < 16 || area.height < 16) {
        result.error = tooLittle;
        return result;
    }
    result.rotationDegrees = angle * 180 / std::numbers::pi;
    result.scale = scale;
    result.verticalShift = model.ty;
    result.rightMap = AffineMap{1, 0, -double(area.x), 0, 1, -double(area.y)};
    result.leftMap = ProjectiveMap::of(result.rightMap.after(toRight));
    result.outputSize = QSize(area.width, area.height);
    result.keptShare = double(area.area()) / (double(r.width()) * r.height());

    measure(result, std::move(refined));
    const AffineMap toLeft = toRight.inverted();
    const QPointF centre(centres.right.x, centres.right.y);
    const QPointF seen = toLeft.map(centre) - centre;
    result.offset = QPoint(int(std::lround(seen.x())), int(std::lround(seen.y())));
    if (std::optional<StereoAlignment> better = rectify(matches, model, centres, std::max(1.0, 1.5 * factor), greyRight,
                                                        greyLeft, r.size(), l.size(), window))
        return *std::move(better);
    return result;
}

} // namespace

StereoAlignment estimateStereoAlignment(const QImage& right, const QImage& left, StereoWindow window)
{
    try {
        return estimate(right, left, window);
    } catch (const std::bad_alloc&) {
    } catch (const cv::Exception&) {
    } catch (const std::system_error&) {
        // No thread for the second eye's detection: the machine is out of resources too.
    }
    StereoAlignment failed;
    failed.error = QStringLiteral("there is not enough memory to align the pictures");
    return failed;
}

AlignedPair applyStereoAlignment(const QImage& right, const QImage& left, const StereoAlignment& a)
{
    AlignedPair out;
    const QSize size = a.outputSize;
    auto fail = [&] {
        out = AlignedPair{};
        out.error = QStringLiteral("there is not enough memory for the aligned pictures");
        return out;
    };
    try {
        // The right eye only loses its edges: a copy of whole pixels when its map is a shift
        // by whole pixels, as the alignment makes it.
        const double rx = -a.rightMap.m02, ry = -a.rightMap.m12;
        const bool plainCrop = a.rightMap.m00 == 1 && a.rightMap.m11 == 1 && a.rightMap.m01 == 0 && a.rightMap.m10 == 0
            && rx == std::floor(rx) && ry == std::floor(ry);
        for (int eye = 0; eye < 2; ++eye) {
            const QImage& srcImage = eye == 0 ? right : left;
            const QImage src =
                srcImage.format() == QImage::Format_RGB32 ? srcImage : srcImage.convertToFormat(QImage::Format_RGB32);
            QImage& dst = eye == 0 ? out.right : out.left;
            if (eye == 0 && plainCrop) {
                dst = src.copy(int(rx), int(ry), size.width(), size.height());
            } else {
                dst = QImage(size, QImage::Format_RGB32);
                if (dst.isNull())
                    return fail();
                const ProjectiveMap m = eye == 0 ? ProjectiveMap::of(a.rightMap) : a.leftMap;
                cv::Mat target = bgraView(dst);
                if (m.isAffine()) {
                    const cv::Matx23d w(m.m00, m.m01, m.m02, m.m10, m.m11, m.m12);
                    cv::warpAffine(bgraView(src), target, w, target.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                } else {
                    const cv::Matx33d w(m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22);
                    cv::warpPerspective(bgraView(src), target, w, target.size(), cv::INTER_LINEAR,
                                        cv::BORDER_REPLICATE);
                }
            }
            if (dst.isNull())
                return fail();
            copyImageMetadata(dst, srcImage);
        }
    } catch (const std::bad_alloc&) {
        return fail();
    } catch (const cv::Exception&) {
        return fail();
    }
    return out;
}

} // namespace duo
