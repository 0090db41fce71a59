// SPDX-License-Identifier: GPL-3.0-or-later
// The placement rule of the secondary windows, as a pure function of the owner's frame,
// the screen and what must stay clear.

#include <QTest>

#include "platform/ui/placement.h"

using namespace duo;

Q_DECLARE_METATYPE(QList<QRect>)

class tst_Placement : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
};

void tst_Placement::placement_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QList<QRect>>("keepClear");
    QTest::addColumn<QRect>("column");
    QTest::addColumn<QRect>("expected"); // the client rectangle

    const QRect screen(0, 0, 1280, 1024);
    const QRect column(0, 20, 120, 390); // the main window's left column, on the screen
    // openbox's frame: 1 pixel at the sides, a 19-pixel title bar above, 4 below.
    QTest::newRow("a large owner: centred")
        << QRect(0, 19, 1280, 1005) << screen << QList<QRect>{column} << column << QRect(384, 310, 512, 424);
    QTest::newRow("centred would cover a surface: beside the left column")
        << QRect(0, 19, 1280, 1005) << screen << QList<QRect>{column, QRect(700, 400, 30, 20)} << column
        << QRect(128, 310, 512, 424);
    QTest::newRow("beside the column is covered too: below what must stay clear")
        << QRect(0, 19, 1280, 1005) << screen << QList<QRect>{column, QRect(700, 400, 30, 20), QRect(300, 300, 20, 20)}
        << column << QRect(384, 446, 512, 424);
    QTest::newRow("a small owner: to the right of its column, whole on the screen")
        << QRect(100, 100, 522, 385) << screen << QList<QRect>{QRect(100, 100, 120, 385)} << QRect(100, 100, 120, 385)
        << QRect(228, 81, 512, 424);
    QTest::newRow("an owner at the screen's edge: kept on the screen")
        << QRect(1000, 700, 522, 385) << screen << QList<QRect>{} << QRect() << QRect(767, 596, 512, 424);
    // Centred it would cover 144,434 pixels of what must stay clear; in the bottom right
    // corner of the screen 129,104.
    QTest::newRow("nothing clear: the place that covers least")
        << QRect(0, 19, 600, 500) << QRect(0, 0, 600, 520)
        << QList<QRect>{QRect(0, 19, 600, 300), QRect(0, 330, 100, 190)} << QRect(0, 19, 600, 300)
        << QRect(87, 92, 512, 424);
}

void tst_Placement::placement()
{
    QFETCH(QRect, owner);
    QFETCH(QRect, screen);
    QFETCH(QList<QRect>, keepClear);
    QFETCH(QRect, column);
    QFETCH(QRect, expected);
    PlacementRequest q;
    q.ownerClient = owner;
    q.frame = QMargins(1, 19, 1, 4);
    q.size = QSize(512, 424);
    q.keepClear = keepClear;
    q.leftColumn = column;
    q.screen = screen;
    const QRect placed = placeSecondaryWindow(q);
    QCOMPARE(placed, expected);
    QVERIFY(screen.contains(placed.marginsAdded(q.frame)));
}

QTEST_APPLESS_MAIN(tst_Placement)

#include "tst_placement.moc"
