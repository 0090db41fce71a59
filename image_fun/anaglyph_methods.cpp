// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/anaglyph_methods.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include <QImage>

#include "image_fun/anaglyph.h"
#include "image_fun/image_fun.h"
#include "platform/picture/surface.h"
#include "platform/picture/work_pool.h"

namespace duo {

namespace {

// Rows: the anaglyph's red, green and blue; columns: the eye picture's red, green and blue.
using Matrix = std::array<std::array<float, 3>, 3>;

struct Projection {
    Matrix first;  // applied to the eye behind the first lens (red, green or amber)
    Matrix second; // applied to the eye behind the second lens
};

// The least-squares projections of E. Dubois. Red-cyan: "A projection method to generate
// anaglyph stereo images", Proc. IEEE ICASSP 2001, vol. 3, pp. 1661-1664 (the matrices for
// his CRT display and Roscolux filters, as printed there). Green-magenta and amber-blue:
// the matrices Dubois later published for those glasses on his anaglyph page at the
// University of Ottawa (2009 table). In each set the two matrices add up to the identity
// within rounding, so a grey pair stays grey.
constexpr Projection DuboisRedCyan{
    {{{0.4561f, 0.500484f, 0.176381f},
      {-0.0400822f, -0.0378246f, -0.0157589f},
      {-0.0152161f, -0.0205971f, -0.00546856f}}},
    {{{-0.0434706f, -0.0879388f, -0.00155529f},
      {0.378476f, 0.73364f, -0.0184503f},
      {-0.0721527f, -0.112961f, 1.2264f}}},
};
constexpr Projection DuboisGreenMagenta{
    {{{-0.062f, -0.158f, -0.039f}, {0.284f, 0.668f, 0.143f}, {-0.015f, -0.027f, 0.021f}}},
    {{{0.529f, 0.705f, 0.024f}, {-0.016f, -0.015f, -0.065f}, {0.009f, 0.075f, 0.937f}}},
};
constexpr Projection DuboisAmberBlue{
    {{{1.062f, -0.205f, 0.299f}, {-0.026f, 0.908f, 0.068f}, {-0.038f, -0.173f, 0.022f}}},
    {{{-0.016f, -0.123f, -0.017f}, {0.006f, 0.062f, -0.017f}, {0.094f, 0.185f, 0.911f}}},
};

// Luminance weights: Rec. 601 luma for gamma-encoded values, the sRGB (Rec. 709)
// luminance for linear light.
constexpr std::array<float, 3> LumaEncoded{0.299f, 0.587f, 0.114f};
constexpr std::array<float, 3> LumaLinear{0.2126f, 0.7152f, 0.0722f};

// The primaries each lens passes.
struct LensChannels {
    std::array<bool, 3> first;
    std::array<bool, 3> second;
};

LensChannels channelsOf(LensColours colours)
{
    switch (colours) {
    case LensColours::RedCyan: return {{true, false, false}, {false, true, true}};
    case LensColours::GreenMagenta: return {{false, true, false}, {true, false, true}};
    case LensColours::AmberBlue: return {{true, true, false}, {false, false, true}};
    }
    return {};
}

Matrix passThrough(const std::array<bool, 3>& pass)
{
    Matrix m{};
    for (std::size_t i = 0; i < 3; ++i)
        m[i][i] = pass[i] ? 1.0f : 0.0f;
    return m;
}

Matrix lumaInto(const std::array<bool, 3>& pass, const std::array<float, 3>& luma)
{
    Matrix m{};
    for (std::size_t i = 0; i < 3; ++i)
        if (pass[i])
            m[i] = luma;
    return m;
}

int primaries(const std::array<bool, 3>& pass)
{
    return int(pass[0]) + int(pass[1]) + int(pass[2]);
}

Projection projectionFor(const AnaglyphOptions& o)
{
    if (o.matrix) {
        Matrix left{}, right{};
        for (std::size_t row = 0; row < 3; ++row)
            for (std::size_t col = 0; col < 3; ++col) {
                left[row][col] = (*o.matrix)[row][col];
                right[row][col] = (*o.matrix)[row][col + 3];
            }
        return o.lenses.firstLensLeft ? Projection{left, right} : Projection{right, left};
    }
    const LensChannels lens = channelsOf(o.lenses.colours);
    const auto& luma = o.gammaCorrect ? LumaLinear : LumaEncoded;
    switch (o.method) {
    case AnaglyphMethod::Channels: return {passThrough(lens.first), passThrough(lens.second)};
    case AnaglyphMethod::Grey: return {lumaInto(lens.first, luma), lumaInto(lens.second, luma)};
    case AnaglyphMethod::HalfColour:
        // The lens that passes a single primary gets the eye's luminance (a red-only view of
        // a red object would be dark to that eye); the other keeps the eye's colours.
        if (primaries(lens.first) == 1)
            return {lumaInto(lens.first, luma), passThrough(lens.second)};
        return {passThrough(lens.first), lumaInto(lens.second, luma)};
    case AnaglyphMethod::Dubois:
        switch (o.lenses.colours) {
        case LensColours::RedCyan: return DuboisRedCyan;
        case LensColours::GreenMagenta: return DuboisGreenMagenta;
        case LensColours::AmberBlue: return DuboisAmberBlue;
        }
    }
    return {};
}

double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Encoded levels to the working scale (0..255, in linear light when asked) and back.
class Transfer {
public:
    explicit Transfer(bool linear) : linear_(linear)
    {
        for (int i = 0; i < 256; ++i)
            in_[std::size_t(i)] = linear ? float(255.0 * srgbToLinear(i / 255.0)) : float(i);
        if (linear) {
            out_.resize(OutSteps + 1);
            for (int i = 0; i <= OutSteps; ++i)
                out_[std::size_t(i)] = std::uint8_t(std::lround(255.0 * linearToSrgb(double(i) / OutSteps)));
        }
    }
    [[nodiscard]] float in(int level) const { return in_[std::size_t(level)]; }
    [[nodiscard]] int out(float v) const
    {
        v = std::clamp(v, 0.0f, 255.0f);
        if (!linear_)
            return int(std::lround(v));
        return out_[std::size_t(std::lround(v * (OutSteps / 255.0f)))];
    }

private:
    // Fine enough that every encoded level survives the way to linear light and back.
    static constexpr int OutSteps = 65535;
    bool linear_;
    std::array<float, 256> in_{};
    std::vector<std::uint8_t> out_;
};

// Runs rows(first, end) over bands of [0, h) on the kept work pool, on as many threads as
// the pixel operations may use (a batch lowers that); returns when all are done. A worker
// that cannot be started leaves its bands to the threads there are.
void forBands(int h, qint64 pixels, const std::function<void(int, int)>& rows)
{
    const int bands = int(std::clamp<qint64>(pixels / 250'000, 1, std::max(1, operationThreads())));
    if (bands == 1) {
        rows(0, h);
        return;
    }
    parallelFor(bands, [&](int i) { rows(int(qint64(h) * i / bands), int(qint64(h) * (i + 1) / bands)); });
}

QRgb maskOf(const std::array<bool, 3>& pass)
{
    return (pass[0] ? 0x00ff0000u : 0u) | (pass[1] ? 0x0000ff00u : 0u) | (pass[2] ? 0x000000ffu : 0u);
}

void project(const Matrix& m, const float* p, float* acc)
{
    for (int i = 0; i < 3; ++i)
        acc[i] += m[std::size_t(i)][0] * p[0] + m[std::size_t(i)][1] * p[1] + m[std::size_t(i)][2] * p[2];
}

} // namespace

std::optional<LensPair> parseLensPair(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("blue-red") || n == QLatin1String("cyan-red"))
        return LensPair{LensColours::RedCyan, false};
    if (n == QLatin1String("red-blue") || n == QLatin1String("red-cyan"))
        return LensPair{LensColours::RedCyan, true};
    if (n == QLatin1String("green-magenta"))
        return LensPair{LensColours::GreenMagenta, true};
    if (n == QLatin1String("magenta-green"))
        return LensPair{LensColours::GreenMagenta, false};
    if (n == QLatin1String("amber-blue"))
        return LensPair{LensColours::AmberBlue, true};
    if (n == QLatin1String("blue-amber"))
        return LensPair{LensColours::AmberBlue, false};
    return std::nullopt;
}

std::optional<AnaglyphMethod> parseAnaglyphMethod(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("channels"))
        return AnaglyphMethod::Channels;
    if (n == QLatin1String("half-colour") || n == QLatin1String("half-color"))
        return AnaglyphMethod::HalfColour;
    if (n == QLatin1String("grey") || n == QLatin1String("gray"))
        return AnaglyphMethod::Grey;
    if (n == QLatin1String("dubois"))
        return AnaglyphMethod::Dubois;
    return std::nullopt;
}

QString offsetProblem(const Picture& right, int dx, int dy)
{
    if (std::abs(dx) >= right.width() || std::abs(dy) >= right.height())
        return QStringLiteral("the offset %1,%2 is as large as the right picture (%3 x %4)")
            .arg(dx)
            .arg(dy)
            .arg(right.width())
            .arg(right.height());
    return {};
}

Picture renderChannelsAsWindow(const Picture& right, const Picture& left, bool redFromLeft, std::int16_t dx,
                               std::int16_t dy)
{
    PictureSurface frame;
    frame.setPicture(right);
    PictureSurface red, green, blue;
    // Only the channels the anaglyph takes are kept; the others go to a surface that ends
    // with its block, so that no raster lives longer than it must.
    {
        PictureSurface eye, unused;
        eye.setPicture(redFromLeft ? left : right);
        (void)SplitChannels(eye, red, unused, unused);
    }
    {
        PictureSurface eye, unused;
        eye.setPicture(redFromLeft ? right : left);
        (void)SplitChannels(eye, unused, green, blue);
    }
    PictureSurface main, scratch;
    composeAnaglyph(main, scratch, frame, red, green, blue, dx, dy);
    return main.Image();
}

QRect bothEyesArea(const Picture& right, const Picture& left, const AnaglyphOptions& o)
{
    return bothEyesArea(right.size(), left.size(), o);
}

QRect bothEyesArea(QSize right, QSize left, const AnaglyphOptions& o)
{
    // The frame is the right picture less the positive offsets; the first eye is read at
    // (x, y), the second at (x + dx, y + dy).
    const QSize first = o.lenses.firstLensLeft ? left : right;
    const QSize second = o.lenses.firstLensLeft ? right : left;
    const int x0 = std::max(0, -int(o.dx));
    const int y0 = std::max(0, -int(o.dy));
    const int x1 = std::min({right.width() - std::max(0, int(o.dx)), first.width(), second.width() - int(o.dx)});
    const int y1 = std::min({right.height() - std::max(0, int(o.dy)), first.height(), second.height() - int(o.dy)});
    if (x1 <= x0 || y1 <= y0)
        return {};
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

Picture renderAnaglyph(const Picture& right, const Picture& left, const AnaglyphOptions& o)
{
    if (o.method == AnaglyphMethod::Channels && !o.matrix)
        return renderChannelsFused(right, left, o);
    return renderByProjection(right, left, o);
}

// The row kernels: the channel method's masks, or a projection with its transfer.
struct AnaglyphRows::Kernel {
    Kernel(QSize right, QSize left, const AnaglyphOptions& o) : transfer(o.gammaCorrect)
    {
        channels = o.method == AnaglyphMethod::Channels && !o.matrix;
        const LensChannels lens = channelsOf(o.lenses.colours);
        maskA = maskOf(lens.first);
        maskB = maskOf(lens.second);
        proj = projectionFor(o);
        const QSize first = o.lenses.firstLensLeft ? left : right;
        const QSize second = o.lenses.firstLensLeft ? right : left;
        w = right.width() - std::max(0, int(o.dx));
        dx = o.dx;
        firstWidth = first.width();
        secondWidth = second.width();
        // Columns where the first eye has a pixel, and within them those where the second
        // one has its shifted pixel too.
        aEnd = std::min(w, first.width());
        bBegin = std::clamp(-int(o.dx), 0, aEnd);
        bEnd = std::clamp(second.width() - int(o.dx), bBegin, aEnd);
    }

    void channelRow(const QRgb* a, const QRgb* b, QRgb* d) const
    {
        if (!a) {
            std::fill(d, d + w, 0xff000000u);
            return;
        }
        int x = 0;
        for (; x < (b ? bBegin : aEnd); ++x)
            d[x] = 0xff000000u | (a[x] & maskA);
        if (b) {
            for (; x < bEnd; ++x)
                d[x] = 0xff000000u | (a[x] & maskA) | (b[x + dx] & maskB);
            for (; x < aEnd; ++x)
                d[x] = 0xff000000u | (a[x] & maskA);
        }
        std::fill(d + aEnd, d + w, 0xff000000u);
    }

    void projectedRow(const QRgb* a, const QRgb* b, QRgb* d) const
    {
        for (int x = 0; x < w; ++x) {
            if (!a || x >= firstWidth) {
                d[x] = 0xff000000u;
                continue;
            }
            float acc[3] = {0, 0, 0};
            const float pa[3] = {transfer.in(qRed(a[x])), transfer.in(qGreen(a[x])), transfer.in(qBlue(a[x]))};
            project(proj.first, pa, acc);
            const int xs = x + dx;
            if (b && xs >= 0 && xs < secondWidth) {
                const float pb[3] = {transfer.in(qRed(b[xs])), transfer.in(qGreen(b[xs])), transfer.in(qBlue(b[xs]))};
                project(proj.second, pb, acc);
            }
            d[x] = qRgb(transfer.out(acc[0]), transfer.out(acc[1]), transfer.out(acc[2]));
        }
    }

    bool channels = true;
    QRgb maskA = 0, maskB = 0;
    Projection proj{};
    Transfer transfer;
    int w = 0, dx = 0, firstWidth = 0, secondWidth = 0, aEnd = 0, bBegin = 0, bEnd = 0;
};

AnaglyphRows::AnaglyphRows(QSize right, QSize left, const AnaglyphOptions& o, bool asProjection)
    : kernel_(std::make_unique<Kernel>(right, left, o)), firstIsLeft_(o.lenses.firstLensLeft), dy_(o.dy)
{
    if (asProjection)
        kernel_->channels = false;
    const int w = right.width() - std::max(0, int(o.dx));
    const int h = right.height() - std::max(0, int(o.dy));
    if (w > 0 && h > 0)
        frame_ = QSize(w, h);
}

AnaglyphRows::~AnaglyphRows() = default;

void AnaglyphRows::row(const QRgb* first, const QRgb* second, QRgb* out) const
{
    if (kernel_->channels)
        kernel_->channelRow(first, second, out);
    else
        kernel_->projectedRow(first, second, out);
}

void AnaglyphRows::rows(int y0, int y1, const EyeRow& firstRow, const EyeRow& secondRow, const OutRow& outRow) const
{
    if (y1 <= y0)
        return;
    forBands(y1 - y0, qint64(frame_.width()) * (y1 - y0), [&](int b0, int b1) {
        for (int y = y0 + b0; y < y0 + b1; ++y)
            row(firstRow(y), secondRow(y), outRow(y));
    });
}

namespace {

// The whole anaglyph of two pictures by rows: each row of the eyes as its picture has it.
Picture renderWhole(const Picture& right, const Picture& left, const AnaglyphOptions& o, bool asProjection)
{
    const AnaglyphRows rows(right.size(), left.size(), o, asProjection);
    if (rows.frame().isEmpty())
        return {};
    QImage out(rows.frame(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    const QImage& first = (rows.firstIsLeft() ? left : right).image();
    const QImage& second = (rows.firstIsLeft() ? right : left).image();
    rows.rows(
        0, out.height(),
        [&](int y) { return y < first.height() ? reinterpret_cast<const QRgb*>(first.constScanLine(y)) : nullptr; },
        [&](int y) {
            const int ys = y + rows.dy();
            return ys >= 0 && ys < second.height() ? reinterpret_cast<const QRgb*>(second.constScanLine(ys)) : nullptr;
        },
        [&](int y) { return reinterpret_cast<QRgb*>(out.scanLine(y)); });
    return Picture(std::move(out));
}

} // namespace

Picture renderChannelsFused(const Picture& right, const Picture& left, const AnaglyphOptions& o)
{
    AnaglyphOptions channels = o;
    channels.method = AnaglyphMethod::Channels;
    channels.matrix.reset();
    return renderWhole(right, left, channels, false);
}

Picture renderByProjection(const Picture& right, const Picture& left, const AnaglyphOptions& o)
{
    return renderWhole(right, left, o, true);
}

} // namespace duo
