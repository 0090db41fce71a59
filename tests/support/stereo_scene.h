// SPDX-License-Identifier: GPL-3.0-or-later
// A synthetic stereo scene whose every correspondence is known: flat textured layers, each
// at its own horizontal parallax, seen by a right eye and by a left eye that is then rolled,
// scaled and shifted by known amounts. Both eyes sample the same continuous texture, so no
// picture is resampled from another.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRectF>

namespace duo::test {

// Hashed lattice values interpolated with a smooth step: a continuous texture with detail
// at the lattice's scale.
inline double sceneLattice(int i, int j, unsigned seed)
{
    unsigned h = unsigned(i) * 73856093u ^ unsigned(j) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return double(h & 0xffff) / 65536.0;
}

inline double sceneNoise(double x, double y, unsigned seed)
{
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const int i = int(fx0), j = int(fy0);
    double fx = x - fx0, fy = y - fy0;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const double a = sceneLattice(i, j, seed), b = sceneLattice(i + 1, j, seed);
    const double c = sceneLattice(i, j + 1, seed), d = sceneLattice(i + 1, j + 1, seed);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

inline QRgb sceneTexture(double x, double y, unsigned seed)
{
    const double v = 0.5 * sceneNoise(x / 5.0, y / 5.0, seed) + 0.3 * sceneNoise(x / 11.0, y / 11.0, seed + 1)
        + 0.2 * sceneNoise(x / 29.0, y / 29.0, seed + 2);
    const int level = std::clamp(int(255 * (1.6 * v - 0.3)), 0, 255);
    return qRgb(level, std::clamp(int(level * (0.6 + 0.4 * sceneNoise(x / 40.0, y / 40.0, seed + 3))), 0, 255),
                255 - level / 2);
}

struct SceneLayer {
    QRectF area;     // where the right eye sees it (the last layer should cover everything)
    double parallax; // x_right - x_left: negative in front of the screen
    unsigned seed;
};

// A similarity about the picture's centre: turned by degrees (clockwise on screen), scaled,
// then moved by (dx, dy); then, about the centre again, a keystone: v -> v / (1 + gx vx + gy vy),
// which shrinks the side that gx (per pixel, across) or gy (down) points to and enlarges the
// other, as a small turn of the camera does (gx = 0.02 / width: one side 2 % taller than the other).
struct EyeMove {
    double degrees = 0, scale = 1, dx = 0, dy = 0;
    double gx = 0, gy = 0;
    [[nodiscard]] QPointF map(QPointF p, QPointF centre) const
    {
        const double t = degrees * std::numbers::pi / 180, c = std::cos(t) * scale, s = std::sin(t) * scale;
        const QPointF v = p - centre;
        const QPointF m(c * v.x() - s * v.y() + dx, s * v.x() + c * v.y() + dy);
        return centre + m / (1 + gx * m.x() + gy * m.y());
    }
    [[nodiscard]] QPointF unmap(QPointF p, QPointF centre) const
    {
        const QPointF k = p - centre;
        const QPointF m = k / (1 - gx * k.x() - gy * k.y());
        const double t = degrees * std::numbers::pi / 180, c = std::cos(t) / scale, s = std::sin(t) / scale;
        const QPointF v = m - QPointF(dx, dy);
        return centre + QPointF(c * v.x() + s * v.y(), -s * v.x() + c * v.y());
    }
};

struct StereoScene {
    int width = 640, height = 480;
    double detail = 1;              // the texture's scale: 2 makes its detail twice as coarse
    std::vector<SceneLayer> layers; // front first
    EyeMove leftMove;

    [[nodiscard]] QPointF centre() const { return {(width - 1) / 2.0, (height - 1) / 2.0}; }
    // The layer the right eye sees at p.
    [[nodiscard]] const SceneLayer& layerAt(QPointF p) const
    {
        for (const SceneLayer& l : layers)
            if (l.area.contains(p))
                return l;
        return layers.back();
    }
    // Where the left eye's picture shows what the right one shows at p.
    [[nodiscard]] QPointF leftOf(QPointF p) const
    {
        return leftMove.map(p - QPointF(layerAt(p).parallax, 0), centre());
    }

    [[nodiscard]] QImage right() const
    {
        QImage img(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const SceneLayer& l = layerAt(QPointF(x, y));
                img.setPixel(x, y, sceneTexture(x / detail, y / detail, l.seed));
            }
        return img;
    }
    [[nodiscard]] QImage left() const
    {
        QImage img(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The left eye as shot, before its move; the nearest layer that covers the
                // point in the right eye's terms wins.
                const QPointF q = leftMove.unmap(QPointF(x, y), centre());
                const SceneLayer* seen = &layers.back();
                for (const SceneLayer& l : layers)
                    if (l.area.contains(q + QPointF(l.parallax, 0))) {
                        seen = &l;
                        break;
                    }
                img.setPixel(x, y, sceneTexture((q.x() + seen->parallax) / detail, q.y() / detail, seen->seed));
            }
        return img;
    }
};

// A near box, a middle one and the background behind the screen.
inline StereoScene layeredScene(EyeMove move = {}, double nearParallax = -12, double midParallax = 2,
                                double backParallax = 8)
{
    StereoScene s;
    s.layers = {{QRectF(80, 90, 170, 150), nearParallax, 11},
                {QRectF(360, 220, 200, 180), midParallax, 23},
                {QRectF(-1e6, -1e6, 2e6, 2e6), backParallax, 37}};
    s.leftMove = move;
    return s;
}

// The same scene over a larger frame: its layers, their parallaxes and the left eye's
// shift grown with the width, the texture's detail coarser by detail.
inline StereoScene enlarged(StereoScene s, int width, int height, double detail)
{
    const double k = double(width) / s.width;
    s.width = width;
    s.height = height;
    s.detail = detail;
    for (SceneLayer& l : s.layers) {
        if (l.area.width() < 1e5)
            l.area = QRectF(l.area.x() * k, l.area.y() * k, l.area.width() * k, l.area.height() * k);
        l.parallax *= k;
    }
    s.leftMove.dx *= k;
    s.leftMove.dy *= k;
    s.leftMove.gx /= k;
    s.leftMove.gy /= k;
    return s;
}

} // namespace duo::test
