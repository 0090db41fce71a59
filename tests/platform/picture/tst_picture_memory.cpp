// SPDX-License-Identifier: GPL-3.0-or-later
// Loading where memory is capped (a container, "ulimit -v", strict overcommit): a small file
// loads, and a picture the memory cannot hold is refused as too large instead of ending the
// program. Each case runs in a child process of this test program under an address-space
// limit a little above what the child already uses.

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/formats/picturefile.h"
#include "tests/platform/formats/reader_fixtures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/sanitizer.h"

using namespace duo;
using namespace duo::test;

namespace {

constexpr const char* ChildMode = "--load-under-limit";
// Room above the child's own address space at the start: far below the 512 MB the largest
// file could take, and below the 324 MB raster of a 9000 x 9000 picture.
constexpr long HeadroomMb = 200;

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

// The child: limit the address space, load, print "ok WxH" or the error.
int loadUnderLimit(const char* path)
{
    const long kb = addressSpaceKb();
    if (kb <= 0)
        return 3;
    const rlim_t limit = rlim_t(kb + HeadroomMb * 1024) * 1024;
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_AS, &r) != 0)
        return 4;
    const PictureLoad load = LoadPicture(QString::fromLocal8Bit(path));
    if (load.ok())
        std::printf("ok %dx%d\n", load.picture.width(), load.picture.height());
    else
        std::printf("%s\n", qPrintable(load.message));
    return 0;
}

} // namespace

class tst_PictureMemory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loadsUnderAMemoryLimit_data();
    void loadsUnderAMemoryLimit();

private:
    QTemporaryDir dir_;
};

void tst_PictureMemory::initTestCase()
{
#ifdef DUO_ASAN
    QSKIP("AddressSanitizer reserves terabytes of address space at start, so no address-space limit can be set "
          "for the child; the normal build runs these cases");
#endif
    QVERIFY(dir_.isValid());
}

void tst_PictureMemory::loadsUnderAMemoryLimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // the start of the child's line

    const QByteArray smallBmp = encode(noise(16, 16), "bmp");
    QVERIFY(smallBmp.size() < 1100);
    QTest::newRow("a 1 KB BMP") << smallBmp << "ok 16x16";
    QTest::newRow("a small JPEG") << encode(noise(32, 32), "jpeg", 90) << "ok 32x32";

    // 9000 x 9000 is within the pixel limit, but its raster is above the memory allowed.
    BmpSpec rle;
    rle.width = 9000;
    rle.height = 9000;
    rle.bitsPerPixel = 8;
    rle.compression = 1;
    rle.palette = {qRgb(10, 20, 30)};
    rle.pixels = QByteArray("\x00\x01", 2);
    QTest::newRow("a 9000 x 9000 run-length BMP") << makeBmp(rle) << "too large";
    QByteArray jpeg = encode(noise(16, 16), "jpeg", 90);
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    QVERIFY(sof > 0);
    jpeg[sof + 5] = char(9000 >> 8);
    jpeg[sof + 6] = char(9000 & 0xff);
    jpeg[sof + 7] = char(9000 >> 8);
    jpeg[sof + 8] = char(9000 & 0xff);
    QTest::newRow("a JPEG whose header says 9000 x 9000") << jpeg << "too large";
    GifSpec gif;
    gif.screenWidth = 9000;
    gif.screenHeight = 9000;
    gif.global = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    gif.indices = {1};
    QTest::newRow("a GIF of a 9000 x 9000 screen") << makeGif(gif) << "too large";
}

void tst_PictureMemory::loadsUnderAMemoryLimit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = dir_.filePath(QStringLiteral("picture"));
    writeFile(path, bytes);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildMode), path});
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, qPrintable(QStringLiteral("exit %1: %2").arg(child.exitCode()).arg(err)));
    if (expected.startsWith(QLatin1String("ok"))) {
        QCOMPARE(out, expected);
    } else {
        QVERIFY2(out.startsWith(QStringLiteral("Cannot load the picture ")) && out.contains(expected), qPrintable(out));
    }
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], ChildMode) == 0)
        return loadUnderLimit(argv[2]);
    QCoreApplication app(argc, argv);
    tst_PictureMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picture_memory.moc"
