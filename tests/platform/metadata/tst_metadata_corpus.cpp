// SPDX-License-Identifier: GPL-3.0-or-later
// Every file of the metadata fuzzing corpus (the seeds and each input that ever failed the
// fuzzer) goes through what the fuzzer asks of it (fuzz/metadata_round.h): a "good-" seed
// keeps all of its metadata, a "bad-" seed has a damaged part left out, and no file breaks a
// promise of the checks or crashes (nor, in the sanitizer build, makes a memory or
// undefined-behaviour fault).

#include <QDir>
#include <QTest>

#include "fuzz/metadata_round.h"
#include "platform/metadata/metadata.h"

using namespace duo;

class tst_MetadataCorpus : public QObject {
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void tst_MetadataCorpus::replay_data()
{
    QTest::addColumn<QString>("path");
    // DUO_METADATA_CORPUS in the environment replays another folder, such as the fuzzer's
    // working corpus.
    const QDir dir(qEnvironmentVariableIsSet("DUO_METADATA_CORPUS") ? qEnvironmentVariable("DUO_METADATA_CORPUS")
                                                                    : QStringLiteral(DUO_METADATA_CORPUS));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // The seeds alone are more than this; fewer means the folder was not found.
    QVERIFY2(files.size() >= 15, qPrintable(dir.absolutePath()));
    for (const QString& f : files)
        QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

void tst_MetadataCorpus::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const QString name = QFileInfo(path).fileName();
    const QString problem = fuzz::metadataRoundProblem(data);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const PictureMetadata read = readMetadata(data);
    const CheckedMetadata c = checkMetadata(read);
    if (name.startsWith(QLatin1String("good-"))) {
        QVERIFY(!read.exif.isEmpty() && !read.xmp.isEmpty() && !read.icc.isEmpty());
        QVERIFY(!c.damaged.any());
    }
    if (name.startsWith(QLatin1String("bad-")))
        QVERIFY(c.damaged.any());
    if (name.startsWith(QLatin1String("part-"))) {
        QVERIFY(read.isEmpty());
        QVERIFY(isSoundExif(data) || isSoundIcc(data) || isSoundXmp(data));
    }
}

QTEST_GUILESS_MAIN(tst_MetadataCorpus)
#include "tst_metadata_corpus.moc"
