// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures named together (the command line's right, left and centre) are read at once but
// loaded as one load after the other would load them: the same pictures, labels and
// messages, in the same order, whatever fails among them.
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "workspace/duoscope.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/textfit.h"
#include "platform/ui/toolkit.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;

using Files = QList<QPair<duoscope::Source, QString>>;
// Lets QtTest carry the list in a QVariant, as addColumn and QFETCH need. The alias is required
// because the comma inside QPair would otherwise split the macro's argument.
Q_DECLARE_METATYPE(Files)

class tst_LoadTogether : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any data function, so the files exist by the time the rows name them.
    void initTestCase();
    void asOneAfterTheOther_data();
    void asOneAfterTheOther();

private:
    QString file(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void tst_LoadTogether::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(noise(1100, 700, 1).save(file(QStringLiteral("r.jpg")), "JPEG"));
    QVERIFY(noise(1100, 700, 2).save(file(QStringLiteral("l.bmp")), "BMP"));
    QVERIFY(noise(30, 20, 3).save(file(QStringLiteral("c.png")), "PNG"));
    QFile broken(file(QStringLiteral("broken.jpg")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // Starts like a JPEG and goes on as plain text, so neither the name nor the first bytes give
    // the failure away. The space ends the last hex escape.
    broken.write("\xff\xd8\xff\xe0 not a picture");
    broken.close();
    QFile text(file(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("words");
}

void tst_LoadTogether::asOneAfterTheOther_data()
{
    using S = duoscope::Source;
    QTest::addColumn<Files>("files");
    QTest::newRow("a pair") << Files{{S::Right, file("r.jpg")}, {S::Left, file("l.bmp")}};
    QTest::newRow("all three") << Files{
        {S::Right, file("r.jpg")}, {S::Left, file("l.bmp")}, {S::Center, file("c.png")}};
    QTest::newRow("the right one broken") << Files{{S::Right, file("broken.jpg")}, {S::Left, file("l.bmp")}};
    QTest::newRow("the left one broken") << Files{{S::Right, file("r.jpg")}, {S::Left, file("broken.jpg")}};
    // Two different failures ahead of a good picture: the messages must keep the order of the
    // list, and the centre must still load.
    QTest::newRow("refused by name, then broken")
        << Files{{S::Right, file("notes.txt")}, {S::Left, file("broken.jpg")}, {S::Center, file("c.png")}};
    // No fixture has the name none.jpg, so opening it fails.
    QTest::newRow("missing") << Files{{S::Right, file("none.jpg")}, {S::Left, file("r.jpg")}};
}

void tst_LoadTogether::asOneAfterTheOther()
{
    QFETCH(Files, files);
    QStringList messages;
    // The answerer appends to a local list by reference, so it has to be taken out again before
    // this function ends.
    MessageService::setAnswerer([&](const QString& text) { messages << text; });
    duoscope apart;
    for (const auto& [source, path] : files)
        apart.loadSourceFile(source, path);
    const QStringList apartMessages = messages;
    // The list is reused: the first run's messages are copied above, and the second run starts
    // from an empty list.
    messages.clear();
    duoscope together;
    together.loadSourceFiles(files);
    MessageService::setAnswerer({});
    QCOMPARE(messages, apartMessages);
    // Two empty lists would also compare equal, so each row with a failing file must have produced
    // at least one message. The QLatin1String makes this a comparison of text rather than of
    // pointers.
    QVERIFY(!messages.isEmpty() || QTest::currentDataTag() == QLatin1String("a pair")
            || QTest::currentDataTag() == QLatin1String("all three"));
    // Pointers to members let one loop read the same label, and below the same surface, from both
    // windows.
    for (QLabel* duoscope::*label : {&duoscope::Label1, &duoscope::Label2, &duoscope::Label3})
        QCOMPARE(labelCaption(together.*label), labelCaption(apart.*label));
    for (PictureSurface duoscope::*s : {&duoscope::IrightImage, &duoscope::IleftImage, &duoscope::IMainImage,
                                        &duoscope::PR_Red, &duoscope::PL_Blue, &duoscope::Igreen})
        QCOMPARE(imageDifference((together.*s).raster(), (apart.*s).raster()), QString());
    QCOMPARE(together.PRightImage.toText(), apart.PRightImage.toText());
    QCOMPARE(together.PLeftImage.toText(), apart.PLeftImage.toText());
    QCOMPARE(together.PCenterImage, apart.PCenterImage);
}

QTEST_MAIN(tst_LoadTogether)
#include "tst_load_together.moc"
