// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/pngfile.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "platform/formats/orientation.h"
#include "platform/formats/overblack.h"
#include "platform/picture/raster_alloc.h"

namespace duo {

namespace {

enum class Outcome { Decoded, Damaged, TooLarge, OutOfMemory };

// Everything one decode needs, kept out of the frame that calls setjmp so that nothing
// with a destructor lies between setjmp and libpng's longjmp.
struct PngJob {
    ByteSpan file;
    std::size_t at = 0;
    std::int64_t maxPixels = 0;
    // The largest block libpng may have: what the file holds and the work of inflating it,
    // until the header gives the row size.
    std::size_t mostAllocation = 0;
    Outcome outcome = Outcome::Decoded;
    char message[200] = {};
    std::int64_t width = 0;
    std::int64_t height = 0;
    int orientation = 1;
    QImage image;
};

PngJob& jobOf(png_structp png)
{
    return *static_cast<PngJob*>(png_get_error_ptr(png));
}

void errorFn(png_structp png, png_const_charp message)
{
    PngJob& job = jobOf(png);
    if (job.outcome == Outcome::Decoded)
        job.outcome = Outcome::Damaged;
    if (job.message[0] == '\0')
        std::snprintf(job.message, sizeof job.message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// Warnings concern ancillary chunks (a bad colour profile, text, a checksum of a chunk that
// is skipped): they change no pixel. They are not printed.
void warningFn(png_structp, png_const_charp) {}

void readFn(png_structp png, png_bytep out, png_size_t n)
{
    auto& job = *static_cast<PngJob*>(png_get_io_ptr(png));
    if (job.file.size() - job.at < n) {
        std::snprintf(job.message, sizeof job.message, "it ends before the picture data does");
        job.outcome = Outcome::Damaged;
        png_longjmp(png, 1);
    }
    std::memcpy(out, job.file.data() + job.at, n);
    job.at += n;
}

png_voidp mallocFn(png_structp png, png_alloc_size_t n)
{
    PngJob& job = jobOf(png);
    // libpng reserves what a chunk's length claims before it reads the chunk (up to 2 GB,
    // whatever the limits set below say): such a claim is damage, found before the memory
    // is touched.
    if (n > job.mostAllocation) {
        std::snprintf(job.message, sizeof job.message, "a chunk claims more bytes than the file holds");
        job.outcome = Outcome::Damaged;
        png_longjmp(png, 1);
    }
    void* p = std::malloc(n);
    if (!p) {
        job.outcome = Outcome::OutOfMemory;
        png_longjmp(png, 1);
    }
    return p;
}

void freeFn(png_structp, png_voidp p)
{
    std::free(p);
}

int exifOf(png_structp png, png_infop info)
{
    png_uint_32 size = 0;
    png_bytep exif = nullptr;
    if (!png_get_eXIf_1(png, info, &size, &exif) || !exif || size < 8)
        return 1;
    // The chunk holds the TIFF structure alone, without the "Exif\0\0" of a JPEG's APP1.
    QByteArray app1("Exif\0\0", 6);
    app1.append(reinterpret_cast<const char*>(exif), qsizetype(size));
    return exifOrientation(
        ByteSpan(reinterpret_cast<const unsigned char*>(app1.constData()), std::size_t(app1.size())));
}

// The decode proper; libpng's errors come back here by longjmp. Returns false then.
bool run(PngJob& job, png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &job, readFn);
    // The program's own limit is checked below with its own sentence; libpng's default of
    // 1,000,000 a side must not refuse first.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Text, colour profiles and suggested palettes are not used: skipped unread, which spares
    // inflating them.
    static constexpr png_byte Unused[] = {'i', 'C', 'C', 'P', 0,   's', 'P', 'L', 'T', 0,   't', 'E', 'X',
                                          't', 0,   'z', 'T', 'X', 't', 0,   'i', 'T', 'X', 't', 0};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, Unused, int(sizeof Unused / 5));
    png_read_info(png, info);
    job.width = png_get_image_width(png, info);
    job.height = png_get_image_height(png, info);
    if (reason::tooManyPixels(job.width, job.height, job.maxPixels)) {
        job.outcome = Outcome::TooLarge;
        return false;
    }
    // The row buffers (at most 8 bytes a pixel, twice for interlacing) come now.
    job.mostAllocation += std::size_t(job.width) * 16;
    const int colour = png_get_color_type(png, info);
    png_set_expand(png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER); // only where there is no alpha
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(job.width) * 4) {
        std::snprintf(job.message, sizeof job.message, "rows of an unexpected size");
        job.outcome = Outcome::Damaged;
        return false;
    }

    job.image = takeSpareRaster(int(job.width), int(job.height));
    if (job.image.isNull()) {
        job.outcome = Outcome::OutOfMemory;
        return false;
    }
    const int h = int(job.height);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y)
            png_read_row(png, job.image.scanLine(y), nullptr);
    // The end chunk, and any chunk between, checked too: a file cut after its image data
    // is damaged.
    png_read_end(png, info);
    job.orientation = exifOf(png, info);
    return true;
}

} // namespace

DecodeResult decodePng(ByteSpan file, std::int64_t maxPixels)
{
    PngJob job;
    job.file = file;
    job.maxPixels = maxPixels;
    job.mostAllocation = file.size() + (std::size_t(1) << 20);
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job, errorFn, warningFn, &job, mallocFn, freeFn);
    if (!png)
        return {{}, reason::outOfMemory()};
    png_infop info = png_create_info_struct(png);
    const bool haveInfo = info != nullptr;
    const bool ok = haveInfo && run(job, png, info);
    png_destroy_read_struct(&png, haveInfo ? &info : nullptr, nullptr);
    if (!haveInfo)
        return {{}, reason::outOfMemory()};
    if (!ok) {
        switch (job.outcome) {
        case Outcome::TooLarge: return {{}, reason::tooLarge(job.width, job.height, maxPixels)};
        case Outcome::OutOfMemory: return {{}, reason::outOfMemory()};
        case Outcome::Decoded:
        case Outcome::Damaged: break;
        }
        return {{}, reason::damaged(QString::fromLatin1(job.message[0] ? job.message : "libpng refused it"))};
    }
    composeOverBlack(job.image);
    QImage upright = applyOrientation(std::move(job.image), job.orientation);
    if (upright.isNull())
        return {{}, reason::outOfMemory()};
    return {std::move(upright), {}};
}

QSize pngHeaderSize(ByteSpan head)
{
    // The signature, then the IHDR chunk: its length, its type, width and height big-endian.
    static constexpr unsigned char Start[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                                0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (head.size() < 24 || std::memcmp(head.data(), Start, sizeof Start) != 0)
        return {};
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(head[at]) << 24) | (std::uint32_t(head[at + 1]) << 16)
            | (std::uint32_t(head[at + 2]) << 8) | std::uint32_t(head[at + 3]);
    };
    const std::uint32_t w = be32(16);
    const std::uint32_t h = be32(20);
    if (w == 0 || h == 0 || w > PNG_UINT_31_MAX || h > PNG_UINT_31_MAX || w > 0x7fffffffu || h > 0x7fffffffu)
        return {};
    return QSize(int(w), int(h));
}

} // namespace duo
