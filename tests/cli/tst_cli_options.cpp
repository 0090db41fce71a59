// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's shared values (offsets, chroma sampling, the stereo window) and the
// shared options each name adds to a command's parser.
#include <optional>
#include <utility>

#include <QTest>

#include "cli/options.h"

using namespace duo;
using namespace duo::cli;

// Feeds texts to the value parsers and builds a command's parser from one shared option at a time,
// all within the test's own process. A slot ending in _data fills a table, and the slot of the
// same name without that ending runs once per row, fetching its columns by name. A refusal is an
// empty optional, so a row can demand one just as it demands a value. The types declared here must
// be known to Qt's meta-type system before a column can hold them.
Q_DECLARE_METATYPE(std::optional<ChromaSampling>)
Q_DECLARE_METATYPE(std::optional<StereoWindow>)
Q_DECLARE_METATYPE(duo::cli::SharedOption)

class TestCliOptions : public QObject {
    Q_OBJECT
private slots:
    // Refused rows carry zeros because a row has to fill each column; offset() does not fetch dx
    // and dy when ok is false.
    void offset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::newRow("plain") << "3,-4" << true << 3 << -4;
        QTest::newRow("spaces and signs") << "  +12 , -0 " << true << 12 << 0;
        // 32767 passes with either sign, while the 32768 of the next row spoils the whole text
        // although its second number is fine.
        QTest::newRow("the window's largest offset") << "32767,-32767" << true << 32767 << -32767;
        QTest::newRow("one past it") << "32768,0" << false << 0 << 0;
        QTest::newRow("seven digits") << "1000000,0" << false << 0 << 0;
        QTest::newRow("one number") << "5" << false << 0 << 0;
        QTest::newRow("three numbers") << "1,2,3" << false << 0 << 0;
        QTest::newRow("a fraction") << "1.5,2" << false << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0;
    }
    void offset()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        const auto o = parseOffset(text);
        QCOMPARE(o.has_value(), ok);
        // A failed QCOMPARE leaves the function, so here o is known to agree with ok and may be
        // dereferenced.
        if (ok) {
            QFETCH(int, dx);
            QFETCH(int, dy);
            QCOMPARE(*o, std::make_pair(dx, dy));
        }
    }

    void sampling_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<ChromaSampling>>("expected");
        QTest::newRow("444") << "444" << std::optional(ChromaSampling::S444);
        QTest::newRow("4:2:2") << "4:2:2" << std::optional(ChromaSampling::S422);
        QTest::newRow("420 with spaces") << " 420 " << std::optional(ChromaSampling::S420);
        QTest::newRow("411 is no choice") << "411" << std::optional<ChromaSampling>();
        QTest::newRow("empty") << "" << std::optional<ChromaSampling>();
    }
    void sampling()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<ChromaSampling>, expected);
        QCOMPARE(parseSampling(text), expected);
    }

    void window_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<StereoWindow>>("expected");
        QTest::newRow("near") << "near" << std::optional(StereoWindow::Near);
        // Neither the leading space nor the capital letter may keep the word from matching.
        QTest::newRow("Plane, any case") << " Plane" << std::optional(StereoWindow::Plane);
        QTest::newRow("none") << "NONE" << std::optional(StereoWindow::None);
        QTest::newRow("far is no choice") << "far" << std::optional<StereoWindow>();
    }
    void window()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<StereoWindow>, expected);
        QCOMPARE(parseWindow(text), expected);
    }

    // Each name adds its options and no other; the positionals of PairInput show in the help.
    void sharedOptions_data()
    {
        QTest::addColumn<SharedOption>("option");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("pair input") << SharedOption::PairInput << QStringList{"right", "left"};
        QTest::newRow("output") << SharedOption::Output << QStringList{"o", "output"};
        QTest::newRow("format") << SharedOption::Format << QStringList{"format"};
        QTest::newRow("match colours") << SharedOption::MatchColours << QStringList{"match-colours"};
        // Align brings the window option along, so "window" is expected here as well as in the
        // next row, where it comes without "align".
        QTest::newRow("align with its window") << SharedOption::Align << QStringList{"align", "window"};
        QTest::newRow("window alone") << SharedOption::Window << QStringList{"window"};
        QTest::newRow("quality") << SharedOption::Quality << QStringList{"quality"};
        QTest::newRow("sampling") << SharedOption::Sampling << QStringList{"sampling"};
        QTest::newRow("sampling, eyes apart") << SharedOption::SamplingEyesApart << QStringList{"sampling"};
        QTest::newRow("side by side") << SharedOption::SideBySide << QStringList{"side-by-side"};
        QTest::newRow("strip") << SharedOption::Strip << QStringList{"strip"};
    }
    void sharedOptions()
    {
        QFETCH(SharedOption, option);
        QFETCH(QStringList, names);
        CommandLine cl(QStringLiteral("test"), QStringLiteral("A test."), QStringLiteral("nothing"));
        addSharedOptions(cl, {option});
        // A new shared option's names belong here too: a name missing from this list is not
        // checked for turning up where it should not.
        const QStringList all{"right", "left",   "o",       "output",   "format",       "match-colours",
                              "align", "window", "quality", "sampling", "side-by-side", "strip"};
        // Compares in both directions. For Align, offers("window") must be true and
        // offers("quality") false, so a lost option fails as surely as an extra one.
        for (const QString& n : all)
            QVERIFY2(cl.offers(n) == names.contains(n), qPrintable(n));
        // Positionals are not options that offers() is asked about here, so the help text has to
        // show them.
        QCOMPARE(cl.helpText().contains(QLatin1String("RIGHT")), option == SharedOption::PairInput);
    }

    // The two samplings differ only in their default, which the help tells.
    void samplingDefaults()
    {
        CommandLine apart(QStringLiteral("a"), QStringLiteral("A."), QStringLiteral("nothing"));
        addSharedOptions(apart, {SharedOption::SamplingEyesApart});
        // The first entry of a parsed list is the program's name, so "x" sets no option and
        // value() can give just the default.
        QVERIFY(apart.parser().parse({"x"}));
        QCOMPARE(apart.parser().value(QStringLiteral("sampling")), QStringLiteral("444"));
        CommandLine plain(QStringLiteral("b"), QStringLiteral("B."), QStringLiteral("nothing"));
        addSharedOptions(plain, {SharedOption::Sampling});
        QVERIFY(plain.parser().parse({"x"}));
        QCOMPARE(plain.parser().value(QStringLiteral("sampling")), QStringLiteral("420"));
    }
};

// Runs with a core application, so the test needs no display.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
