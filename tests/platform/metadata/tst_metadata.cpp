// SPDX-License-Identifier: GPL-3.0-or-later
// EXIF, XMP and ICC profiles read from JPEG and PNG bytes and put into encoded ones: each
// part comes back as it went in, the orientation is reset for upright pixels, the files
// still decode (Qt's readers check the PNG chunks' CRCs and read the profiles), and a
// picture in another colour space is converted to sRGB.
#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QTest>

#include "platform/formats/bytes.h"
#include "platform/metadata/metadata.h"
#include "platform/formats/orientation.h"
#include "tests/support/metadata_fixtures.h"

using namespace duo;

namespace {

// The casts to char keep the low 16 bits and drop the rest. 0x010F is written as 01 0F in big
// order and as 0F 01 in little.
void put16(QByteArray& b, int v, bool big)
{
    if (big)
        b.append(char(v >> 8)).append(char(v));
    else
        b.append(char(v)).append(char(v >> 8));
}

// The halves must change places together with the bytes inside them: 8 becomes 00 00 00 08 in big
// order and 08 00 00 00 in little.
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
    // The lengths are given because the marks contain a zero byte, at which a plain C string would
    // end.
    QByteArray t = big ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    // Offset of the first directory, which follows the 8-byte header directly; the next line gives
    // its number of entries.
    put32(t, 8, big);
    put16(t, 2, big);
    put16(t, 0x010F, big); // Make
    put16(t, 2, big);
    put32(t, 8, big);
    // Where the text starts: 8 for the header, 2 for the entry count, 2 x 12 for the entries and 4
    // for the link to a next directory, 38 in all. A further entry would move it by 12.
    put32(t, 8 + 2 + 2 * 12 + 4, big);
    put16(t, 0x0112, big); // Orientation
    put16(t, 3, big);
    put32(t, 1, big);
    // A 16-bit value sits in the first two bytes of the 4-byte value field, in either byte order.
    // The zero after it fills the field, so the entry keeps its 12 bytes.
    put16(t, orientation, big);
    put16(t, 0, big);
    // A link of 0 ends the chain of directories.
    put32(t, 0, big);
    // Eight bytes with the padding, as many as the entry's count states; the block is 46 bytes
    // long.
    t += QByteArray("Duocam\0\0", 8);
    return t;
}

// Each prefix is declared, so the packet passes the XMP check. The text "adobe:ns:meta" occurs in
// it once, which the count in replacesWhatWasThere relies on.
const QByteArray
    Xmp("<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" GPano:ProjectionType=\"stereo\"/>"
        "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");

// The factors keep each channel within a byte: at most 47 x 5 = 235, 31 x 7 = 217 and 78 x 3 =
// 234. The many different colours make a colour conversion or a shifted pixel show.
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
    // QVERIFY returns without a value and so cannot stand in a function that returns bytes; a
    // failed write ends the whole program instead.
    if (!w.write(img))
        qFatal("cannot encode");
    return bytes;
}

// exifOrientation reads a JPEG APP1 payload, which begins with "Exif" and two zero bytes, while
// PictureMetadata holds the block from its TIFF header on. The prefix is put back here, in an
// array that must outlive the span over it.
int orientationOf(const QByteArray& exif)
{
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + exif;
    return exifOrientation(
        ByteSpan(reinterpret_cast<const unsigned char*>(app1.constData()), std::size_t(app1.size())));
}

} // namespace

// The first tests write parts with withMetadata and read them back with readMetadata, on JPEG and
// PNG files made in memory. The later ones call the checks (isSoundExif, isSoundIcc, isSoundXmp)
// and then checkMetadata on the same input, so that the single verdict and the sorting into sound
// and damaged parts must agree.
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
    void soundExifKept_data();
    void soundExifKept();
    void damagedExif_data();
    void damagedExif();
    void profileChecked_data();
    void profileChecked();
    void xmpChecked_data();
    void xmpChecked();
    void damagedPartAloneLeftOut();
};

void tst_Metadata::carriedThrough_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("bigProfile");
    QTest::newRow("JPEG") << QByteArray("jpeg") << false;
    // One JPEG segment holds less than 64 KB because its length field has 16 bits. The 150,000
    // added bytes need more than two segments and fit in three.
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
        // The bytes vary, so that segments joined in the wrong order would not compare equal. The
        // largest product, 149,999 x 7919, is about 1.19 billion and still fits an int.
        for (int i = 0; i < tail.size(); ++i)
            tail[i] = char((i * 7919) >> 3);
        m.icc += tail;
        // Taken after the tail is appended, since the header must state the full length. The loop
        // writes it with the high byte first: shifts of 24, 16, 8 and 0.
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
    // JPEG loses detail, so the reference is the plain file decoded, not the source image.
    QImage plainDecoded;
    QVERIFY(plainDecoded.loadFromData(plain, format));
    if (!bigProfile)
        QCOMPARE(decoded.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    // This removes the label without touching a pixel value. With both images then in one format,
    // the comparison is about the pixels alone.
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
    // Without a profile in the first file there would be nothing to replace, and the test would
    // prove little.
    QVERIFY(!readMetadata(first).icc.isEmpty());
    PictureMetadata a;
    a.exif = exifBlock(1, false);
    a.xmp = Xmp;
    a.icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    // The second set keeps the Display P3 profile but changes the orientation, the byte order and
    // the packet, so a part left over from the first set can be told from its successor.
    PictureMetadata b = a;
    b.exif = exifBlock(3, true);
    b.xmp = QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    // The inner call replaces the encoder's profile, the outer one the parts that the inner call
    // wrote.
    const QByteArray twice = withMetadata(withMetadata(first, a), b);
    const PictureMetadata back = readMetadata(twice);
    QCOMPARE(back.exif, b.exif);
    QCOMPARE(back.xmp, b.xmp);
    QCOMPARE(back.icc, b.icc);
    // Each packet holds this text once and each EXIF block holds "Duocam" once. A second hit in
    // the raw bytes would be an old part still in the file, even if readMetadata passed over it.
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
    // Checks the fixture and the reader first; otherwise a reader that answered 1 for anything
    // would pass the next check.
    QCOMPARE(orientationOf(m.exif), orientation);
    const PictureMetadata up = forUprightPixels(m);
    QCOMPARE(orientationOf(up.exif), 1);
    // The loop below indexes both blocks with one counter, so their sizes must be equal before it
    // runs.
    QCOMPARE(up.exif.size(), m.exif.size());
    // Nothing but the orientation's value changed.
    int changed = 0;
    for (int i = 0; i < m.exif.size(); ++i)
        changed += m.exif[i] != up.exif[i];
    QVERIFY(changed <= 1);
    // Orientations are small numbers, so only the low byte of the 16-bit value differs: 00 06
    // becomes 00 01, one byte. For an orientation of 1 there is nothing to change.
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
    // BMP is neither of the two formats handled, so the bytes must come back as they were instead
    // of failing or coming back empty.
    const QByteArray bmp = encoded(picture(), "bmp");
    PictureMetadata m;
    m.exif = exifBlock(6, true);
    QCOMPARE(withMetadata(bmp, m), bmp);
    QVERIFY(readMetadata(bmp).isEmpty());
    QVERIFY(readMetadata(QByteArray()).isEmpty());
    // A damaged JPEG: what can be read, no crash.
    QByteArray jpeg = withMetadata(encoded(picture(), "jpeg"), m);
    // The EXIF block alone has 46 bytes, so a file of 30 bytes cannot contain all of it.
    jpeg.truncate(30);
    QVERIFY(readMetadata(jpeg).icc.isEmpty());
}

void tst_Metadata::convertsToSrgb()
{
    QVERIFY(isSrgbProfile(QColorSpace(QColorSpace::SRgb).iccProfile()));
    // No profile at all counts as sRGB, so a picture without one needs no conversion.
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
        // setColorSpace only says what the numbers mean; the next line changes the numbers. The
        // format is brought back to RGB32 afterwards so that both results are read alike.
        reference.setColorSpace(cs);
        reference.convertToColorSpace(QColorSpace::SRgb);
        reference = reference.convertToFormat(QImage::Format_RGB32);
        // Two largest differences over all pixels and channels: "worst" against Qt's result,
        // "moved" against the source. The second is needed because a result close to Qt's proves
        // little if the conversion hardly changes the picture.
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

void tst_Metadata::soundExifKept_data()
{
    QTest::addColumn<bool>("little");
    QTest::newRow("Motorola order") << false;
    QTest::newRow("Intel order") << true;
}

void tst_Metadata::soundExifKept()
{
    QFETCH(bool, little);
    const test::CameraExif camera = test::cameraExif("Duocam L", 6, little);
    QVERIFY(isSoundExif(camera.block));
    // The parts are given in the order EXIF, XMP, ICC.
    const CheckedMetadata c = checkMetadata({camera.block, Xmp, QColorSpace(QColorSpace::AdobeRgb).iccProfile()});
    QVERIFY(!c.damaged.any());
    QCOMPARE(c.sound.exif, camera.block);
    QCOMPARE(c.sound.xmp, Xmp);
    QCOMPARE(c.sound.icc, QColorSpace(QColorSpace::AdobeRgb).iccProfile());
    // Upright, it is still sound and differs in the orientation's value alone.
    const QByteArray up = forUprightPixels(c.sound).exif;
    QVERIFY(isSoundExif(up));
    QCOMPARE(orientationOf(up), 1);
    QCOMPARE(up.size(), camera.block.size());
}

void tst_Metadata::damagedExif_data()
{
    QTest::addColumn<QByteArray>("exif");
    for (const bool little : {false, true}) {
        const test::CameraExif c = test::cameraExif("Duocam L", 1, little);
        const QString order = little ? QStringLiteral("II: ") : QStringLiteral("MM: ");
        auto row = [&](const char* name, const QByteArray& b) { QTest::newRow(qPrintable(order + name)) << b; };
        // Works on a copy of the block, so each row carries its own damage and none from the rows
        // before.
        auto set = [&](std::uint32_t at, std::uint32_t v) {
            QByteArray b = c.block;
            test::setU32(b, at, v, little);
            return b;
        };
        // Following the links here would never end: IFD0, IFD1, IFD0 and so on. The next row makes
        // the shortest such ring.
        row("IFD1 links back to IFD0", set(c.ifd1NextAt, c.ifd0));
        row("IFD1 links to itself", set(c.ifd1NextAt, c.ifd1));
        // Inside IFD0's last entry: making the orientation upright there would rewrite IFD1.
        row("IFD1 inside IFD0", set(c.ifd0NextAt, c.ifd0NextAt - 6));
        // The same kind of ring, made with pointers held in entries instead of the links between
        // directories.
        row("the Exif pointer names IFD0", set(c.exifPointerAt, c.ifd0));
        row("the Interoperability pointer names the Exif directory", set(c.interopPointerAt, c.exifIfd));
        row("IFD1 linked past the end", set(c.ifd0NextAt, std::uint32_t(c.block.size()) + 64));
        // Bytes 4 to 7 of the header hold the offset of the first directory. The next row's 0
        // would place that directory on the header itself.
        row("first directory past the end", set(4, 0x7fffffffu));
        row("first directory at 0", set(4, 0));
        // An offset equal to the block's size is the first one outside it, so this row tests the
        // exact limit.
        row("a value offset past the end", set(c.makeOffsetAt, std::uint32_t(c.block.size())));
        // In 32-bit arithmetic, offset plus length starts again from 0: 0xFFFFFFFE + 8 gives 6,
        // which looks as if it were inside the block.
        row("a value offset that wraps around", set(c.makeOffsetAt, 0xfffffffeu));
        // An entry is tag (2 bytes), type (2), count (4) and value or offset (4), so the count
        // stands 4 bytes before the offset.
        row("a value count beyond the block", set(c.makeOffsetAt - 4, 0x40000000u));
        // The start, 8 bytes before the end, is still inside the block; it is the length that
        // carries the thumbnail past it.
        row("the thumbnail past the end", set(c.thumbnailAt, std::uint32_t(c.block.size()) - 8));
        QByteArray b = c.block;
        b.replace(0, 2, "XX");
        row("byte order XX", b);
        b = c.block;
        // The low byte of the mark 42 is the third byte in Intel order and the fourth in Motorola
        // order.
        b[little ? 2 : 3] = 43;
        row("no 42 mark", b);
        b = c.block;
        // Sets the low byte of the count, so a small count becomes 255. With its count and link,
        // such a directory would take 2 + 255 x 12 + 4 = 3066 bytes.
        b[c.ifd0 + (little ? 0 : 1)] = char(0xff);
        row("IFD0 entry count past the end", b);
        b = c.block;
        // The Make entry's type: 0 and 14 are none of TIFF's.
        test::setU32(b, c.makeOffsetAt - 8, little ? 0x010F : 0x010F0000u, little);
        row("an entry of type 0", b);
        // 20 bytes are the count, one whole entry and 6 bytes of a second one.
        row("cut in the Exif directory", c.block.left(c.exifIfd + 20));
        row("cut after the header", c.block.left(8));
        // A maker note that takes the block over one APP1 segment, all offsets still right.
        row("larger than an APP1 segment", c.block + QByteArray(70'000, '\0'));
    }
    // A directory of 1500 entries, every value in its entry: within the block, but no camera's.
    QByteArray many("MM\0*\0\0\0\x08", 8);
    test::putU16(many, 1500, false);
    // Each entry has its own rising tag, type 3, count 1 and value 0, so none is wrong by itself.
    // The block comes to 8 + 2 + 18,000 + 4 = 18,014 bytes, far below a segment's limit, which
    // leaves the number of entries as the reason to refuse it.
    for (int i = 0; i < 1500; ++i) {
        test::putU16(many, std::uint32_t(0x1000 + i), false);
        test::putU16(many, 3, false);
        test::putU32(many, 1, false);
        test::putU32(many, 0, false);
    }
    test::putU32(many, 0, false);
    QTest::newRow("1500 entries in one directory") << many;
}

void tst_Metadata::damagedExif()
{
    QFETCH(QByteArray, exif);
    QVERIFY(!isSoundExif(exif));
    // The sound packet goes along to show that damage in one part does not spread. The empty
    // profile must not count as damaged either.
    const CheckedMetadata c = checkMetadata({exif, Xmp, {}});
    QVERIFY(c.damaged.exif && !c.damaged.xmp && !c.damaged.icc);
    QVERIFY(c.sound.exif.isEmpty());
    QCOMPARE(c.sound.xmp, Xmp);
}

void tst_Metadata::profileChecked_data()
{
    QTest::addColumn<QByteArray>("icc");
    QTest::addColumn<bool>("sound");
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    QTest::newRow("sRGB") << QColorSpace(QColorSpace::SRgb).iccProfile() << true;
    QTest::newRow("Adobe RGB") << adobe << true;
    QTest::newRow("Display P3") << QColorSpace(QColorSpace::DisplayP3).iccProfile() << true;
    // Data no tag points at, the stated size grown to match: a camera's profile with tables.
    QByteArray padded = adobe + QByteArray(300'000, '\x11');
    // Only the size field separates this row from the next: the same bytes are refused while the
    // header still states the length without the padding.
    QTest::newRow("padded, size stated") << test::withIccNumber(padded, 0, std::uint32_t(padded.size())) << true;
    QTest::newRow("padded, size not stated") << padded << false;
    QTest::newRow("3000 random bytes") << test::noiseBytes(3000, 7) << false;
    // The size is right here, so the refusal has to come from the rest of the bytes.
    QTest::newRow("random bytes with their size stated")
        << test::withIccNumber(test::noiseBytes(3000, 8), 0, 3000) << false;
    QTest::newRow("size 0xFFFFFFFF") << test::withIccNumber(adobe, 0, 0xffffffffu) << false;
    QTest::newRow("size one too small") << test::withIccNumber(adobe, 0, std::uint32_t(adobe.size() - 1)) << false;
    // The tag count follows the 128-byte header, and the tag table follows the count. A table of
    // that many entries cannot fit in the profile.
    QTest::newRow("2^31-1 tags") << test::withIccNumber(adobe, 128, 0x7fffffffu) << false;
    QTest::newRow("6 MB without tags") << test::tagFreeProfile(6 * 1024 * 1024) << false;
    // Refused like the 6 MB profile, so a smaller size does not make up for the missing tags.
    QTest::newRow("100 KB without tags") << test::tagFreeProfile(100 * 1024) << false;
    // The first tag's offset moved past the end: lcms2 passes over it, readers do not.
    QTest::newRow("a tag past the end") << test::withIccNumber(adobe, 128 + 4 + 4, std::uint32_t(adobe.size()))
                                        << false;
    QByteArray noMagic = adobe;
    // The signature "acsp" stands at byte 36 of an ICC header; one wrong letter is enough to
    // refuse the profile.
    noMagic.replace(36, 4, "acsq");
    QTest::newRow("no acsp signature") << noMagic << false;
    QTest::newRow("cut short") << adobe.left(adobe.size() / 2) << false;
    // The stated size matches the 128 bytes, but nothing is left for the tag count that should
    // follow.
    QTest::newRow("the header alone") << test::withIccNumber(adobe.left(128), 0, 128) << false;
}

void tst_Metadata::profileChecked()
{
    QFETCH(QByteArray, icc);
    QFETCH(bool, sound);
    QCOMPARE(isSoundIcc(icc), sound);
    const CheckedMetadata c = checkMetadata({{}, {}, icc});
    QCOMPARE(c.damaged.icc, !sound);
    // A sound profile comes back byte for byte, a damaged one as an empty array.
    QCOMPARE(c.sound.icc, sound ? icc : QByteArray());
    // A damaged profile converts nothing: the same pixels, not even a copy.
    const QImage img = picture();
    if (!sound)
        QCOMPARE(toSrgb(img, icc).constBits(), img.constBits());
}

void tst_Metadata::xmpChecked_data()
{
    QTest::addColumn<QByteArray>("xmp");
    QTest::addColumn<bool>("sound");
    QTest::newRow("a packet") << Xmp << true;
    // The same element without its namespace declaration is refused further down, so the check
    // needs declared prefixes and not just closed tags.
    QTest::newRow("bare root") << QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>") << true;
    QTest::newRow("cut in the middle") << Xmp.left(Xmp.size() / 2) << false;
    QTest::newRow("a tag left open") << QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF>") << false;
    QTest::newRow("tags crossed") << QByteArray("<a><b></a></b>") << false;
    QTest::newRow("an undeclared prefix") << QByteArray("<x:xmpmeta/>") << false;
    QTest::newRow("text, no element") << QByteArray("Duocam") << false;
    QTest::newRow("random bytes") << test::noiseBytes(500, 3) << false;
    // Blanks inside an element are well-formed XML, so the size is the only thing wrong with this
    // packet.
    QByteArray big = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + QByteArray(5 * 1024 * 1024, ' ') + "</x:xmpmeta>";
    QTest::newRow("5 MB") << big << false;
}

void tst_Metadata::xmpChecked()
{
    QFETCH(QByteArray, xmp);
    QFETCH(bool, sound);
    QCOMPARE(isSoundXmp(xmp), sound);
    QCOMPARE(checkMetadata({{}, xmp, {}}).damaged.xmp, !sound);
}

void tst_Metadata::damagedPartAloneLeftOut()
{
    const QByteArray exif = test::cameraExif("Duocam L", 3).block;
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    // A part that is absent is not a damaged one, so three empty parts give no damage and nothing
    // to keep.
    const CheckedMetadata none = checkMetadata({});
    QVERIFY(!none.damaged.any() && none.sound.isEmpty());
    // The orientation of 3 must survive in the block that comes back: checkMetadata sorts the
    // parts and leaves resetting to forUprightPixels.
    const CheckedMetadata badIcc = checkMetadata({exif, Xmp, test::noiseBytes(3000, 1)});
    QVERIFY(badIcc.damaged.icc && !badIcc.damaged.exif && !badIcc.damaged.xmp);
    QCOMPARE(badIcc.sound.exif, exif);
    QCOMPARE(badIcc.sound.xmp, Xmp);
    QVERIFY(badIcc.sound.icc.isEmpty());
    // The same with the packet as the bad part, a start tag that is never closed; now the profile
    // has to be kept.
    const CheckedMetadata badXmp = checkMetadata({exif, "<x:xmpmeta", icc});
    QVERIFY(badXmp.damaged.xmp && !badXmp.damaged.exif && !badXmp.damaged.icc);
    QCOMPARE(badXmp.sound.exif, exif);
    QCOMPARE(badXmp.sound.icc, icc);
    QVERIFY(badXmp.sound.xmp.isEmpty());
}

QTEST_GUILESS_MAIN(tst_Metadata)
#include "tst_metadata.moc"
