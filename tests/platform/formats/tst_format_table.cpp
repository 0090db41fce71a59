// SPDX-License-Identifier: GPL-3.0-or-later
// The format table against itself, against the readers' corpus seeds, and against the
// lists written outside the code that must say what it says: the desktop entry's and the
// AppStream entry's types, and the completion's extensions and --format values.

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "platform/formats/picturesink.h"
#include "platform/formats/picturewrite.h"
#include "platform/formats/pictureformat.h"

using namespace duo;

namespace {

// The bytes a writer gives, kept in memory.
class MemorySink final : public PictureSink {
public:
    QByteArray bytes;
    bool open() override { return true; }
    bool write(const char* data, qint64 n) override
    {
        bytes.append(data, n);
        return true;
    }
    bool flush() override { return true; }
    bool stage() override { return true; }
    bool commit() override { return true; }
    void cancel() override {}
    QString errorString() const override { return {}; }
};

} // namespace

class tst_FormatTable : public QObject {
    Q_OBJECT
private slots:
    void extensionsMapBack_data();
    void extensionsMapBack();
    void sniffersAgreeWithSeeds_data();
    void sniffersAgreeWithSeeds();
    void desktopTypes_data();
    void desktopTypes();
    void appStreamFormats();
    void completionLists_data();
    void completionLists();
    void writersReadBack();
};

namespace {

QString textOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QSet<QString> setOf(const QStringList& items)
{
    return QSet<QString>(items.begin(), items.end());
}

QStringList sorted(QStringList items)
{
    items.sort();
    return items;
}

// The types the table says the window is offered: every row's, once.
QStringList tableMimeTypes()
{
    QStringList types;
    for (const FormatRow& r : formatTable())
        for (const char* t : r.mimeTypes)
            if (!types.contains(QLatin1String(t)))
                types.append(QString::fromLatin1(t));
    return types;
}

} // namespace

void tst_FormatTable::extensionsMapBack_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("extension");
    int i = 0;
    for (const FormatRow& r : formatTable()) {
        QVERIFY2(!r.extensions.empty(), r.name);
        for (const char* e : r.extensions)
            QTest::newRow(qPrintable(QStringLiteral("%1 .%2").arg(QLatin1String(r.name), QLatin1String(e))))
                << i << QString::fromLatin1(e);
        ++i;
    }
}

// Each extension names its own row, in any case and as a path's, and no other row.
void tst_FormatTable::extensionsMapBack()
{
    QFETCH(int, row);
    QFETCH(QString, extension);
    const FormatRow* want = &formatTable()[std::size_t(row)];
    QCOMPARE(extension, extension.toLower());
    QCOMPARE(formatRowForExtension(extension), want);
    QCOMPARE(formatRowForExtension(extension.toUpper()), want);
    QCOMPARE(formatRowForPath(QStringLiteral("some.dir/a.b.") + extension), want);
    int owners = 0;
    for (const FormatRow& r : formatTable())
        owners += int(std::count_if(r.extensions.begin(), r.extensions.end(),
                                    [&](const char* e) { return extension == QLatin1String(e); }));
    QCOMPARE(owners, 1);
    // The row a content format names is the one its sniffer is in.
    if (want->sniff)
        QCOMPARE(formatRow(want->format), want);
    else
        QVERIFY2(formatRow(want->format) != want && want->holdsPair, want->name);
}

void tst_FormatTable::sniffersAgreeWithSeeds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    for (const QString& kind : {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpeg"),
                                QStringLiteral("png"), QStringLiteral("tiff"), QStringLiteral("webp"),
                                QStringLiteral("wmf"), QStringLiteral("mpo"), QStringLiteral("heif")}) {
        const QDir dir(QDir(QStringLiteral(DUO_READER_CORPUS)).filePath(kind + QStringLiteral("-corpus")));
        const QStringList seeds = dir.entryList({QStringLiteral("good-*")}, QDir::Files, QDir::Name);
        QVERIFY2(!seeds.isEmpty(), qPrintable(dir.absolutePath()));
        // The HEIF corpus holds HEIC and AVIF seeds: each one's row is its name's.
        for (const QString& f : seeds)
            QTest::newRow(qPrintable(kind + QLatin1Char('/') + f))
                << (kind == QLatin1String("heif") ? QFileInfo(f).suffix() : kind) << dir.filePath(f);
    }
}

// A good seed of a kind is told as that kind's row by its sniffer and by no other, and that
// row's reader reads it.
void tst_FormatTable::sniffersAgreeWithSeeds()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const FormatRow* row = formatRowForExtension(kind);
    QVERIFY2(row && row->sniff && row->read, qPrintable(kind));
    const QByteArray head = data.left(pictureHeadBytes());
    for (const FormatRow& r : formatTable())
        if (r.sniff)
            QCOMPARE(r.sniff(head), &r == row);
    QCOMPARE(sniffPictureFormat(head), row->format);
    const DecodeResult d =
        row->read(ByteSpan(reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size())));
    QVERIFY2(!d.image.isNull(), qPrintable(d.reason));
}

void tst_FormatTable::desktopTypes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("desktop entry") << QStringLiteral(DUO_DESKTOP_ENTRY) << QStringLiteral("^MimeType=(.*)$");
    QTest::newRow("AppStream") << QStringLiteral(DUO_APPSTREAM) << QStringLiteral("<mediatype>([^<]*)</mediatype>");
}

// The types the desktop files offer the window are the table's, no more and no fewer.
void tst_FormatTable::desktopTypes()
{
    QFETCH(QString, file);
    QFETCH(QString, pattern);
    const QString text = textOf(file);
    QVERIFY2(!text.isEmpty(), qPrintable(file));
    QStringList types;
    const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& m : re.globalMatch(text))
        types += m.captured(1).split(u';', Qt::SkipEmptyParts);
    QCOMPARE(types.size(), setOf(types).size());
    QCOMPARE(sorted(types), sorted(tableMimeTypes()));
}

// The AppStream description names the formats the window opens as one picture and as a pair.
void tst_FormatTable::appStreamFormats()
{
    const QString text = textOf(QStringLiteral(DUO_APPSTREAM));
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("<li>Opens (.*) pictures, and a camera's (.*) pair as both eyes at once</li>"))
            .match(text);
    QVERIFY2(m.hasMatch(), "no <li>Opens ... pictures ...</li>");
    QCOMPARE(m.captured(1),
             listWithAnd(sortedFormatNames(formatRows([](const FormatRow& r) { return r.photo && !r.holdsPair; }))));
    QStringList pairs;
    for (const FormatRow* r : formatRows([](const FormatRow& r) { return r.holdsPair; }))
        pairs.append(QString::fromLatin1(r->name));
    QCOMPARE(m.captured(2), QStringLiteral("%1 or a %2 or %3").arg(pairs.value(0), pairs.value(1), pairs.value(2)));
}

void tst_FormatTable::completionLists_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("want");
    auto writes = [](bool any) {
        return formatRows([any](const FormatRow& r) {
            return any ? r.writes != FormatWrites::Nothing : r.writes == FormatWrites::Picture;
        });
    };
    QTest::newRow("inputs") << "_duoscope_cli_inputs"
                            << "|" << formatExtensions(formatRows([](const FormatRow&) { return true; }));
    QTest::newRow("outputs") << "_duoscope_cli_outputs"
                             << "|" << formatExtensions(writes(false));
    QTest::newRow("combine outputs") << "_duoscope_cli_combine_outputs"
                                     << "|" << formatExtensions(writes(true));
    QTest::newRow("--format") << "_duoscope_cli_formats"
                              << " " << formatValues(writes(false));
    QTest::newRow("combine --format") << "_duoscope_cli_combine_formats"
                                      << " " << formatValues(writes(true));
}

// The completion's lists are the table's, in its order.
void tst_FormatTable::completionLists()
{
    QFETCH(QString, variable);
    QFETCH(QString, separator);
    QFETCH(QStringList, want);
    const QString text = textOf(QStringLiteral(DUO_COMPLETION));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^%1='([^']*)'$").arg(variable), QRegularExpression::MultilineOption)
            .match(text);
    QVERIFY2(m.hasMatch(), qPrintable(variable));
    QCOMPARE(m.captured(1).split(separator), want);
}

// Every row that writes one picture has a writer and no other row has one, and what it
// writes is a file its own row's sniffer and reader take back: the same pixels where the
// format keeps them, within JPEG's error where it does not.
void tst_FormatTable::writersReadBack()
{
    QImage picture(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 6, y * 10, 128));
    int writers = 0;
    for (const FormatRow& row : formatTable()) {
        QCOMPARE(row.write != nullptr, row.writes == FormatWrites::Picture);
        if (!row.write)
            continue;
        ++writers;
        MemorySink sink;
        const QString reason = row.write(sink, picture, PictureEncoding{95, ChromaSampling::S444, {}});
        QVERIFY2(reason.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(row.name, reason)));
        QVERIFY(row.sniff && row.sniff(sink.bytes.left(pictureHeadBytes())));
        const DecodeResult d = row.read(
            ByteSpan(reinterpret_cast<const unsigned char*>(sink.bytes.constData()), std::size_t(sink.bytes.size())));
        QVERIFY2(d.image.size() == picture.size(), qPrintable(QStringLiteral("%1: %2").arg(row.name, d.reason)));
        const int tolerance = row.format == PictureFormat::Jpeg ? 12 : 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb a = d.image.pixel(x, y), e = picture.pixel(x, y);
                QVERIFY2(std::abs(qRed(a) - qRed(e)) <= tolerance && std::abs(qGreen(a) - qGreen(e)) <= tolerance
                             && std::abs(qBlue(a) - qBlue(e)) <= tolerance,
                         qPrintable(QStringLiteral("%1 at (%2, %3)").arg(row.name).arg(x).arg(y)));
            }
    }
    QVERIFY(writers >= 3); // BMP, PNG and JPEG at the least
}

QTEST_GUILESS_MAIN(tst_FormatTable)
#include "tst_format_table.moc"
