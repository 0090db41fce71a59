// SPDX-License-Identifier: GPL-3.0-or-later
// The stereo alignment on synthetic scenes whose correspondences are known: the roll, scale
// and vertical shift of one eye found and removed, the frame kept, the stereo window placed,
// and pairs without enough in common refused.
#include <algorithm>
#include <cmath>

#include <QTest>

#include "image_fun/stereo_align.h"
#include "tests/support/stereo_scene.h"

using namespace duo;
using namespace duo::test;

namespace {

double percentileOf(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1) + 0.5)];
}

// The true horizontal parallax, in the aligned pictures, of what the right eye shows at p.
double alignedParallax(const StereoScene& s, const StereoAlignment& a, QPointF p)
{
    return a.rightMap.map(p).x() - a.leftMap.map(s.leftOf(p)).x();
}

} // namespace

class tst_StereoAlign : public QObject {
    Q_OBJECT
private slots:
    void knownMoves_data();
    void knownMoves();
    void keystoneBeyondLimit();
    void alignedPictures_data();
    void alignedPictures();
    void window_data();
    void window();
    void refused_data();
    void refused();
    void repeatable_data();
    void repeatable();
};

void tst_StereoAlign::knownMoves_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<int>("width"); // 640 x 480, or a 3:2 frame larger than the working size
    // A keystone on top: how much taller one side of the left eye is than the other, in per
    // cent, across (gx) and down (gy).
    QTest::addColumn<double>("keystoneAcross");
    QTest::addColumn<double>("keystoneDown");
    QTest::addColumn<bool>("rectified"); // the similarity leaves more than half a pixel
    QTest::newRow("already aligned") << 0.0 << 1.0 << 0.0 << 0.0 << 640 << 0.0 << 0.0 << false;
    QTest::newRow("rolled 3 degrees") << 3.0 << 1.0 << 0.0 << 0.0 << 640 << 0.0 << 0.0 << false;
    QTest::newRow("rolled -2 degrees") << -2.0 << 1.0 << 0.0 << 0.0 << 640 << 0.0 << 0.0 << false;
    QTest::newRow("5 % larger") << 0.0 << 1.05 << 0.0 << 0.0 << 640 << 0.0 << 0.0 << false;
    QTest::newRow("4 % smaller") << 0.0 << 0.96 << 0.0 << 0.0 << 640 << 0.0 << 0.0 << false;
    QTest::newRow("20 px lower") << 0.0 << 1.0 << 6.0 << 20.0 << 640 << 0.0 << 0.0 << false;
    QTest::newRow("15 px higher") << 0.0 << 1.0 << -4.0 << -15.0 << 640 << 0.0 << 0.0 << false;
    QTest::newRow("rolled, larger and lower") << 1.5 << 1.03 << 3.0 << 10.0 << 640 << 0.0 << 0.0 << false;
    QTest::newRow("rolled, smaller and higher") << -1.0 << 0.98 << -2.0 << -8.0 << 640 << 0.0 << 0.0 << false;
    QTest::newRow("a quarter degree, half a pixel") << 0.25 << 1.0 << 0.0 << 0.5 << 640 << 0.0 << 0.0 << false;
    // Found on reduced copies, refined at full resolution.
    QTest::newRow("large, rolled and lower") << 2.0 << 1.0 << 0.0 << 4.0 << 2100 << 0.0 << 0.0 << false;
    QTest::newRow("large, larger and higher") << -0.5 << 1.04 << 1.0 << -6.0 << 2100 << 0.0 << 0.0 << false;
    // A keystone: rectified where the similarity leaves more than half a pixel of vertical
    // parallax at the matches; the smallest one leaves less and is not.
    QTest::newRow("keystone 2 % across") << 0.0 << 1.0 << 0.0 << 0.0 << 640 << 2.0 << 0.0 << true;
    QTest::newRow("keystone -1.5 % across") << 0.0 << 1.0 << 0.0 << 0.0 << 640 << -1.5 << 0.0 << true;
    QTest::newRow("keystone 1 % down, rolled") << 1.0 << 1.0 << 0.0 << 3.0 << 640 << 0.0 << 1.0 << true;
    QTest::newRow("keystone both ways, rolled, larger and lower")
        << -1.5 << 1.03 << 4.0 << 8.0 << 640 << 1.2 << -0.8 << true;
    QTest::newRow("keystone 0.5 % across, rolled") << 2.0 << 1.0 << 0.0 << 0.0 << 640 << 0.5 << 0.0 << false;
    QTest::newRow("large, keystone 1.5 % across, rolled and higher")
        << 1.0 << 0.98 << 2.0 << -5.0 << 2100 << 1.5 << 0.0 << true;
}

void tst_StereoAlign::knownMoves()
{
    QFETCH(double, degrees);
    QFETCH(double, scale);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(int, width);
    QFETCH(double, keystoneAcross);
    QFETCH(double, keystoneDown);
    QFETCH(bool, rectified);
    const EyeMove move{degrees, scale, dx, dy, keystoneAcross / 100 / 640, keystoneDown / 100 / 480};
    const StereoScene scene =
        width == 640 ? layeredScene(move) : enlarged(layeredScene(move), width, width * 2 / 3, 2.5);
    const StereoAlignment a = estimateStereoAlignment(scene.right(), scene.left(), StereoWindow::None);
    QVERIFY2(a.ok(), qPrintable(a.reason));

    // The model: the left eye's move undone, its keystone too where it needs one.
    const double keystone = std::max(std::abs(keystoneAcross), std::abs(keystoneDown)) / 100;
    QCOMPARE(a.rectified, rectified);
    if (rectified)
        QVERIFY2(std::abs(a.keystone - keystone) < 0.001, qPrintable(QString::number(a.keystone)));
    else
        QCOMPARE(a.keystone, 0.0);
    // At the centre a keystone changes the similarity a little when the eye is also moved.
    const double tolerance = keystone > 0 ? 4 : 1;
    QVERIFY2(std::abs(a.rotationDegrees + degrees) < 0.03 * tolerance, qPrintable(QString::number(a.rotationDegrees)));
    QVERIFY2(std::abs(a.scale * scale - 1) < 0.001 * tolerance, qPrintable(QString::number(a.scale)));
    const QPointF c = scene.centre();
    const double trueShift = scene.leftMove.unmap(c, c).y() - c.y();
    QVERIFY2(std::abs(a.verticalShift - trueShift) < 0.2,
             qPrintable(QString("%1 for %2").arg(a.verticalShift).arg(trueShift)));

    // The vertical parallax truly left at the matches, and over the whole frame.
    QVERIFY(a.matches.size() >= 100);
    std::vector<double> vertical;
    for (const StereoMatch& m : a.matches)
        vertical.push_back(std::abs(a.rightMap.map(m.right).y() - a.leftMap.map(scene.leftOf(m.right)).y()));
    const double within = double(std::count_if(vertical.begin(), vertical.end(), [](double v) { return v <= 1; }))
        / double(vertical.size());
    QVERIFY2(percentileOf(vertical, 0.5) <= 0.3, qPrintable(QString::number(percentileOf(vertical, 0.5))));
    QVERIFY2(percentileOf(vertical, 0.95) <= 1.0, qPrintable(QString::number(percentileOf(vertical, 0.95))));
    QVERIFY(within >= 0.9);
    double worst = 0;
    for (int y = 0; y < scene.height; y += scene.height / 12)
        for (int x = 0; x < scene.width; x += scene.width / 16) {
            const QPointF p(x, y);
            worst = std::max(worst, std::abs(a.rightMap.map(p).y() - a.leftMap.map(scene.leftOf(p)).y()));
        }
    // A keystone it leaves bends the frame's edges by less than a pixel.
    const double worstAllowed = keystone == 0 ? 0.1 : rectified ? 0.25 : 1.0;
    QVERIFY2(worst <= worstAllowed, qPrintable(QString::number(worst)));

    // The figures it reports of its matches.
    QVERIFY2(a.residualMedian <= 0.3, qPrintable(QString::number(a.residualMedian)));
    QVERIFY2(a.residual95 <= 1.0, qPrintable(QString::number(a.residual95)));
    QVERIFY(a.withinOnePixel >= 0.9);
    QVERIFY2(a.keptShare >= 0.85, qPrintable(QString::number(a.keptShare)));
    QCOMPARE(a.keptShare, double(a.outputSize.width()) * a.outputSize.height() / (scene.width * scene.height));

    // With the parallax kept as shot, an aligned pair stays where it was.
    if (degrees == 0 && scale == 1 && dx == 0 && dy == 0 && keystone == 0) {
        for (const QPointF p : {QPointF(0, 0), QPointF(scene.width - 1, 0), QPointF(0, scene.height - 1),
                                QPointF(scene.width - 1, scene.height - 1), c}) {
            const QPointF d = a.leftMap.map(p) - a.rightMap.map(p);
            QVERIFY2(std::hypot(d.x(), d.y()) <= 0.1, qPrintable(QString("%1,%2").arg(d.x()).arg(d.y())));
        }
    }
}

void tst_StereoAlign::keystoneBeyondLimit()
{
    // A keystone that would distort the left eye visibly is not applied: the similarity
    // stands, and its figures say how much vertical parallax is left.
    const StereoScene scene = layeredScene({1, 1, 0, 2, 0.08 / 640, 0});
    const StereoAlignment a = estimateStereoAlignment(scene.right(), scene.left(), StereoWindow::None);
    QVERIFY2(a.ok(), qPrintable(a.reason));
    QVERIFY(!a.rectified);
    QCOMPARE(a.keystone, 0.0);
    QVERIFY(a.leftMap.isAffine());
    QVERIFY2(a.residual95 > 0.5, qPrintable(QString::number(a.residual95)));
}

void tst_StereoAlign::alignedPictures_data()
{
    QTest::addColumn<double>("keystone");
    QTest::newRow("similarity") << 0.0;
    QTest::newRow("rectified") << 2.0;
}

void tst_StereoAlign::alignedPictures()
{
    // The pictures are the eyes resampled by the maps: the right one cropped to whole
    // pixels, the left one's pixels where its map puts them, through the keystone too.
    QFETCH(double, keystone);
    const StereoScene scene = layeredScene({2, 1.02, 3, 7, keystone / 100 / 640, 0});
    const QImage right = scene.right(), left = scene.left();
    const StereoAlignment a = estimateStereoAlignment(right, left, StereoWindow::Near);
    QVERIFY2(a.ok(), qPrintable(a.reason));
    QCOMPARE(a.rectified, keystone > 0);
    const AlignedPair out = applyStereoAlignment(right, left, a);
    QVERIFY2(out.ok(), qPrintable(out.reason));
    QCOMPARE(out.right.size(), a.outputSize);
    QCOMPARE(out.left.size(), a.outputSize);
    const QPointF origin = a.rightMap.inverted().map(QPointF(0, 0));
    QCOMPARE(out.right, right.copy(int(origin.x()), int(origin.y()), a.outputSize.width(), a.outputSize.height()));
    const ProjectiveMap back = a.leftMap.inverted();
    int checked = 0;
    for (int y = 5; y < a.outputSize.height(); y += 37)
        for (int x = 5; x < a.outputSize.width(); x += 41) {
            // Nearest-pixel truth from the texture: bilinear resampling stays close to it.
            const QPointF q = back.map(QPointF(x, y));
            const QRgb want = left.pixel(int(std::lround(q.x())), int(std::lround(q.y())));
            const QRgb got = out.left.pixel(x, y);
            const QRgb around[] = {left.pixel(int(q.x()), int(q.y())), left.pixel(int(q.x()) + 1, int(q.y())),
                                   left.pixel(int(q.x()), int(q.y()) + 1), left.pixel(int(q.x()) + 1, int(q.y()) + 1)};
            const int lo = std::min({qRed(around[0]), qRed(around[1]), qRed(around[2]), qRed(around[3])});
            const int hi = std::max({qRed(around[0]), qRed(around[1]), qRed(around[2]), qRed(around[3])});
            QVERIFY2(qRed(got) >= lo - 1 && qRed(got) <= hi + 1,
                     qPrintable(QString("%1,%2: %3 not within %4..%5 (%6)")
                                    .arg(x)
                                    .arg(y)
                                    .arg(qRed(got))
                                    .arg(lo)
                                    .arg(hi)
                                    .arg(qRed(want))));
            ++checked;
        }
    QVERIFY(checked > 50);
}

void tst_StereoAlign::window_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<double>("nearParallax");
    QTest::addColumn<double>("midParallax");
    QTest::addColumn<double>("backParallax");
    // Layers at parallax -12 (near box), 2 (middle box) and 8 (background), as shot.
    QTest::newRow("near: the near box at the screen") << int(StereoWindow::Near) << 0.0 << 14.0 << 20.0;
    QTest::newRow("plane: the background at the screen") << int(StereoWindow::Plane) << -20.0 << -6.0 << 0.0;
    QTest::newRow("none: as shot") << int(StereoWindow::None) << -12.0 << 2.0 << 8.0;
}

void tst_StereoAlign::window()
{
    QFETCH(int, window);
    QFETCH(double, nearParallax);
    QFETCH(double, midParallax);
    QFETCH(double, backParallax);
    // A rolled left eye too: the window is placed in the aligned pictures.
    const StereoScene scene = layeredScene({1, 1, 0, 3});
    const StereoAlignment a = estimateStereoAlignment(scene.right(), scene.left(), StereoWindow(window));
    QVERIFY2(a.ok(), qPrintable(a.reason));
    const double nearGot = alignedParallax(scene, a, QPointF(165, 165));
    const double midGot = alignedParallax(scene, a, QPointF(460, 310));
    const double backGot = alignedParallax(scene, a, QPointF(600, 40));
    const QString got = QString("%1 %2 %3").arg(nearGot).arg(midGot).arg(backGot);
    QVERIFY2(std::abs(nearGot - nearParallax) <= 0.5, qPrintable(got));
    QVERIFY2(std::abs(midGot - midParallax) <= 0.5, qPrintable(got));
    QVERIFY2(std::abs(backGot - backParallax) <= 0.5, qPrintable(got));
    // The reported range spans the scene's depths.
    QVERIFY2(std::abs(a.disparityLow - nearParallax) <= 1 && std::abs(a.disparityHigh - backParallax) <= 1,
             qPrintable(QString("%1 to %2").arg(a.disparityLow).arg(a.disparityHigh)));
    // The window's offset is the translation at the centre, which lies on the background.
    const QPointF c = scene.centre();
    const QPointF seen = a.leftMap.inverted().map(a.rightMap.map(c)) - c;
    QCOMPARE(a.offset, QPoint(int(std::lround(seen.x())), int(std::lround(seen.y()))));
}

void tst_StereoAlign::refused_data()
{
    QTest::addColumn<QImage>("right");
    QTest::addColumn<QImage>("left");
    const StereoScene scene = layeredScene();
    QImage flat(640, 480, QImage::Format_RGB32);
    flat.fill(qRgb(120, 130, 140));
    QImage sky(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < sky.height(); ++y)
        for (int x = 0; x < sky.width(); ++x)
            sky.setPixel(x, y, qRgb(80 + y / 8, 120 + y / 6, 200 + x / 20));
    StereoScene other = layeredScene();
    for (SceneLayer& l : other.layers)
        l.seed += 100;
    QTest::newRow("flat wall") << flat << flat;
    QTest::newRow("sky") << sky << sky;
    QTest::newRow("one eye flat") << scene.right() << flat;
    QTest::newRow("unrelated pictures") << scene.right() << other.left();
    QTest::newRow("too small") << QImage(scene.right().copy(0, 0, 40, 40)) << QImage(scene.left().copy(0, 0, 40, 40));
}

void tst_StereoAlign::refused()
{
    QFETCH(QImage, right);
    QFETCH(QImage, left);
    const StereoAlignment a = estimateStereoAlignment(right, left);
    QVERIFY(!a.ok());
    if (right.width() >= 64)
        QCOMPARE(a.reason, QString::fromLatin1(TooLittleInCommon));
    else
        QVERIFY2(a.reason.contains("too small"), qPrintable(a.reason));
}

void tst_StereoAlign::repeatable_data()
{
    QTest::addColumn<double>("keystone");
    QTest::newRow("similarity") << 0.0;
    QTest::newRow("rectified") << 1.5;
}

void tst_StereoAlign::repeatable()
{
    QFETCH(double, keystone);
    const StereoScene scene = layeredScene({1.2, 1.01, 2, 5, keystone / 100 / 640, 0});
    const QImage right = scene.right(), left = scene.left();
    const StereoAlignment a = estimateStereoAlignment(right, left);
    const StereoAlignment b = estimateStereoAlignment(right, left);
    QVERIFY(a.ok());
    QCOMPARE(a.rectified, keystone > 0);
    QCOMPARE(a.matches.size(), b.matches.size());
    QCOMPARE(a.leftMap.m02, b.leftMap.m02);
    QCOMPARE(a.leftMap.m10, b.leftMap.m10);
    QCOMPARE(a.leftMap.m12, b.leftMap.m12);
    QCOMPARE(a.leftMap.m20, b.leftMap.m20);
    QCOMPARE(a.leftMap.m21, b.leftMap.m21);
    QCOMPARE(a.outputSize, b.outputSize);
    QCOMPARE(a.residual95, b.residual95);
}

QTEST_GUILESS_MAIN(tst_StereoAlign)
#include "tst_stereo_align.moc"
