// SPDX-License-Identifier: GPL-3.0-or-later
// Every file of the MPO fuzzing corpus (the seeds and each input that ever failed the
// fuzzer) goes through the multi-picture index and the pair reading: a "good-" seed gives
// its pair, a "bad-" seed is refused, a "plain-" seed is a JPEG and no stereo file, and
// every file gives either a pair or a reason, never a crash (nor, in the sanitizer build, a
// memory or undefined-behaviour fault).

#include <QDir>
#include <QTest>

#include "platform/formats/picturefile.h"
#include "platform/formats/pictureformat.h"
#include "platform/stereo/mpo.h"
#include "platform/stereo/stereopair.h"

using namespace duo;

class tst_MpoCorpus : public QObject {
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void tst_MpoCorpus::replay_data()
{
    QTest::addColumn<QString>("path");
    // DUO_MPO_CORPUS in the environment replays another folder, such as the fuzzer's working
    // corpus.
    const QDir dir(qEnvironmentVariableIsSet("DUO_MPO_CORPUS") ? qEnvironmentVariable("DUO_MPO_CORPUS")
                                                               : QStringLiteral(DUO_MPO_CORPUS));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // The seeds alone are more than this; fewer means the folder was not found.
    QVERIFY2(files.size() >= 10, qPrintable(dir.absolutePath()));
    for (const QString& f : files)
        QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

void tst_MpoCorpus::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const QString name = QFileInfo(path).fileName();

    const MpoIndex index = readMpoIndex(data);
    const EyePair pair = readMpoData(data, path);
    QCOMPARE(pair.ok(), !pair.left.isEmpty() && !pair.right.isEmpty());
    if (index.ok()) {
        QVERIFY(isMpo(data));
        QVERIFY(index.views >= 2 && index.left >= 0 && index.right >= 0 && index.left != index.right);
        QVERIFY(index.pictures[index.left].isView() && index.pictures[index.right].isView());
        for (const MpoPicture& p : index.pictures)
            QVERIFY(p.offset >= 0 && p.size >= 4 && p.offset + p.size <= data.size());
    } else {
        QVERIFY(index.pictures.isEmpty());
        QVERIFY2(!pair.ok() && pair.message.contains(index.reason), qPrintable(pair.message));
    }
    if (name.startsWith(QLatin1String("good-"))) {
        QVERIFY2(pair.ok(), qPrintable(pair.message));
        QCOMPARE(sniffPictureFormat(data), PictureFormat::Mpo);
        // The file as a pair file agrees with its bytes.
        const EyePair fromFile = loadPairFile(path);
        QVERIFY2(fromFile.ok(), qPrintable(fromFile.message));
        QCOMPARE(fromFile.left.image(), pair.left.image());
        QCOMPARE(fromFile.right.image(), pair.right.image());
    }
    if (name.startsWith(QLatin1String("bad-"))) {
        QVERIFY(!pair.ok());
        QCOMPARE(sniffPictureFormat(data), PictureFormat::Mpo);
        QVERIFY2(!loadPairFile(path).ok(), "a damaged stereo file was read as a pair");
    }
    if (name.startsWith(QLatin1String("plain-"))) {
        QCOMPARE(sniffPictureFormat(data), PictureFormat::Jpeg);
        QVERIFY2(LoadPicture(path).ok(), qPrintable(LoadPicture(path).message));
    }
}

QTEST_GUILESS_MAIN(tst_MpoCorpus)
#include "tst_mpo_corpus.moc"
