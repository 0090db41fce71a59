// Times the main window's picture commands on a 6000 x 4000 picture, each click by its
// handler on a real (offscreen) window: "Split Main", "Combine R/L", "Crop Now" and one
// colour spectrum re-apply, against a memcpy of the bytes that the command's steps must move
// (bench_support.h says how).
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "bench/bench_support.h"
#include "image_fun/image_fun.h"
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
// halves written.
void BM_SplitMain(benchmark::State& state)
{
    ensureApplication();
    duoscope w;
    const Picture pair(photo(1));
    loadCentre(w, pair);
    measure(
        state, 4 * P + P / 2, {2, 8, P / 2}, [&] { w.MainImage1->setPicture(pair); }, [&] { w.splitimagebut_Click(); });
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

} // namespace

BENCHMARK(BM_SplitMain)->Apply(threadArgs);
BENCHMARK(BM_CombineRL)->Apply(threadArgs);
BENCHMARK(BM_CropNow)->Apply(threadArgs);
BENCHMARK(BM_ColourSpectrumReapply)->Apply(threadArgs);
