// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/bmpfile.h"

#include <algorithm>
#include <vector>

#include "platform/formats/dib.h"
#include "platform/formats/loadresult.h"
#include "platform/formats/pictureformat.h"
#include "platform/picture/image_convert.h"
#include "platform/formats/picturesink.h"
#include "platform/picture/raster_alloc.h"

namespace duo {

namespace {

// Turns a dib problem into a result with a null picture. TooLarge words its reason from the size
// in h, so readHeader() must have stored width and height before it reports that status.
DecodeResult refused(const dib::Problem& p, const dib::Header& h)
{
    switch (p.status) {
    case dib::Status::TooLarge: return {{}, reason::tooLarge(h.width, h.height)};
    case dib::Status::Unsupported: return {{}, reason::unsupported(p.why)};
    default: return {{}, reason::damaged(p.why)};
    }
}

// The headers of the files written: the file header and the Windows bitmap header, field
// by field, little-endian.
struct FileHeader {
    static constexpr std::size_t Bytes = 14;
    std::uint32_t fileSize = 0;
    std::uint32_t dataOffset = 0;
};

struct InfoHeader {
    static constexpr std::size_t Bytes = 40;
    std::int32_t width = 0;
    std::int32_t height = 0; // positive: the rows go bottom-up
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = std::uint32_t(dib::Compression::Rgb);
    std::uint32_t imageSize = 0;
    static constexpr std::int32_t PixelsPerMetreAt96Dpi = 3780;
    std::int32_t xPixelsPerMetre = PixelsPerMetreAt96Dpi;
    std::int32_t yPixelsPerMetre = PixelsPerMetreAt96Dpi;
    std::uint32_t colorsUsed = 0;
    std::uint32_t colorsImportant = 0;
};

class LittleEndian {
public:
    explicit LittleEndian(unsigned char* at) : at_(at) {}
    LittleEndian& u16(std::uint16_t v) { return put(v, 2); }
    LittleEndian& u32(std::uint32_t v) { return put(v, 4); }
    LittleEndian& i32(std::int32_t v) { return put(std::uint32_t(v), 4); }

private:
    // Shifts the value out low byte first, so the bytes do not depend on the host's order: u32(54)
    // stores 36 00 00 00 in hex. There is no bounds check; the buffer must hold all that is
    // chained.
    LittleEndian& put(std::uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            *at_++ = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
        return *this;
    }
    unsigned char* at_;
};

} // namespace

namespace {

constexpr int BitsWritten = 24;
constexpr std::size_t HeaderBytes = FileHeader::Bytes + InfoHeader::Bytes;

std::int64_t rowBytesOf(int width)
{
    // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes of colour and 12 in the
    // file.
    return dib::rowStride(width, BitsWritten);
}

// The headers of a width x height file, into sink; empty on success, else the reason.
QString writeHeaders(int w, int h, PictureSink& sink)
{
    // The size is worked out in 64 bits, since 32 could wrap, and compared with the format's limit
    // before the first write, so a picture refused here leaves the sink untouched.
    const std::int64_t dataBytes = rowBytesOf(w) * h;
    const FormatRow& row = *formatRow(PictureFormat::Bmp);
    if (std::int64_t(HeaderBytes) + dataBytes > row.maxFileBytes)
        return reason::tooLargeForFile(QString::fromLatin1(row.name));

    const FileHeader file{std::uint32_t(HeaderBytes + std::uint64_t(dataBytes)), std::uint32_t(HeaderBytes)};
    InfoHeader info;
    info.width = w;
    info.height = h;
    info.bitsPerPixel = BitsWritten;
    info.imageSize = std::uint32_t(dataBytes);
    unsigned char header[HeaderBytes] = {};
    // The calls must follow the file's field order and add up to HeaderBytes, 14 + 40 = 54. The
    // signature goes out low byte first, which puts B before M.
    LittleEndian(header)
        .u16('B' | ('M' << 8))
        .u32(file.fileSize)
        .u16(0)
        .u16(0)
        .u32(file.dataOffset)
        .u32(InfoHeader::Bytes)
        .i32(info.width)
        .i32(info.height)
        .u16(info.planes)
        .u16(info.bitsPerPixel)
        .u32(info.compression)
        .u32(info.imageSize)
        .i32(info.xPixelsPerMetre)
        .i32(info.yPixelsPerMetre)
        .u32(info.colorsUsed)
        .u32(info.colorsImportant);
    if (!sink.write(reinterpret_cast<const char*>(header), sizeof header))
        return sink.errorString();
    return {};
}

// One row of Format_RGB32 pixels as the file stores it: blue, green, red.
void toFileRow(const QRgb* src, unsigned char* dst, int w)
{
    for (int x = 0; x < w; ++x) {
        const QRgb p = src[x];
        dst[3 * x] = static_cast<unsigned char>(qBlue(p));
        dst[3 * x + 1] = static_cast<unsigned char>(qGreen(p));
        dst[3 * x + 2] = static_cast<unsigned char>(qRed(p));
    }
}

} // namespace

QString encodeBmp(const QImage& image, PictureSink& sink)
{
    const int w = image.width();
    const int h = image.height();
    const std::int64_t rowBytes = rowBytesOf(w);
    if (QString e = writeHeaders(w, h, sink); !e.isEmpty())
        return e;

    // toFileRow() reads pixels as QRgb, so other formats are converted first. This waits until the
    // headers are written, which spares the copy for a picture too large for the format.
    const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
        ? image
        : convertedImage(image, QImage::Format_RGB32);
    // Rows go bottom-up; several rows are gathered per write.
    const int rowsPerChunk = int(std::max<std::int64_t>(1, (1 << 20) / std::max<std::int64_t>(1, rowBytes)));
    // At a width of 1000 a row takes 3000 bytes and 349 rows share a write; a row above 1 MiB goes
    // alone. The buffer is zeroed once, and since toFileRow() touches just the 3 * w colour bytes,
    // the padding stays zero when the buffer is used again.
    std::vector<unsigned char> chunk(std::size_t(rowBytes * rowsPerChunk), 0);
    for (int y = h - 1; y >= 0;) {
        int rows = 0;
        for (; rows < rowsPerChunk && y >= 0; ++rows, --y)
            toFileRow(reinterpret_cast<const QRgb*>(rgb.constScanLine(y)), chunk.data() + rows * rowBytes, w);
        // The last chunk may be short, so the size follows the rows gathered, not the buffer.
        if (!sink.write(reinterpret_cast<const char*>(chunk.data()), rows * rowBytes))
            return sink.errorString();
    }
    return {};
}

QString BmpBandWriter::start(int width, int height, PictureSink& sink)
{
    // Tested before any member changes. The first band already needs it, as its place is at the
    // far end of the file.
    if (!sink.canWriteAt())
        return QStringLiteral("the output cannot be written out of order");
    sink_ = &sink;
    width_ = width;
    height_ = height;
    next_ = 0;
    return writeHeaders(width, height, sink);
}

QString BmpBandWriter::write(const unsigned char* first, std::ptrdiff_t stride, int rows)
{
    if (!sink_)
        return reason::nothingToSave();
    // Rows beyond the picture's height are dropped without an error, and a call after the last row
    // does nothing.
    rows = std::min(rows, height_ - next_);
    if (rows <= 0)
        return {};
    const std::int64_t rowBytes = rowBytesOf(width_);
    // The padding at each row's end stays zero.
    band_.resize(std::size_t(rowBytes * rows), 0);
    // Row next_ + i is the file's row height - 1 - next_ - i: the band's last row comes first.
    for (int i = 0; i < rows; ++i)
        toFileRow(reinterpret_cast<const QRgb*>(first + std::ptrdiff_t(i) * stride),
                  band_.data() + std::int64_t(rows - 1 - i) * rowBytes, width_);
    // With height 10, a first band of 4 rows goes to 54 + 6 * rowBytes and a second of 4 to 54 + 2
    // * rowBytes; the last 2 rows land right behind the headers.
    const std::int64_t at = std::int64_t(HeaderBytes) + std::int64_t(height_ - next_ - rows) * rowBytes;
    if (!sink_->writeAt(at, reinterpret_cast<const char*>(band_.data()), std::int64_t(band_.size())))
        return sink_->errorString();
    next_ += rows;
    return {};
}

DecodeResult decodeBmp(ByteSpan file, std::int64_t maxPixels)
{
    ByteReader r(file);
    // Missing bytes read as 0, so an empty file fails here too.
    if (r.u8() != 'B' || r.u8() != 'M')
        return {{}, reason::damaged(QStringLiteral("it is no BMP file"))};
    r.skip(8); // file size (often wrong) and two reserved words
    const std::uint32_t dataOffset = r.u32();
    if (!r.ok())
        return {{}, reason::damaged(QStringLiteral("it ends in its header"))};

    dib::Header h;
    if (const dib::Problem p = dib::readHeader(r, maxPixels, h); !p.ok())
        return refused(p, h);

    // The colour table lies between the header and the pixels. Where the pixels start
    // earlier than a full table would end (OS/2 files, whose header cannot say how many
    // colours there are), the table is as long as the room allows.
    const std::size_t tableAt = r.position();
    // A full table may be too long: an 8-bit OS/2 file with a 12-byte header has its table at 26,
    // and pixels at 74 leave room for (74 - 26) / 3 = 16 entries, not 256.
    std::uint32_t entries = h.colorTableEntries();
    if (dataOffset >= tableAt)
        entries =
            std::uint32_t(std::min<std::uint64_t>(entries, (dataOffset - tableAt) / std::size_t(h.colorEntryBytes())));
    else if (dataOffset != 0)
        return {{}, reason::damaged(QStringLiteral("its picture data would start inside its header"))};
    QVector<QRgb> palette;
    if (const dib::Problem p = dib::readColorTable(r, h, entries, palette); !p.ok())
        return refused(p, h);
    if (h.bitsPerPixel <= 8 && palette.isEmpty())
        return {{}, reason::damaged(QStringLiteral("it has no colour table"))};

    // An offset of 0 is taken to mean that the pixels follow the table, where readColorTable() has
    // left the reader.
    const std::size_t bitsAt = dataOffset != 0 ? dataOffset : r.position();
    if (bitsAt > file.size())
        return {{}, reason::damaged(QStringLiteral("it ends before the picture data does"))};
    const ByteSpan bits = file.subspan(bitsAt);
    // The length of run-length data cannot be told from the header; decodeRunLength() checks it as
    // it goes. Other data is measured here, before a raster is taken.
    if (!h.runLength() && std::int64_t(bits.size()) < dib::uncompressedBytes(h))
        return {{}, reason::damaged(QStringLiteral("it ends before the picture data does"))};

    QImage out = takeSpareRaster(int(h.width), int(h.height));
    if (out.isNull())
        return {{}, reason::outOfMemory()};
    if (const dib::Problem p = dib::decodePixels(h, palette, bits, out); !p.ok()) {
        return refused(p, h);
    }
    return {std::move(out), {}};
}

} // namespace duo
