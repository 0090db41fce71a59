// Times the main window's picture commands on a 6000 x 4000 picture, each click by its
// handler on a real (offscreen) window: "Split Main", "Combine R/L", "Crop Now" and one
// colour spectrum re-apply. Every iteration times the command and then a memcpy of the
// bytes that the command's steps must move (reads and writes counted as a memcpy of their
// mean, as the operations' benchmark does), interleaved, so that both see the same machine
// state; x_memcpy is the ratio of their sums.
#include <chrono>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "image_fun/image_fun.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"
#include "workspace/duoscope.h"

namespace {

using namespace duo;
using Clock = std::chrono::steady_clock;

constexpr int W = 6000;
constexpr int H = 4000;
// One picture's raster, P in the counts below.
constexpr std::size_t P = std::size_t{W} * H * 4;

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

QImage photo(int seed)
{
    QImage img(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < W; ++x)
            line[x] = 0xff000000u | (static_cast<unsigned>(x * 7 + seed) & 0xffu) << 16
                      | (static_cast<unsigned>(y * 3 + x) & 0xffu) << 8 | (static_cast<unsigned>(x ^ y) & 0xffu);
    }
    return img;
}

// A memcpy of n bytes through two picture-sized buffers that were written before (the
// commands reuse their rasters too), a picture at a time.
class MemcpyReference {
public:
    MemcpyReference() : from_(new char[P]), to_(new char[P])
    {
        std::memset(from_.get(), 1, P);
        std::memset(to_.get(), 2, P);
    }
    double seconds(std::size_t bytes)
    {
        const auto t0 = Clock::now();
        while (bytes > 0) {
            const std::size_t n = std::min(bytes, P);
            std::memcpy(to_.get(), from_.get(), n);
            benchmark::ClobberMemory();
            bytes -= n;
        }
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }

private:
    std::unique_ptr<char[]> from_, to_;
};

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

// Runs prepare (untimed), the command and the memcpy reference in every iteration.
template <class Prepare, class Command>
void measure(benchmark::State& state, std::size_t bytesMoved, Prepare prepare, Command command)
{
    SetPixelThreads(static_cast<int>(state.range(0)));
    MemcpyReference reference;
    // One untimed click first: the first rasters cost page faults that later clicks reuse.
    prepare();
    command();
    double commandTotal = 0;
    double memcpyTotal = 0;
    for (auto _ : state) {
        prepare();
        const auto t0 = Clock::now();
        command();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        commandTotal += s;
        memcpyTotal += reference.seconds(bytesMoved);
    }
    SetPixelThreads(0);
    state.counters["x_memcpy"] = commandTotal / memcpyTotal;
    state.counters["threads_used"] = state.range(0) == 0 ? PixelThreads() : state.range(0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytesMoved * 2));
}

// A side-by-side 6000 x 4000 picture in the main display, its channels in the colour boxes.
// Moved: four half splits (the picture and its three channels), each reading and writing
// about P; and iCenter, given the empty picture, painted over at its size P: 4P + P / 2.
void BM_SplitMain(benchmark::State& state)
{
    ensureApplication();
    duoscope w;
    const Picture pair(photo(1));
    loadCentre(w, pair);
    measure(state, 4 * P + P / 2, [&] { w.MainImage1->setPicture(pair); }, [&] { w.splitimagebut_Click(); });
}

// The two halves of a split 6000 x 4000 picture side by side again. Moved: the first merge
// reads the right half (P / 2) and writes the widened main surface (P); the second reads
// the left half and writes it again; the third reads both and writes the sum: reads 3P,
// writes 3P.
void BM_CombineRL(benchmark::State& state)
{
    ensureApplication();
    duoscope w;
    loadCentre(w, Picture(photo(1)));
    w.splitimagebut_Click();
    const Picture main = w.IMainImage.picture();
    w.ytexta->setText(QStringLiteral("3"));
    measure(state, 3 * P, [&] { w.IMainImage.setPicture(main); }, [&] { w.Savetwo_Click(); });
}

// Both 6000 x 4000 eyes cut to (500, 400)-(5499, 3399), the left one moved by (12, -5),
// and split into channels again. C = the cut's raster (4996 x 2996): each cut reads and
// writes C, each split reads C and writes 3C: 6C.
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
    measure(state, 6 * c,
            [&] {
                w.IrightImage.setPicture(right);
                w.IleftImage.setPicture(left);
            },
            [&] { w.cropit_Click(); });
}

// One tick of Timer1 with a slider moved: the shift reads three channels and writes the
// main surface: reads 3P, writes P, a memcpy of 2P.
void BM_ColourSpectrumReapply(benchmark::State& state)
{
    ensureApplication();
    duoscope w;
    loadCentre(w, Picture(photo(1)));
    int level = 20;
    measure(state, 2 * P, [&] { w.Slider1->setValue(level = 41 - level); }, [&] { w.Timer1_Timer(); });
}

void threadArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_SplitMain)->Apply(threadArgs);
BENCHMARK(BM_CombineRL)->Apply(threadArgs);
BENCHMARK(BM_CropNow)->Apply(threadArgs);
BENCHMARK(BM_ColourSpectrumReapply)->Apply(threadArgs);
