// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window holds in memory with a 6000 x 4000 JPEG pair: resident and peak
// memory of the process (VmRSS and VmHWM) after the load and after a Render at each of two
// offsets, each taken once the window is idle again, and how much of it is the spare raster
// pool.
//
//   duoscope_window_memory make DIR        writes DIR/right.jpg and DIR/left.jpg
//   duoscope_window_memory RIGHT LEFT [N]  loads them into an offscreen window, renders, reports
//                                          (N renders, the two offsets in turn: for a profile)
//
// Run the second in a process of its own, so that making the pair is not in its figures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "bench/bench_support.h"
#include "platform/formats/jpegwrite.h"
#include "platform/picture/raster_alloc.h"
#include "platform/ui/toolkit.h"
#include "workspace/duoscope.h"

namespace {

using namespace duo;

// A field of /proc/self/status in megabytes (its kB / 1024); -1 when it cannot be read.
double statusMegabytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

void report(const char* step)
{
    const SpareRasterStats pool = spareRasterStats();
    std::printf("%-36s VmRSS %7.1f MB  VmHWM %7.1f MB  spare pool %6.1f MB in %zu blocks (%llu new, %llu reused)\n",
                step, statusMegabytes("VmRSS"), statusMegabytes("VmHWM"),
                static_cast<double>(pool.keptBytes) / (1 << 20), pool.keptBlocks,
                static_cast<unsigned long long>(pool.allocated), static_cast<unsigned long long>(pool.reused));
}

int make(const QString& dir)
{
    for (const auto& [seed, name] : {std::pair{1, "right.jpg"}, std::pair{2, "left.jpg"}}) {
        QByteArray bytes;
        const QString error = encodeJpegBytes(bench::photo(seed), JpegEncoding{}, bytes);
        QFile out(dir + QLatin1Char('/') + QLatin1String(name));
        if (!error.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(out.fileName()), qPrintable(error));
            return 2;
        }
    }
    return 0;
}

// Events run until the window has planned the next command's rasters and prepared them, as
// between a user's clicks; what is reported is then the window at rest.
void idle()
{
    for (int i = 0; i < 20000; ++i) {
        QCoreApplication::processEvents();
        if (i > 0 && !preparingSpareRasters())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("the preparation of spare rasters did not end within 20 s\n");
}

int measure(const QString& right, const QString& left, int renders)
{
    duoscope w;
    MessageService::setAnswerer([](const QString& text) { std::printf("message: %s\n", qPrintable(text)); });
    report("window made");
    w.loadSourceFile(duoscope::Source::Right, right);
    w.loadSourceFile(duoscope::Source::Left, left);
    idle();
    report("pair loaded");
    const char* offsets[][2] = {{"12", "0"}, {"-7", "5"}};
    for (int i = 0; i < renders; ++i) {
        const auto& [x, y] = offsets[i % 2];
        w.xtexta->setText(QString::fromLatin1(x));
        w.ytexta->setText(QString::fromLatin1(y));
        idle();
        const auto t0 = std::chrono::steady_clock::now();
        w.RenImagBut->click();
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
        idle();
        const QByteArray step =
            QByteArray("rendered at ") + x + ',' + y + " in " + QByteArray::number(ms.count(), 'f', 0) + " ms";
        report(step.constData());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "make") == 0)
        return make(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 || argc == 4)
        return measure(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                       argc == 4 ? std::atoi(argv[3]) : 2);
    std::fprintf(stderr, "usage: duoscope_window_memory make DIR | duoscope_window_memory RIGHT LEFT\n");
    return 1;
}
