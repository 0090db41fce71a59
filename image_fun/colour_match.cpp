// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/colour_match.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/picture/image_convert.h"

namespace duo {

namespace {

using Histogram = std::array<std::int64_t, 256>;

// The three channels' histograms of area (already inside the picture).
std::array<Histogram, 3> histograms(const QImage& image, const QRect& area)
{
    std::array<Histogram, 3> h{};
    // QRect's bottom() and right() are the last row and column inside it, hence <= in both loops.
    // The area must already be clipped to the image and the rows hold 32-bit pixels, which
    // matchLevels sees to.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = row[x];
            ++h[0][std::size_t(qRed(p))];
            ++h[1][std::size_t(qGreen(p))];
            ++h[2][std::size_t(qBlue(p))];
        }
    }
    return h;
}

// Each level's place in the distribution, the middle of its share of the pixels (0..1),
// for the levels that occur.
struct Quantiles {
    // Parallel arrays: at[i] belongs to level[i]. Both ascend, which the binary search in levelAt
    // relies on.
    std::vector<int> level;
    std::vector<double> at;
};

Quantiles quantilesOf(const Histogram& h)
{
    std::int64_t total = 0;
    for (const auto n : h)
        total += n;
    Quantiles q;
    std::int64_t below = 0;
    for (int v = 0; v < 256; ++v) {
        const std::int64_t n = h[std::size_t(v)];
        if (n == 0)
            continue;
        q.level.push_back(v);
        // With 2 pixels at level 10 and 6 at level 20, level 10 sits at (0 + 1) / 8 = 0.125 and
        // level 20 at (2 + 3) / 8 = 0.625. Empty levels are skipped above, so a histogram without
        // pixels never divides by its zero total.
        q.at.push_back((double(below) + double(n) / 2.0) / double(total));
        below += n;
    }
    return q;
}

// The reference level at quantile t, linear between the levels that occur.
double levelAt(const Quantiles& ref, double t)
{
    const auto it = std::lower_bound(ref.at.begin(), ref.at.end(), t);
    // Outside the reference's first and last middles there is nothing to interpolate, so the end
    // level holds. ref must not be empty; matchChannel checks that first.
    if (it == ref.at.begin())
        return ref.level.front();
    if (it == ref.at.end())
        return ref.level.back();
    const auto i = std::size_t(it - ref.at.begin());
    const double t0 = ref.at[i - 1], t1 = ref.at[i];
    // With levels 10 and 20 at 0.125 and 0.625, t = 0.25 gives f = 0.25 and the level 12.5.
    const double f = t1 > t0 ? (t - t0) / (t1 - t0) : 0.0;
    return ref.level[i - 1] + f * (ref.level[i] - ref.level[i - 1]);
}

std::uint8_t toLevel(double v)
{
    // Clamped before narrowing, because the slope-one ends of a table can run below 0 or above 255
    // and would wrap in eight bits.
    return std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

std::array<std::uint8_t, 256> matchChannel(const Histogram& source, const Histogram& reference)
{
    std::array<std::uint8_t, 256> map{};
    const Quantiles src = quantilesOf(source);
    const Quantiles ref = quantilesOf(reference);
    if (src.level.empty() || ref.level.empty()) {
        for (int v = 0; v < 256; ++v)
            map[std::size_t(v)] = std::uint8_t(v);
        return map;
    }
    // The matched value of each level that occurs, unrounded, so that the levels between
    // them interpolate smoothly.
    std::vector<double> matched(src.level.size());
    for (std::size_t i = 0; i < src.level.size(); ++i)
        matched[i] = levelAt(ref, src.at[i]);
    std::size_t i = 0;
    for (int v = 0; v < 256; ++v) {
        // v only rises, so i never has to go back. For a v between the darkest and brightest
        // source levels, i ends at the nearest occurring level at or below v, and i + 1 exists.
        while (i + 1 < src.level.size() && src.level[i + 1] <= v)
            ++i;
        double m;
        // If the darkest source level 30 matches 42.5, level 20 becomes 32.5, stored as 33. A
        // source of one single level takes just these two end branches, so its whole table is a
        // plain shift.
        if (v <= src.level.front())
            m = matched.front() + (v - src.level.front());
        else if (v >= src.level.back())
            m = matched.back() + (v - src.level.back());
        else {
            // Levels 30 and 40 matched to 42.5 and 50 put level 34 at 42.5 + 7.5 * 4 / 10 = 45.5,
            // stored as 46.
            const int v0 = src.level[i], v1 = src.level[i + 1];
            m = matched[i] + (matched[i + 1] - matched[i]) * (v - v0) / double(v1 - v0);
        }
        map[std::size_t(v)] = toLevel(m);
    }
    return map;
}

} // namespace

PairedAreas pairedAreas(QSize first, QSize second, int dx, int dy)
{
    // The second picture is laid into the first's coordinates, its origin at (-dx, -dy). For two
    // 100 x 50 pictures with dx = 10 and dy = 0 the overlap is columns 0..89 of the first, which
    // are columns 10..99 of the second.
    const QRect a = QRect(QPoint(0, 0), first).intersected(QRect(QPoint(-dx, -dy), second));
    if (a.isEmpty())
        return {};
    return {a, a.translated(dx, dy)};
}

LevelMaps matchLevels(const QImage& source, const QRect& sourceArea, const QImage& reference,
                      const QRect& referenceArea)
{
    const QImage src = convertedImage(source, QImage::Format_RGB32);
    const QImage ref = convertedImage(reference, QImage::Format_RGB32);
    // A null image has an empty rect, so it too ends in the identity tables below.
    const QRect sa = sourceArea.intersected(src.rect());
    const QRect ra = referenceArea.intersected(ref.rect());
    LevelMaps maps;
    if (sa.isEmpty() || ra.isEmpty()) {
        for (auto& m : maps.channel)
            for (int v = 0; v < 256; ++v)
                m[std::size_t(v)] = std::uint8_t(v);
        return maps;
    }
    const auto hs = histograms(src, sa);
    const auto hr = histograms(ref, ra);
    for (std::size_t c = 0; c < 3; ++c)
        maps.channel[c] = matchChannel(hs[c], hr[c]);
    return maps;
}

QImage applyLevels(const QImage& image, const LevelMaps& maps)
{
    QImage out = convertedImage(image, QImage::Format_RGB32);
    // A picture already in the format shares its pixels until the first write detaches
    // them, which is where a short memory shows.
    if (out.isNull() || out.bits() == nullptr)
        return {};
    const auto& [r, g, b] = maps.channel;
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            row[x] = qRgb(r[std::size_t(qRed(p))], g[std::size_t(qGreen(p))], b[std::size_t(qBlue(p))]);
        }
    }
    return out;
}

QImage matchColours(const QImage& source, const QImage& reference, int dx, int dy)
{
    const PairedAreas areas = pairedAreas(reference.size(), source.size(), dx, dy);
    // The source goes back in its own format here, while a matched result is Format_RGB32.
    if (areas.isEmpty())
        return source;
    return applyLevels(source, matchLevels(source, areas.inSecond, reference, areas.inFirst));
}

} // namespace duo
