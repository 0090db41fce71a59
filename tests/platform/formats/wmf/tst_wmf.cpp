// SPDX-License-Identifier: GPL-3.0-or-later
// The metafile player: the picture's size, shapes, text and bitmaps drawn from metafiles
// written here, damaged and hostile files refused as data, and LoadPicture's use of it.
// Rectangles and bitmaps are compared pixel by pixel; antialiased shapes by where they
// must and must not paint.

#include <cmath>
#include <functional>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/imagecompare.h"
#include "platform/formats/picturefile.h"
#include "platform/formats/wmf.h"
#include "platform/formats/wmf/records.h"
#include "tests/support/wmfwriter.h"

using namespace duo;
using namespace duo::wmf;
using duo::test::WmfWriter;

namespace {

// White is also the ground every picture starts from: a metafile that draws nothing must equal
// whiteImage, and inkBox takes every other colour for ink.
const QRgb White = qRgb(255, 255, 255);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Green = qRgb(0, 160, 0);
const QRgb Blue = qRgb(0, 0, 255);

QImage whiteImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    img.fill(White);
    return img;
}

void paint(QImage& img, const QRect& r, QRgb c)
{
    // QRect's right() and bottom() are the last column and row inside it, hence the <= in both
    // loops.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            img.setPixel(x, y, c);
}

// The pixels GDI's Rectangle(l, t, r, b) sets with a one-pixel pen and a solid brush.
QImage framedBox(int w, int h, const QRect& box, QRgb pen, QRgb brush)
{
    QImage img = whiteImage(w, h);
    // The whole box goes down in the pen's colour and the brush then covers all but the outermost
    // ring: a box of 20 x 15 keeps an inside of 18 x 13.
    paint(img, box, pen);
    paint(img, box.adjusted(1, 1, -1, -1), brush);
    return img;
}

// A 40 x 30 placeable picture, one unit a pixel, with a red pen in slot 0 and a blue
// brush in slot 1 selected.
WmfWriter boxFrame()
{
    WmfWriter w = WmfWriter::placeable(0, 0, 40, 30);
    // A pen of width 0 is drawn one pixel wide whatever the mapping, so scaled boxes can still be
    // compared with framedBox. The next object a test adds gets slot 2.
    w.pen(PS_SOLID, 0, Red).brush(BS_SOLID, Blue).select(0).select(1);
    return w;
}

WmfRender render(const WmfWriter& w)
{
    return renderWmf(w.bytes());
}

// The bounding box of everything not white.
QRect inkBox(const QImage& img)
{
    // A null rectangle united with another gives that other one. An image without ink therefore
    // returns the null box, which textPlacement recognises by isEmpty().
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xffffff) != (White & 0xffffff))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Eight colours whose components are 0 or 255, so that every bitmap depth holds them exactly.
QImage testBitmap(int colours)
{
    // The colour index moves on by three each row: with eight colours the rows start at 0, 3 and
    // 6, which shows a picture turned upside down. With two colours only red and green occur, as a
    // 1-bit bitmap requires.
    const QRgb palette[] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255), qRgb(255, 255, 0),
                            qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(0, 0, 0),   qRgb(255, 255, 255)};
    QImage img(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            img.setPixel(x, y, palette[(x + 3 * y) % colours]);
    return img;
}

// Copies part onto a white picture with its top left corner at the given point. The part must fit,
// since setPixel does not accept positions outside the image.
QImage placed(int w, int h, const QImage& part, QPoint at)
{
    QImage img = whiteImage(w, h);
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            img.setPixel(at.x() + x, at.y() + y, part.pixel(x, y));
    return img;
}

// A small picture given row by row, top row first.
QImage rowsOf(std::initializer_list<std::initializer_list<QRgb>> rows)
{
    // The width comes from the first row, so there must be at least one row and all must be
    // equally long; a shorter row would leave undefined pixels behind.
    QImage img(int(rows.begin()->size()), int(rows.size()), QImage::Format_RGB32);
    int y = 0;
    for (const auto& row : rows) {
        int x = 0;
        for (QRgb c : row)
            img.setPixel(x++, y, c);
        ++y;
    }
    return img;
}

// Asks the installed program itself, because its WMF support depends on how it was built. A
// missing program, a failed start, a time-out or a list without WMF all give false, and the
// comparison is then skipped.
bool convertReadsWmf()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/convert")))
        return false;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/convert"), {QStringLiteral("-list"), QStringLiteral("format")});
    if (!p.waitForFinished(30000))
        return false;
    // Lines read "format[*]  module  mode  description", the mode "r--", "rw-" or "rw+".
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // simplified() reduces each run of spaces to one, so the split gives the format's name,
        // its module and its mode as fields 0, 1 and 2.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 3 && (f[0] == "WMF" || f[0] == "WMF*"))
            return f[2].startsWith('r');
    }
    return false;
}

} // namespace

// Qt Test runs every private slot as a test, except that one ending in _data first fills the table
// for the slot of the same name, which then runs once for each row. The two names must therefore
// stay in step.
class tst_Wmf : public QObject {
    Q_OBJECT
private slots:
    void pictureSize_data();
    void pictureSize();
    void rectangleExact_data();
    void rectangleExact();
    void ellipseShape_data();
    void ellipseShape();
    void shapeSamples_data();
    void shapeSamples();
    void textPlacement_data();
    void textPlacement();
    void textColourAndBackground();
    void bitmapExact_data();
    void bitmapExact();
    void damagedFiles_data();
    void damagedFiles();
    void hostileFilesStayBounded_data();
    void hostileFilesStayBounded();
    void workBeyondTheBudgetIsRefused_data();
    void workBeyondTheBudgetIsRefused();
    void loadPictureReadsAndRefuses();
    void agreesWithImageMagick();
};

// --- Size ---

void tst_Wmf::pictureSize_data()
{
    QTest::addColumn<QByteArray>("wmf");
    QTest::addColumn<QSize>("size");
    // An empty reason stands for a picture that must load; a default QSize, which is invalid,
    // stands for one that must be refused.
    QTest::addColumn<QString>("reason");

    QTest::newRow("placeable at 96 per inch")
        << WmfWriter::placeable(0, 0, 200, 100).bytes() << QSize(200, 100) << QString();
    // The size in pixels is the frame times 96 over the units per inch: 1440 * 96 / 1440 = 96 wide
    // and 720 * 96 / 1440 = 48 high.
    QTest::newRow("placeable at 1440 per inch")
        << WmfWriter::placeable(0, 0, 1440, 720, 1440).bytes() << QSize(96, 48) << QString();
    QTest::newRow("placeable corners reversed")
        << WmfWriter::placeable(100, 50, 0, 0).bytes() << QSize(100, 50) << QString();
    QTest::newRow("placeable frame off the origin")
        << WmfWriter::placeable(-50, -20, 50, 20).bytes() << QSize(100, 40) << QString();
    // One unit is 96 / 1440, about 0.07 of a pixel, and must be raised to 1 rather than rounded to
    // an empty picture.
    QTest::newRow("frame below a pixel still makes one")
        << WmfWriter::placeable(0, 0, 1, 1, 1440).bytes() << QSize(1, 1) << QString();
    QTest::newRow("placeable frame wins over the window")
        << WmfWriter::placeable(0, 0, 30, 20).windowExt(500, 500).bytes() << QSize(30, 20) << QString();
    // The sign of the extent gives only the direction of the axis. The window starts at x = 10 and
    // the rectangle ends at x = 5, so nothing of it shows and the picture stays white, as the test
    // expects.
    QTest::newRow("standard header takes the window extent")
        << WmfWriter::standard().windowOrg(10, 10).windowExt(120, -80).rectangle(0, 0, 5, 5).bytes() << QSize(120, 80)
        << QString();
    QTest::newRow("standard header without a window")
        << WmfWriter::standard().rectangle(0, 0, 5, 5).bytes() << QSize()
        << QStringLiteral("the picture has no size (the file has neither a placeable header nor a window extent)");
    // 32767 * 96 / 24 is 131068 pixels a side. The message reports the size asked for, so it has
    // to be worked out in full before the refusal.
    QTest::newRow("over 100 megapixels")
        << WmfWriter::placeable(0, 0, 32767, 32767, 24).bytes() << QSize()
        << QStringLiteral("the picture is too large (131068 x 131068 pixels; at most 100 megapixels are accepted)");
    // 30000 * 96 / 2 gives 1440000 x 48, about 69 megapixels. That is below the limit on the area,
    // so only the separate limit on a side can refuse it.
    QTest::newRow("a side too long")
        << WmfWriter::placeable(0, 0, 30000, 1, 2).bytes() << QSize()
        << QStringLiteral("the picture is too large (1440000 x 48 pixels; at most 100 megapixels and 1048576 "
                          "pixels a side are accepted)");
}

void tst_Wmf::pictureSize()
{
    QFETCH(QByteArray, wmf);
    QFETCH(QSize, size);
    QFETCH(QString, reason);
    const WmfRender r = renderWmf(wmf);
    // The reason is compared first, so that a failed row shows the player's own message rather
    // than merely a missing image.
    QCOMPARE(r.reason, reason);
    QCOMPARE(r.image.isNull(), !size.isValid());
    if (!r.image.isNull()) {
        QCOMPARE(r.image.size(), size);
        QCOMPARE(r.image.format(), QImage::Format_RGB32);
        // The visible part of these metafiles is empty, so this also checks that an untouched
        // picture is white all over.
        DUO_COMPARE_IMAGES(r.image, whiteImage(size.width(), size.height()));
    }
}

// --- Rectangles, mapping, objects, state: exact pixels ---

void tst_Wmf::rectangleExact_data()
{
    QTest::addColumn<QByteArray>("wmf");
    QTest::addColumn<QImage>("expected");

    const QRect box(10, 5, 20, 15); // Rectangle(10, 5, 30, 20)
    const QImage framed = framedBox(40, 30, box, Red, Blue);

    QTest::newRow("pen and brush") << boxFrame().rectangle(10, 5, 30, 20).bytes() << framed;
    {
        QImage e = whiteImage(40, 30);
        // Without a pen the last column and row are left out too: the fill covers columns 10 to 28
        // and rows 5 to 18, where the framed box reaches 29 and 19.
        paint(e, box.adjusted(0, 0, -1, -1), Blue);
        QTest::newRow("null pen stops a pixel short")
            << boxFrame().pen(PS_NULL, 0, Red).select(2).rectangle(10, 5, 30, 20).bytes() << e;
    }
    {
        QImage e = framedBox(40, 30, box, Red, White);
        QTest::newRow("null brush") << boxFrame().brush(BS_NULL, Blue).select(2).rectangle(10, 5, 30, 20).bytes() << e;
    }
    // A window of 20 x 15 over 40 x 30 pixels doubles every coordinate: (5, 2)-(15, 10) becomes
    // (10, 4)-(30, 20), a box of 20 x 16. The pen of width 0 stays one pixel wide.
    QTest::newRow("window half the frame doubles")
        << boxFrame().windowOrg(0, 0).windowExt(20, 15).rectangle(5, 2, 15, 10).bytes()
        << framedBox(40, 30, QRect(10, 4, 20, 16), Red, Blue);
    // The negative extent turns y into 30 - y, so 25 lands on row 5 and 10 on row 20, and the
    // usual box appears.
    QTest::newRow("window flipped upside down")
        << boxFrame().windowOrg(0, 30).windowExt(40, -30).rectangle(10, 25, 30, 10).bytes() << framed;
    // The viewport origin is added after the mapping, while the window origin is subtracted before
    // it. The shift of (10, 5) here and the one of (-10, -5) in the next row thus lead to the same
    // box.
    QTest::newRow("viewport origin moves the picture")
        << boxFrame().viewportOrg(10, 5).rectangle(0, 0, 20, 15).bytes() << framed;
    QTest::newRow("window origin moves it back")
        << boxFrame().windowOrg(-10, -5).rectangle(0, 0, 20, 15).bytes() << framed;
    // 20 pixels for 40 units halves everything: x from 20 to 60 becomes 10 to 30, and y from 10 to
    // 40 becomes 5 to 20.
    QTest::newRow("anisotropic viewport extent scales")
        << boxFrame().mapMode(MM_ANISOTROPIC).windowExt(40, 30).viewportExt(20, 15).rectangle(20, 10, 60, 40).bytes()
        << framed;
    {
        QImage e = framed;
        // Clipping cuts the finished box off after column 19. It must not move the right edge
        // there, so column 19 is red only in the top and bottom lines.
        paint(e, QRect(20, 0, 20, 30), White);
        QTest::newRow("clip rectangle") << boxFrame().intersectClip(0, 0, 20, 30).rectangle(10, 5, 30, 20).bytes() << e;
    }
    // The clip leaves a single pixel at the corner, so the box can appear only if restoring the
    // state removes it.
    QTest::newRow("RestoreDC lifts the clip")
        << boxFrame().saveDC().intersectClip(0, 0, 1, 1).restoreDC(-1).rectangle(10, 5, 30, 20).bytes() << framed;
    // The green brush in slot 2 still exists after the restore; only the selection returns to the
    // blue one in slot 1.
    QTest::newRow("RestoreDC brings back the brush")
        << boxFrame().saveDC().brush(BS_SOLID, Green).select(2).restoreDC(-1).rectangle(10, 5, 30, 20).bytes()
        << framed;
    QTest::newRow("RestoreDC brings back the mapping")
        << boxFrame().saveDC().windowExt(4, 3).restoreDC(-1).rectangle(10, 5, 30, 20).bytes() << framed;
    // A positive argument names a saved level, counted from 1. Level 1 was saved before either
    // windowExt, so both levels are dropped and one unit is a pixel again; going back only one
    // level would leave the 4 x 3 window.
    QTest::newRow("RestoreDC to an absolute level")
        << boxFrame().saveDC().windowExt(4, 3).saveDC().windowExt(8, 6).restoreDC(1).rectangle(10, 5, 30, 20).bytes()
        << framed;
    // Only one level has been saved, so going back two is ignored as a whole. The clip that
    // follows covers the entire picture and must not change the result.
    QTest::newRow("RestoreDC beyond the saved levels does nothing")
        << boxFrame().saveDC().restoreDC(-2).intersectClip(0, 0, 40, 30).rectangle(10, 5, 30, 20).bytes() << framed;
    QTest::newRow("unknown record skipped by its size")
        << boxFrame().record(WmfWriter::UnknownRecord, {1, 2, 3, 4, 5}).rectangle(10, 5, 30, 20).bytes() << framed;
    // Deleting the green brush frees slot 0 and the blue one moves in there, while the pen keeps
    // slot 1. Were new objects always added at the end, select(0) would find nothing and the box
    // would lack its blue.
    QTest::newRow("deleted slot is reused first") << WmfWriter::placeable(0, 0, 40, 30)
                                                         .brush(BS_SOLID, Green)
                                                         .pen(PS_SOLID, 0, Red)
                                                         .deleteObject(0)
                                                         .brush(BS_SOLID, Blue)
                                                         .select(0)
                                                         .select(1)
                                                         .rectangle(10, 5, 30, 20)
                                                         .bytes()
                                                  << framed;
    // Nothing was ever put in slots 9 and 500, so the pen and brush selected before must stay in
    // force.
    QTest::newRow("selecting an empty slot changes nothing")
        << boxFrame().select(9).select(500).rectangle(10, 5, 30, 20).bytes() << framed;
    {
        // A 3-pixel pen runs through the centres of the edge pixels; miter joins keep the corners square.
        QImage e = whiteImage(40, 30);
        // The pen reaches one pixel to either side of the edge: on the left it covers columns 9 to
        // 11, so the red grows by one outwards and the blue starts two further in.
        paint(e, box.adjusted(-1, -1, 1, 1), Red);
        paint(e, box.adjusted(2, 2, -2, -2), Blue);
        QTest::newRow("wide pen on the edge")
            << boxFrame().pen(PS_JOIN_MITER | PS_SOLID, 3, Red).select(2).rectangle(10, 5, 30, 20).bytes() << e;
        QImage inside = whiteImage(40, 30);
        // The same pen width, now wholly inside: three pixels on each side of a 20 x 15 box leave
        // 14 x 9 for the brush.
        paint(inside, box, Red);
        paint(inside, box.adjusted(3, 3, -3, -3), Blue);
        QTest::newRow("inside-frame pen stays in the box")
            << boxFrame().pen(PS_JOIN_MITER | PS_INSIDEFRAME, 3, Red).select(2).rectangle(10, 5, 30, 20).bytes()
            << inside;
    }
    {
        QImage e = whiteImage(40, 30);
        // BLACKNESS takes no account of the brush, so the area is black although a blue one is
        // selected.
        paint(e, QRect(8, 8, 16, 4), qRgb(0, 0, 0));
        QTest::newRow("PatBlt BLACKNESS") << boxFrame().patBlt(BLACKNESS, 8, 8, 16, 4).bytes() << e;
    }
}

// Every pixel has to match, so each row's metafile must keep to shapes that are drawn without
// antialiasing.
void tst_Wmf::rectangleExact()
{
    QFETCH(QByteArray, wmf);
    QFETCH(QImage, expected);
    const WmfRender r = renderWmf(wmf);
    QVERIFY2(r.reason.isEmpty(), qPrintable(r.reason));
    DUO_COMPARE_IMAGES(r.image, expected);
}

// --- Curves and polygons: by shape ---

void tst_Wmf::ellipseShape_data()
{
    QTest::addColumn<QByteArray>("wmf");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<QSizeF>("radii");

    // With a null pen no border lies over the rim, so all that is painted is green.
    auto frame = [] {
        return WmfWriter::placeable(0, 0, 200, 100).pen(PS_NULL, 0, Red).brush(BS_SOLID, Green).select(0).select(1);
    };
    QTest::newRow("filled ellipse") << frame().ellipse(20, 10, 180, 90).bytes() << QPointF(100, 50) << QSizeF(80, 40);
    // Ten pixels a unit turn (2, 1)-(18, 9) into (20, 10)-(180, 90), the ellipse of the row
    // before.
    QTest::newRow("through a scaling window")
        << frame().windowExt(20, 10).ellipse(2, 1, 18, 9).bytes() << QPointF(100, 50) << QSizeF(80, 40);
    // 100 pixels a unit: corners near +-10000 pixels; the whole raster lies inside.
    QTest::newRow("far larger than the raster")
        << frame().windowExt(2, 1).ellipse(-100, -100, 104, 102).bytes() << QPointF(200, 100) << QSizeF(10200, 10100);
}

// Measures each pixel's distance from the centre in units of the radii, so that the rim lies at 1.
// Pixels between 0.97 and 1.03 are left unjudged because antialiasing may mix their colours; at a
// radius of 80 that band reaches 2.4 pixels to either side.
void tst_Wmf::ellipseShape()
{
    QFETCH(QByteArray, wmf);
    QFETCH(QPointF, centre);
    QFETCH(QSizeF, radii);
    const WmfRender r = renderWmf(wmf);
    QVERIFY2(r.reason.isEmpty(), qPrintable(r.reason));
    int inside = 0;
    for (int y = 0; y < r.image.height(); ++y)
        for (int x = 0; x < r.image.width(); ++x) {
            // The added half takes the middle of the pixel rather than its corner.
            const double dx = (x + 0.5 - centre.x()) / radii.width();
            const double dy = (y + 0.5 - centre.y()) / radii.height();
            const double d = std::sqrt(dx * dx + dy * dy);
            const QRgb p = r.image.pixel(x, y) & 0xffffff;
            if (d < 0.97) {
                ++inside;
                QVERIFY2(p == (Green & 0xffffff),
                         qPrintable(QStringLiteral("(%1, %2) inside is not filled").arg(x).arg(y)));
            } else if (d > 1.03) {
                QVERIFY2(p == (White & 0xffffff),
                         qPrintable(QStringLiteral("(%1, %2) outside is painted").arg(x).arg(y)));
            }
        }
    // Makes sure that the loop judged a real area: the smaller ellipses cover about 10000 pixels,
    // so a wrong centre or radius in a row cannot pass for want of points.
    QVERIFY(inside > 1000);
}

void tst_Wmf::shapeSamples_data()
{
    QTest::addColumn<QByteArray>("wmf");
    QTest::addColumn<QList<QPoint>>("painted");
    QTest::addColumn<QList<QPoint>>("blank");

    auto frame = [] {
        return WmfWriter::placeable(0, 0, 200, 100).pen(PS_SOLID, 0, Red).brush(BS_SOLID, Green).select(0).select(1);
    };
    // The box (20, 10)-(180, 90); from the radial through the right end to the one through the top.
    const QPoint right(180, 50), top(100, 10);
    // The ellipse has its centre at (100, 50) and radii of 80 and 40, and the chord runs from its
    // right end to its top. nearArc lies beyond that chord, since 45/80 + 28/40 is about 1.26;
    // nearCentre lies before it, with 40/80 + 15/40 = 0.875. The pie holds both, the chord shape
    // only the first.
    const QPoint nearArc(145, 22), nearCentre(140, 35), upperLeft(60, 35), lowerRight(140, 65);
    QTest::newRow("pie: counterclockwise quarter")
        << frame().arcLike(META_PIE, 20, 10, 180, 90, right, top).bytes() << QList<QPoint>{nearArc, nearCentre}
        << QList<QPoint>{upperLeft, lowerRight};
    // The same two radials in the other order select the rest of the ellipse, so the painted and
    // blank points change places.
    QTest::newRow("pie: the other three quarters")
        << frame().arcLike(META_PIE, 20, 10, 180, 90, top, right).bytes() << QList<QPoint>{upperLeft, lowerRight}
        << QList<QPoint>{nearArc, nearCentre};
    QTest::newRow("chord: only beyond the chord")
        << frame().arcLike(META_CHORD, 20, 10, 180, 90, right, top).bytes() << QList<QPoint>{nearArc}
        << QList<QPoint>{nearCentre, upperLeft, lowerRight};
    // (179, 50) and (157, 22) lie on the ellipse itself, where the pen passes. The points inside
    // stay white although a brush is selected.
    QTest::newRow("arc: a line, no fill")
        << frame().arcLike(META_ARC, 20, 10, 180, 90, right, top).bytes() << QList<QPoint>{{179, 50}, {157, 22}}
        << QList<QPoint>{nearArc, nearCentre, upperLeft};
    // The corner ellipse is 60 x 40, so its radii are 30 and 20. (22, 12) is 28/30 and 18/20 of
    // them away from the corner's centre (50, 30), about 1.3 in all, and so falls outside the
    // curve.
    QTest::newRow("round rectangle: corners cut")
        << frame().roundRect(20, 10, 180, 90, 60, 40).bytes() << QList<QPoint>{{100, 50}, {100, 12}, {22, 50}}
        << QList<QPoint>{{22, 12}, {177, 12}, {22, 87}, {177, 87}};

    // The corners are joined in an order that makes the outline go twice round the middle. Two is
    // even, which leaves (100, 55) empty under ALTERNATE, and not zero, which fills it under
    // WINDING.
    const std::vector<QPoint> star = {{100, 5}, {130, 95}, {52, 38}, {148, 38}, {70, 95}};
    QTest::newRow("star, alternate fill: hollow centre")
        << frame().polyFillMode(ALTERNATE).polygon(star).bytes() << QList<QPoint>{{100, 25}, {60, 40}}
        << QList<QPoint>{{100, 55}, {10, 10}};
    QTest::newRow("star, winding fill: full centre")
        << frame().polyFillMode(WINDING).polygon(star).bytes() << QList<QPoint>{{100, 25}, {60, 40}, {100, 55}}
        << QList<QPoint>{{10, 10}};
    // Both squares run the same way round, so the inner area is enclosed twice. Reversing one of
    // them would bring its winding number to 0 and open a hole under WINDING as well.
    const std::vector<std::vector<QPoint>> nested = {{{10, 10}, {90, 10}, {90, 90}, {10, 90}},
                                                     {{30, 30}, {70, 30}, {70, 70}, {30, 70}}};
    QTest::newRow("nested squares, alternate: a hole") << frame().polyFillMode(ALTERNATE).polyPolygon(nested).bytes()
                                                       << QList<QPoint>{{20, 50}} << QList<QPoint>{{50, 50}, {150, 50}};
    QTest::newRow("nested squares, winding: no hole") << frame().polyFillMode(WINDING).polyPolygon(nested).bytes()
                                                      << QList<QPoint>{{20, 50}, {50, 50}} << QList<QPoint>{{150, 50}};
    // (150, 30) lies inside the triangle that closing the line would make, so it would show a
    // fill.
    QTest::newRow("polyline is not filled") << frame().polyline({{10, 10}, {190, 10}, {190, 90}}).bytes()
                                            << QList<QPoint>{{100, 10}, {190, 50}} << QList<QPoint>{{150, 30}};
    // The blank points stand three pixels above and below the line and five before its start,
    // clear of any smoothing at its edge.
    QTest::newRow("line from the current position")
        << frame().moveTo(10, 50).lineTo(190, 50).bytes() << QList<QPoint>{{11, 50}, {100, 50}, {188, 50}}
        << QList<QPoint>{{100, 47}, {100, 53}, {5, 50}};
}

void tst_Wmf::shapeSamples()
{
    QFETCH(QByteArray, wmf);
    QFETCH(QList<QPoint>, painted);
    QFETCH(QList<QPoint>, blank);
    const WmfRender r = renderWmf(wmf);
    QVERIFY2(r.reason.isEmpty(), qPrintable(r.reason));
    // Any colour but white counts as painted, so a point may be hit by the red pen or the green
    // brush alike.
    for (const QPoint& p : painted)
        QVERIFY2((r.image.pixel(p) & 0xffffff) != (White & 0xffffff),
                 qPrintable(QStringLiteral("(%1, %2) is not painted").arg(p.x()).arg(p.y())));
    for (const QPoint& p : blank)
        QVERIFY2((r.image.pixel(p) & 0xffffff) == (White & 0xffffff),
                 qPrintable(QStringLiteral("(%1, %2) is painted").arg(p.x()).arg(p.y())));
}

// --- Text ---

void tst_Wmf::textPlacement_data()
{
    QTest::addColumn<QByteArray>("wmf");
    QTest::addColumn<QRect>("allowed"); // all ink within
    QTest::addColumn<QSize>("least");   // the ink box at least this large
    QTest::addColumn<int>("centreX");   // -1: not checked

    // "HH" in a 40-pixel em at (100, 50), transparent background.
    auto text = [](int align, int escapement = 0) {
        return WmfWriter::placeable(0, 0, 200, 120)
            .font(-40, "DejaVu Sans", escapement)
            .select(0)
            .bkMode(TRANSPARENT)
            .textAlign(align);
    };
    // The allowed areas are wide because the letters' exact outlines depend on the installed font,
    // while the smallest size catches missing or shrunken text. With top alignment no ink may lie
    // above row 49.
    QTest::newRow("top left") << text(0).textOut(100, 50, "HH").bytes() << QRect(98, 49, 80, 45) << QSize(40, 20) << -1;
    // H does not go below the baseline, so the ink must end by row 50. Text placed by its top
    // would reach well beyond that.
    QTest::newRow("baseline") << text(TA_BASELINE).textOut(100, 50, "HH").bytes() << QRect(98, 10, 80, 41)
                              << QSize(40, 20) << -1;
    QTest::newRow("bottom") << text(TA_BOTTOM).textOut(100, 50, "HH").bytes() << QRect(98, 0, 80, 51) << QSize(40, 20)
                            << -1;
    // Centred on x = 100, the two letters must lie evenly around it, so this is the one row that
    // also checks the middle of the ink.
    QTest::newRow("centred") << text(TA_CENTER | TA_BASELINE).textOut(100, 50, "HH").bytes() << QRect(60, 10, 80, 41)
                             << QSize(40, 20) << 100;
    // The ink must end by column 101, just right of the reference point; left-aligned text would
    // start there instead.
    QTest::newRow("right") << text(TA_RIGHT | TA_BASELINE).textOut(100, 50, "HH").bytes() << QRect(20, 10, 82, 41)
                           << QSize(40, 20) << -1;
    // The first advance puts the second H at 20 + 120 = 140, whatever the font's own widths are.
    // The ink is thus 120 plus one letter wide, more than 140, where normal spacing would stay far
    // below.
    QTest::newRow("ExtTextOut spacing from Dx") << text(TA_BASELINE).extTextOut(20, 50, "HH", 0, {}, {120, 120}).bytes()
                                                << QRect(18, 10, 170, 41) << QSize(140, 20) << -1;
    // 900 tenths turn the line counterclockwise so that it climbs from (100, 110). The letters
    // then lie to the left of x = 100, and the ink is taller than it is wide.
    QTest::newRow("escapement 90 degrees runs upwards")
        << text(TA_BASELINE, 900).textOut(100, 110, "HHH").bytes() << QRect(55, 0, 47, 112) << QSize(20, 70) << -1;
}

// Judges text only by the box around its ink. The empty box is ruled out first, because the
// position of a null rectangle means nothing.
void tst_Wmf::textPlacement()
{
    QFETCH(QByteArray, wmf);
    QFETCH(QRect, allowed);
    QFETCH(QSize, least);
    QFETCH(int, centreX);
    const WmfRender r = renderWmf(wmf);
    QVERIFY2(r.reason.isEmpty(), qPrintable(r.reason));
    const QRect ink = inkBox(r.image);
    const QString where =
        QStringLiteral("ink at (%1, %2) %3 x %4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height());
    QVERIFY2(!ink.isEmpty(), "no text drawn");
    QVERIFY2(allowed.contains(ink), qPrintable(where));
    QVERIFY2(ink.width() >= least.width() && ink.height() >= least.height(), qPrintable(where));
    // Three pixels of play allow for the blank margins at the sides of the letters, which belong
    // to the measured text but hold no ink.
    if (centreX >= 0)
        QVERIFY2(std::abs(ink.center().x() - centreX) <= 3, qPrintable(where));
}

void tst_Wmf::textColourAndBackground()
{
    // Opaque background mode fills the text's cell with the background colour.
    const WmfRender opaque = render(WmfWriter::placeable(0, 0, 200, 100)
                                        .font(-40, "DejaVu Sans")
                                        .select(0)
                                        .textColor(Red)
                                        .bkColor(Blue)
                                        .bkMode(OPAQUE)
                                        .textOut(20, 20, "Ho"));
    QVERIFY2(opaque.reason.isEmpty(), qPrintable(opaque.reason));
    int red = 0;
    int blue = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const QRgb p = opaque.image.pixel(x, y);
            // Each condition adds 0 or 1. The limits admit only nearly pure red, leaving out edge
            // pixels mixed with the blue behind them; the background itself is compared exactly.
            red += qRed(p) > 220 && qGreen(p) < 40 && qBlue(p) < 40;
            blue += p == Blue;
        }
    QVERIFY2(red > 100, "no text in the text colour");
    QVERIFY2(blue > 500, "no background in the background colour");
    // The filled cell begins at the reference point (20, 20), which by default is the text's top
    // left corner. One pixel of play is left for rounding of the font's measures.
    const QRect cell = inkBox(opaque.image);
    QVERIFY(cell.top() >= 19 && cell.top() <= 21 && cell.left() >= 19 && cell.left() <= 21);

    // ExtTextOut's opaque rectangle is exact, text or none.
    const WmfRender box =
        render(WmfWriter::placeable(0, 0, 40, 30).bkColor(Green).extTextOut(5, 5, "", ETO_OPAQUE, {5, 5, 25, 15}));
    // The record's rectangle gives two corners and leaves out the right and bottom ones: (5,
    // 5)-(25, 15) fills 20 x 10 pixels. The empty string adds nothing to it.
    QImage e = whiteImage(40, 30);
    paint(e, QRect(5, 5, 20, 10), Green);
    DUO_COMPARE_IMAGES(box.image, e);
}

// --- Bitmaps: exact pixels ---

void tst_Wmf::bitmapExact_data()
{
    QTest::addColumn<QByteArray>("wmf");
    QTest::addColumn<QImage>("expected");

    const QImage eight = testBitmap(8);
    auto frame = [] { return WmfWriter::placeable(0, 0, 20, 12); };
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        // One bit can tell only two colours apart, so that depth gets the picture with red and
        // green alone.
        const QImage src = testBitmap(bpp == 1 ? 2 : 8);
        // Source and target are of equal size, so every pixel must arrive unchanged. Between them
        // the two rows of each depth cover both storage orders, and the picture must come out the
        // same way up from either.
        QTest::addRow("StretchDIB %d-bit", bpp)
            << frame().stretchDib(WmfWriter::dib(src, bpp), 2, 3, 5, 3, 0, 0, 5, 3).bytes()
            << placed(20, 12, src, {2, 3});
        QTest::addRow("DIBBitBlt %d-bit top-down", bpp)
            << frame().dibBitBlt(WmfWriter::dib(src, bpp, true), 2, 3, 5, 3, 0, 0).bytes()
            << placed(20, 12, src, {2, 3});
    }
    // Both factors are whole, so each source pixel becomes a block of 2 x 3 equal pixels.
    // FastTransformation picks the nearest pixel and mixes none, which is what the player must do
    // too.
    QTest::newRow("stretched 2 x 3") << frame().stretchDib(WmfWriter::dib(eight, 24), 1, 1, 10, 9, 0, 0, 5, 3).bytes()
                                     << placed(20, 12,
                                               eight.scaled(10, 9, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                                               {1, 1});
    QTest::newRow("DIBStretchBlt stretched 3 x 2")
        << frame().dibStretchBlt(WmfWriter::dib(eight, 8), 2, 2, 15, 6, 0, 0, 5, 3).bytes()
        << placed(20, 12, eight.scaled(15, 6, Qt::IgnoreAspectRatio, Qt::FastTransformation), {2, 2});
    // A width of -5 from x = 7 covers columns 2 to 6, with the picture's left side on the right.
    QTest::newRow("negative width mirrors")
        << frame().stretchDib(WmfWriter::dib(eight, 24), 7, 3, -5, 3, 0, 0, 5, 3).bytes()
        << placed(20, 12, eight.mirrored(true, false), {2, 3});
    QTest::newRow("through a doubling window")
        << frame().windowExt(10, 6).stretchDib(WmfWriter::dib(eight, 24), 1, 1, 5, 3, 0, 0, 5, 3).bytes()
        << placed(20, 12, eight.scaled(10, 6, Qt::IgnoreAspectRatio, Qt::FastTransformation), {2, 2});
    // StretchDIBits counts the rows of a bottom-up bitmap from the bottom; the BLT records from the top.
    QTest::newRow("StretchDIB part, rows from the bottom")
        << frame().stretchDib(WmfWriter::dib(eight, 24), 4, 4, 3, 2, 1, 0, 3, 2).bytes()
        << placed(20, 12, eight.copy(1, 1, 3, 2), {4, 4});
    QTest::newRow("DIBBitBlt part, rows from the top")
        << frame().dibBitBlt(WmfWriter::dib(eight, 24), 4, 4, 3, 2, 1, 0).bytes()
        << placed(20, 12, eight.copy(1, 0, 3, 2), {4, 4});
    // Only columns 3 and 4 of the four asked for exist. They keep their scale and place, and the
    // remaining target columns stay white rather than being filled by stretching.
    QTest::newRow("source beyond the bitmap is left out")
        << frame().stretchDib(WmfWriter::dib(eight, 24), 4, 4, 4, 3, 3, 0, 4, 3).bytes()
        << placed(20, 12, eight.copy(3, 0, 2, 3), {4, 4});
    // Run-length bitmaps: the rows from the bottom, a run of one index (RLE8) or two
    // alternating ones (RLE4), indices as they are (absolute mode, padded to a word), a move
    // (delta) and the end of the bitmap; pixels the data leaves out are black.
    const QRgb K = qRgb(0, 0, 0);
    const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), Y = qRgb(255, 255, 0);
    const QByteArray rgby = WmfWriter::colorTable({R, G, B, Y});
    // 03 01 gives three pixels of index 1 and 01 02 one of index 2: the bottom row G G G B. After
    // the row's end, 00 04 announces the four single indices 0 to 3, which make the row above, R G
    // B Y.
    QTest::newRow("RLE8 runs and absolute indices") << frame()
                                                           .stretchDib(WmfWriter::rawDib(4, 2, 8, 1, 4, rgby,
                                                                                         QByteArray::fromHex("0301"
                                                                                                             "0102"
                                                                                                             "0000"
                                                                                                             "0004"
                                                                                                             "00010203"
                                                                                                             "0001")),
                                                                       3, 4, 4, 2, 0, 0, 4, 2)
                                                           .bytes()
                                                    << placed(20, 12, rowsOf({{R, G, B, Y}, {G, G, G, B}}), {3, 4});
    // 02 02 puts two blue pixels in the bottom row. 00 02 is the move, and the 00 01 after it is
    // its distance, none to the right and one row up, not the end marker. 01 03 then sets one
    // yellow pixel at column 2, and the data ends there.
    QTest::newRow("RLE8 delta and early end leave black")
        << frame()
               .stretchDib(WmfWriter::rawDib(5, 3, 8, 1, 4, rgby,
                                             QByteArray::fromHex("0202"
                                                                 "0002"
                                                                 "0001"
                                                                 "0103"
                                                                 "0001")),
                           3, 4, 5, 3, 0, 0, 5, 3)
               .bytes()
        << placed(20, 12, rowsOf({{K, K, K, K, K}, {K, K, Y, K, K}, {B, B, K, K, K}}), {3, 4});
    // 05 01 alternates the indices 0 and 1 over five pixels: R G R G R. In the upper row 00 04
    // takes four indices from the bytes 32 10, which already make a whole word, and the fifth
    // pixel is left black.
    QTest::newRow("RLE4 runs and absolute indices")
        << frame()
               .stretchDib(WmfWriter::rawDib(5, 2, 4, 2, 4, rgby,
                                             QByteArray::fromHex("0501"
                                                                 "0000"
                                                                 "0004"
                                                                 "3210"
                                                                 "0000"
                                                                 "0001")),
                           3, 4, 5, 2, 0, 0, 5, 2)
               .bytes()
        << placed(20, 12, rowsOf({{Y, B, G, R, K}, {R, G, R, G, R}}), {3, 4});
    QTest::newRow("RLE8 through DIBBitBlt") << frame()
                                                   .dibBitBlt(WmfWriter::rawDib(2, 2, 8, 1, 4, rgby,
                                                                                QByteArray::fromHex("0200"
                                                                                                    "0000"
                                                                                                    "0203"
                                                                                                    "0001")),
                                                              3, 4, 2, 2, 0, 0)
                                                   .bytes()
                                            << placed(20, 12, rowsOf({{Y, Y}, {R, R}}), {3, 4});
    // Colour indices past the bitmap's table, and palette indices past the selected
    // palette, are black.
    QTest::newRow("indices past the colour table are black")
        << frame()
               .stretchDib(
                   WmfWriter::rawDib(4, 1, 8, 0, 2, WmfWriter::colorTable({R, G}), QByteArray::fromHex("01000205")), 3,
                   4, 4, 1, 0, 0, 4, 1)
               .bytes()
        << placed(20, 12, rowsOf({{G, R, K, K}}), {3, 4});
    // The three table entries are the palette indices 1, 0 and 7. The first two pixels become
    // green and red; the third is black because the palette has no entry 7, the fourth because the
    // table has no entry 3.
    QTest::newRow("colours from the selected palette")
        << frame()
               .palette({R, G})
               .selectPalette(0)
               .stretchDib(WmfWriter::rawDib(4, 1, 8, 0, 3, QByteArray::fromHex("010000000700"),
                                             QByteArray::fromHex("00010203")),
                           3, 4, 4, 1, 0, 0, 4, 1, SRCCOPY, DIB_PAL_COLORS)
               .bytes()
        << placed(20, 12, rowsOf({{G, R, K, K}}), {3, 4});
    // An unsupported depth drops only its own record, so the file still counts as sound and the
    // bitmap drawn next must appear in full.
    QTest::newRow("a bitmap of 7 bits per pixel is skipped")
        << frame()
               .stretchDib(WmfWriter::rawDib(1, 1, 7, 0, 0, {}, QByteArray(4, '\0')), 3, 4, 1, 1, 0, 0, 1, 1)
               .stretchDib(WmfWriter::dib(eight, 24), 2, 3, 5, 3, 0, 0, 5, 3)
               .bytes()
        << placed(20, 12, eight, {2, 3});
    // The lambda is called on the spot to build the expected picture. Inverting swaps each
    // component between 0 and 255, so the result is exact.
    QTest::newRow("NOTSRCCOPY inverts")
        << frame().stretchDib(WmfWriter::dib(eight, 24), 2, 3, 5, 3, 0, 0, 5, 3, NOTSRCCOPY).bytes() << [&] {
               QImage inv = eight;
               inv.invertPixels();
               return placed(20, 12, inv, {2, 3});
           }();
}

void tst_Wmf::bitmapExact()
{
    QFETCH(QByteArray, wmf);
    QFETCH(QImage, expected);
    const WmfRender r = renderWmf(wmf);
    QVERIFY2(r.reason.isEmpty(), qPrintable(r.reason));
    DUO_COMPARE_IMAGES(r.image, expected);
}

// --- Damaged and hostile files ---

void tst_Wmf::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("wmf");
    QTest::addColumn<QString>("reason");

    auto frame = [] { return WmfWriter::placeable(0, 0, 40, 30); };
    // The placeable header takes 22 bytes and the standard one 18, so the first record begins at
    // byte 40. The rectangle takes 14 bytes and the end record 6, 60 in all; the cuts below rely
    // on these numbers.
    const QByteArray good = frame().rectangle(1, 1, 5, 5).bytes();

    // 20 bytes end inside the first header and 30 inside the second, which runs from 22 to 40.
    QTest::newRow("cut inside the placeable header") << good.left(20) << QStringLiteral("it ends inside its header");
    QTest::newRow("cut inside the standard header") << good.left(30) << QStringLiteral("it ends inside its header");
    QTest::newRow("zero units per inch") << WmfWriter::placeable(0, 0, 40, 30, 0).bytes()
                                         << QStringLiteral("its header gives 0 units per inch");
    QTest::newRow("empty frame") << WmfWriter::placeable(5, 5, 5, 30).bytes() << QStringLiteral("its frame is empty");
    {
        QByteArray d = good;
        // The standard header starts right after the 22 bytes of the placeable one, and its type
        // is its first field.
        d[22] = 7; // standard header type
        QTest::newRow("not a metafile header") << d << QStringLiteral("its metafile header is not one");
    }
    // Of the 60 bytes 50 are left, so the rectangle's record, which should end at 54, is cut.
    QTest::newRow("record cut short") << good.left(good.size() - 10)
                                      << QStringLiteral("record 0 at byte 40 runs past the end of the file");
    // bytes(false) leaves out the end record, so the six bytes added here are read as the next
    // record. A size of 0 would never lead past it, so a player that merely stepped on by the size
    // would loop for ever.
    QTest::newRow("record of no size") << frame().bytes(false) + QByteArray::fromHex("000000001b04")
                                       << QStringLiteral("gives a size of 0 words");
    // A record's size counts its own header, two words for the size and one for the type, so no
    // record can be smaller than three words.
    QTest::newRow("record of two words") << frame().bytes(false) + QByteArray::fromHex("020000001b04")
                                         << QStringLiteral("gives a size of 2 words");
    // Three bytes are less than the six of a record's header, so even the size and type cannot be
    // read.
    QTest::newRow("bytes after the last record") << frame().rectangle(1, 1, 5, 5).bytes(false) + QByteArray(3, '\0')
                                                 << QStringLiteral("it ends inside record 1");
    QTest::newRow("rectangle short of its corners")
        << frame().record(META_RECTANGLE, {5, 5, 1}).bytes() << QStringLiteral("(type 0x041b) is too short");
    // The count promises 100 points, 400 bytes, while the record holds two. It has to be compared
    // with the record's length before any point is read.
    QTest::newRow("polygon with more points than bytes")
        << frame().record(META_POLYGON, {100, 1, 1, 5, 5}).bytes() << QStringLiteral("(type 0x0324) is too short");
    // The count is a signed word. Taken as unsigned, -3 would become 65533 and be reported as a
    // record that is too short.
    QTest::newRow("polygon with a negative count")
        << frame().record(META_POLYGON, {-3, 1, 1}).bytes() << QStringLiteral("a polygon has -3 points");
    // Here the list of counts itself is whole; the record is too short for the 60000 points that
    // the two counts add up to.
    QTest::newRow("poly-polygon counts beyond the record")
        << frame().record(META_POLYPOLYGON, {2, 30000, 30000, 1, 1}).bytes()
        << QStringLiteral("(type 0x0538) is too short");
    QTest::newRow("text longer than its record")
        << frame().record(META_TEXTOUT, {200, 0x4141}).bytes() << QStringLiteral("(type 0x0521) is too short");
    QTest::newRow("text of negative length")
        << frame().record(META_TEXTOUT, {-2, 0, 0}).bytes() << QStringLiteral("a text has a length of -2");

    const QImage bmp = testBitmap(8);
    {
        QByteArray dib = WmfWriter::dib(bmp, 24);
        dib.chop(10);
        QTest::newRow("bitmap shorter than its pixels")
            << frame().stretchDib(dib, 0, 0, 5, 3, 0, 0, 5, 3).bytes()
            << QStringLiteral("a bitmap in it is broken: it ends before its pixels do");
    }
    {
        QByteArray dib = WmfWriter::dib(bmp, 24);
        WmfWriter::put32(dib, 0); // appended junk is harmless; the header below is not
        // The first field of a bitmap is the size of its header, by which the reader tells the
        // kinds of header apart, so the later fields cannot be trusted once it is unknown.
        dib[0] = 14;
        QTest::newRow("bitmap header of unknown size")
            << frame().stretchDib(dib, 0, 0, 5, 3, 0, 0, 5, 3).bytes()
            << QStringLiteral("a bitmap in it is broken: its header size of 14 bytes is none a bitmap has");
    }
    {
        QByteArray dib = WmfWriter::dib(bmp, 24);
        dib[4] = 0; // width 0
        QTest::newRow("bitmap without pixels")
            << frame().stretchDib(dib, 0, 0, 5, 3, 0, 0, 5, 3).bytes()
            << QStringLiteral("a bitmap in it is broken: its header gives 0 x 3 pixels");
    }
    {
        QByteArray dib = WmfWriter::dib(bmp, 1);
        // Fields are stored low byte first, so 0x40 in the last of the four bytes is 2^30. The
        // refusal must rest on the header alone, before memory for such a picture is asked for.
        dib[4] = 0, dib[5] = 0, dib[6] = 0, dib[7] = 0x40; // width 2^30
        QTest::newRow("bitmap over the pixel limit")
            << frame().stretchDib(dib, 0, 0, 5, 3, 0, 0, 5, 3).bytes()
            << QStringLiteral("a bitmap in it is too large: 1073741824 x 3 pixels");
    }
    {
        QByteArray dib = WmfWriter::dib(bmp, 8);
        // At four bytes a colour this table would take 512 KiB, far more than the record holds.
        dib[32] = 0, dib[33] = 0, dib[34] = 2; // 131072 colours
        QTest::newRow("bitmap colour table longer than its record")
            << frame().stretchDib(dib, 0, 0, 5, 3, 0, 0, 5, 3).bytes()
            << QStringLiteral("a bitmap in it is broken: it ends in its colour table");
    }
    const QByteArray two = WmfWriter::colorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    // The data stops after a single run. Pixels left out before an end marker are merely black, as
    // in bitmapExact, but data without the marker counts as broken.
    QTest::newRow("run-length bitmap without its end")
        << frame()
               .stretchDib(WmfWriter::rawDib(2, 2, 8, 1, 2, two, QByteArray::fromHex("0201")), 0, 0, 2, 2, 0, 0, 2, 2)
               .bytes()
        << QStringLiteral("a bitmap in it is broken: its run-length data ends before its end marker");
    // The picture has one row. 00 00 moves on to a second, and the run that follows would write
    // outside the image.
    QTest::newRow("run-length bitmap past its last row")
        << frame()
               .stretchDib(WmfWriter::rawDib(2, 1, 8, 1, 2, two,
                                             QByteArray::fromHex("0201"
                                                                 "0000"
                                                                 "0201"
                                                                 "0001")),
                           0, 0, 2, 1, 0, 0, 2, 1)
               .bytes()
        << QStringLiteral("a bitmap in it is broken: its run-length data runs past the picture");
    {
        QByteArray dib = WmfWriter::rawDib(2, 2, 8, 1, 2, two,
                                           QByteArray::fromHex("0201"
                                                               "0001"));
        // A negative height marks a bitmap stored from the top, low byte first as fe ff ff ff.
        // Run-length data always starts with the bottom row, so the two contradict each other.
        dib[11] = char(0xff), dib[10] = char(0xff), dib[9] = char(0xff), dib[8] = char(0xfe); // height -2
        QTest::newRow("run-length bitmap stored top-down")
            << frame().stretchDib(dib, 0, 0, 2, 2, 0, 0, 2, 2).bytes()
            << QStringLiteral("a bitmap in it is broken: run-length data cannot be stored top-down");
    }
}

// A damaged file must give no picture at all, not the part drawn before the damage. Each row names
// only the telling part of the message; the fixed words around it are checked here for all of
// them.
void tst_Wmf::damagedFiles()
{
    QFETCH(QByteArray, wmf);
    QFETCH(QString, reason);
    const WmfRender r = renderWmf(wmf);
    QVERIFY(r.image.isNull());
    QVERIFY2(r.reason.startsWith(QStringLiteral("the file is damaged (")) && r.reason.endsWith(')'),
             qPrintable(r.reason));
    QVERIFY2(r.reason.contains(reason), qPrintable(r.reason));
}

// Files that are valid but ask for absurd work or sizes: each must finish with a picture
// (ctest's time limit catches a hang), drawn as far as it reaches the raster.
void tst_Wmf::hostileFilesStayBounded_data()
{
    QTest::addColumn<QByteArray>("wmf");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QRgb>("colour");

    auto frame = [] { return WmfWriter::placeable(0, 0, 100, 100); };
    // At 100 pixels a unit each stroke is millions of pixels long, and 30000 of them are dashed.
    // All run along the line y = -x, which meets the picture only at its top left corner, so the
    // probe at (99, 0) must stay white.
    std::vector<QPoint> zigzag;
    for (int i = 0; i < 30000; ++i)
        zigzag.push_back(i % 2 ? QPoint(-32000, 32000) : QPoint(32000, -32000));
    // The points alternate between x = 50 and 51, so with a pen of 200 pixels every one-pixel step
    // asks for another join as large as the picture.
    std::vector<QPoint> jitter;
    for (int i = 0; i < 30000; ++i)
        jitter.push_back(QPoint(50 + i % 2, 50));

    QTest::newRow("pen wider than the picture")
        << frame().pen(PS_SOLID, 32767, Red).select(0).polyline({{0, 0}, {100, 100}, {0, 100}}).bytes()
        << QPoint(50, 50) << Red;
    QTest::newRow("wide pen with a join every pixel")
        << frame().pen(PS_SOLID, 200, Red).select(0).polyline(jitter).bytes() << QPoint(50, 50) << Red;
    QTest::newRow("dashed zigzag far beyond the raster, magnified")
        << frame().windowExt(1, 1).pen(PS_DASH, 0, Blue).select(0).polyline(zigzag).bytes() << QPoint(99, 0) << White;
    QTest::newRow("ellipse a billion pixels across") << frame()
                                                            .windowExt(1, 1)
                                                            .viewportExt(32767, 32767)
                                                            .pen(PS_NULL, 0, 0)
                                                            .brush(BS_SOLID, Green)
                                                            .select(0)
                                                            .select(1)
                                                            .ellipse(-32000, -32000, 32000, 32000)
                                                            .bytes()
                                                     << QPoint(50, 50) << Green;
    // The text starts 3.2 million pixels to the right of and below the picture, with letters of
    // the same size, so the player must finish with nothing drawn.
    QTest::newRow("text huge and far away") << frame()
                                                   .windowExt(1, 1)
                                                   .font(-32000, "DejaVu Sans")
                                                   .select(0)
                                                   .textOut(32000, 32000, QByteArray(300, 'W'))
                                                   .bytes()
                                            << QPoint(50, 50) << White;
    // The bitmap has five columns, so each spans 6000 units and (50, 50) lies well inside the
    // first source pixel, whose colour is expected.
    QTest::newRow("bitmap stretched a million times")
        << frame()
               .windowExt(1, 1)
               .viewportExt(32767, 32767)
               .stretchDib(WmfWriter::dib(testBitmap(8), 24), 0, 0, 30000, 30000, 0, 0, 5, 3)
               .bytes()
        << QPoint(50, 50) << testBitmap(8).pixel(0, 0);
    {
        // The brush is selected before the 100000 saves, so the blue box shows that neither the
        // piled-up levels nor a limit on them disturbs the current state.
        WmfWriter w = frame().brush(BS_SOLID, Blue).select(0);
        for (int i = 0; i < 100000; ++i)
            w.saveDC();
        QTest::newRow("SaveDC without end") << w.rectangle(10, 10, 90, 90).bytes() << QPoint(50, 50) << Blue;
    }
    {
        // 70000 pens meet a table given as 65535 slots. The last slot, 65534, must still be usable
        // and the surplus pens do no harm; (0, 0) shows the selected pen as the corner of the
        // frame.
        WmfWriter w = WmfWriter::placeable(0, 0, 100, 100, 96, 65535);
        for (int i = 0; i < 70000; ++i)
            w.pen(PS_SOLID, 1, Red);
        QTest::newRow("more objects than the table holds")
            << w.select(65534).rectangle(0, 0, 100, 100).bytes() << QPoint(0, 0) << Red;
    }
    {
        // Each step cuts one pixel out of the clip. The holes reach at most column 88 and row 96,
        // so (98, 98) is never cut out and must be painted.
        WmfWriter w = frame().brush(BS_SOLID, Blue).select(0);
        for (int i = 0; i < 3000; ++i)
            w.intersectClip(0, 0, 100, 100).excludeClip(i % 89, i % 97, i % 89 + 1, i % 97 + 1);
        QTest::newRow("clip cut into thousands of pieces")
            << w.rectangle(0, 0, 100, 100).bytes() << QPoint(98, 98) << Blue;
    }
}

void tst_Wmf::hostileFilesStayBounded()
{
    QFETCH(QByteArray, wmf);
    QFETCH(QPoint, probe);
    QFETCH(QRgb, colour);
    const WmfRender r = renderWmf(wmf);
    QVERIFY2(r.reason.isEmpty(), qPrintable(r.reason));
    QCOMPARE(r.image.size(), QSize(100, 100));
    // Only the colour is compared; the mask leaves out the alpha byte.
    QCOMPARE(r.image.pixel(probe) & 0xffffff, colour & 0xffffff);
}

void tst_Wmf::workBeyondTheBudgetIsRefused_data()
{
    QTest::addColumn<QByteArray>("wmf");

    // Each rectangle covers the whole picture, so together they paint it fifty times over, while
    // the test allows ten units of work a pixel.
    WmfWriter boxes = WmfWriter::placeable(0, 0, 100, 100).brush(BS_SOLID, Blue).select(0);
    for (int i = 0; i < 50; ++i)
        boxes.rectangle(0, 0, 100, 100);
    QTest::newRow("fifty rectangles over the picture") << boxes.bytes();
    // Six bytes of run-length data make a bitmap of a megapixel: decoding it is work too.
    WmfWriter bitmaps = WmfWriter::placeable(0, 0, 100, 100);
    const QByteArray huge = WmfWriter::rawDib(1000, 1000, 8, 1, 1, WmfWriter::colorTable({Blue}),
                                              QByteArray::fromHex("ff00"
                                                                  "0001"));
    // Drawn at 100 x 100, ten bitmaps cover the picture only ten times. The million pixels each
    // one unpacks to are what must weigh here, so decoding has to be charged to the budget as
    // well.
    for (int i = 0; i < 10; ++i)
        bitmaps.stretchDib(huge, 0, 0, 100, 100, 0, 0, 1000, 1000);
    QTest::newRow("run-length bitmaps of a megapixel each") << bitmaps.bytes();
}

void tst_Wmf::workBeyondTheBudgetIsRefused()
{
    QFETCH(QByteArray, wmf);
    WmfLimits tight;
    // The allowance grows with the size of the picture. The fixed part is set to 0, since it could
    // otherwise be large enough by itself for so small a picture.
    tight.workPerPixel = 10;
    tight.workBase = 0;
    const WmfRender refused = renderWmf(wmf, tight);
    QVERIFY(refused.image.isNull());
    QCOMPARE(refused.reason,
             QStringLiteral("the file is damaged (it asks for more drawing than a picture of its size can need)"));
    // The same file within the usual budget.
    QVERIFY(!renderWmf(wmf).image.isNull());
}

// --- Through LoadPicture, and against ImageMagick ---

void tst_Wmf::loadPictureReadsAndRefuses()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("box.wmf"));
    const QByteArray data = boxFrame().rectangle(10, 5, 30, 20).bytes();
    {
        // The block ends the file's life, which closes it and writes out its buffer before
        // LoadPicture opens the same path.
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    const PictureLoad load = LoadPicture(good);
    QVERIFY2(load.ok(), qPrintable(load.message));
    DUO_COMPARE_IMAGES(load.picture.image(), framedBox(40, 30, QRect(10, 5, 20, 15), Red, Blue));

    const QString bad = dir.filePath(QStringLiteral("cut.wmf"));
    {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The records start at byte 40: pen 16 bytes, brush 14, two selections of 8 each, so the
        // rectangle is record 4 at byte 86. Cutting ten bytes leaves 96, four short of its end at
        // 100. A change to boxFrame() changes both numbers in the message.
        f.write(data.left(data.size() - 10));
    }
    const PictureLoad refused = LoadPicture(bad);
    QVERIFY(refused.picture.isEmpty());
    QCOMPARE(refused.message,
             QStringLiteral("Cannot load the picture %1: the file is damaged (record 4 at byte 86 runs "
                            "past the end of the file).")
                 .arg(QDir::toNativeSeparators(bad)));
}

void tst_Wmf::agreesWithImageMagick()
{
    // A missing program or one without WMF support is no fault of the player, so the test is
    // skipped and not failed.
    if (!convertReadsWmf())
        QSKIP("/usr/bin/convert cannot read WMF here");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wmf = dir.filePath(QStringLiteral("box.wmf"));
    const QString png = dir.filePath(QStringLiteral("box.png"));
    // The red brush takes slot 2 and is selected only after the rectangle, so the blue box keeps
    // its colour and the ellipse on top of it is red.
    const QByteArray data = WmfWriter::placeable(0, 0, 80, 60)
                                .pen(PS_NULL, 0, Red)
                                .brush(BS_SOLID, Blue)
                                .select(0)
                                .select(1)
                                .rectangle(10, 10, 70, 50)
                                .brush(BS_SOLID, Red)
                                .select(2)
                                .ellipse(30, 20, 50, 40)
                                .bytes();
    {
        QFile f(wmf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QProcess p;
    // The frame counts 96 units per inch, so at a density of 96 the other program also makes 80 x
    // 60 pixels and the two pictures can be compared point by point.
    p.start(QStringLiteral("/usr/bin/convert"), {QStringLiteral("-density"), QStringLiteral("96"), wmf, png});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    // Loading fails if the program ended well but left no readable file, which the check for a
    // null image catches before any pixel is read.
    const QImage theirs(png);
    const QImage ours = renderWmf(data).image;
    QVERIFY(!theirs.isNull());
    QCOMPARE(theirs.size(), ours.size());
    // Away from edges, where antialiasing and pixel rules may differ, the colours agree.
    for (const QPoint probe : {QPoint(5, 5), QPoint(15, 30), QPoint(40, 30), QPoint(65, 45), QPoint(75, 55)}) {
        // The probes lie on the white ground, in the blue box and in the red ellipse. Less than 40
        // of 255 may separate each component, enough for small differences in colour but not for
        // another of these colours.
        const QRgb a = ours.pixel(probe), b = theirs.pixel(probe);
        QVERIFY2(std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40
                     && std::abs(qBlue(a) - qBlue(b)) < 40,
                 qPrintable(QStringLiteral("at (%1, %2)").arg(probe.x()).arg(probe.y())));
    }
}

// Laying out text in Qt needs a GUI application object, so this test cannot use the guiless main
// that suffices for plain byte parsing.
QTEST_MAIN(tst_Wmf)
#include "tst_wmf.moc"
