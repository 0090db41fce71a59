// EXIF, XMP and ICC profiles read from JPEG and PNG bytes and put into encoded ones: each
// part comes back as it went in, the orientation is reset for upright pixels, the files
// still decode (Qt's readers check the PNG chunks' CRCs and read the profiles), and a
// picture in another colour space is converted to sRGB.
#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QTest>

#include "platform/bytes.h"
#include "platform/metadata.h"
#include "platform/orientation.h"

using namespace duo;

namespace {

void put16(QByteArray& b, int v, bool big)
{
    if (big)
        b.append(char(v >> 8)).append(char(v));
    else
        b.append(char(v)).append(char(v >> 8));
}

void put32(QByteArray& b, quint32 v, bool big)
{
    if (big) {
        put16(b, int(v >> 16), true);
        put16(b, int(v & 0xffff), true);
    } else {
        put16(b, int(v & 0xffff), false);
        put16(b, int(v >> 16), false);
    }
}

// A camera's EXIF block: the make (ASCII, stored past the directory) and the orientation.
QByteArray exifBlock(int orientation, bool big)
{
    QByteArray t = big ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    put32(t, 8, big);
    put16(t, 2, big);
    put16(t, 0x010F, big); // Make
    put16(t, 2, big);
    put32(t, 8, big);
    put32(t, 8 + 2 + 2 * 12 + 4, big);
    put16(t, 0x0112, big); // Orientation
    put16(t, 3, big);
    put32(t, 1, big);
    put16(t, orientation, big);
    put16(t, 0, big);
    put32(t, 0, big);
    t += QByteArray("Duocam\0\0", 8);
    return t;
}

const QByteArray
    Xmp("<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" GPano:ProjectionType=\"stereo\"/>"
        "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");

QImage picture()
{
    QImage img(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 5, y * 7, (x + y) * 3));
    return img;
}

QByteArray encoded(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, format);
    w.setQuality(95);
    if (!w.write(img))
        qFatal("cannot encode");
    return bytes;
}

int orientationOf(const QByteArray& exif)
{
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + exif;
    return exifOrientation(
        ByteSpan(reinterpret_cast<const unsigned char*>(app1.constData()), std::size_t(app1.size())));
}

} // namespace

class tst_Metadata : public QObject {
    Q_OBJECT
private slots:
    void carriedThrough_data();
    void carriedThrough();
    void replacesWhatWasThere_data();
    void replacesWhatWasThere();
    void orientationReset_data();
    void orientationReset();
    void otherFormatsUnchanged();
    void convertsToSrgb();
};

void tst_Metadata::carriedThrough_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("bigProfile");
    QTest::newRow("JPEG") << QByteArray("jpeg") << false;
    QTest::newRow("JPEG, profile over three segments") << QByteArray("jpeg") << true;
    QTest::newRow("PNG") << QByteArray("png") << false;
    QTest::newRow("PNG, large profile") << QByteArray("png") << true;
}

void tst_Metadata::carriedThrough()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, bigProfile);
    PictureMetadata m;
    m.exif = exifBlock(6, true);
    m.xmp = Xmp;
    m.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    QVERIFY(!m.icc.isEmpty());
    if (bigProfile) {
        // A profile as large as a camera's with its tables: data that no tag points at,
        // the stated size (the header's first four bytes) grown to match.
        QByteArray tail(150'000, '\0');
        for (int i = 0; i < tail.size(); ++i)
            tail[i] = char((i * 7919) >> 3);
        m.icc += tail;
        const quint32 size = quint32(m.icc.size());
        for (int i = 0; i < 4; ++i)
            m.icc[i] = char(size >> (24 - 8 * i));
    }
    const QImage img = picture();
    const QByteArray plain = encoded(img, format);
    const QByteArray with = withMetadata(plain, m);
    QVERIFY(with.size() > plain.size());

    const PictureMetadata back = readMetadata(with);
    QCOMPARE(back.exif, m.exif);
    QCOMPARE(back.xmp, m.xmp);
    QCOMPARE(back.icc, m.icc);
    // The file still decodes, to the same pixels, and its reader finds the profile.
    QImage decoded;
    QVERIFY(decoded.loadFromData(with, format));
    QImage plainDecoded;
    QVERIFY(plainDecoded.loadFromData(plain, format));
    if (!bigProfile)
        QCOMPARE(decoded.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    decoded.setColorSpace(QColorSpace());
    QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), plainDecoded.convertToFormat(QImage::Format_RGB32));
}

void tst_Metadata::replacesWhatWasThere_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("JPEG") << QByteArray("jpeg");
    QTest::newRow("PNG") << QByteArray("png");
}

void tst_Metadata::replacesWhatWasThere()
{
    QFETCH(QByteArray, format);
    // A picture whose writer put an sRGB profile in: the eye's profile takes its place.
    QImage img = picture();
    img.setColorSpace(QColorSpace::SRgb);
    const QByteArray first = encoded(img, format);
    QVERIFY(!readMetadata(first).icc.isEmpty());
    PictureMetadata a;
    a.exif = exifBlock(1, false);
    a.xmp = Xmp;
    a.icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    PictureMetadata b = a;
    b.exif = exifBlock(3, true);
    b.xmp = QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    const QByteArray twice = withMetadata(withMetadata(first, a), b);
    const PictureMetadata back = readMetadata(twice);
    QCOMPARE(back.exif, b.exif);
    QCOMPARE(back.xmp, b.xmp);
    QCOMPARE(back.icc, b.icc);
    QCOMPARE(twice.count(QByteArray("adobe:ns:meta")), 1);
    QCOMPARE(twice.count(QByteArray("Duocam")), 1);
    QImage decoded;
    QVERIFY(decoded.loadFromData(twice, format));
    QCOMPARE(decoded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // Nothing to add: the bytes as they were.
    QCOMPARE(withMetadata(first, PictureMetadata{}), first);
}

void tst_Metadata::orientationReset_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("big");
    QTest::newRow("turned, Motorola order") << 6 << true;
    QTest::newRow("mirrored, Intel order") << 2 << false;
    QTest::newRow("upright already") << 1 << false;
}

void tst_Metadata::orientationReset()
{
    QFETCH(int, orientation);
    QFETCH(bool, big);
    PictureMetadata m;
    m.exif = exifBlock(orientation, big);
    QCOMPARE(orientationOf(m.exif), orientation);
    const PictureMetadata up = forUprightPixels(m);
    QCOMPARE(orientationOf(up.exif), 1);
    QCOMPARE(up.exif.size(), m.exif.size());
    // Nothing but the orientation's value changed.
    int changed = 0;
    for (int i = 0; i < m.exif.size(); ++i)
        changed += m.exif[i] != up.exif[i];
    QVERIFY(changed <= 1);
    QCOMPARE(changed, orientation == 1 ? 0 : 1);
    // Through a file too.
    const PictureMetadata back = readMetadata(withMetadata(encoded(picture(), "jpeg"), up));
    QCOMPARE(orientationOf(back.exif), 1);
    QVERIFY(back.exif.contains("Duocam"));
    // A block without the tag stays as it was.
    const QByteArray bare = m.exif.left(8) + QByteArray(2, '\0');
    QCOMPARE(forUprightPixels(PictureMetadata{bare, {}, {}}).exif, bare);
}

void tst_Metadata::otherFormatsUnchanged()
{
    const QByteArray bmp = encoded(picture(), "bmp");
    PictureMetadata m;
    m.exif = exifBlock(6, true);
    QCOMPARE(withMetadata(bmp, m), bmp);
    QVERIFY(readMetadata(bmp).isEmpty());
    QVERIFY(readMetadata(QByteArray()).isEmpty());
    // A damaged JPEG: what can be read, no crash.
    QByteArray jpeg = withMetadata(encoded(picture(), "jpeg"), m);
    jpeg.truncate(30);
    QVERIFY(readMetadata(jpeg).icc.isEmpty());
}

void tst_Metadata::convertsToSrgb()
{
    QVERIFY(isSrgbProfile(QColorSpace(QColorSpace::SRgb).iccProfile()));
    QVERIFY(isSrgbProfile(QByteArray()));
    QVERIFY(!isSrgbProfile(QColorSpace(QColorSpace::AdobeRgb).iccProfile()));
    const QImage img = picture();
    // sRGB and no profile: the same pixels, not even a copy.
    QCOMPARE(toSrgb(img, QColorSpace(QColorSpace::SRgb).iccProfile()).constBits(), img.constBits());
    QCOMPARE(toSrgb(img, QByteArray("not a profile")).constBits(), img.constBits());
    // Another space: as Qt's own colour management converts it, within rounding.
    for (const auto space : {QColorSpace::AdobeRgb, QColorSpace::DisplayP3, QColorSpace::ProPhotoRgb}) {
        const QColorSpace cs(space);
        const QImage converted = toSrgb(img, cs.iccProfile());
        QCOMPARE(converted.size(), img.size());
        QCOMPARE(converted.format(), QImage::Format_RGB32);
        QImage reference = img;
        reference.setColorSpace(cs);
        reference.convertToColorSpace(QColorSpace::SRgb);
        reference = reference.convertToFormat(QImage::Format_RGB32);
        int worst = 0, moved = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb a = converted.pixel(x, y), b = reference.pixel(x, y), o = img.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
                moved = std::max({moved, std::abs(qRed(a) - qRed(o)), std::abs(qGreen(a) - qGreen(o)),
                                  std::abs(qBlue(a) - qBlue(o))});
            }
        QVERIFY2(worst <= 3,
                 qPrintable(QStringLiteral("space %1: %2 levels from Qt's conversion").arg(int(space)).arg(worst)));
        QVERIFY2(moved > 10, qPrintable(QStringLiteral("space %1: only %2 levels moved").arg(int(space)).arg(moved)));
    }
}

QTEST_GUILESS_MAIN(tst_Metadata)
#include "tst_metadata.moc"
