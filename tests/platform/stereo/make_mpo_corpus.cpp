// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seeds of the MPO fuzzer and the corpus replay:
//   make_mpo_corpus tests/data
// fills tests/data/mpo-corpus. A seed named "good-..." is a stereo file whose pair must be
// read; "bad-..." must be refused; "plain-..." is a JPEG whose index lists previews only, no
// stereo file; the fuzzer adds its finds as crash-..., timeout-... and oom-..., which must
// only never crash.
#include <cstdio>

#include <QDir>
#include <QFile>

#include "tests/cli/cli_fixtures.h"
#include "tests/support/corpus_maker.h"

using namespace duo::test;

namespace {

QImage pattern(int w, int h, int phase)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 9 + phase) & 0xff, (y * 13) & 0xff, (x * y + phase) & 0xff));
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QDir> made = corpusRoot(argc, argv, {QStringLiteral("mpo-corpus")});
    if (!made)
        return argc != 2 ? 2 : 1;
    const QDir& root = *made;
    const QDir d(root.filePath(QStringLiteral("mpo-corpus")));
    // Small pictures keep the fuzzer fast; the code paths are those of camera files.
    const QByteArray a = encode(pattern(16, 8, 0), "jpeg", 50);
    const QByteArray b = encode(pattern(16, 8, 60), "jpeg", 50);
    const QByteArray c = encode(pattern(16, 8, 120), "jpeg", 50);
    const QByteArray preview = encode(pattern(8, 4, 30), "jpeg", 50);
    bool ok = true;
    for (const bool little : {false, true}) {
        const QString order = little ? QStringLiteral("little") : QStringLiteral("big");
        MpoSpec s;
        s.little = little;
        s.jpegs = {a, b};
        ok &= put(d, QStringLiteral("good-two-views-%1.mpo").arg(order), buildMpo(s));
        s.viewpoints = {2, 1};
        ok &= put(d, QStringLiteral("good-numbered-views-%1.mpo").arg(order), buildMpo(s));
        s.jpegs = {a, b, c};
        s.viewpoints = {1, 2, 3};
        s.baseViewpoint = 2;
        s.types = {MpMultiAngle, MpMultiAngle, MpMultiAngle};
        ok &= put(d, QStringLiteral("good-three-views-%1.mpo").arg(order), buildMpo(s));
        s = MpoSpec();
        s.little = little;
        s.jpegs = {a, b, preview};
        s.types = {MpDisparity, MpDisparity, MpLargeThumbnail};
        ok &= put(d, QStringLiteral("good-views-and-preview-%1.mpo").arg(order), buildMpo(s));
        s.jpegs = {a, preview};
        s.types = {MpBaselinePrimary, MpLargeThumbnail};
        ok &= put(d, QStringLiteral("plain-with-preview-%1.jpg").arg(order), buildMpo(s));
    }
    const QByteArray good = buildMpo({a, b});
    ok &= put(d, QStringLiteral("bad-cut.mpo"), good.left(good.size() - 40));
    // A multi-picture segment whose length (2) leaves no room for its index.
    QByteArray shortSegment = good;
    shortSegment[4] = 0;
    shortSegment[5] = 2;
    ok &= put(d, QStringLiteral("bad-short-segment.mpo"), shortSegment);
    MpoSpec panorama;
    panorama.jpegs = {a, b};
    panorama.types = {0x00020001u, 0x00020001u}; // panorama frames are no stereo views
    ok &= put(d, QStringLiteral("bad-no-stereo-views.mpo"), buildMpo(panorama));
    return ok ? 0 : 1;
}
