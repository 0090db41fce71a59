// SPDX-License-Identifier: GPL-3.0-or-later
// Which files of a folder make pairs, as a table of folders and the pairs and problems
// they give.
#include <QTest>

#include "platform/stereo/pairing.h"

using namespace duo;

// Feeds lists of file names to pairFiles and compares the jobs and problems it returns with a
// table, then asks namesSayEyesSwapped and namesSayFoldersSwapped about names given in right, left
// order. Each test slot reads its rows from the _data slot of the same name. The names are plain
// strings, and whether a file's content holds a pair is answered by the row itself. Jobs are
// compared in order, problems as a sorted list.
class tst_Pairing : public QObject {
    Q_OBJECT
private slots:
    void pairs_data();
    void pairs();
    void swappedNames_data();
    void swappedNames();
    void swappedFolders_data();
    void swappedFolders();
};

void tst_Pairing::pairs_data()
{
    QTest::addColumn<QStringList>("files");
    // "name: right | left", one per pair, by name; a stereo file alone has no "| left".
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("problems");  // the files reported
    QTest::addColumn<QStringList>("byContent"); // the files whose content says they hold a pair

    // The last two lists default to empty, so a row that leaves them out also asserts that nothing
    // is reported and that no file holds a pair by content.
    auto row = [](const char* name, QStringList files, QStringList expected, QStringList problems = {},
                  QStringList byContent = {}) { QTest::newRow(name) << files << expected << problems << byContent; };
    row("underscore letters", {"a_L.jpg", "a_R.jpg"}, {"a: a_R.jpg | a_L.jpg"});
    row("bare letters", {"bL.png", "bR.png"}, {"b: bR.png | bL.png"});
    row("dash words", {"c-left.jpg", "c-right.jpg"}, {"c: c-right.jpg | c-left.jpg"});
    // The ending is matched in any case, but the pair's name keeps the case of the files: D stays
    // D.
    row("any case", {"D_l.JPG", "D_r.jpg", "e-LEFT.tif", "e-Right.TIF"},
        {"D: D_r.jpg | D_l.JPG", "e: e-Right.TIF | e-LEFT.tif"});
    row("dot and space separators", {"f.l.bmp", "f.r.bmp", "g left.gif", "g right.gif"},
        {"f: f.r.bmp | f.l.bmp", "g: g right.gif | g left.gif"});
    row("words with underscore", {"h_left.webp", "h_right.webp"}, {"h: h_right.webp | h_left.webp"});
    row("eyes in different formats", {"i_L.png", "i_R.jpg"}, {"i: i_R.jpg | i_L.png"});
    row("stereo files stand alone", {"trip.mpo", "cross.JPS"}, {"cross: cross.JPS", "trip: trip.mpo"});
    row("a .pns stands alone too", {"walk.pns", "hill.PNS", "trip.mpo"},
        {"hill: hill.PNS", "trip: trip.mpo", "walk: walk.pns"});
    row("several pairs, sorted", {"z_R.jpg", "m_L.jpg", "z_L.jpg", "m_R.jpg"},
        {"m: m_R.jpg | m_L.jpg", "z: z_R.jpg | z_L.jpg"});
    // A separator before the ending marks the file as one eye, so a missing partner is a problem
    // and not silence.
    row("a lone eye with a separator is reported", {"k_L.jpg", "n_right.png"}, {}, {"k_L.jpg", "n_right.png"});
    // portal and bar end in l and r, but without a separator, and what is left of them (porta, ba)
    // has no partner.
    row("a lone bare ending is an ordinary name", {"portal.jpg", "bar.jpg", "cat.png"}, {});
    row("other files are ignored", {"notes_L.txt", "notes_R.txt", "README"}, {});
    // Two files claim the left eye of p, so no pair is made and the right eye is reported with
    // them.
    row("two files for one eye", {"p_L.jpg", "p_L.png", "p_R.jpg"}, {}, {"p_L.jpg", "p_L.png", "p_R.jpg"});
    // q.mpo and the pair q_L, q_R would both be named q. The stereo file keeps the name, and the
    // pair is reported once, under its left file.
    row("an output name taken twice", {"q.mpo", "q_L.jpg", "q_R.jpg"}, {"q: q.mpo"}, {"q_L.jpg"});
    // x_L and x_l are the same eye of the same name, so this is again two files for one eye,
    // although their formats differ.
    row("one eye in two cases", {"x_L.jpg", "x_R.jpg", "x_l.png"}, {}, {"x_L.jpg", "x_l.png", "x_R.jpg"});
    row("word beats letter", {"yleft.jpg", "yright.jpg"}, {"y: yright.jpg | yleft.jpg"});
    // xR alone would pass as an ordinary name, but x_L shows that x is a pair's name. The two
    // styles are not joined into a pair; both are reported.
    row("a bare ending beside a lone eye of its name", {"x_L.png", "xR.png"}, {}, {"x_L.png", "xR.png"});
    // The leftover bare ending is reported without costing the complete pair its job.
    row("a bare ending left over beside a pair of its name", {"a_L.jpg", "a_R.jpg", "aR.jpg"}, {"a: a_R.jpg | a_L.jpg"},
        {"aR.jpg"});
    row("a bare ending beside another name stays ordinary", {"portal.jpg", "x_L.png", "x_R.png"},
        {"x: x_R.png | x_L.png"});
    // plain.heic gives neither a job nor a problem, and HEIF files whose content holds no pair can
    // still be the two eyes of one.
    row("a HEIF file with a stereo group stands alone, one without is no pair",
        {"trip.heic", "plain.heic", "x_L.heic", "x_R.heic"}, {"trip: trip.heic", "x: x_R.heic | x_L.heic"}, {},
        {"trip.heic"});
    // Content goes before the name: y_L.heic becomes a job under its whole base name, y_L, which
    // leaves y_R.jpg without a partner.
    row("a stereo HEIF file named as an eye stands alone", {"y_L.heic", "y_R.jpg"}, {"y_L: y_L.heic"}, {"y_R.jpg"},
        {"y_L.heic"});
}

void tst_Pairing::pairs()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, problems);
    QFETCH(QStringList, byContent);
    // Stands in for looking into the file, so the rows need no real pictures.
    const Pairing p = pairFiles(files, [&](const QString& f) { return byContent.contains(f); });
    QStringList got;
    // A stereo file's job carries its path in right, so left is not printed for it.
    for (const PairJob& j : p.jobs)
        got << (j.singleFile() ? QString("%1: %2").arg(j.name, j.right)
                               : QString("%1: %2 | %3").arg(j.name, j.right, j.left));
    // Compared unsorted: the order of the jobs, by name, is part of what is checked.
    QCOMPARE(got, expected);
    QStringList reported;
    for (const PairingProblem& pp : p.problems) {
        QVERIFY2(!pp.reason.isEmpty(), qPrintable(pp.file));
        reported << pp.file;
    }
    // Both sides are sorted because the order of the problems is left open; the rows list them in
    // reading order.
    reported.sort();
    problems.sort();
    QCOMPARE(reported, problems);
}

void tst_Pairing::swappedNames_data()
{
    QTest::addColumn<QString>("right"); // as given in the right eye's place
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("swapped");
    QTest::newRow("words swapped") << "sample_left.jpg"
                                   << "sample_right.jpg" << true;
    // Neither the folder nor the extension counts here, just the base name: x is left in one and
    // right in the other.
    QTest::newRow("letters swapped, other folders") << "/a/x_L.jpg"
                                                    << "/b/x_R.png" << true;
    QTest::newRow("bare letters swapped") << "catL.jpg"
                                          << "catR.jpg" << true;
    QTest::newRow("in their places") << "sample_right.jpg"
                                     << "sample_left.jpg" << false;
    QTest::newRow("names that say nothing") << "one.jpg"
                                            << "two.jpg" << false;
    QTest::newRow("one eye named, the other not") << "x_L.jpg"
                                                  << "other.jpg" << false;
    // Opposite eyes are not enough; what remains without the ending must match too, and a is not
    // b.
    QTest::newRow("eye names of two different pairs") << "a_L.jpg"
                                                      << "b_R.jpg" << false;
    // Both names say left, so exchanging them would put nothing right.
    QTest::newRow("the same name twice") << "/a/x_L.jpg"
                                         << "/b/x_L.jpg" << false;
    // The endings l and r leave porta and rada, which differ, so the names say nothing about eyes.
    QTest::newRow("a bare ending that is part of a word") << "portal.jpg"
                                                          << "radar.jpg" << false;
}

void tst_Pairing::swappedNames()
{
    QFETCH(QString, right);
    QFETCH(QString, left);
    QFETCH(bool, swapped);
    QCOMPARE(namesSayEyesSwapped(right, left), swapped);
}

void tst_Pairing::swappedFolders_data()
{
    QTest::addColumn<QString>("right"); // given as --pairs-right
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("swapped");
    QTest::newRow("letters swapped") << "/shots/rigL"
                                     << "/shots/rigR" << true;
    // The slash at the end must not hide the folder's name, or the last part would be empty and
    // the swap missed.
    QTest::newRow("words swapped, a slash at the end") << "cam-left/"
                                                       << "cam-right/" << true;
    QTest::newRow("in their places") << "/shots/rigR"
                                     << "/shots/rigL" << false;
    QTest::newRow("names that say nothing") << "DCIM/100"
                                            << "DCIM/101" << false;
    // The path ends in .., so it means the folder above L or R, and the eye letter inside it must
    // not count.
    QTest::newRow("the same folder's parent") << "a/L/.."
                                              << "b/R/.." << false;
}

void tst_Pairing::swappedFolders()
{
    QFETCH(QString, right);
    QFETCH(QString, left);
    QFETCH(bool, swapped);
    QCOMPARE(namesSayFoldersSwapped(right, left), swapped);
}

QTEST_GUILESS_MAIN(tst_Pairing)
#include "tst_pairing.moc"
