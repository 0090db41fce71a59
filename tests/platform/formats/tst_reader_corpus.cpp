// SPDX-License-Identifier: GPL-3.0-or-later
// Every file of the BMP, GIF, JPEG, PNG, TIFF, WebP and HEIF (HEIC and AVIF) fuzzing corpora
// (the seeds and each input that ever failed a fuzzer) goes through its reader and through LoadPicture: a "good-" seed
// must load, a "bad-" seed must be refused as damaged, and every file must give either a picture or a reason, never a
// crash (nor, in the sanitizer build, a memory or undefined-behaviour fault).

#include <QDir>
#include <QTest>

#include "platform/formats/bmpfile.h"
#include "platform/formats/giffile.h"
#include "platform/formats/heiffile.h"
#include "platform/formats/jpegfile.h"
#include "platform/formats/pictureformat.h"
#include "platform/formats/pngfile.h"
#include "platform/formats/tifffile.h"
#include "platform/formats/webpfile.h"
#include "platform/formats/picturefile.h"

using namespace duo;

class tst_ReaderCorpus : public QObject {
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void tst_ReaderCorpus::replay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    // DUO_READER_CORPUS in the environment replays another folder holding <kind>-corpus
    // folders, such as a fuzzing build's working corpora.
    const QString root = qEnvironmentVariableIsSet("DUO_READER_CORPUS") ? qEnvironmentVariable("DUO_READER_CORPUS")
                                                                        : QStringLiteral(DUO_READER_CORPUS);
    for (const QString& kind :
         {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpeg"), QStringLiteral("png"),
          QStringLiteral("tiff"), QStringLiteral("webp"), QStringLiteral("heif")}) {
        const QDir dir(QDir(root).filePath(kind + QStringLiteral("-corpus")));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        // The seeds alone are more than this; fewer means the folder was not found.
        QVERIFY2(files.size() >= 5, qPrintable(dir.absolutePath()));
        for (const QString& f : files)
            QTest::newRow(qPrintable(kind + QLatin1Char('/') + f)) << kind << dir.filePath(f);
    }
}

void tst_ReaderCorpus::replay()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const ByteSpan bytes(reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));

    struct Reader {
        const char* kind;
        DecodeResult (*decode)(ByteSpan, std::int64_t);
        PictureFormat format;
    };
    static constexpr Reader Readers[] = {
        {"bmp", decodeBmp, PictureFormat::Bmp},
        {"gif", decodeGif, PictureFormat::Gif},
        {"jpeg", decodeJpeg, PictureFormat::Jpeg},
        {"png", decodePng, PictureFormat::Png},
        {"tiff", decodeTiff, PictureFormat::Tiff},
        {"webp", decodeWebp, PictureFormat::WebP},
        {"heif", [](ByteSpan f, std::int64_t max) { return decodeHeif(f, max); }, PictureFormat::Heic},
    };
    const Reader* reader = nullptr;
    for (const Reader& candidate : Readers)
        if (kind == QLatin1String(candidate.kind))
            reader = &candidate;
    QVERIFY(reader);
    const DecodeResult r = reader->decode(bytes, MaxPicturePixels);
    QCOMPARE(r.image.isNull(), !r.reason.isEmpty());
    const QString name = QFileInfo(path).fileName();
    if (name.startsWith(QLatin1String("good-")))
        QVERIFY2(!r.image.isNull(), qPrintable(r.reason));
    if (name.startsWith(QLatin1String("bad-")))
        QVERIFY2(r.reason.contains(QLatin1String("damaged")), qPrintable(r.reason));
    if (!r.image.isNull()) {
        QCOMPARE(r.image.format(), QImage::Format_RGB32);
        QVERIFY(qint64(r.image.width()) * r.image.height() <= MaxPicturePixels);
    }

    // The whole load agrees wherever the content is of this kind.
    const PictureLoad load = LoadPicture(path);
    const PictureFormat format = sniffPictureFormat(data);
    // An MPO is read by the JPEG reader; an AVIF by the HEIF reader, as a HEIC is.
    const bool sniffed = format == reader->format
        || (reader->format == PictureFormat::Jpeg && format == PictureFormat::Mpo)
        || (reader->format == PictureFormat::Heic && format == PictureFormat::Avif);
    if (!sniffed)
        return;
    QCOMPARE(load.ok(), !r.image.isNull());
    if (load.ok())
        QCOMPARE(load.picture.image(), r.image);
    else
        QVERIFY2(load.message.contains(r.reason), qPrintable(load.message));
}

QTEST_GUILESS_MAIN(tst_ReaderCorpus)
#include "tst_reader_corpus.moc"
