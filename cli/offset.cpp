// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/offset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "image_fun/opencv_pool.h"

namespace duo::cli {

namespace {

// The grey version of the w x h area at (x0, y0) of img, each k x k block averaged into one
// value.
cv::Mat greyBlocks(const QImage& img, int x0, int y0, int w, int h, int k)
{
    const int cols = w / k;
    const int rows = h / k;
    cv::Mat out(rows, cols, CV_32F, cv::Scalar(0));
    const float scale = 1.0f / float(k * k);
    for (int y = 0; y < rows * k; ++y) {
        const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y0 + y)) + x0;
        float* d = out.ptr<float>(y / k);
        for (int x = 0; x < cols * k; ++x) {
            const QRgb p = s[x];
            d[x / k] += scale * (0.299f * float(qRed(p)) + 0.587f * float(qGreen(p)) + 0.114f * float(qBlue(p)));
        }
    }
    return out;
}

// Below this height of the correlation peak the pictures share nothing to align: an eye
// without any detail (all black, say) gives 0 and a meaningless place. Unrelated detail
// gives about 0.1, a stereo pair 0.5 or more.
constexpr double MinResponse = 0.01;

// Shift of b against a: b(x, y) = a(x - sx, y - sy), and the peak's height in response. The
// window fades both to zero at their edges, where a shifted copy brings in content the
// other lacks.
cv::Point2d correlate(const cv::Mat& a, const cv::Mat& b, double& response)
{
    cv::Mat window;
    cv::createHanningWindow(window, a.size(), CV_32F);
    return cv::phaseCorrelate(a, b, window, &response);
}

} // namespace

namespace {

OffsetEstimate estimate(const Picture& right, const Picture& left)
{
    OffsetEstimate e;
    const QImage& r = right.image();
    const QImage& l = left.image();
    const int w = std::min(r.width(), l.width());
    const int h = std::min(r.height(), l.height());
    if (w < 16 || h < 16) {
        e.reason = QStringLiteral("the pictures are too small to compare (at least 16 x 16 pixels are needed)");
        return e;
    }
    // A long strip keeps at least 16 rows (or columns) in its reduced version; the
    // correlation needs more than one.
    const int k = std::clamp((std::max(w, h) + OffsetWorkingSize - 1) / OffsetWorkingSize, 1, std::min(w, h) / 16);
    double response = 0;
    const cv::Point2d coarse = correlate(greyBlocks(r, 0, 0, w, h, k), greyBlocks(l, 0, 0, w, h, k), response);
    if (!(response >= MinResponse)) {
        e.reason = QStringLiteral("the pictures have no detail in common to align");
        return e;
    }
    int dx = int(std::lround(coarse.x * k));
    int dy = int(std::lround(coarse.y * k));

    if (k > 1) {
        // The reduced pictures place the shift to within a block; a full-resolution look at
        // the middle of both, already aligned by that estimate, finds the last pixels. A
        // correction larger than a block means the middle moves differently from the whole
        // (a near subject in a stereo pair), and the whole wins.
        const int size = std::min({OffsetWorkingSize, w - std::abs(dx), h - std::abs(dy)});
        if (size >= 16) {
            const int rx = std::clamp((w - size) / 2, std::max(0, -dx), w - size - std::max(0, dx));
            const int ry = std::clamp((h - size) / 2, std::max(0, -dy), h - size - std::max(0, dy));
            const cv::Point2d rest = correlate(greyBlocks(r, rx, ry, size, size, 1),
                                               greyBlocks(l, rx + dx, ry + dy, size, size, 1), response);
            if (response >= MinResponse && std::abs(rest.x) <= k && std::abs(rest.y) <= k) {
                dx += int(std::lround(rest.x));
                dy += int(std::lround(rest.y));
            }
        }
    }
    constexpr int Limit = std::numeric_limits<std::int16_t>::max();
    if (std::abs(dx) > Limit || std::abs(dy) > Limit) {
        e.reason = QStringLiteral("no usable offset was found");
        return e;
    }
    e.dx = dx;
    e.dy = dy;
    return e;
}

} // namespace

OffsetEstimate estimateOffset(const Picture& right, const Picture& left)
{
    useWorkPoolForOpenCv();
    // OpenCV reports an allocation that failed as an error of its own, not as bad_alloc.
    OffsetEstimate e;
    try {
        return estimate(right, left);
    } catch (const std::bad_alloc&) {
        e.reason = QStringLiteral("there is not enough memory for it");
    } catch (const cv::Exception& x) {
        e.reason = x.code == cv::Error::StsNoMem ? QStringLiteral("there is not enough memory for it")
                                                 : QString::fromStdString(x.msg);
    }
    return e;
}

} // namespace duo::cli
