// The program's command line: which pictures it names, --help and --version, and too
// many arguments; and the named pictures loaded at start as picks in the chooser are.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "app/startup.h"
#include "workspace/duoscope.h"
#include "tests/support/imagecompare.h"
#include "tests/support/picture_fixtures.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

using namespace duo;
using namespace duo::test;

class tst_CommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void reads_data();
    void reads();
    void startLoadsTheNamedPictures();
    void aPictureThatCannotLoadSaysWhyAndTheOthersLoad();
    void eyesNamedAgainstTheirPlaces_data();
    void eyesNamedAgainstTheirPlaces();

private:
    QTemporaryDir dir_;
    QStringList messages_;
};

void tst_CommandLine::initTestCase()
{
    applyApplicationLook();
    QVERIFY(dir_.isValid());
    writeFile(dir_.filePath("r.bmp"), encode(noise(6, 4, 1), "bmp"));
    writeFile(dir_.filePath("l.bmp"), encode(noise(6, 4, 2), "bmp"));
    writeFile(dir_.filePath("c.gif"), tinyGifBytes());
    MessageService::setAnswerer([this](const QString& text) { messages_ << text; });
    for (const char* name : {"a_left.bmp", "a_right.bmp", "b_R.bmp", "b_L.bmp"})
        QFile::copy(dir_.filePath(QString::fromLatin1(name).contains(QRegularExpression("left|_L")) ? "l.bmp" : "r.bmp"),
                    dir_.filePath(name));
}

void tst_CommandLine::cleanup()
{
    messages_.clear();
}

void tst_CommandLine::reads_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<int>("exitCode"); // -1: the program runs
    QTest::addColumn<QString>("says"); // part of the text printed
    QTest::newRow("nothing") << QStringList{} << QStringList{} << -1 << "";
    QTest::newRow("right only") << QStringList{"r.bmp"} << QStringList{"r.bmp"} << -1 << "";
    QTest::newRow("right, left and centre") << QStringList{"r.bmp", "l.bmp", "c.gif"}
                                            << QStringList{"r.bmp", "l.bmp", "c.gif"} << -1 << "";
    QTest::newRow("a name that starts like an option, after --") << QStringList{"--", "-odd.bmp"}
                                                                 << QStringList{"-odd.bmp"} << -1 << "";
    QTest::newRow("four pictures are too many") << QStringList{"a", "b", "c", "d"} << QStringList{} << 1
                                                << "At most three pictures";
    QTest::newRow("an empty file name") << QStringList{"r.bmp", ""} << QStringList{} << 1 << "file name is empty";
    QTest::newRow("--help") << QStringList{"--help"} << QStringList{} << 0 << "[RIGHT [LEFT [CENTER]]]";
    QTest::newRow("-h") << QStringList{"-h"} << QStringList{} << 0 << "The centre picture";
    QTest::newRow("--version") << QStringList{"--version"} << QStringList{} << 0 << "Duoscope";
    QTest::newRow("an unknown option") << QStringList{"--frobnicate"} << QStringList{} << 1 << "frobnicate";
}

void tst_CommandLine::reads()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, pictures);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    const StartRequest r = readCommandLine(QStringList{QStringLiteral("duoscope")} + arguments);
    QCOMPARE(r.pictures, pictures);
    QCOMPARE(r.exitCode.value_or(-1), exitCode);
    QVERIFY2(r.output.contains(says), qPrintable(r.output));
    QCOMPARE(r.output.isEmpty(), exitCode < 0);
    // A refusal is also said on its own, for the message box a desktop user sees.
    QCOMPARE(!r.refusal.isEmpty(), exitCode > 0);
    if (exitCode > 0)
        QVERIFY2(r.refusal.contains(says), qPrintable(r.refusal));
}

void tst_CommandLine::startLoadsTheNamedPictures()
{
    // Named relative to the working folder, as a shell passes them.
    QVERIFY(QDir::setCurrent(dir_.path()));
    duoscope w;
    w.show();
    loadStartPictures(w, {"r.bmp", dir_.filePath("l.bmp"), "c.gif"});
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(w.Label1->text(), QStringLiteral("r.bmp"));
    QCOMPARE(w.PRightImage, Variant(QDir::toNativeSeparators(dir_.filePath("r.bmp"))));
    QCOMPARE(w.LeftImage, Variant(QStringLiteral("l.bmp")));
    QCOMPARE(w.CenterImage, QStringLiteral("c.gif"));
    DUO_COMPARE_IMAGES(w.Rightpick->picture().image(), noise(6, 4, 1));
    DUO_COMPARE_IMAGES(w.Leftpick->picture().image(), noise(6, 4, 2));
    DUO_COMPARE_IMAGES(w.MainImage1->picture().image(), tinyGifPixels());
    // The last eye loaded is in the main surface until the centre picture replaced it.
    DUO_COMPARE_IMAGES(w.IMainImage.picture().image(), tinyGifPixels());
}

void tst_CommandLine::aPictureThatCannotLoadSaysWhyAndTheOthersLoad()
{
    QVERIFY(QDir::setCurrent(dir_.path()));
    duoscope w;
    w.show();
    loadStartPictures(w, {"missing.bmp", "l.bmp", "r.bmp.txt"});
    QCOMPARE(messages_.size(), 2);
    QVERIFY2(messages_[0].contains(QDir::toNativeSeparators(dir_.filePath("missing.bmp"))), qPrintable(messages_[0]));
    QVERIFY2(messages_[1].contains(QStringLiteral("\"Center\"")), qPrintable(messages_[1]));
    QCOMPARE(w.Label1->text(), QStringLiteral("Right"));
    QCOMPARE(w.Label2->text(), QStringLiteral("l.bmp"));
    QCOMPARE(w.Label3->text(), QStringLiteral("Center"));
}

void tst_CommandLine::eyesNamedAgainstTheirPlaces_data()
{
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<int>("answer"); // -1: no question is asked
    QTest::addColumn<QString>("right"); // the file that loads as "Right", or "" for none
    QTest::addColumn<QString>("left");
    QTest::newRow("words against their places, exchanged") << QStringList{"a_left.bmp", "a_right.bmp"} << 0
                                                           << "a_right.bmp" << "a_left.bmp";
    QTest::newRow("words against their places, as given") << QStringList{"a_left.bmp", "a_right.bmp"} << 1
                                                          << "a_left.bmp" << "a_right.bmp";
    QTest::newRow("words against their places, cancelled") << QStringList{"a_left.bmp", "a_right.bmp"} << 2 << ""
                                                           << "";
    QTest::newRow("letters against their places, with a centre")
        << QStringList{"b_L.bmp", "b_R.bmp", "c.gif"} << 2 << "" << "";
    QTest::newRow("names in their places") << QStringList{"a_right.bmp", "a_left.bmp"} << -1 << "a_right.bmp"
                                           << "a_left.bmp";
    QTest::newRow("names that say nothing") << QStringList{"l.bmp", "r.bmp"} << -1 << "l.bmp" << "r.bmp";
}

void tst_CommandLine::eyesNamedAgainstTheirPlaces()
{
    QFETCH(QStringList, pictures);
    QFETCH(int, answer);
    QFETCH(QString, right);
    QFETCH(QString, left);
    QVERIFY(QDir::setCurrent(dir_.path()));
    QStringList asked;
    MessageService::setChooser([&](const QString& text, const QStringList& answers) {
        asked << text;
        return answers.size() == 3 ? answer : -1;
    });
    duoscope w;
    w.show();
    loadStartPictures(w, pictures);
    MessageService::setChooser({});
    QCOMPARE(asked.size(), answer < 0 ? 0 : 1);
    if (answer >= 0) {
        // The question names both files, so the user knows which two are meant.
        QVERIFY2(asked[0].contains(pictures[0]) && asked[0].contains(pictures[1]), qPrintable(asked[0]));
    }
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join('\n')));
    QCOMPARE(w.Label1->text(), right.isEmpty() ? QStringLiteral("Right") : right);
    QCOMPARE(w.Label2->text(), left.isEmpty() ? QStringLiteral("Left") : left);
    // Nothing at all loads when the user cancels, the centre picture included.
    if (right.isEmpty())
        QCOMPARE(w.Label3->text(), QStringLiteral("Center"));
}

QTEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
