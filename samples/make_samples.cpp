// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the sample stereo pair: a few solid shapes at different depths in front of a
// textured wall, seen by two pinhole cameras 6 cm apart, ray-traced with 3 x 3 samples a
// pixel. Writes sample_right.jpg, sample_left.jpg and sample_pair.jps (right eye on the
// left half, as the side-by-side JPEG convention has it) into the folder given.
//
// The wall stands at 4.5 m and the focal length is 900 pixels, so a point of the wall is
// 900 x 0.06 / 4.5 = 12 pixels further right in the left eye's picture than in the right
// eye's: an x offset of 12 (y offset 0) lines the wall up in the anaglyph. Nearer shapes
// have larger offsets (WallDisparity and the depths below give them).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

constexpr int Width = 800;
constexpr int Height = 600;
constexpr double Focal = 900.0;   // pixels
constexpr double Baseline = 0.06; // metres between the eyes
constexpr double WallZ = 4.5;     // metres
constexpr int Samples = 3;        // per axis, per pixel

struct Vec {
    double x, y, z;
    Vec operator+(Vec o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(Vec o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
    [[nodiscard]] double dot(Vec o) const { return x * o.x + y * o.y + z * o.z; }
    [[nodiscard]] Vec normalised() const { return *this * (1.0 / std::sqrt(dot(*this))); }
};

struct Colour {
    double r, g, b;
    Colour operator*(double s) const { return {r * s, g * s, b * s}; }
    Colour operator+(Colour o) const { return {r + o.r, g + o.g, b + o.b}; }
};

struct Hit {
    double t;
    Vec normal;
    Colour albedo;
};

struct Sphere {
    Vec centre;
    double radius;
    Colour albedo;
    [[nodiscard]] std::optional<Hit> hit(Vec origin, Vec dir) const
    {
        const Vec oc = origin - centre;
        const double b = oc.dot(dir);
        const double c = oc.dot(oc) - radius * radius;
        const double disc = b * b - c;
        if (disc < 0)
            return std::nullopt;
        const double t = -b - std::sqrt(disc);
        if (t <= 1e-6)
            return std::nullopt;
        return Hit{t, ((origin + dir * t) - centre).normalised(), albedo};
    }
};

// An axis-aligned box.
struct Box {
    Vec lo, hi;
    Colour albedo;
    [[nodiscard]] std::optional<Hit> hit(Vec origin, Vec dir) const
    {
        double tNear = -1e30, tFar = 1e30;
        int axis = 0;
        const double o[3] = {origin.x, origin.y, origin.z};
        const double d[3] = {dir.x, dir.y, dir.z};
        const double l[3] = {lo.x, lo.y, lo.z};
        const double h[3] = {hi.x, hi.y, hi.z};
        for (int i = 0; i < 3; ++i) {
            if (std::abs(d[i]) < 1e-12) {
                if (o[i] < l[i] || o[i] > h[i])
                    return std::nullopt;
                continue;
            }
            double t1 = (l[i] - o[i]) / d[i];
            double t2 = (h[i] - o[i]) / d[i];
            if (t1 > t2)
                std::swap(t1, t2);
            if (t1 > tNear) {
                tNear = t1;
                axis = i;
            }
            tFar = std::min(tFar, t2);
            if (tNear > tFar)
                return std::nullopt;
        }
        if (tNear <= 1e-6)
            return std::nullopt;
        Vec n{0, 0, 0};
        const double sign = d[axis] > 0 ? -1.0 : 1.0;
        (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
        return Hit{tNear, n, albedo};
    }
};

// A repeatable hash of integer cell coordinates to 0..1.
double cellNoise(int x, int y, std::uint32_t seed)
{
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

// Smooth value noise, for the mortar-stained look of the wall.
double valueNoise(double x, double y, std::uint32_t seed)
{
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = cellNoise(xi, yi, seed), b = cellNoise(xi + 1, yi, seed);
    const double c = cellNoise(xi, yi + 1, seed), d = cellNoise(xi + 1, yi + 1, seed);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// The wall: bricks 0.25 x 0.1 m in staggered rows, each with its own shade, mortar between.
Colour wallColour(double x, double y)
{
    const double brickW = 0.25, brickH = 0.10, mortar = 0.012;
    const int row = static_cast<int>(std::floor(y / brickH));
    const double shift = (row % 2 != 0) ? brickW / 2 : 0.0;
    const int col = static_cast<int>(std::floor((x + shift) / brickW));
    const double u = x + shift - col * brickW;
    const double v = y - row * brickH;
    const double grain = 0.85 + 0.3 * valueNoise(x * 60, y * 60, 7);
    if (u < mortar || v < mortar)
        return Colour{0.72, 0.70, 0.66} * grain;
    const double shade = 0.75 + 0.5 * cellNoise(col, row, 3);
    const double warm = cellNoise(col, row, 11);
    return Colour{0.62 + 0.2 * warm, 0.36 + 0.1 * warm, 0.26} * (shade * grain);
}

struct Scene {
    std::array<Sphere, 3> spheres{{
        {{-0.55, -0.10, 2.0}, 0.28, {0.85, 0.75, 0.20}}, // near, yellow
        {{0.70, 0.30, 3.2}, 0.35, {0.25, 0.55, 0.85}},   // far, blue
        {{-0.05, -0.36, 1.6}, 0.14, {0.90, 0.90, 0.90}}, // nearest, white
    }};
    Box box{{0.10, -0.50, 2.4}, {0.55, -0.02, 2.9}, {0.30, 0.75, 0.35}}; // green, below the eyes
    Vec light = Vec{-0.5, 0.8, -0.6}.normalised();                       // towards the light: up, left, behind the eyes

    [[nodiscard]] Colour trace(Vec origin, Vec dir) const
    {
        std::optional<Hit> best;
        auto consider = [&](std::optional<Hit> h) {
            if (h && (!best || h->t < best->t))
                best = h;
        };
        for (const Sphere& s : spheres)
            consider(s.hit(origin, dir));
        consider(box.hit(origin, dir));
        const double tWall = (WallZ - origin.z) / dir.z;
        if (!best || tWall < best->t) {
            const Vec p = origin + dir * tWall;
            return wallColour(p.x, p.y) * (0.55 + 0.45 * std::max(0.0, -light.z));
        }
        const double diffuse = std::max(0.0, best->normal.dot(light));
        return best->albedo * (0.25 + 0.75 * diffuse);
    }
};

QImage renderEye(const Scene& scene, double eyeX)
{
    QImage img(Width, Height, QImage::Format_RGB32);
    const Vec eye{eyeX, 0, 0};
    for (int py = 0; py < Height; ++py) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(py));
        for (int px = 0; px < Width; ++px) {
            Colour sum{0, 0, 0};
            for (int sy = 0; sy < Samples; ++sy)
                for (int sx = 0; sx < Samples; ++sx) {
                    const double x = px + (sx + 0.5) / Samples - Width / 2.0;
                    const double y = py + (sy + 0.5) / Samples - Height / 2.0;
                    sum = sum + scene.trace(eye, Vec{x / Focal, -y / Focal, 1.0}.normalised());
                }
            const double n = Samples * Samples;
            auto to8 = [n](double v) { return std::clamp(static_cast<int>(std::lround(v / n * 255.0)), 0, 255); };
            line[px] = qRgb(to8(sum.r), to8(sum.g), to8(sum.b));
        }
    }
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples FOLDER\n");
        return 1;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const Scene scene;
    const QImage right = renderEye(scene, +Baseline / 2);
    const QImage left = renderEye(scene, -Baseline / 2);
    QImage pair(2 * Width, Height, QImage::Format_RGB32);
    {
        QPainter p(&pair);
        p.drawImage(0, 0, right);
        p.drawImage(Width, 0, left);
    }
    const bool ok = right.save(dir.filePath(QStringLiteral("sample_right.jpg")), "JPEG", 92)
        && left.save(dir.filePath(QStringLiteral("sample_left.jpg")), "JPEG", 92)
        && pair.save(dir.filePath(QStringLiteral("sample_pair.jps")), "JPEG", 92);
    if (!ok) {
        std::fprintf(stderr, "make_samples: cannot write into %s\n", argv[1]);
        return 2;
    }
    std::printf("wall offset: x %g, y 0\n", Focal * Baseline / WallZ);
    return 0;
}
