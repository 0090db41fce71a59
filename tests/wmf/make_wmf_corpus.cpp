// Writes the seed metafiles of the fuzzer into the folder given on the command line
// (tests/data/wmf-corpus): small files that between them use every record the player
// knows, so that the fuzzer starts from valid structure rather than from noise.
//   make_wmf_corpus tests/data/wmf-corpus

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QImage>

#include "tests/support/wmfwriter.h"

using duo::test::WmfWriter;

namespace {

// Eight colours fill the twelve pixels: the index is (x + 2 * y) % 8, so row 0 takes colours 0 to
// 3, row 1 takes 2 to 5 and row 2 takes 4 to 7. An indexed DIB of it therefore carries an
// eight-entry colour table.
QImage smallPicture()
{
    QImage img(4, 3, QImage::Format_RGB32);
    const QRgb colors[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0),
                           qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            img.setPixel(x, y, colors[(x + 2 * y) % 8]);
    return img;
}

// Frame and window extent are both 64 by 48, so one logical unit is one frame unit. The chain
// yields a reference to a temporary; returning by value copies it out in time.
WmfWriter frame() { return WmfWriter::placeable(0, 0, 64, 48).windowOrg(0, 0).windowExt(64, 48); }

} // namespace

// Builds every seed in memory first, then writes them. Returns 2 for wrong usage and 1 when the
// folder or a file cannot be made.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wmf_corpus FOLDER\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    const QImage pic = smallPicture();
    // Holds just the name pointers, so each name must live until the write loop.
    std::vector<std::pair<const char*, QByteArray>> seeds;

    // Objects take the lowest free slot, so the pen is 0 and the brush is 1.
    seeds.emplace_back("shapes", frame()
                                     .pen(0, 2, qRgb(200, 0, 0)).brush(0, qRgb(0, 0, 200)).select(0).select(1)
                                     .rectangle(2, 2, 30, 20).ellipse(32, 2, 62, 20).roundRect(2, 24, 30, 46, 8, 6)
                                     .arcLike(0x0817, 32, 24, 62, 46, {62, 35}, {47, 24})
                                     .arcLike(0x081A, 32, 24, 62, 46, {47, 46}, {32, 35})
                                     .arcLike(0x0830, 2, 2, 30, 20, {2, 11}, {30, 11})
                                     .bytes());
    // A polyline leaves the current position alone, so the last lineTo starts at (63, 47).
    seeds.emplace_back("lines", frame()
                                    .pen(1, 0, qRgb(0, 0, 0)).select(0).bkMode(2).bkColor(qRgb(0, 255, 0))
                                    .moveTo(0, 0).lineTo(63, 47).polyline({{0, 47}, {32, 0}, {63, 47}})
                                    .record(0x0104, {7, 0}).lineTo(0, 24).bytes());
    // The star crosses itself and the nested squares run the same way round, so the middles are
    // holes under an even-odd rule and filled under a winding rule.
    seeds.emplace_back("polygons", frame()
                                       .brush(2, qRgb(0, 128, 0), 5).select(0).polyFillMode(2)
                                       .polygon({{32, 2}, {50, 46}, {4, 16}, {60, 16}, {14, 46}})
                                       .polyFillMode(1)
                                       .polyPolygon({{{2, 2}, {30, 2}, {30, 30}, {2, 30}}, {{8, 8}, {24, 8}, {24, 24}, {8, 24}}})
                                       .bytes());
    // The five dx values match the five letters of "World"; the odd text length also exercises the
    // padding byte.
    seeds.emplace_back("text", frame()
                                   .font(-12, "DejaVu Sans").select(0).textColor(qRgb(0, 0, 128)).bkMode(1)
                                   .textAlign(24).textOut(4, 20, "Hello")
                                   .font(-10, "DejaVu Serif", 450, 700).select(1).textAlign(6)
                                   .extTextOut(32, 30, "World", 6, {20, 26, 44, 40}, {6, 6, 6, 6, 6})
                                   .bytes());
    int n = 0;
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        WmfWriter w = frame();
        // The second copy is a top-down DIB with a negative width, which mirrors it leftwards from
        // x = 20 to 4.
        w.stretchDib(WmfWriter::dib(pic, bpp), 0, 0, 16, 12, 0, 0, 4, 3)
            .dibStretchBlt(WmfWriter::dib(pic, bpp, true), 20, 0, -16, 12, 0, 0, 4, 3)
            .dibBitBlt(WmfWriter::dib(pic, bpp), 40, 0, 4, 3, 0, 0, 0x00660046);
        // Static because seeds keeps pointers into it after the loop body ends. Its six rows match
        // the six depths; another depth needs another row.
        static char names[6][16];
        std::snprintf(names[n], sizeof names[n], "bitmap-%d", bpp);
        seeds.emplace_back(names[n++], w.bytes());
    }
    // record() swaps nothing, so its words stand in file order. The brush is selected before
    // saveDC, so it is still selected after the restore, when deleteObject(0) removes it.
    seeds.emplace_back("clip-and-state", frame()
                                             .brush(0, qRgb(255, 0, 0)).select(0).saveDC().intersectClip(10, 10, 40, 40)
                                             .record(0x0415, {20, 20, 15, 15}).rectangle(0, 0, 64, 48).restoreDC(-1)
                                             .record(0x0220, {3, 3}).record(0x061D, {0x0021, 0x00F0, 8, 8, 40, 40})
                                             .record(0x041F, {0xff, 0, 5, 5}).deleteObject(0).bytes());
    // The negative extent makes y grow upwards: with the origin, extents and viewport alone, y =
    // 900 lands at (900 - 1000) * 1080 / -1000 = 108.
    seeds.emplace_back("mapping", WmfWriter::placeable(0, 0, 1440, 1080, 1440)
                                      .mapMode(8).windowOrg(0, 1000).windowExt(1000, -1000).viewportOrg(0, 0)
                                      .viewportExt(1440, 1080).record(0x0410, {1, 2, 1, 2}).record(0x020F, {5, 5})
                                      .brush(0, qRgb(0, 200, 200)).select(0).ellipse(100, 900, 400, 100)
                                      .mapMode(2).rectangle(10, -10, 200, -200).bytes());
    // Without a placeable frame, the 40 by 30 window extent is what gives the size.
    seeds.emplace_back("standard-header", WmfWriter::standard().windowOrg(0, 0).windowExt(40, 30)
                                              .rectangle(5, 5, 35, 25).bytes());
    // Creation order fixes the indices used below: palette 0, pattern brush 1, region 2. Inserting
    // an object earlier would shift them.
    seeds.emplace_back("objects", frame()
                                      .record(0x00F7, {0x300, 2, 0xff, 0, 0xff00, 0}).record(0x0234, {0})
                                      .raw(0x0142, [&] {
                                          QByteArray p;
                                          WmfWriter::put16(p, 5);
                                          WmfWriter::put16(p, 0);
                                          // 40 header bytes, 32 of colour table and 12 of rows
                                          // make 84.
                                          p.append(WmfWriter::dib(pic, 8));
                                          return p;
                                      }())
                                      .select(1).rectangle(0, 0, 32, 24)
                                      .record(0x06FF, {0, 6, 0, 0, 0, 1, 0, 4, 4, 20, 20})
                                      .record(0x012C, {2}).record(0x0228, {2, 1}).record(0x012B, {2})
                                      .record(0x0999, {1, 2, 3}).bytes());

    for (const auto& [name, data] : seeds) {
        QFile f(dir.filePath(QStringLiteral("seed-%1.wmf").arg(QLatin1String(name))));
        // WriteOnly truncates, so a rerun replaces seeds of the same name. A short write counts as
        // failure, and seeds already written stay.
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
    }
    return 0;
}
