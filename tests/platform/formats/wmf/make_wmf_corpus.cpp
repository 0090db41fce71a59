// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed metafiles of the fuzzer into the folder given on the command line
// (tests/data/wmf-corpus): small files that between them use every record the player
// knows, so that the fuzzer starts from valid structure rather than from noise. Each is
// named "good-...", as the readers' seeds are: a complete file that must play.
//   make_wmf_corpus tests/data/wmf-corpus

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QImage>

#include "platform/formats/wmf/records.h"
#include "tests/support/wmfwriter.h"

using duo::test::WmfWriter;
using namespace duo::wmf;

namespace {

QImage smallPicture()
{
    QImage img(4, 3, QImage::Format_RGB32);
    const QRgb colors[] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255), qRgb(255, 255, 0),
                           qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(0, 0, 0),   qRgb(255, 255, 255)};
    // The start shifts by two each row: indices 0 to 3, then 2 to 5, then 4 to 7. All eight
    // colours appear, and no two rows are alike.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            img.setPixel(x, y, colors[(x + 2 * y) % 8]);
    return img;
}

// A picture of 64 x 48 pixels with a window of the same size, so one unit is one pixel. Each call
// starts a new writer with an empty object table, so slot numbers in every seed count from 0
// again.
WmfWriter frame()
{
    return WmfWriter::placeable(0, 0, 64, 48).windowOrg(0, 0).windowExt(64, 48);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wmf_corpus FOLDER\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates missing parent folders. Running the tool again on an existing folder is
    // fine, as the files in it are simply written anew.
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    const QImage pic = smallPicture();
    // Only the pointer to a name is kept, so each name must live until the files are written at
    // the end. String literals do; a buffer local to a loop would not.
    std::vector<std::pair<const char*, QByteArray>> seeds;

    // Creating an object does not select it. Objects take the free slots in the order they are
    // made, so the pen is 0 and the brush 1, and both need their own select before the first
    // shape.
    seeds.emplace_back("shapes",
                       frame()
                           .pen(PS_SOLID, 2, qRgb(200, 0, 0))
                           .brush(BS_SOLID, qRgb(0, 0, 200))
                           .select(0)
                           .select(1)
                           .rectangle(2, 2, 30, 20)
                           .ellipse(32, 2, 62, 20)
                           .roundRect(2, 24, 30, 46, 8, 6)
                           .arcLike(META_ARC, 32, 24, 62, 46, {62, 35}, {47, 24})
                           .arcLike(META_PIE, 32, 24, 62, 46, {47, 46}, {32, 35})
                           .arcLike(META_CHORD, 2, 2, 30, 20, {2, 11}, {30, 11})
                           .bytes());
    // A polyline neither uses nor moves GDI's current position, so the last line runs from (63,
    // 47), where the first one ended, to (0, 24). It comes after rop2 so that it is drawn in XOR
    // mode.
    seeds.emplace_back("lines",
                       frame()
                           .pen(PS_DASH, 0, qRgb(0, 0, 0))
                           .select(0)
                           .bkMode(OPAQUE)
                           .bkColor(qRgb(0, 255, 0))
                           .moveTo(0, 0)
                           .lineTo(63, 47)
                           .polyline({{0, 47}, {32, 0}, {63, 47}})
                           .rop2(R2_XORPEN)
                           .lineTo(0, 24)
                           .bytes());
    // The fill mode is state and holds for the shapes after it. The inner square runs the same way
    // round as the outer one, so it is a hole only because the mode is back to ALTERNATE by then.
    seeds.emplace_back("polygons",
                       frame()
                           .brush(BS_HATCHED, qRgb(0, 128, 0), HS_DIAGCROSS)
                           .select(0)
                           .polyFillMode(WINDING)
                           .polygon({{32, 2}, {50, 46}, {4, 16}, {60, 16}, {14, 46}})
                           .polyFillMode(ALTERNATE)
                           .polyPolygon({{{2, 2}, {30, 2}, {30, 30}, {2, 30}}, {{8, 8}, {24, 8}, {24, 24}, {8, 24}}})
                           .bytes());
    // The second font goes to slot 1 and replaces the first only when selected. Its escapement of
    // 450 is in tenths of a degree, so 45 degrees. The last list gives one advance for each of the
    // five letters of "World".
    seeds.emplace_back("text",
                       frame()
                           .font(-12, "DejaVu Sans")
                           .select(0)
                           .textColor(qRgb(0, 0, 128))
                           .bkMode(TRANSPARENT)
                           .textAlign(TA_BASELINE)
                           .textOut(4, 20, "Hello")
                           .font(-10, "DejaVu Serif", 450, 700)
                           .select(1)
                           .textAlign(TA_CENTER)
                           .extTextOut(32, 30, "World", ETO_OPAQUE | ETO_CLIPPED, {20, 26, 44, 40}, {6, 6, 6, 6, 6})
                           .bytes());
    int n = 0;
    // Three records for each depth: a bottom-up bitmap enlarged four times, a top-down one
    // mirrored by its negative width (from x = 20 back to 4), and one at its own size combined
    // with SRCINVERT.
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        WmfWriter w = frame();
        w.stretchDib(WmfWriter::dib(pic, bpp), 0, 0, 16, 12, 0, 0, 4, 3)
            .dibStretchBlt(WmfWriter::dib(pic, bpp, true), 20, 0, -16, 12, 0, 0, 4, 3)
            .dibBitBlt(WmfWriter::dib(pic, bpp), 40, 0, 4, 3, 0, 0, SRCINVERT);
        // Static, because seeds keeps the pointer after the loop body ends. There is one row for
        // each of the six depths, so a depth added to the loop needs a row here too.
        static char names[6][16];
        std::snprintf(names[n], sizeof names[n], "bitmap-%d", bpp);
        seeds.emplace_back(names[n++], w.bytes());
    }
    // Run-length bitmaps (runs, absolute indices, a move, the end) and a colour table of
    // indices into the selected palette.
    const QByteArray table =
        WmfWriter::colorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)});
    // The second bitmap in RLE4: 06 12 is six pixels alternating 1 and 2, 00 00 ends the row, and
    // 00 06 announces six single indices, 0 1 2 3 0 0. These fill three bytes, so a zero byte pads
    // them to a whole word before the end marker 00 01.
    seeds.emplace_back("bitmap-rle",
                       frame()
                           .stretchDib(WmfWriter::rawDib(6, 3, 8, 1, 4, table,
                                                         QByteArray::fromHex("0301"
                                                                             "0302"
                                                                             "0000"
                                                                             "0004"
                                                                             "00010203"
                                                                             "0002"
                                                                             "0100"
                                                                             "0203"
                                                                             "0001")),
                                       0, 0, 24, 12, 0, 0, 6, 3)
                           .dibBitBlt(WmfWriter::rawDib(6, 2, 4, 2, 4, table,
                                                        QByteArray::fromHex("0612"
                                                                            "0000"
                                                                            "0006"
                                                                            "012300"
                                                                            "00"
                                                                            "0001")),
                                      30, 0, 6, 2, 0, 0)
                           .bytes());
    // With DIB_PAL_COLORS the colour table holds 16-bit palette indices, here 1, 0 and 7. The
    // palette has only two colours and the last pixel asks for a fourth table entry, so both kinds
    // of index out of range are present.
    seeds.emplace_back("bitmap-palette",
                       frame()
                           .palette({qRgb(255, 0, 0), qRgb(0, 255, 0)})
                           .selectPalette(0)
                           .stretchDib(WmfWriter::rawDib(4, 1, 8, 0, 3, QByteArray::fromHex("010000000700"),
                                                         QByteArray::fromHex("00010203")),
                                       0, 0, 16, 4, 0, 0, 4, 1, SRCCOPY, DIB_PAL_COLORS)
                           .bytes());
    // restoreDC undoes both clip records but not the brush, which was selected before saveDC.
    // patBlt therefore still paints in red, and offsetClip meets a state in which no clip has been
    // set.
    seeds.emplace_back("clip-and-state",
                       frame()
                           .brush(BS_SOLID, qRgb(255, 0, 0))
                           .select(0)
                           .saveDC()
                           .intersectClip(10, 10, 40, 40)
                           .excludeClip(15, 15, 20, 20)
                           .rectangle(0, 0, 64, 48)
                           .restoreDC(-1)
                           .offsetClip(3, 3)
                           .patBlt(PATCOPY, 40, 40, 8, 8)
                           .setPixel(5, 5, qRgb(255, 0, 0))
                           .deleteObject(0)
                           .bytes());
    // The frame is 1440 x 1080 units at 1440 per inch, which makes 96 x 72 pixels. In MM_LOMETRIC
    // y grows upwards, so the last rectangle needs negative y values to lie below the origin.
    seeds.emplace_back("mapping",
                       WmfWriter::placeable(0, 0, 1440, 1080, 1440)
                           .mapMode(MM_ANISOTROPIC)
                           .windowOrg(0, 1000)
                           .windowExt(1000, -1000)
                           .viewportOrg(0, 0)
                           .viewportExt(1440, 1080)
                           .scaleWindowExt(2, 1, 2, 1)
                           .offsetWindowOrg(5, 5)
                           .brush(BS_SOLID, qRgb(0, 200, 200))
                           .select(0)
                           .ellipse(100, 900, 400, 100)
                           .mapMode(MM_LOMETRIC)
                           .rectangle(10, -10, 200, -200)
                           .bytes());
    // Without a placeable header the size can come only from the window extent, here 40 x 30.
    seeds.emplace_back("standard-header",
                       WmfWriter::standard().windowOrg(0, 0).windowExt(40, 30).rectangle(5, 5, 35, 25).bytes());
    // Palettes, brushes and regions share one object table: the palette is 0, the pattern brush 1
    // and the region 2. fillRegion(2, 1) therefore names the region first and then the brush.
    seeds.emplace_back("objects",
                       frame()
                           .palette({qRgb(255, 0, 0), qRgb(0, 255, 0)})
                           .selectPalette(0)
                           .dibPatternBrush(WmfWriter::dib(pic, 8))
                           .select(1)
                           .rectangle(0, 0, 32, 24)
                           .region(4, 4, 20, 20)
                           .selectClipRegion(2)
                           .fillRegion(2, 1)
                           .paintRegion(2)
                           .record(WmfWriter::UnknownRecord, {1, 2, 3})
                           .bytes());

    for (const auto& [name, data] : seeds) {
        QFile f(dir.filePath(QStringLiteral("good-%1.wmf").arg(QLatin1String(name))));
        // A short write counts as a failure just as a refused open does, so a truncated seed never
        // passes for a good one. Files written before the failure stay in the folder.
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
    }
    return 0;
}
