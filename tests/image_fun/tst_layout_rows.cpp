// SPDX-License-Identifier: GPL-3.0-or-later
// The viewers' layouts made a row at a time against the whole-picture functions they stand
// for: every layout, even and odd sizes, the side-by-side placements' dy and the interleaved
// layouts' offsets of both signs.
#include <QTest>

#include "image_fun/layout_rows.h"
#include "image_fun/layouts.h"
#include "tests/support/imagecompare.h"

using namespace duo;

// Lets the enum travel through QVariant, which addColumn and QFETCH rely on. The macro has to
// stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(duo::StereoLayout)

namespace {

// A synthetic eye whose channels wrap at 256. The seed shifts red and green only: pixel (0, 0) is
// (1, 3, 200) for seed 1 and (90, 14, 200) for seed 90.
QImage eye(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgb((x * 13 + y * 7 + seed) & 0xff, (x * y + seed * 3) & 0xff, (x * 5 + 200 - y) & 0xff));
    return img;
}

// The frame row by row, each row asked only of the rows LayoutRows names.
QImage byRows(const LayoutRows& rows, const QImage& right, const QImage& left, QString& misuse)
{
    QImage out(rows.frame(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        const RowRange r = rows.rightRows(y), l = rows.leftRows(y);
        // Wraps an eye as a function from row number to pixels. A row outside the half-open range
        // named for it leaves a message in misuse and yields null. The range is captured by value
        // because the returned function outlives this call's parameters.
        auto asked = [&](const QImage& img, RowRange named, const char* which) {
            return [&img, named, which, &misuse](int row) -> const QRgb* {
                if (row < named.first || row >= named.end) {
                    misuse = QStringLiteral("row %1 of the %2 eye asked, not named").arg(row).arg(which);
                    return nullptr;
                }
                return reinterpret_cast<const QRgb*>(img.constScanLine(row));
            };
        };
        // The row is written straight into out's scan line, which works as QRgb because
        // Format_RGB32 keeps 32 bits a pixel.
        rows.row(y, asked(right, r, "right"), asked(left, l, "left"), reinterpret_cast<QRgb*>(out.scanLine(y)));
    }
    return out;
}

} // namespace

// The same eyes go through two routes: composeLayout, or eyesAtOffset followed by interleave,
// builds the expected frame whole, and byRows builds it from LayoutRows one row at a time. Size,
// rows asked for and pixels must all agree. The last test covers arguments for which there is no
// frame.
class tst_LayoutRows : public QObject {
    Q_OBJECT

private slots:
    void sameAsWholePictures_data();
    void sameAsWholePictures();
    void noFrameWhereTheWholeFunctionsGiveNone();
};

void tst_LayoutRows::sameAsWholePictures_data()
{
    QTest::addColumn<StereoLayout>("layout");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    struct Named {
        const char* name;
        StereoLayout layout;
    };
    const Named placed[] = {{"side-by-side", StereoLayout::SideBySide},
                            {"cross", StereoLayout::Cross},
                            {"over-under", StereoLayout::OverUnder},
                            {"under-over", StereoLayout::UnderOver},
                            {"half-side-by-side", StereoLayout::HalfSideBySide},
                            {"half-over-under", StereoLayout::HalfOverUnder}};
    const Named woven[] = {
        {"rows", StereoLayout::Rows}, {"columns", StereoLayout::Columns}, {"checkerboard", StereoLayout::Checkerboard}};
    // Even, odd, a single pixel, and a low frame. dy 3 exceeds the heights 1 and 2, so some rows
    // of those frames belong to neither eye.
    for (const QSize size : {QSize(16, 10), QSize(15, 9), QSize(1, 1), QSize(7, 2)}) {
        for (const Named& n : placed) {
            QTest::addRow("%s %dx%d", n.name, size.width(), size.height()) << n.layout << size << 0 << 0;
            if (n.layout == StereoLayout::SideBySide || n.layout == StereoLayout::Cross)
                QTest::addRow("%s %dx%d dy 3", n.name, size.width(), size.height()) << n.layout << size << 0 << 3;
        }
        // Offsets as large as the eye leave no frame and are left out. 15 x 9 gets all five, 7 x 2
        // only (0, 0) and (-2, -1), and 1 x 1 only (0, 0).
        for (const Named& n : woven)
            for (const QPoint o : {QPoint(0, 0), QPoint(3, 2), QPoint(-2, -1), QPoint(4, -3), QPoint(-1, 5)})
                if (std::abs(o.x()) < size.width() && std::abs(o.y()) < size.height())
                    QTest::addRow("%s %dx%d offset %d,%d", n.name, size.width(), size.height(), o.x(), o.y())
                        << n.layout << size << o.x() << o.y();
    }
}

void tst_LayoutRows::sameAsWholePictures()
{
    QFETCH(StereoLayout, layout);
    QFETCH(QSize, size);
    QFETCH(int, dx);
    QFETCH(int, dy);
    const QImage right = eye(size.width(), size.height(), 1), left = eye(size.width(), size.height(), 90);
    QImage whole;
    // Interleaved layouts take both offsets through the alignment; the placed ones take dy alone,
    // and their rows have dx 0.
    if (isInterleaved(layout)) {
        const AlignedEyes a = eyesAtOffset(right, left, dx, dy);
        whole = interleave(a.right, a.left, layout);
    } else {
        whole = composeLayout(right, left, layout, dy);
    }
    // Every row of the table must have a frame, otherwise two empty results would agree without
    // testing anything.
    QVERIFY(!whole.isNull());
    const LayoutRows rows(size, layout, dx, dy);
    QCOMPARE(rows.frame(), whole.size());
    QString misuse;
    const QImage made = byRows(rows, right, left, misuse);
    // Checked before the pixels, so that a wrong row request is reported as such and not as a
    // difference between images.
    QVERIFY2(misuse.isEmpty(), qPrintable(misuse));
    const QString diff = test::imageDifference(made, whole);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_LayoutRows::noFrameWhereTheWholeFunctionsGiveNone()
{
    // dy is accepted for the side-by-side placements alone, and there not below 0. For the
    // interleaved rows, a dx equal to the width of 10 leaves no column.
    QVERIFY(LayoutRows(QSize(10, 10), StereoLayout::OverUnder, 0, 2).frame().isEmpty());
    QVERIFY(LayoutRows(QSize(10, 10), StereoLayout::HalfSideBySide, 0, 1).frame().isEmpty());
    QVERIFY(LayoutRows(QSize(10, 10), StereoLayout::Rows, 10, 0).frame().isEmpty());
    QVERIFY(LayoutRows(QSize(10, 10), StereoLayout::SideBySide, 0, -1).frame().isEmpty());
    // Two eyes of 60 megapixels side by side are more than a picture may have.
    QVERIFY(LayoutRows(QSize(10000, 6000), StereoLayout::SideBySide, 0, 0).frame().isEmpty());
    QVERIFY(composeLayout(QImage(1, 1, QImage::Format_RGB32), QImage(1, 1, QImage::Format_RGB32),
                          StereoLayout::OverUnder, 2)
                .isNull());
}

// Creates a core application without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(tst_LayoutRows)
#include "tst_layout_rows.moc"
