// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seeds of the metadata fuzzer and the corpus replay:
//   make_metadata_corpus tests/data
// fills tests/data/metadata-corpus. "good-..." is a JPEG or PNG whose metadata is all sound;
// "bad-..." carries one damaged part; "part-..." is one part alone (an EXIF block, a profile,
// a packet, an index), as the fuzzer also takes its inputs. The fuzzer adds its finds as
// crash-..., timeout-... and oom-..., which must only never crash.
#include <cstdio>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>

#include "platform/formats/jpegwrite.h"
#include "platform/metadata/metadata.h"
#include "tests/support/metadata_fixtures.h"
#include "tests/support/corpus_maker.h"

using namespace duo;
using namespace duo::test;

namespace {

QImage small()
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(qRgb(90, 140, 200));
    return img;
}

QByteArray jpegWith(const PictureMetadata& m)
{
    JpegEncoding how;
    how.quality = 50;
    how.segments = jpegMetadataSegments(m);
    QByteArray out;
    return encodeJpegBytes(small(), how, out).isEmpty() ? out : QByteArray();
}

QByteArray pngWith(const PictureMetadata& m)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    return small().save(&b, "PNG") ? withMetadata(out, m) : QByteArray();
}

const QByteArray Xmp("<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
                     "xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                     "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/></rdf:RDF>"
                     "</x:xmpmeta><?xpacket end=\"w\"?>");

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QDir> made = corpusRoot(argc, argv, {QStringLiteral("metadata-corpus")});
    if (!made)
        return argc != 2 ? 2 : 1;
    const QDir& root = *made;
    const QDir d(root.filePath(QStringLiteral("metadata-corpus")));
    const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    bool ok = true;
    for (const bool little : {false, true}) {
        const QString order = little ? QStringLiteral("little") : QStringLiteral("big");
        const CameraExif c = cameraExif("Duocam L", 6, little);
        ok &= put(d, QStringLiteral("good-camera-%1.jpg").arg(order), jpegWith({c.block, Xmp, p3}));
        ok &= put(d, QStringLiteral("good-camera-%1.png").arg(order), pngWith({c.block, Xmp, srgb}));
        ok &= put(d, QStringLiteral("part-exif-%1.tif").arg(order), c.block);
        QByteArray b = c.block;
        setU32(b, c.ifd1NextAt, c.ifd0, little);
        ok &= put(d, QStringLiteral("bad-exif-loop-%1.jpg").arg(order), jpegWith({b, Xmp, srgb}));
        b = c.block;
        setU32(b, c.makeOffsetAt, 0x7fff0000u, little);
        ok &= put(d, QStringLiteral("bad-exif-past-end-%1.jpg").arg(order), jpegWith({b, Xmp, srgb}));
        b = c.block;
        setU32(b, c.interopPointerAt, c.exifIfd, little);
        ok &= put(d, QStringLiteral("bad-exif-interop-loop-%1.png").arg(order), pngWith({b, {}, {}}));
    }
    const CameraExif c = cameraExif("Duocam L", 1);
    QByteArray xx = c.block;
    xx.replace(0, 2, "XX");
    ok &= put(d, QStringLiteral("bad-exif-byte-order.jpg"), jpegWith({xx, {}, {}}));
    ok &= put(d, QStringLiteral("bad-icc-random.jpg"), jpegWith({c.block, {}, noiseBytes(3000, 5)}));
    ok &= put(d, QStringLiteral("bad-icc-size.jpg"), jpegWith({{}, {}, withIccNumber(srgb, 0, 0xffffffffu)}));
    ok &= put(d, QStringLiteral("bad-icc-tags.png"), pngWith({{}, {}, withIccNumber(p3, 128, 0x7fffffffu)}));
    ok &= put(d, QStringLiteral("bad-icc-no-tags.png"), pngWith({{}, {}, tagFreeProfile(40'000)}));
    ok &= put(d, QStringLiteral("bad-xmp-cut.jpg"), jpegWith({c.block, Xmp.left(Xmp.size() - 40), {}}));
    ok &= put(d, QStringLiteral("bad-xmp-cut.png"), pngWith({{}, Xmp.left(Xmp.size() / 2), {}}));
    ok &= put(d, QStringLiteral("part-icc-p3.icc"), p3);
    ok &= put(d, QStringLiteral("part-xmp.xml"), Xmp);
    // A multi-picture index as a view's attributes stand: a TIFF header, one directory.
    QByteArray mpf("MM\0*\0\0\0\x08", 8);
    putU16(mpf, 1, false);
    putU16(mpf, 0xB101, false);
    putU16(mpf, 4, false);
    putU32(mpf, 1, false);
    putU32(mpf, 2, false);
    putU32(mpf, 0, false);
    ok &= put(d, QStringLiteral("part-mpf-attributes.tif"), mpf);
    return ok ? 0 : 1;
}
