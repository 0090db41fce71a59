// SPDX-License-Identifier: GPL-3.0-or-later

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

#include "image_fun/opencv_pool.h"
#include "image_fun/stereo_models.h"
#include "platform/picture/image_convert.h"
#include "platform/picture/picture.h"

namespace duo {

namespace {

using namespace stereo;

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

// Fewer matches than this that agree on the model, and the pair is refused.
constexpr size_t MinMatches = 24;

// Each match's horizontal parallax: its right point's x less that of its left point mapped.
template <class Map>
std::vector<double> parallaxOf(const std::vector<StereoMatch>& matches, const Map& map)
{
    std::vector<double> parallax;
    for (const StereoMatch& p : matches)
        parallax.push_back(p.right.x() - map.map(p.left).x());
    return parallax;
}

// What a model's refinement at full resolution ends with: the model and every match placed
// in the last round (those the last fit left out included).
template <class Model>
struct Refinement {
    Model model;
    std::vector<StereoMatch> refined;
};

// What a round does when the model cannot be fitted to all of its placed matches: the
// similarity keeps the model of the round before, the keystone gives up.
enum class WhenUnfit { KeepModel, GiveUp };

// The model (the similarity's VerticalModel or the rectification's KeystoneModel) refined at
// full resolution, three rounds: the matches placed to a fraction of a pixel through the
// model (refineMatches), the model fitted to them, and again to those within a pixel of that
// fit, which are the next round's matches. A match whose neighbourhood straddles two depths
// can correlate to either: beyond a pixel from the fit it is left out. The horizontal shift
// is irrelevant here (each match brings its own); that of the median keeps the map near the
// matches. The matches taken are at most MaxRefined of in, spread over them.
// fit(matches, use, start, out) fits the model to matches[use], from start where it iterates;
// inliers(matches, model) lists those within a pixel. Nothing when a round leaves fewer than
// MinMatches or a fit fails (but see WhenUnfit).
template <class Model, class Fit, class Inliers>
std::optional<Refinement<Model>> refineModel(const cv::Mat& greyRight, const cv::Mat& greyLeft,
                                             const std::vector<StereoMatch>& matches, const std::vector<int>& in,
                                             const Centres& centres, Model model, const Fit& fit,
                                             const Inliers& inliers, WhenUnfit unfit)
{
    std::vector<StereoMatch> agreed;
    const size_t stride = (in.size() + MaxRefined - 1) / MaxRefined;
    for (size_t i = 0; i < in.size(); i += stride)
        agreed.push_back(matches[size_t(in[i])]);
    double guessTx = percentile(parallaxOf(agreed, leftOntoRight(model, centres, 0)), 0.5);
    std::vector<StereoMatch> refined;
    for (int round = 0; round < 3; ++round) {
        refined = refineMatches(greyRight, greyLeft, agreed, leftOntoRight(model, centres, guessTx));
        if (refined.size() < MinMatches)
            return std::nullopt;
        std::vector<int> use(refined.size());
        for (size_t i = 0; i < use.size(); ++i)
            use[i] = int(i);
        Model next;
        if (!fit(refined, use, model, next)) {
            if (unfit == WhenUnfit::KeepModel)
                break;
            return std::nullopt;
        }
        use = inliers(refined, next);
        if (use.size() < MinMatches || !fit(refined, use, next, next))
            return std::nullopt;
        model = next;
        agreed.clear();
        for (const int i : use)
            agreed.push_back(refined[size_t(i)]);
        guessTx = percentile(parallaxOf(agreed, leftOntoRight(model, centres, 0)), 0.5);
    }
    return Refinement<Model>{model, std::move(refined)};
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
    std::optional<Refinement<KeystoneModel>> refinement = refineModel(
        greyRight, greyLeft, matches, in, centres, model,
        [&](const std::vector<StereoMatch>& m, const std::vector<int>& use, const KeystoneModel& start,
            KeystoneModel& out) { return fitKeystone(m, use, centres, start, out); },
        [&](const std::vector<StereoMatch>& m, const KeystoneModel& fit) {
            return keystoneInliers(m, centres, fit, 1.0);
        },
        WhenUnfit::GiveUp);
    if (!refinement)
        return std::nullopt;
    model = refinement->model;
    std::vector<StereoMatch> refined = std::move(refinement->refined);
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
    const std::vector<double> parallax = parallaxOf(refined, leftOntoRight(model, centres, 0));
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
        result.reason = QStringLiteral("the pictures are too small to align (at least 64 x 64 pixels are needed)");
        return result;
    }
    const QImage r = convertedImage(rightImage, QImage::Format_RGB32);
    const QImage l = convertedImage(leftImage, QImage::Format_RGB32);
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
        std::optional<std::thread> other;
        try {
            other.emplace([&] {
                try {
                    fl = detect(smallLeft);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No second thread to be had: the left eye's detection follows the right's here.
        }
        try {
            fr = detect(smallRight);
        } catch (...) {
            if (other)
                other->join();
            throw;
        }
        if (other)
            other->join();
        else
            fl = detect(smallLeft);
        if (failure)
            std::rethrow_exception(failure);
    }
    const QString tooLittle = QString::fromLatin1(TooLittleInCommon);
    if (fr.points.size() < MinMatches || fl.points.size() < MinMatches) {
        result.reason = tooLittle;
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
        result.reason = tooLittle;
        return result;
    }
    // At full resolution: the matches placed to a fraction of a pixel, the model fitted to
    // them, and again with the better model.
    std::optional<Refinement<VerticalModel>> refinement = refineModel(
        greyRight, greyLeft, matches, in, centres, model,
        [&](const std::vector<StereoMatch>& m, const std::vector<int>& use, const VerticalModel&, VerticalModel& out) {
            return fitVertical(m, use, centres, out);
        },
        [&](const std::vector<StereoMatch>& m, const VerticalModel& fit) { return inliersOf(m, centres, fit, 1.0); },
        WhenUnfit::KeepModel);
    if (!refinement) {
        result.reason = tooLittle;
        return result;
    }
    model = refinement->model;
    std::vector<StereoMatch> refined = std::move(refinement->refined);
    // A model this far from level is no stereo pair but a match of unrelated detail.
    const double scale = std::hypot(model.a, model.b);
    const double angle = std::atan2(model.b, model.a);
    if (!(scale > 0.7 && scale < 1.4) || std::abs(angle) > 20 * std::numbers::pi / 180) {
        result.reason = tooLittle;
        return result;
    }

    // The window and the figures come from all the matches refined in the last round, those
    // left out of the last fit included.
    double tx = 0;
    const std::vector<double> parallax = parallaxOf(refined, leftOntoRight(model, centres, 0));
    if (window == StereoWindow::Near)
        tx = percentile(parallax, 0.02);
    else if (window == StereoWindow::Plane)
        tx = dominant(parallax);
    const AffineMap toRight = leftOntoRight(model, centres, tx);

    const cv::Rect area = commonArea(r.size(), l.size(), toRight);
    if (area.width < 16 || area.height < 16) {
        result.reason = tooLittle;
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
    useWorkPoolForOpenCv();
    try {
        return estimate(right, left, window);
    } catch (const std::bad_alloc&) {
    } catch (const cv::Exception&) {
    } catch (const std::system_error&) {
        // A lock or a condition the machine could not give: it is out of resources too.
    }
    StereoAlignment failed;
    failed.reason = QStringLiteral("there is not enough memory to align the pictures");
    return failed;
}

AlignedPair applyStereoAlignment(const QImage& right, const QImage& left, const StereoAlignment& a)
{
    useWorkPoolForOpenCv();
    AlignedPair out;
    const QSize size = a.outputSize;
    auto fail = [&] {
        out = AlignedPair{};
        out.reason = QStringLiteral("there is not enough memory for the aligned pictures");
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
            const QImage src = convertedImage(srcImage, QImage::Format_RGB32);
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
