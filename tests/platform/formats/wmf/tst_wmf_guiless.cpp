// SPDX-License-Identifier: GPL-3.0-or-later
// The metafile player in a program without a QGuiApplication (a command-line tool, say):
// Qt has no font database there, so text records are left out, and everything else is
// drawn as it would be with one.

#include <QTest>

#include "platform/formats/wmf.h"
#include "platform/formats/wmf/records.h"
#include "tests/support/imagecompare.h"
#include "tests/support/wmfwriter.h"

using namespace duo;
using namespace duo::wmf;
using duo::test::WmfWriter;

class tst_WmfGuiless : public QObject {
    Q_OBJECT
private slots:
    void textIsLeftOutAndTheRestDrawn_data();
    void textIsLeftOutAndTheRestDrawn();
};

void tst_WmfGuiless::textIsLeftOutAndTheRestDrawn_data()
{
    QTest::addColumn<QByteArray>("withText");
    QTest::addColumn<QByteArray>("withoutText");
    QTest::addColumn<QPoint>("probe"); // a pixel of a shape drawn besides the text
    QTest::addColumn<QRgb>("colour");

    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 160, 0);
    auto start = [&] {
        return WmfWriter::placeable(0, 0, 120, 60)
            .pen(PS_SOLID, 0, red)
            .brush(BS_SOLID, green)
            .select(0)
            .select(1)
            .font(-30, "DejaVu Sans")
            .select(2)
            .bkMode(OPAQUE)
            .bkColor(qRgb(0, 0, 255));
    };
    QTest::newRow("TextOut between two shapes")
        << start().rectangle(2, 2, 30, 20).textOut(40, 10, "Hello").ellipse(60, 30, 110, 58).bytes()
        << start().rectangle(2, 2, 30, 20).ellipse(60, 30, 110, 58).bytes() << QPoint(15, 10) << green;
    // The opaque rectangle is no text: it is drawn either way.
    QTest::newRow("ExtTextOut keeps its opaque rectangle")
        << start().extTextOut(10, 30, "World", ETO_OPAQUE, {5, 28, 60, 50}).rectangle(70, 5, 100, 25).bytes()
        << start().extTextOut(10, 30, "", ETO_OPAQUE, {5, 28, 60, 50}).rectangle(70, 5, 100, 25).bytes()
        << QPoint(30, 45) << qRgb(0, 0, 255);
    QTest::newRow("text with the current position, then a line from it")
        << start().textAlign(TA_UPDATECP).moveTo(5, 40).textOut(0, 0, "Moves").lineTo(115, 40).bytes()
        << start().textAlign(TA_UPDATECP).moveTo(5, 40).lineTo(115, 40).bytes() << QPoint(60, 40) << red;
}

void tst_WmfGuiless::textIsLeftOutAndTheRestDrawn()
{
    QFETCH(QByteArray, withText);
    QFETCH(QByteArray, withoutText);
    QFETCH(QPoint, probe);
    QFETCH(QRgb, colour);
    QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    const WmfRender text = renderWmf(withText);
    const WmfRender none = renderWmf(withoutText);
    QVERIFY2(text.reason.isEmpty(), qPrintable(text.reason));
    QVERIFY2(none.reason.isEmpty(), qPrintable(none.reason));
    QCOMPARE(text.image.pixel(probe) & 0xffffff, colour & 0xffffff);
    DUO_COMPARE_IMAGES(text.image, none.image);
}

QTEST_GUILESS_MAIN(tst_WmfGuiless)
#include "tst_wmf_guiless.moc"
