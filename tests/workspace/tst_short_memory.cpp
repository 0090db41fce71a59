// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that cannot get the memory their pictures need. In process, the raster allocator
// is made to fail after a given number of rasters, at every point of each command in turn:
// the command then either finishes exactly as it does with memory enough, or says that
// memory is short and leaves every picture of the window as it was before the click. In a
// child process under an address-space limit, a render of a large pair does the same.

#include <cstdio>
#include <cstring>
#include <functional>

#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>

#include "tools_fixture.h"
#include "platform/picture/raster_alloc.h"
#include "platform/base/timer.h"
#include "tests/support/sanitizer.h"

using namespace duo;
using namespace duo::test;

namespace {

using Command = std::function<void(duoscope&)>;

// Every picture the main window holds, as a user could see or save it.
struct Pictures {
    QList<QImage> surfaces;
    QList<QSize> sizes;
    QList<QImage> views;
    QStringList captions;
    bool operator==(const Pictures&) const = default;
};

Pictures picturesOf(duoscope& w)
{
    Pictures p;
    for (const PictureSurface* s :
         {&w.IMainImage, &w.iCenter, &w.IrightImage, &w.IleftImage, &w.Ired, &w.Igreen, &w.Iblue, &w.PR_Red,
          &w.PR_Green, &w.PR_Blue, &w.PL_Red, &w.PL_Green, &w.PL_Blue, &w.PC_Red, &w.PC_Green, &w.PC_Blue}) {
        p.surfaces << s->raster();
        p.sizes << QSize(s->Width(), s->Height());
    }
    for (PictureView* v : w.findChildren<PictureView*>())
        if (v->window() == &w)
            p.views << v->picture().image() << v->shownImage();
    for (QLabel* l : {w.Label1, w.Label2, w.Label3})
        p.captions << l->text();
    p.captions << w.PRightImage.toText() << w.PLeftImage.toText() << w.PCenterImage << w.xtexta->text();
    return p;
}

// Where two picture sets first differ, for a failure that reads as a sentence.
QString firstDifference(const Pictures& a, const Pictures& b)
{
    for (qsizetype i = 0; i < a.surfaces.size(); ++i)
        if (a.surfaces[i] != b.surfaces[i] || a.sizes[i] != b.sizes[i])
            return QStringLiteral("surface %1").arg(i);
    if (a.views.size() != b.views.size())
        return QStringLiteral("number of views");
    for (qsizetype i = 0; i < a.views.size(); ++i)
        if (a.views[i] != b.views[i])
            return QStringLiteral("view %1 (%2)").arg(i / 2).arg(i % 2 ? "shown" : "picture");
    return a.captions == b.captions ? QString() : QStringLiteral("captions ") + a.captions.join(u',');
}

struct FailAfter {
    explicit FailAfter(int n) { failRastersAfter(n); }
    ~FailAfter() { failRastersAfter(-1); }
};

} // namespace

class tst_ShortMemory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void eachCommandFinishesOrPutsEverythingBack_data();
    void eachCommandFinishesOrPutsEverythingBack();
    void renderUnderAnAddressSpaceLimit();

private:
    // A window with both eyes and a centre picture loaded and rendered once.
    void prepare(ToolsSession& s);
    QTemporaryDir dir_;
    QString bmp_;
};

void tst_ShortMemory::initTestCase()
{
    QVERIFY(dir_.isValid());
    bmp_ = dir_.filePath(QStringLiteral("next.bmp"));
    QVERIFY(pattern(90, 70, 5).save(bmp_, "BMP"));
}

void tst_ShortMemory::cleanup()
{
    failRastersAfter(-1);
}

void tst_ShortMemory::prepare(ToolsSession& s)
{
    s.start();
    s.loadEye(true, pattern(120, 80, 1), QStringLiteral("r.bmp"));
    s.loadEye(false, pattern(120, 80, 2), QStringLiteral("l.bmp"));
    s.window->xtexta->setText(QStringLiteral("3"));
    s.window->RenImagBut_Click();
    s.window->xtexta->setText(QStringLiteral("5"));
    s.window->xtextb->setText(QStringLiteral("10"));
    s.window->ytextb->setText(QStringLiteral("10"));
    s.window->xtextc->setText(QStringLiteral("60"));
    s.window->ytextc->setText(QStringLiteral("50"));
    s.window->Slider1->setValue(40);
    s.window->Slider3->setValue(-30);
}

void tst_ShortMemory::eachCommandFinishesOrPutsEverythingBack_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("task"); // what the message names
    QTest::newRow("Render") << Command([](duoscope& w) { w.RenImagBut_Click(); }) << "render the anaglyph";
    QTest::newRow("Split Main") << Command([](duoscope& w) { w.splitimagebut_Click(); }) << "split the main picture";
    QTest::newRow("Combine R/L") << Command([](duoscope& w) { w.Savetwo_Click(); }) << "combine the pictures";
    QTest::newRow("Crop Now") << Command([](duoscope& w) { w.cropit_Click(); }) << "crop the pictures";
    QTest::newRow("a colour spectrum tick") << Command([](duoscope& w) { w.Timer1_Timer(); }) << "shift the colours";
    QTest::newRow("Color Spectrum") << Command([](duoscope& w) { w.ColSpecB_Click(); }) << "show the colour spectrum";
    QTest::newRow("a pick of Centerpick") << Command([](duoscope& w) { w.Centerpick_Click(); }) << "show the picture";
    QTest::newRow("a pick of Rightpick") << Command([](duoscope& w) { w.Rightpick_Click(); }) << "show the picture";
    QTest::newRow("a flicker frame") << Command([](duoscope& w) { w.Timer2_Timer(); })
                                     << "show the next flicker picture";
    QTest::newRow("Full Screen") << Command([](duoscope& w) { w.FulScr_But_Click(); })
                                 << "show the picture full screen";
    QTest::newRow("Debug") << Command([](duoscope& w) { w.InfoDebug_Click(); }) << "show the debug information";
    QTest::newRow("a right picture loaded")
        << Command([this](duoscope& w) { w.loadSourceFile(duoscope::Source::Right, bmp_); }) << "load";
    QTest::newRow("a centre picture loaded")
        << Command([this](duoscope& w) { w.loadSourceFile(duoscope::Source::Center, bmp_); }) << "load";
}

void tst_ShortMemory::eachCommandFinishesOrPutsEverythingBack()
{
    QFETCH(Command, command);
    QFETCH(QString, task);

    Pictures expected;
    {
        ToolsSession s;
        prepare(s);
        command(*s.window);
        QCOMPARE(s.messages, QStringList());
        expected = picturesOf(*s.window);
        s.stop();
    }
    // Fail at the first raster, then at the second, and so on, until the command needs no
    // more than it is allowed.
    int refused = 0;
    for (int allowed = 0;; ++allowed) {
        QVERIFY2(allowed < 400, "the command never finished");
        ToolsSession s;
        prepare(s);
        const Pictures before = picturesOf(*s.window);
        const QImage shownBefore = s.window->MainImage1->picture().image();
        const std::uint64_t shortfalls = rasterShortfalls();
        {
            const FailAfter fail(allowed);
            command(*s.window);
        }
        if (rasterShortfalls() == shortfalls) {
            QCOMPARE(s.messages, QStringList());
            const Pictures after = picturesOf(*s.window);
            QVERIFY2(after == expected, qPrintable(firstDifference(after, expected)));
            s.stop();
            break;
        }
        ++refused;
        QCOMPARE(s.messages.size(), 1);
        QVERIFY2(s.messages.first().contains(QLatin1String("not enough memory")) && s.messages.first().contains(task),
                 qPrintable(s.messages.first()));
        const Pictures after = picturesOf(*s.window);
        QVERIFY2(after == before,
                 qPrintable(QStringLiteral("after %1 rasters: %2").arg(allowed).arg(firstDifference(after, before))));
        QCOMPARE(s.window->MainImage1->picture().image(), shownBefore);
        s.stop();
    }
    qInfo("%d failure points", refused);
}

namespace {

constexpr const char* ChildMode = "--render-under-limit";

long addressSpaceKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The child: a 3000 x 2000 pair loaded and rendered, then the address space limited to a
// little more than it uses (less than one more raster of that size once the pool of
// spare rasters is let go) and Render clicked again with another offset. Prints whether a
// message came and whether the main display kept its picture.
int renderUnderLimit(int argc, char** argv)
{
    QApplication app(argc, argv);
    applyApplicationLook();
    QStringList messages;
    MessageService::setAnswerer([&](const QString& text) { messages << text; });
    duoscope w;
    w.show();
    w.loadSourceFile(duoscope::Source::Right, QString::fromLocal8Bit(argv[2]));
    w.loadSourceFile(duoscope::Source::Left, QString::fromLocal8Bit(argv[3]));
    w.RenImagBut_Click();
    if (!messages.isEmpty() || w.MainImage1->picture().width() != 3000) {
        std::printf("setup failed: %s\n", qPrintable(messages.join(u'|')));
        return 0;
    }
    const QImage before = w.MainImage1->picture().image();
    w.xtexta->setText(QStringLiteral("7"));
    PictureSurface::releaseSpareRasters();
    const long kb = addressSpaceKb();
    const rlim_t limit = rlim_t(kb + 8 * 1024) * 1024;
    const rlimit r{limit, limit};
    if (kb <= 0 || setrlimit(RLIMIT_AS, &r) != 0)
        return 4;
    QTest::mouseClick(w.RenImagBut, Qt::LeftButton);
    const bool kept = w.MainImage1->picture().image() == before;
    std::printf("%s|%s\n", kept ? "kept" : "changed", qPrintable(messages.join(u'|')));
    return 0;
}

} // namespace

void tst_ShortMemory::renderUnderAnAddressSpaceLimit()
{
#ifdef DUO_ASAN
    QSKIP("AddressSanitizer reserves terabytes of address space at start, so no address-space limit can be set "
          "for the child; the normal build runs this case");
#endif
    const QString right = dir_.filePath(QStringLiteral("r.bmp"));
    const QString left = dir_.filePath(QStringLiteral("l.bmp"));
    QVERIFY(pattern(3000, 2000, 1).save(right, "BMP"));
    QVERIFY(pattern(3000, 2000, 2).save(left, "BMP"));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildMode), right, left});
    QVERIFY(child.waitForFinished(90000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
    QCOMPARE(out, QStringLiteral("kept|") + duoscope::notEnoughMemory(QStringLiteral("render the anaglyph")));
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], ChildMode) == 0)
        return renderUnderLimit(argc, argv);
    QApplication app(argc, argv);
    applyApplicationLook();
    tst_ShortMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_short_memory.moc"
