// SPDX-License-Identifier: GPL-3.0-or-later
// The spare rasters bound by a plan of what the next command takes, and their preparation
// on a background thread: what the pool keeps, that prepared blocks serve the takes, that a
// take never waits for the preparation, and that stopping it is clean.
#include <chrono>
#include <thread>

#include <QTest>

#include "platform/picture/raster_alloc.h"

using namespace duo;

namespace {

// Large rasters of about 2, 4 and 8 MB (each a pooled block).
const QSize Two(1024, 512);
const QSize Four(1024, 1024);
const QSize Eight(2048, 1024);

constexpr std::size_t MB = std::size_t{1} << 20;

// Until the preparation is through; false when it still runs after a minute.
bool preparationEnds()
{
    for (int i = 0; i < 60000 && preparingSpareRasters(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !preparingSpareRasters();
}

} // namespace

class tst_SparePlan : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        dropSpareRasterPlan();
        releaseSpareRasters();
    }
    void cleanup()
    {
        stopPreparingSpareRasters();
        dropSpareRasterPlan();
        releaseSpareRasters();
    }

    void preparesWhatThePlanNames_data();
    void preparesWhatThePlanNames();
    void releasedBlocksStayWithinThePlan();
    void aNewPlanFreesWhatItDoesNotName();
    void preparedBlocksServeTheTakes();
    void takesDuringThePreparationAreServed();
    void stoppingEndsThePreparation();
    void withoutAPlanTheFixedBoundHolds();
    void countsWhatTheWorkNeeds_data();
    void countsWhatTheWorkNeeds();
};

void tst_SparePlan::preparesWhatThePlanNames_data()
{
    QTest::addColumn<QList<QSize>>("plan");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<std::size_t>("bytes");
    QTest::newRow("nothing") << QList<QSize>{} << 0 << std::size_t{0};
    QTest::newRow("one") << QList<QSize>{Four} << 1 << 4 * MB;
    QTest::newRow("two alike") << QList<QSize>{Four, Four} << 2 << 8 * MB;
    QTest::newRow("sizes mixed") << QList<QSize>{Two, Eight, Four} << 3 << 14 * MB;
    // Small rasters are ordinary images, and sizes that no raster can have are none.
    QTest::newRow("small ones left out") << QList<QSize>{QSize(100, 100), Two, QSize(0, 5)} << 1 << 2 * MB;
    QTest::newRow("beyond the pixel limit") << QList<QSize>{QSize(20000, 20000)} << 0 << std::size_t{0};
    // An odd size takes whole 2 MB pages.
    QTest::newRow("rounded up") << QList<QSize>{QSize(1000, 700)} << 1 << 4 * MB;
}

void tst_SparePlan::preparesWhatThePlanNames()
{
    QFETCH(QList<QSize>, plan);
    QFETCH(int, blocks);
    QFETCH(std::size_t, bytes);
    const std::uint64_t before = spareRasterStats().prepared;
    planSpareRasters(std::vector<QSize>(plan.begin(), plan.end()));
    QVERIFY(preparationEnds());
    const SpareRasterStats s = spareRasterStats();
    QVERIFY(s.planned);
    QCOMPARE(s.plannedBytes, bytes);
    QCOMPARE(int(s.keptBlocks), blocks);
    QCOMPARE(s.keptBytes, bytes);
    QCOMPARE(int(s.prepared - before), blocks);
    // Planned again, nothing is missing: nothing more is made.
    planSpareRasters(std::vector<QSize>(plan.begin(), plan.end()));
    QVERIFY(preparationEnds());
    QCOMPARE(int(spareRasterStats().prepared - before), blocks);
    QCOMPARE(int(spareRasterStats().keptBlocks), blocks);
}

void tst_SparePlan::releasedBlocksStayWithinThePlan()
{
    planSpareRasters({Four, Four});
    QVERIFY(preparationEnds());
    {
        // Four more rasters of the planned size come back: the pool keeps no more than the
        // plan's bytes (and an eighth).
        std::vector<QImage> more;
        for (int i = 0; i < 6; ++i)
            more.push_back(takeSpareRaster(Four.width(), Four.height()));
        for (const QImage& img : more)
            QVERIFY(!img.isNull());
    }
    const SpareRasterStats s = spareRasterStats();
    QCOMPARE(s.plannedBytes, 8 * MB);
    QVERIFY2(s.keptBytes <= s.plannedBytes + s.plannedBytes / 8, qPrintable(QString::number(s.keptBytes)));
    QCOMPARE(int(s.keptBlocks), 2);
    // A block larger than the whole plan is never kept.
    {
        const QImage big = takeSpareRaster(Eight.width(), Eight.height() * 2);
    }
    QCOMPARE(spareRasterStats().keptBytes, s.keptBytes);
}

void tst_SparePlan::aNewPlanFreesWhatItDoesNotName()
{
    planSpareRasters({Eight, Four, Two});
    QVERIFY(preparationEnds());
    QCOMPARE(spareRasterStats().keptBytes, 14 * MB);
    // Only the 4 MB block serves the new plan's raster (an 8 MB one would waste half).
    planSpareRasters({Four});
    QCOMPARE(spareRasterStats().keptBytes, 4 * MB);
    QVERIFY(preparationEnds());
    QCOMPARE(spareRasterStats().keptBytes, 4 * MB);
    planSpareRasters({});
    QCOMPARE(spareRasterStats().keptBlocks, std::size_t{0});
    // With nothing planned, a released block is freed at once.
    {
        const QImage img = takeSpareRaster(Four.width(), Four.height());
    }
    QCOMPARE(spareRasterStats().keptBlocks, std::size_t{0});
}

void tst_SparePlan::preparedBlocksServeTheTakes()
{
    planSpareRasters({Eight, Four});
    QVERIFY(preparationEnds());
    const SpareRasterStats before = spareRasterStats();
    QImage a = takeSpareRaster(Four.width(), Four.height());
    QImage b = takeSpareRaster(Eight.width(), Eight.height());
    QVERIFY(!a.isNull() && !b.isNull());
    const SpareRasterStats after = spareRasterStats();
    QCOMPARE(after.allocated, before.allocated);
    QCOMPARE(after.reused, before.reused + 2);
    QCOMPARE(after.keptBlocks, std::size_t{0});
    // The prepared pages are written, and the rasters are the caller's to write.
    a.fill(0xff345678u);
    b.fill(0xffbcdef0u);
    QCOMPARE(reinterpret_cast<const QRgb*>(a.constScanLine(a.height() - 1))[a.width() - 1], 0xff345678u);
    QCOMPARE(reinterpret_cast<const QRgb*>(b.constScanLine(b.height() - 1))[b.width() - 1], 0xffbcdef0u);
}

void tst_SparePlan::takesDuringThePreparationAreServed()
{
    // Rasters asked for while the preparation is at work are had at once, prepared or new;
    // afterwards the pool still holds no more than the plan.
    std::vector<QSize> plan(8, Eight);
    for (int round = 0; round < 3; ++round) {
        planSpareRasters(plan);
        std::vector<QImage> taken;
        for (int i = 0; i < 6; ++i) {
            taken.push_back(takeSpareRaster(Eight.width(), Eight.height()));
            QVERIFY(!taken.back().isNull());
            taken.back().fill(QRgb(0xff000000u | unsigned(i)));
        }
        for (int i = 0; i < 6; ++i)
            QCOMPARE(reinterpret_cast<const QRgb*>(taken[std::size_t(i)].constBits())[0],
                     QRgb(0xff000000u | unsigned(i)));
        taken.clear();
        QVERIFY(preparationEnds());
        const SpareRasterStats s = spareRasterStats();
        QVERIFY(s.keptBytes <= s.plannedBytes + s.plannedBytes / 8);
    }
}

void tst_SparePlan::stoppingEndsThePreparation()
{
    std::vector<QSize> plan(16, Eight);
    planSpareRasters(plan);
    stopPreparingSpareRasters();
    QVERIFY(!preparingSpareRasters());
    const SpareRasterStats stopped = spareRasterStats();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QCOMPARE(spareRasterStats().prepared, stopped.prepared);
    QCOMPARE(spareRasterStats().keptBlocks, stopped.keptBlocks);
    // A later plan starts it again and completes.
    planSpareRasters({Four});
    QVERIFY(preparationEnds());
    QCOMPARE(spareRasterStats().keptBytes, 4 * MB);
}

void tst_SparePlan::withoutAPlanTheFixedBoundHolds()
{
    planSpareRasters({});
    dropSpareRasterPlan();
    QVERIFY(!spareRasterStats().planned);
    {
        std::vector<QImage> some;
        for (int i = 0; i < 3; ++i)
            some.push_back(takeSpareRaster(Four.width(), Four.height()));
    }
    QCOMPARE(spareRasterStats().keptBlocks, std::size_t{3});
}

void tst_SparePlan::countsWhatTheWorkNeeds_data()
{
    // "+" takes a large raster, "-" lets the oldest one still held go, "." lets go of a
    // raster taken before the count began.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("needed");
    QTest::newRow("nothing") << "" << 0;
    QTest::newRow("two held at once") << "++" << 2;
    QTest::newRow("one after the other") << "+-+-+" << 1;
    QTest::newRow("the first back before the third") << "++-+" << 2;
    QTest::newRow("an older raster let go serves") << ".+" << 0;
    QTest::newRow("let go after it was needed") << "+." << 1;
}

void tst_SparePlan::countsWhatTheWorkNeeds()
{
    QFETCH(QString, steps);
    QFETCH(int, needed);
    QImage older = takeSpareRaster(Four.width(), Four.height());
    std::vector<QImage> held;
    beginSpareRasterCount();
    for (const QChar step : steps) {
        if (step == QLatin1Char('+'))
            held.push_back(takeSpareRaster(Four.width(), Four.height()));
        else if (step == QLatin1Char('-'))
            held.erase(held.begin());
        else
            older = QImage();
    }
    QCOMPARE(endSpareRasterCount(), needed);
    // A count inside another is part of it.
    beginSpareRasterCount();
    beginSpareRasterCount();
    const QImage one = takeSpareRaster(Four.width(), Four.height());
    QCOMPARE(endSpareRasterCount(), -1);
    QCOMPARE(endSpareRasterCount(), 1);
    QCOMPARE(endSpareRasterCount(), -1);
}

QTEST_APPLESS_MAIN(tst_SparePlan)
#include "tst_spare_plan.moc"
