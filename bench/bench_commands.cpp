// SPDX-License-Identifier: GPL-3.0-or-later
// Times the main window's picture commands on a 6000 x 4000 picture, each click by its
// handler on a real (offscreen) window: "Split Main", "Combine R/L", "Crop Now" and one
// colour spectrum re-apply, against a memcpy of the bytes that the command's steps must move
// (bench_support.h says how).
#include <chrono>
#include <thread>

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include "bench/bench_support.h"
#include "image_fun/image_fun.h"
#include "platform/picture/raster_alloc.h"
#include "platform/picture/work_pool.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"
#include "workspace/duoscope.h"

namespace {

using namespace duo;
using namespace duo::bench;

// One picture's raster, P in the counts below.
constexpr std::size_t P = PictureBytes;

// The window needs an application; the benchmarks run headless.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "duoscope_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    MessageService::setAnswerer([](const QString&) {});
}

// The window left idle until the spare rasters it plans are prepared, as between a user's
// clicks.
void settle(duoscope& w)
{
    w.planNextRasters();
    while (preparingSpareRasters()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// What loading a picture as centre leaves: the main display, surfaces, channels, boxes.
void loadCentre(duoscope& w, const Picture& p)
{
    w.Label3->setText(QStringLiteral("pair.jps"));
    w.Centerpick->setPicture(p);
    w.MainImage1->setPicture(p);
    w.IMainImage.setPicture(p);
    w.iCenter.setPicture(p);
    (void)SplitChannels(w.IMainImage, w.Ired, w.Igreen, w.Iblue);
    w.iRedbox->setPicture(w.Ired.Image());
    w.iGreenbox->setPicture(w.Igreen.Image());
    w.iBluebox->setPicture(w.Iblue.Image());
}

// A side-by-side 6000 x 4000 picture in the main display, its channels in the colour boxes.
// Moved: four half splits (the picture and its three channels), each reading and writing
// about P; and iCenter, given the empty picture, painted over at its size P: 4P + P / 2.
// At the least: the picture's two halves read, and the two eyes and their six channel
// halves written. The picture is loaded from a ".jps" file, as a user loads it, and the
// window left idle before each click.
void BM_SplitMain(benchmark::State& state)
{
    ensureApplication();
    duoscope w;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pair.jps"));
    if (!photo(1).save(file, "JPEG", 90)) {
        state.SkipWithError("the pair file was not written");
        return;
    }
    w.loadSourceFile(duoscope::Source::Center, file);
    const Picture pair = w.MainImage1->picture();
    measure(
        state, 4 * P + P / 2, {2, 8, P / 2},
        [&] {
            w.MainImage1->setPicture(pair);
            settle(w);
        },
        [&] { w.splitimagebut_Click(); });
}

// The two halves of a split 6000 x 4000 picture side by side again. Moved: the first merge
// reads the right half (P / 2) and writes the widened main surface (P); the second reads
// the left half and writes it again; the third reads both and writes the sum: reads 3P,
// writes 3P. At the least: both halves read and the widened picture written.
void BM_CombineRL(benchmark::State& state)
{
    ensureApplication();
    duoscope w;
    loadCentre(w, Picture(photo(1)));
    w.splitimagebut_Click();
    const Picture main = w.IMainImage.picture();
    w.ytexta->setText(QStringLiteral("3"));
    measure(
        state, 3 * P, {2, 2, P / 2}, [&] { w.IMainImage.setPicture(main); }, [&] { w.Savetwo_Click(); });
}

// Both 6000 x 4000 eyes cut to (500, 400)-(5499, 3399), the left one moved by (12, -5),
// and split into channels again. C = the cut's raster (4996 x 2996): each cut reads and
// writes C, each split reads C and writes 3C: 6C. At the least: both cuts read, the two
// eyes and their six channels written.
void BM_CropNow(benchmark::State& state)
{
    ensureApplication();
    duoscope w;
    const Picture right(photo(1));
    const Picture left(photo(2));
    w.MXoffset = 12;
    w.MYoffset = -5;
    w.xtextb->setText(QStringLiteral("500"));
    w.ytextb->setText(QStringLiteral("400"));
    w.xtextc->setText(QStringLiteral("5499"));
    w.ytextc->setText(QStringLiteral("3399"));
    const std::size_t c = std::size_t{4996} * 2996 * 4;
    measure(
        state, 6 * c, {2, 8, c},
        [&] {
            w.IrightImage.setPicture(right);
            w.IleftImage.setPicture(left);
            settle(w);
        },
        [&] { w.cropit_Click(); });
}

// One tick of Timer1 with a slider moved: the shift reads three channels and writes the
// main surface: reads 3P, writes P, a memcpy of 2P; the minimal pass is the same.
void BM_ColourSpectrumReapply(benchmark::State& state)
{
    ensureApplication();
    duoscope w;
    loadCentre(w, Picture(photo(1)));
    int level = 20;
    measure(
        state, 2 * P, {3, 1, P}, [&] { w.Slider1->setValue(level = 41 - level); }, [&] { w.Timer1_Timer(); });
}

// The process's resident memory.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

// Two 6000 x 4000 JPEG eye files, written once.
const QString& eyeFile(int seed)
{
    static QTemporaryDir dir;
    static QString names[2];
    QString& name = names[seed - 1];
    if (name.isEmpty()) {
        name = dir.filePath(QStringLiteral("eye%1.jpg").arg(seed));
        if (!photo(seed).save(name, "JPEG", 90))
            name = QStringLiteral("unwritten");
    }
    return name;
}

// Render on a new window after loading a 6000 x 4000 pair from JPEG files: the first click at
// offset (0, 0), the first at (12, -5) and at (30, 7), and one more at (30, 7), each timed from
// the click until its handler is done (the displays then show the anaglyph). With idle:1 the
// window is left idle after the load and after each new offset until its spare rasters are
// prepared, as between a user's clicks; with idle:0 every click comes at once, so that nothing
// is prepared (the window plans once its events have run) and every raster a click does not
// find among those given back is mapped new. The iteration's time is the slowest of its
// renders. Counters: medians of each click (first_ms, offset_ms, offset2_ms, again_ms), the
// slowest render of all (max_ms), the new blocks the four renders had to map (fresh_blocks, an
// iteration's mean: 0 when every raster was prepared), and the resident memory after the
// renders (rss_mb; the bench's own pictures included) with the spare rasters the window keeps
// (spare_mb).
void BM_WindowRender(benchmark::State& state)
{
    ensureApplication();
    setOperationThreads(static_cast<int>(state.range(0)));
    const int threads = operationThreads();
    const bool idle = state.range(1) != 0;
    const QString right = eyeFile(1);
    const QString left = eyeFile(2);
    std::vector<double> first, offset, offset2, again, rss, spare;
    double slowest = 0;
    double fresh = 0;
    for (auto _ : state) {
        releaseSpareRasters();
        auto w = std::make_unique<duoscope>();
        w->show();
        w->loadSourceFile(duoscope::Source::Right, right);
        w->loadSourceFile(duoscope::Source::Left, left);
        if (w->RightImage.toText() != QStringLiteral("eye1.jpg")) {
            state.SkipWithError("the eye files did not load");
            break;
        }
        auto click = [&](const char* x, const char* y) {
            w->xtexta->setText(QLatin1String(x));
            w->ytexta->setText(QLatin1String(y));
            if (idle)
                settle(*w);
            const std::uint64_t before = spareRasterStats().allocated;
            const auto t0 = Clock::now();
            w->RenImagBut_Click();
            const double s = secondsOf(t0);
            fresh += double(spareRasterStats().allocated - before);
            slowest = std::max(slowest, s);
            return s;
        };
        first.push_back(click("0", "0"));
        offset.push_back(click("12", "-5"));
        offset2.push_back(click("30", "7"));
        again.push_back(click("30", "7"));
        state.SetIterationTime(std::max({first.back(), offset.back(), offset2.back(), again.back()}));
        if (idle)
            settle(*w);
        rss.push_back(residentMb());
        spare.push_back(double(spareRasterStats().keptBytes) / (1 << 20));
    }
    setOperationThreads(0);
    state.counters["first_ms"] = median(first) * 1e3;
    state.counters["offset_ms"] = median(offset) * 1e3;
    state.counters["offset2_ms"] = median(offset2) * 1e3;
    state.counters["again_ms"] = median(again) * 1e3;
    state.counters["max_ms"] = slowest * 1e3;
    state.counters["rss_mb"] = median(rss);
    state.counters["spare_mb"] = median(spare);
    state.counters["fresh_blocks"] = fresh / double(std::max<std::size_t>(1, first.size()));
    state.counters["threads_used"] = threads;
}

// Loading a 6000 x 4000 pair from two JPEG files into a new window, as the command line
// names them: both read at once (together:1, loadSourceFiles) or one after the other
// (together:0, loadSourceFile twice). Counter: ms, the median.
void BM_WindowLoadPair(benchmark::State& state)
{
    ensureApplication();
    const bool together = state.range(0) != 0;
    const QString right = eyeFile(1);
    const QString left = eyeFile(2);
    std::vector<double> loads;
    for (auto _ : state) {
        auto w = std::make_unique<duoscope>();
        const auto t0 = Clock::now();
        if (together) {
            w->loadSourceFiles({{duoscope::Source::Right, right}, {duoscope::Source::Left, left}});
        } else {
            w->loadSourceFile(duoscope::Source::Right, right);
            w->loadSourceFile(duoscope::Source::Left, left);
        }
        const double s = secondsOf(t0);
        state.SetIterationTime(s);
        loads.push_back(s);
        if (w->LeftImage.toText() != QStringLiteral("eye2.jpg")) {
            state.SkipWithError("the eye files did not load");
            break;
        }
    }
    state.counters["ms"] = median(loads) * 1e3;
    state.counters["cpus"] = usableCpus();
}

} // namespace

BENCHMARK(BM_WindowLoadPair)
    ->ArgName("together")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRender)
    ->ArgNames({"threads", "idle"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitMain)->Apply(threadArgs);
BENCHMARK(BM_CombineRL)->Apply(threadArgs);
BENCHMARK(BM_CropNow)->Apply(threadArgs);
BENCHMARK(BM_ColourSpectrumReapply)->Apply(threadArgs);
