// SPDX-License-Identifier: GPL-3.0-or-later
// Every file of the fuzzing corpus, the seeds and each input that ever crashed the player,
// goes through renderWmf and LoadPicture: each must give a picture or an error, never a
// crash (and, in the sanitizer build, no memory or undefined-behaviour fault); a "good-"
// seed must give its picture. It runs with a GUI application, as the program does, so that
// text records are drawn too.

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "platform/formats/picturefile.h"
#include "platform/formats/wmf.h"

using namespace duo;

class tst_WmfCorpus : public QObject {
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void tst_WmfCorpus::replay_data()
{
    QTest::addColumn<QString>("path");
    // DUO_WMF_CORPUS in the environment replays another folder, such as a fuzzer's working corpus.
    const QString folder = qEnvironmentVariableIsSet("DUO_WMF_CORPUS") ? qEnvironmentVariable("DUO_WMF_CORPUS")
                                                                       : QStringLiteral(DUO_WMF_CORPUS);
    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // The seeds alone are more than this; fewer means the folder was not found.
    QVERIFY2(files.size() >= 10, qPrintable(dir.absolutePath()));
    for (const QString& f : files)
        QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

void tst_WmfCorpus::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();

    const WmfRender r = renderWmf(data);
    QCOMPARE(r.image.isNull(), !r.reason.isEmpty());
    if (QFileInfo(path).fileName().startsWith(QLatin1String("good-")))
        QVERIFY2(!r.image.isNull(), qPrintable(r.reason));
    if (!r.image.isNull()) {
        QCOMPARE(r.image.format(), QImage::Format_RGB32);
        QVERIFY(qint64(r.image.width()) * r.image.height() <= MaxPicturePixels);
    }

    const PictureLoad load = LoadPicture(path);
    if (!looksLikeWmf(data)) {
        QVERIFY(!load.ok());
        return;
    }
    QCOMPARE(load.ok(), !r.image.isNull());
    if (load.ok())
        QCOMPARE(load.picture.size(), r.image.size());
    else
        QVERIFY2(load.message.startsWith(QStringLiteral("Cannot load the picture ")) && load.message.contains(r.reason),
                 qPrintable(load.message));
}

QTEST_MAIN(tst_WmfCorpus)
#include "tst_wmf_corpus.moc"
