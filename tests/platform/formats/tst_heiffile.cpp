// SPDX-License-Identifier: GPL-3.0-or-later
// The HEIF reader against files libheif's encoders make: the pixels against their source
// (exact where the coding is lossless, else by PSNR), the file's turns and mirrors, alpha,
// 10 and 12 bits, colour (ICC, nclx), EXIF and XMP carried, the refusals, the sniffer.

#include <cmath>

#include <QColorSpace>
#include <QFile>
#include <QTest>

#include <lcms2.h>

#include "platform/formats/heif_boxes.h"
#include "platform/formats/heiffile.h"
#include "platform/formats/orientation.h"
#include "platform/formats/overblack.h"
#include "platform/formats/pictureformat.h"
#include "platform/metadata/metadata.h"
#include "tests/platform/formats/heif_fixtures.h"
#include "tests/support/imagecompare.h"
#include "tests/support/metadata_fixtures.h"

// Pictures are encoded by libheif in memory as a HeifSpec asks, read back, and held against a
// result reached by another road: the source pixels, an lcms2 transform or the exact words of a
// refusal. Hand-made ftyp boxes and a stored corpus file cover what the encoders do not make. The
// rows of the data tables carry a HeifSpec through QVariant, which is why the type is declared to
// the meta-type system here. The tests share no state, so they can run alone or in any order.
Q_DECLARE_METATYPE(duo::test::HeifSpec)

using namespace duo;

namespace {

// Built from the pointer and length of b, so b must stay alive and unchanged while the result is
// in use. A temporary will do only within one full expression, as in metadata().
ByteSpan span(const QByteArray& b)
{
    return ByteSpan(reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size()));
}

// Peak signal-to-noise ratio in dB over red, green and blue together; alpha does not count. The
// loops go by the size of a, so the caller must have checked that b has the same. Every channel
// off by one level gives a mean square of 1 and so 48.1 dB.
double psnr(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += d * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    // Equal pictures would divide by zero, so 99 stands for them. It also works as a demand for
    // equality: a single channel off by one in 64 x 48 pixels gives a mean of 1/9216, which is
    // 87.8 dB and below 99.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// What a picture with alpha should look like once read, since the reader gives opaque RGB32. The
// composing changes its argument in place, so it works on a converted copy, and the last step
// drops the alpha channel.
QImage opaqueOverBlack(const QImage& argb)
{
    QImage out = argb.convertToFormat(QImage::Format_ARGB32);
    composeOverBlack(out);
    return out.convertToFormat(QImage::Format_RGB32);
}

// The ftyp box of brands, then a box that holds only the given fourcc (a coding property).
QByteArray ftyp(const QByteArray& major, const QList<QByteArray>& compatible, const QByteArray& property = {})
{
    QByteArray b;
    // Box fields are big-endian whatever the machine, so the bytes are taken from the top down.
    const auto put32 = [&b](std::uint32_t v) {
        b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    // Size field, type, major brand and minor version take 4 bytes each, and each compatible brand
    // 4 more: two brands make 16 + 8 = 24.
    put32(std::uint32_t(16 + 4 * compatible.size()));
    b += "ftyp" + major;
    put32(0);
    for (const QByteArray& c : compatible)
        b += c;
    if (!property.isEmpty()) {
        // Size, type and fourcc: 3 x 4 = 12 bytes. The fourcc follows the type directly, with no
        // version, flags or inner boxes, so this is enough for the sniffer but is no meta box that
        // a decoder could use.
        put32(12);
        b += "meta" + property;
    }
    return b;
}

// The sRGB pixels lcms2 makes of picture in the colours of icc, with the program's intent.
QImage lcmsToSrgb(const QImage& picture, const QByteArray& icc)
{
    // Format_RGB32 lies in memory as B, G, R and a filler byte on a little-endian machine, which
    // is the order TYPE_BGRA_8 names below.
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    // Each line is transformed in place. Where picture is RGB32 already, out still shares its
    // pixels until scanLine() detaches it, so the caller's picture is not changed.
    for (int y = 0; y < out.height(); ++y)
        cmsDoTransform(t, out.constScanLine(y), out.scanLine(y), cmsUInt32Number(out.width()));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(srgb);
    return out;
}

} // namespace

// QtTest runs the private slots in the order declared. A slot ending in _data is called first to
// fill the table, then the slot of the same name once for each row.
class tst_HeifFile : public QObject {
    Q_OBJECT
private slots:
    void pixels_data();
    void pixels();
    void iccProfile();
    void nclxColour_data();
    void nclxColour();
    void metadata();
    void refusals_data();
    void refusals();
    void itemById();
    void gridOutputSizeFinding();
    void sniffer_data();
    void sniffer();
};

void tst_HeifFile::pixels_data()
{
    QTest::addColumn<test::HeifSpec>("spec");
    QTest::addColumn<int>("orientation"); // what the shown picture is of the stored one
    // The largest difference allowed in a channel. A value of 255 can never be exceeded, so in the
    // lossy rows the PSNR alone decides.
    QTest::addColumn<int>("mostDifference");
    QTest::addColumn<double>("leastPsnr");
    // Starts from the default HeifSpec and lets the row set only what differs, so a row shows just
    // what it tests.
    const auto spec = [](auto&& set) {
        test::HeifSpec s;
        set(s);
        return s;
    };
    // libheif 1.15 rounds 8-bit RGB on its way into the identity matrix: a level at most.
    QTest::newRow("HEIC 8-bit, lossless") << spec([](auto& s) { s.lossless = true; }) << 1 << 1 << 50.0;
    // No leeway from here: a difference of 0 and 99 dB both demand the source's exact 8-bit values
    // back from the deeper coding.
    QTest::newRow("HEIC 10-bit, lossless") << spec([](auto& s) {
        s.lossless = true;
        s.bits = 10;
    }) << 1 << 0 << 99.0;
    QTest::newRow("HEIC 12-bit, lossless") << spec([](auto& s) {
        s.lossless = true;
        s.bits = 12;
    }) << 1 << 0 << 99.0;
    // 40 dB lets the mean square error reach 6.5, about two and a half levels per channel.
    QTest::newRow("HEIC 8-bit, lossy") << test::HeifSpec{} << 1 << 255 << 40.0;
    // The orientation is given twice: in the spec for the encoder to write, and in the column for
    // what the reader must show. Only the row with a bare EXIF orientation has them differ in
    // effect.
    QTest::newRow("HEIC turned 90 degrees clockwise (irot)") << spec([](auto& s) {
        s.lossless = true;
        s.bits = 10;
        s.orientation = 6;
    }) << 6 << 0 << 99.0;
    QTest::newRow("HEIC turned 180 degrees (irot)") << spec([](auto& s) {
        s.lossless = true;
        s.bits = 10;
        s.orientation = 3;
    }) << 3 << 0 << 99.0;
    // Kept at 8 bits because a mirrored 10-bit picture is among the refusals, hence the one level
    // of leeway.
    QTest::newRow("HEIC mirrored left-right (imir)") << spec([](auto& s) {
        s.lossless = true;
        s.orientation = 2;
    }) << 2 << 1 << 50.0;
    // Orientation 5 swaps width and height as well as mirroring, so the two boxes must both be
    // applied, and in the right order.
    QTest::newRow("HEIC turned and mirrored (irot, imir)") << spec([](auto& s) {
        s.lossless = true;
        s.orientation = 5;
    }) << 5 << 1 << 50.0;
    // HEIF's own transformations are the truth: an EXIF orientation is never applied on top.
    QTest::newRow("HEIC with an EXIF orientation of 6 and no irot") << spec([](auto& s) {
        s.lossless = true;
        s.bits = 10;
        s.exif = test::cameraExif("Phone", 6).block;
    }) << 1 << 0 << 99.0;
    QTest::newRow("HEIC with alpha, lossless") << spec([](auto& s) {
        s.lossless = true;
        s.alpha = true;
    }) << 1 << 1 << 50.0;
    QTest::newRow("HEIC 10-bit with alpha, lossless") << spec([](auto& s) {
        s.lossless = true;
        s.alpha = true;
        s.bits = 10;
    }) << 1 << 1 << 50.0;
    QTest::newRow("AVIF 8-bit") << spec([](auto& s) { s.av1 = true; }) << 1 << 255 << 40.0;
    QTest::newRow("AVIF turned 90 degrees anticlockwise (irot)") << spec([](auto& s) {
        s.av1 = true;
        s.orientation = 8;
    }) << 8 << 255 << 40.0;
}

void tst_HeifFile::pixels()
{
    QFETCH(test::HeifSpec, spec);
    QFETCH(int, orientation);
    QFETCH(int, mostDifference);
    QFETCH(double, leastPsnr);
    // The sides differ on purpose: a quarter turn that was missed gives 64 x 48 instead of 48 x 64
    // and fails at the size.
    const QImage source = test::heifTestPicture(64, 48, spec.alpha);
    const QByteArray file = test::makeHeif(source, spec);
    // An encoder that failed is told apart here from a reader that refused a good file.
    QVERIFY2(!file.isEmpty(), "libheif made no file");
    const DecodeResult r = decodeHeif(span(file));
    QVERIFY2(!r.image.isNull(), qPrintable(r.reason));
    QCOMPARE(r.image.format(), QImage::Format_RGB32);
    // The turn goes on the expected picture because the file stores the pixels unturned and only
    // says how to show them.
    const QImage expected = applyOrientation(opaqueOverBlack(source), orientation);
    // Must come before the pixel checks, which walk both pictures by the same coordinates.
    QCOMPARE(r.image.size(), expected.size());
    QVERIFY2(test::maxDifference(r.image, expected) <= mostDifference,
             qPrintable(test::imageDifference(r.image, expected)));
    // The largest difference catches one bad pixel, the PSNR a small error spread over the
    // picture. For the rows of 1 level and 50 dB, at most about 65 % of the channel values may be
    // off by one.
    const double p = psnr(r.image, expected);
    QVERIFY2(p >= leastPsnr, qPrintable(QStringLiteral("PSNR %1 dB").arg(p)));
    // The header's size is the shown one.
    QCOMPARE(heifHeaderSize(span(file)), expected.size());
}

void tst_HeifFile::iccProfile()
{
    // A gamut wider than sRGB, so that the conversion has something to change.
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    test::HeifSpec spec;
    spec.lossless = true;
    spec.bits = 10;
    spec.icc = p3;
    const QImage source = test::heifTestPicture();
    const QByteArray file = test::makeHeif(source, spec);
    QVERIFY(!file.isEmpty());
    // The pixels come as the file holds them, its profile with them, as for JPEG and PNG; the
    // conversion to sRGB is the one every eye goes through.
    const DecodeResult r = decodeHeif(span(file));
    QVERIFY2(!r.image.isNull(), qPrintable(r.reason));
    DUO_COMPARE_IMAGES(r.image, source.convertToFormat(QImage::Format_RGB32));
    const PictureMetadata m = readMetadata(file);
    // The profile must come back byte for byte, not merely describe the same colours.
    QCOMPARE(m.icc, p3);
    const QImage converted = toSrgb(r.image, m.icc);
    const QImage expected = lcmsToSrgb(source, p3);
    // Without this the comparison below could pass with a conversion that does nothing.
    QVERIFY(test::maxDifference(converted, source) > 0);
    DUO_COMPARE_IMAGES(converted, expected);
}

void tst_HeifFile::nclxColour_data()
{
    QTest::addColumn<int>("primaries");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QByteArray>("sameAs"); // the profile of the same colour (none: sRGB)
    QTest::newRow("BT.709 primaries, sRGB transfer: sRGB") << 1 << 13 << QByteArray();
    QTest::newRow("Display P3 primaries, sRGB transfer")
        << 12 << 13 << QColorSpace(QColorSpace::DisplayP3).iccProfile();
    // The white point comes first, then red, green and blue, as x and y chromaticities.
    QTest::newRow("BT.2020 primaries, sRGB transfer")
        << 9 << 13
        << QColorSpace(QPointF(0.3127, 0.3290), QPointF(0.708, 0.292), QPointF(0.170, 0.797), QPointF(0.131, 0.046),
                       QColorSpace::TransferFunction::SRgb)
               .iccProfile();
    QTest::newRow("BT.709 primaries, linear transfer")
        << 1 << 8 << QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Linear).iccProfile();
}

// The file states its colour only as code numbers. The metadata reader must turn them into an ICC
// profile that converts like the reference profile of the row.
void tst_HeifFile::nclxColour()
{
    QFETCH(int, primaries);
    QFETCH(int, transfer);
    QFETCH(QByteArray, sameAs);
    test::HeifSpec spec;
    spec.primaries = primaries;
    spec.transfer = transfer;
    const QImage source = test::heifTestPicture();
    const QByteArray file = test::makeHeif(source, spec);
    QVERIFY(!file.isEmpty());
    const DecodeResult r = decodeHeif(span(file));
    QVERIFY2(!r.image.isNull(), qPrintable(r.reason));
    const QByteArray icc = readMetadata(file).icc;
    // For sRGB itself there is nothing to convert, so it is enough that the profile is recognised
    // as sRGB.
    if (sameAs.isEmpty()) {
        QVERIFY(isSrgbProfile(icc));
        return;
    }
    QVERIFY(isSoundIcc(icc));
    QVERIFY(!isSrgbProfile(icc));
    // Within a level or two of the same colour's own profile (the curves are sampled).
    const QImage converted = toSrgb(r.image, icc);
    // Starts from the decoded pixels, not the source: the coding here is lossy, and its errors
    // must not count against the profile.
    const QImage expected = lcmsToSrgb(r.image, sameAs);
    QVERIFY2(test::maxDifference(converted, expected) <= 2, qPrintable(test::imageDifference(converted, expected)));
    // The change must be greater than the tolerance above, or an unconverted picture could pass as
    // a converted one.
    QVERIFY(test::maxDifference(converted, r.image) > 2);
}

void tst_HeifFile::metadata()
{
    test::HeifSpec spec;
    // The EXIF block says 6 while the file itself has no turn, so the orientation has to be reset
    // for pixels that go out as they are.
    spec.exif = test::cameraExif("Phone", 6).block;
    spec.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";
    const QByteArray file = test::makeHeif(test::heifTestPicture(), spec);
    QVERIFY(!file.isEmpty());
    const PictureMetadata m = readMetadata(file);
    // Both blocks are carried unchanged, the orientation of 6 included; only forUprightPixels()
    // alters it.
    QCOMPARE(m.exif, spec.exif);
    QCOMPARE(m.xmp, spec.xmp);
    QVERIFY(isSoundExif(m.exif));
    // The orientation is 1 where the pixels go out upright.
    QCOMPARE(exifOrientation(span(QByteArray("Exif\0\0", 6) + forUprightPixels(m).exif)), 1);
}

void tst_HeifFile::refusals_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("maxPixels");
    QTest::addColumn<QString>("reasonStart");
    const QByteArray heic = test::makeHeif(test::heifTestPicture());
    const QByteArray avif = test::makeHeif(test::heifTestPicture(), [] {
        test::HeifSpec s;
        s.av1 = true;
        return s;
    }());
    QTest::newRow("HEIC cut after its ftyp box")
        << heic.left(40) << qint64(MaxPicturePixels) << QStringLiteral("the file is damaged (");
    QTest::newRow("HEIC cut in half") << heic.left(heic.size() / 2) << qint64(MaxPicturePixels)
                                      << QStringLiteral("the file is damaged (");
    QTest::newRow("AVIF cut in half") << avif.left(avif.size() / 2) << qint64(MaxPicturePixels)
                                      << QStringLiteral("the file is damaged (");
    QByteArray noConfig = heic;
    // A name of the same length keeps every box size and offset valid, so only the configuration
    // is missing. The heic array itself is not changed, as the copy detaches.
    noConfig.replace("hvcC", "hvcX");
    QTest::newRow("HEIC without its coding configuration")
        << noConfig << qint64(MaxPicturePixels) << QStringLiteral("the file is damaged (");
    // The header's size (ispe) smaller than the coded picture's: the limit was judged by it.
    // (libheif crops a HEVC picture to it, so only AV1 gets through to the size check.)
    auto withIspe = [](QByteArray file, int width, int height) {
        // Overwrites the first ispe box only. Its four-letter type and the four bytes of version
        // and flags come before the width and height, hence the 8. One byte is written for each
        // side, so neither may exceed 255.
        const qsizetype at = file.indexOf("ispe");
        // An empty array makes refusals() fail at its size check, so a fixture without the box
        // cannot pass unnoticed.
        if (at < 0)
            return QByteArray();
        const char size[8] = {0, 0, 0, char(width), 0, 0, 0, char(height)};
        file.replace(at + 8, 8, QByteArray(size, 8));
        return file;
    };
    // The width stays right and only the height is cut, from 48 to 21, so one wrong side must be
    // enough for a refusal.
    QTest::newRow("AVIF whose header says a smaller picture than it holds")
        << withIspe(avif, 64, 21) << qint64(MaxPicturePixels) << QStringLiteral("the file is damaged (it holds");
    // A HEVC picture whose SPS codes far more than its header says is refused before the
    // decoder allocates it (libheif would crop it to the header's size afterwards).
    QTest::newRow("HEIC whose SPS codes a far larger picture than its header says")
        << withIspe(test::makeHeif(test::heifTestPicture(400, 304)), 40, 30) << qint64(MaxPicturePixels)
        << QStringLiteral("the file is damaged (it holds a picture of 400 x 304 pixels where its header says 40 x 30)");
    // 64 x 48 is 3072 pixels, over the 1000 allowed in this row.
    QTest::newRow("HEIC above the picture size limit") << heic << qint64(1000) << reason::tooLarge(64, 48, 1000);
    // Everything but the colour codes is left at the default, so the refusal must come from the
    // transfer and not from the bit depth.
    test::HeifSpec pq;
    pq.primaries = 9;
    pq.transfer = 16;
    // libheif 1.15 mirrors 8-bit pictures only.
    test::HeifSpec mirrored;
    mirrored.lossless = true;
    mirrored.bits = 10;
    mirrored.orientation = 2;
    QTest::newRow("HEIC 10-bit mirrored (imir)")
        << test::makeHeif(test::heifTestPicture(), mirrored) << qint64(MaxPicturePixels)
        << QStringLiteral("this kind of picture file is not supported (");
    QTest::newRow("HEIC of PQ transfer (HDR)")
        << test::makeHeif(test::heifTestPicture(), pq) << qint64(MaxPicturePixels)
        << reason::unsupported(QStringLiteral("an HDR picture, of PQ or HLG transfer"));
}

void tst_HeifFile::refusals()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, maxPixels);
    QFETCH(QString, reasonStart);
    // A fixture that could not be made is empty and would be refused too, for the wrong reason.
    // The shortest real one, cut to 40 bytes, still passes.
    QVERIFY(file.size() > 32);
    const DecodeResult r = decodeHeif(span(file), maxPixels);
    QVERIFY(r.image.isNull());
    QVERIFY2(r.reason.startsWith(reasonStart), qPrintable(r.reason));
    // libheif's own words follow the sentence where it is damage.
    if (reasonStart.endsWith('('))
        QVERIFY2(r.reason.size() > reasonStart.size() + 2, qPrintable(r.reason));
}

void tst_HeifFile::itemById()
{
    const QImage source = test::heifTestPicture();
    test::HeifSpec spec;
    spec.lossless = true;
    spec.bits = 10;
    const QByteArray file = test::makeHeif(source, spec);
    // libheif itself is asked for the item's number, so the test does not rely on how the encoder
    // counts.
    heif_context* c = heif_context_alloc();
    // The context reads straight from the bytes of file, which must outlive it.
    QCOMPARE(heif_context_read_from_memory_without_copy(c, file.constData(), std::size_t(file.size()), nullptr).code,
             heif_error_Ok);
    heif_item_id primary = 0;
    QCOMPARE(heif_context_get_primary_image_ID(c, &primary).code, heif_error_Ok);
    heif_context_free(c);
    const DecodeResult r = decodeHeifItem(span(file), primary);
    QVERIFY2(!r.image.isNull(), qPrintable(r.reason));
    DUO_COMPARE_IMAGES(r.image, source.convertToFormat(QImage::Format_RGB32));
    // The file holds one picture, so a number this far from the primary names no item.
    const DecodeResult none = decodeHeifItem(span(file), primary + 100);
    QVERIFY(none.image.isNull());
    QCOMPARE(none.reason, reason::damaged(QStringLiteral("it holds no picture of item %1").arg(primary + 100)));
    // The pixel limit holds for a single item as it does for the whole file.
    QCOMPARE(decodeHeifItem(span(file), primary, 1000).reason, reason::tooLarge(64, 48, 1000));
}

// A fuzzer's finding: the stereo pair's right eye, a grid whose header (ispe) says 32 x 24,
// declares an output of 29036 x 25704, which libheif 1.15 allocated (4 GB) before its size
// could be judged. Its primary, a grid of the size it says, is read.
void tst_HeifFile::gridOutputSizeFinding()
{
    // DUO_HEIF_CORPUS is a string literal set by the build and joined to the name at compile time.
    QFile f(QStringLiteral(DUO_HEIF_CORPUS "/oom-grid-output-size.heic"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    // Item 4 is the right eye. The sizes are read without decoding, and the first is the grid's
    // own output: about 746 million pixels, against 768 in the header.
    const std::vector<HevcCodedSize> sizes = heifCodedSizes(span(file), 4);
    QVERIFY(!sizes.empty());
    QCOMPARE(sizes.front().width, 29036u);
    QCOMPARE(sizes.front().height, 25704u);
    // The refusal must be for the mismatch with the header, and it must come before the output is
    // allocated.
    const DecodeResult right = decodeHeifItem(span(file), 4);
    QVERIFY(right.image.isNull());
    QCOMPARE(
        right.reason,
        reason::damaged(QStringLiteral("it holds a picture of 29036 x 25704 pixels where its header says 32 x 24")));
    // Damage in one item must not cost the user the others.
    const DecodeResult primary = decodeHeif(span(file));
    QVERIFY2(!primary.image.isNull(), qPrintable(primary.reason));
    QCOMPARE(primary.image.size(), QSize(32, 24));
}

void tst_HeifFile::sniffer_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("kind");
    // Held as int so that the table column needs no meta-type for the enum.
    const int none = int(HeifKind::None), heic = int(HeifKind::Heic), avif = int(HeifKind::Avif);
    QTest::newRow("major heic") << ftyp("heic", {"mif1", "heic"}) << heic;
    QTest::newRow("major heix") << ftyp("heix", {"mif1"}) << heic;
    // A major brand of mif1 names no coding, so the compatible brands must decide.
    QTest::newRow("major mif1, compatible heic") << ftyp("mif1", {"mif1", "heic"}) << heic;
    QTest::newRow("major msf1, compatible hevc") << ftyp("msf1", {"msf1", "hevc"}) << heic;
    QTest::newRow("major avif") << ftyp("avif", {"mif1", "miaf"}) << avif;
    QTest::newRow("major avis") << ftyp("avis", {"msf1"}) << avif;
    QTest::newRow("major mif1, compatible avif") << ftyp("mif1", {"mif1", "miaf", "avif"}) << avif;
    // Here no brand names the coding either, and the property after the ftyp box is the last thing
    // to go by.
    QTest::newRow("mif1 alone, an av1C property") << ftyp("mif1", {"mif1", "miaf"}, "av1C") << avif;
    QTest::newRow("mif1 alone, an hvcC property") << ftyp("mif1", {"mif1"}, "hvcC") << heic;
    // These three share the ftyp box with HEIF, so its presence alone must not be taken for a
    // match.
    QTest::newRow("an MP4 video") << ftyp("isom", {"isom", "iso2", "mp41"}) << none;
    QTest::newRow("a Canon raw file") << ftyp("crx ", {"crx ", "isom"}) << none;
    QTest::newRow("a JPEG 2000 file") << ftyp("jp2 ", {"jp2 "}) << none;
    // The full box is 16 bytes. Cut to 12 it still shows the brand heic, yet must not be accepted.
    QTest::newRow("too short") << ftyp("heic", {}).left(12) << none;
    // The length 24 is given because the bytes begin with zeros. The size field, 0x18, matches it
    // and the brands are right; only the box type is wrong.
    QTest::newRow("no ftyp first") << QByteArray("\0\0\0\x18moovheic\0\0\0\0mif1heic", 24) << none;
    // Files from the real encoders check that the hand-made heads above stand for what is met in
    // practice.
    QTest::newRow("libheif's HEIC") << test::makeHeif(test::heifTestPicture()) << heic;
    QTest::newRow("libheif's AVIF") << test::makeHeif(test::heifTestPicture(), [] {
        test::HeifSpec s;
        s.av1 = true;
        return s;
    }()) << avif;
}

void tst_HeifFile::sniffer()
{
    QFETCH(QByteArray, head);
    QFETCH(int, kind);
    QCOMPARE(int(heifKind(span(head))), kind);
    // The general sniffer must agree with the HEIF one in each row, and answer Unknown where that
    // finds nothing.
    const PictureFormat format = kind == int(HeifKind::Heic) ? PictureFormat::Heic
        : kind == int(HeifKind::Avif)                        ? PictureFormat::Avif
                                                             : PictureFormat::Unknown;
    QCOMPARE(sniffPictureFormat(head), format);
}

// A main with a QCoreApplication only: QImage and QColorSpace need no display here, so the test
// runs without one.
QTEST_GUILESS_MAIN(tst_HeifFile)
#include "tst_heiffile.moc"
