// SPDX-License-Identifier: GPL-3.0-or-later
// Stereo HEIC files: combine writes both eyes and the `ster` group, which libheif (the
// oracle) and the tool read back as the same pair in the same order; info, split, anaglyph
// and --pairs take such a file as a pair; two pictures without the group are one picture; a
// damaged group is refused, never read as a pair.

#include <cmath>
#include <cstring>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <libheif/heif.h>

#include "cli/stereo_pair.h"
#include "platform/formats/heif_boxes.h"
#include "platform/formats/picturefile.h"
#include "tests/cli/cli_run.h"

using namespace duo;
using namespace duo::test;

namespace {

// Builds two synthetic eyes, has the command-line program combine them into pair.heic, and then
// checks that one file from many sides. The pixels are judged by PSNR where HEVC has been at work
// and exactly where both sides start from the same decoded eyes. A second file, written by libheif
// directly, has the same two pictures without the group, and damaged copies come from overwriting
// four bytes of pair.heic. All files live in one temporary folder shared by the tests, which run
// in the order declared, and later tests read what earlier ones left there.
constexpr int W = 96, H = 64;

// Eyes that differ everywhere: a red-tinted left, a blue-tinted right, smooth enough for
// HEVC to keep well above 35 dB.
QImage tinted(bool left)
{
    QImage img(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Integer steps from 40 at the top left to 138 at the bottom right: x + y is at most
            // 158, and 158 * 100 / 160 is 98. The strong channel, 190 + shade / 3, therefore runs
            // from 203 to 236 and never overflows a byte.
            const int shade = 40 + (x + y) * 100 / (W + H);
            img.setPixel(x, y,
                         left ? qRgb(190 + shade / 3, shade, shade / 2) : qRgb(shade / 2, shade, 190 + shade / 3));
        }
    return img;
}

// Pictures of different sizes score 0, so a null picture from a failed load or decode fails every
// "> 35" check without a test of its own. The 35 dB bar stands for a mean squared error of about
// 20.6, or some 4.5 levels a channel.
double psnr(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += d * d;
        }
    const double mse = sum / (3.0 * x.width() * x.height());
    // Equal pictures have no error to divide by; 99 stands in for infinity and still passes the ">
    // 35" checks.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The pointer is into b's own buffer, so b must stay alive and unchanged while the span is in use.
ByteSpan span(const QByteArray& b)
{
    return {reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())};
}

// A file that cannot be opened gives an empty array, the same as an empty file; callers notice by
// what they then fail to find in it.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as failure, since the byte count must match in full.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An item's picture as libheif decodes it; null when it cannot.
QImage libheifDecode(const QByteArray& file, heif_item_id id)
{
    QImage out;
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* img = nullptr;
    // The context reads from the array's memory without a copy, so file must outlive ctx. The
    // chain stops at the first failure, which leaves the later pointers null for the releases
    // below.
    if (heif_context_read_from_memory_without_copy(ctx, file.constData(), size_t(file.size()), nullptr).code
            == heif_error_Ok
        && heif_context_get_image_handle(ctx, id, &handle).code == heif_error_Ok
        && heif_decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
            == heif_error_Ok) {
        int stride = 0;
        const uint8_t* p = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
        const int w = heif_image_get_width(img, heif_channel_interleaved);
        const int h = heif_image_get_height(img, heif_channel_interleaved);
        // The QImage only wraps libheif's plane, with libheif's stride, which may be wider than 3
        // * w. copy() takes the pixels out before the image is released.
        out = QImage(p, w, h, stride, QImage::Format_RGB888).copy();
    }
    if (img)
        heif_image_release(img);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(ctx);
    return out;
}

// Gives 0 when the file cannot be read.
heif_item_id libheifPrimary(const QByteArray& file)
{
    heif_item_id id = 0;
    heif_context* ctx = heif_context_alloc();
    if (heif_context_read_from_memory_without_copy(ctx, file.constData(), size_t(file.size()), nullptr).code
        == heif_error_Ok)
        heif_context_get_primary_image_ID(ctx, &id);
    heif_context_free(ctx);
    return id;
}

// The offset of the `ster` box's num_entities_in_group field.
qsizetype entityCountAt(const QByteArray& file)
{
    // A plain byte search for the first "ster", not a walk through the boxes. With the type found
    // at 500, the count is at 512, the first entity at 516 and the second at 520.
    const qsizetype ster = file.indexOf("ster");
    return ster < 0 ? -1 : ster + 4 + 4 + 4; // type, version and flags, group_id
}

// Overwrites four bytes in place, highest first: 999 becomes 00 00 03 e7. The length stays the
// same, so the box sizes and offsets in the file still hold. The caller makes sure that at + 3 is
// inside the array.
void putBe32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

} // namespace

class tst_CliHeicPair : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void combineWritesThePair();
    void info();
    void splitKeepsTheOrder();
    void anaglyphOfTheFileIsTheAnaglyphOfItsEyes();
    void withoutGroupIsOnePicture();
    void damagedGroupIsRefused_data();
    void damagedGroupIsRefused();
    void pairsFolder();

private:
    QString at(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
    QImage left_, right_;
};

void tst_CliHeicPair::initTestCase()
{
    QVERIFY(dir_.isValid());
    left_ = tinted(true);
    right_ = tinted(false);
    QVERIFY(left_.save(at("left.png")));
    QVERIFY(right_.save(at("right.png")));
    // The right eye comes first on the command line, as it does for the outputs of split. If this
    // step fails, Qt Test runs none of the tests.
    const CliRun r =
        runCliIn(dir_.path(), {"combine", "@/right.png", "@/left.png", "-o", "@/pair.heic", "--quality", "92"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
}

void tst_CliHeicPair::combineWritesThePair()
{
    const QByteArray file = readAll(at("pair.heic"));
    const HeifStereoGroup g = findHeifStereoGroup(span(file));
    QCOMPARE(int(g.kind), int(HeifStereoGroup::Kind::Pair));
    // The left eye is the primary picture, and the group's first entity.
    QCOMPARE(libheifPrimary(file), g.left);
    const double leftDb = psnr(libheifDecode(file, g.left), left_);
    const double rightDb = psnr(libheifDecode(file, g.right), right_);
    QVERIFY2(leftDb > 35, qPrintable(QString::number(leftDb)));
    QVERIFY2(rightDb > 35, qPrintable(QString::number(rightDb)));

    // The same file through the program's own reader, so that writer and reader cannot merely
    // agree with each other on a wrong order: libheif has already confirmed which item is which.
    const EyePair ours = cli::readPairFile(at("pair.heic"));
    QVERIFY2(ours.ok(), qPrintable(ours.message));
    QVERIFY(psnr(ours.left.image(), left_) > 35);
    QVERIFY(psnr(ours.right.image(), right_) > 35);
    // Red and blue each differ by 167 to 183 levels between the eyes, which gives about 5 dB. A
    // swapped pair is thus far below both bounds.
    QVERIFY(psnr(ours.left.image(), right_) < 20); // the eyes differ: the order is told
}

void tst_CliHeicPair::info()
{
    const CliRun r = runCliIn(dir_.path(), {"info", "@/pair.heic"});
    QCOMPARE(r.status, 0);
    // The summary, then the file's items and its stereo group with which item is which eye.
    QCOMPARE(r.out,
             at("pair.heic")
                 + ": HEIC stereo pair, 2 views, 96 x 64\n  items: 1, 2\n"
                   "  group 3, ster (a stereo pair): item 1 the left eye, item 2 the right eye\n");
}

void tst_CliHeicPair::splitKeepsTheOrder()
{
    const CliRun r = runCliIn(dir_.path(), {"split", "@/pair.heic", "-o", "@/split_r.png", "-o", "@/split_l.png"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(psnr(QImage(at("split_r.png")), right_) > 35);
    QVERIFY(psnr(QImage(at("split_l.png")), left_) > 35);
}

void tst_CliHeicPair::anaglyphOfTheFileIsTheAnaglyphOfItsEyes()
{
    // PNG keeps the decoded eyes without loss, so both anaglyphs start from the same pixels and
    // can be compared exactly, with no PSNR margin for HEVC.
    QVERIFY(runCliIn(dir_.path(), {"split", "@/pair.heic", "-o", "@/eye_r.png", "-o", "@/eye_l.png"}).status == 0);
    const CliRun one = runCliIn(dir_.path(), {"anaglyph", "@/pair.heic", "-o", "@/one.png"});
    QVERIFY2(one.status == 0, qPrintable(one.err));
    QVERIFY(runCliIn(dir_.path(), {"anaglyph", "@/eye_r.png", "@/eye_l.png", "-o", "@/two.png"}).status == 0);
    // QImage's comparison also looks at the pixel format, so both sides are brought to one format
    // first.
    QCOMPARE(QImage(at("one.png")).convertToFormat(QImage::Format_RGB32),
             QImage(at("two.png")).convertToFormat(QImage::Format_RGB32));
}

void tst_CliHeicPair::withoutGroupIsOnePicture()
{
    // Both eyes as libheif writes them, the left the primary, with no group.
    QByteArray plain;
    {
        heif_context* ctx = heif_context_alloc();
        heif_encoder* enc = nullptr;
        QCOMPARE(heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc).code, heif_error_Ok);
        for (const QImage* eye : {&left_, &right_}) {
            const QImage rgb = eye->convertToFormat(QImage::Format_RGB888);
            heif_image* img = nullptr;
            heif_image_create(W, H, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
            heif_image_add_plane(img, heif_channel_interleaved, W, H, 8);
            int stride = 0;
            uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
            // Row by row, because QImage and libheif each pad their rows in their own way; only
            // the 288 bytes of pixels in a row are copied.
            for (int y = 0; y < H; ++y)
                std::memcpy(p + y * stride, rgb.constScanLine(y), std::size_t(W) * 3);
            heif_image_handle* h = nullptr;
            heif_context_encode_image(ctx, img, enc, nullptr, &h);
            // The address tells which eye this is, so the loop must go over pointers to the
            // members and not over copies.
            if (eye == &left_)
                heif_context_set_primary_image(ctx, h);
            heif_image_handle_release(h);
            heif_image_release(img);
        }
        heif_encoder_release(enc);
        // libheif hands the finished file to this callback, and the user pointer given to
        // heif_context_write is the array that collects it. The lambda captures nothing, as it
        // must to become a C function pointer.
        heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* user) {
                               static_cast<QByteArray*>(user)->append(static_cast<const char*>(data), qsizetype(size));
                               return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                           }};
        heif_context_write(ctx, &writer, &plain);
        heif_context_free(ctx);
    }
    QVERIFY(writeAll(at("two.heic"), plain));
    QCOMPARE(int(findHeifStereoGroup(span(plain)).kind), int(HeifStereoGroup::Kind::None));
    QVERIFY(!isStereoFile(at("two.heic")));
    const CliRun r = runCliIn(dir_.path(), {"info", "@/two.heic"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, at("two.heic") + ": HEIC, 96 x 64\n  items: 1, 2\n  no entity group: one picture, the primary\n");
    const PictureLoad primary = LoadPicture(at("two.heic"));
    QVERIFY2(primary.ok(), qPrintable(primary.message));
    QVERIFY(psnr(primary.picture.image(), left_) > 35);
}

void tst_CliHeicPair::damagedGroupIsRefused_data()
{
    QTest::addColumn<int>("field"); // after the entity count: 0 the count, 1 the first entity, 2 the second
    QTest::addColumn<quint32>("value");
    // Three IDs need 12 bytes where the pair's group holds 8.
    QTest::newRow("entity count past the box end") << 0 << 3u;
    // Times 4 this wraps to 0xfffffffc in 32 bits, so it tries the size arithmetic as well as the
    // bound.
    QTest::newRow("entity count of 2^32 - 1") << 0 << 0xffffffffu;
    QTest::newRow("one entity") << 0 << 1u;
    // The file's items are 1 and 2, so 999 names nothing.
    QTest::newRow("an unknown left ID") << 1 << 999u;
    QTest::newRow("an unknown right ID") << 2 << 999u;
}

void tst_CliHeicPair::damagedGroupIsRefused()
{
    QFETCH(int, field);
    QFETCH(quint32, value);
    QByteArray file = readAll(at("pair.heic"));
    const qsizetype count = entityCountAt(file);
    QVERIFY(count > 0);
    // Every field is four bytes wide: field 0 is the count itself, and field 2 lands eight bytes
    // on, at the second entity.
    putBe32(file, count + 4 * field, value);
    const QString path = at(QStringLiteral("damaged%1.heic").arg(QTest::currentDataTag()).remove(' '));
    QVERIFY(writeAll(path, file));
    // Read as a pair it is refused; the window, named it alone, shows that refusal.
    QVERIFY(isStereoFile(path));
    const EyePair eyes = loadPairFile(path);
    QVERIFY(!eyes.ok());
    QVERIFY2(eyes.message.contains("the file is damaged"), qPrintable(eyes.message));
    for (const QStringList& args :
         {QStringList{"info", path}, QStringList{"split", path, "-o", "@/dr.png", "-o", "@/dl.png"},
          QStringList{"anaglyph", path, "-o", "@/da.png"}}) {
        // Each command must report the damage itself and end with status 2, whether or not it
        // writes pictures.
        const CliRun r = runCliIn(dir_.path(), args);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("the file is damaged"), qPrintable(r.err));
    }
}

void tst_CliHeicPair::pairsFolder()
{
    // A stereo HEIC stands alone as a pair; two pictures without the group are no pair.
    QDir d(dir_.path());
    QVERIFY(d.mkpath("batch"));
    QVERIFY(QFile::copy(at("pair.heic"), at("batch/trip.heic")));
    QVERIFY(writeAll(at("batch/plain.heic"), readAll(at("two.heic"))));
    const CliRun r = runCliIn(dir_.path(), {"anaglyph", "--pairs", "@/batch", "-o", "@/anaglyphs", "--format", "png"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // One output for two inputs, with status 0 above: plain.heic is passed over, not counted as a
    // failure.
    QCOMPARE(QDir(at("anaglyphs")).entryList(QDir::Files), QStringList{"trip.png"});
    // The pair's anaglyph is that of its eyes.
    QCOMPARE(QImage(at("anaglyphs/trip.png")).convertToFormat(QImage::Format_RGB32),
             QImage(at("two.png")).convertToFormat(QImage::Format_RGB32));
}

// Runs on QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(tst_CliHeicPair)
#include "tst_cli_heic_pair.moc"
