// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/tifffile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "platform/formats/orientation.h"
#include "platform/picture/raster_alloc.h"

namespace duo {

namespace {

// The most libtiff may allocate at once (a strip or tile buffer, a tag's array): above the
// largest picture's pixels, so that only a file that claims more than it can hold is refused.
constexpr tmsize_t MaxTiffAllocation = tmsize_t(MaxPicturePixels) * 8;

// The file in memory, with libtiff's messages collected instead of printed.
struct TiffSource {
    ByteSpan file;
    std::uint64_t at = 0;
    bool decoding = false; // messages now come from the pixel data
    bool failed = false;
    char message[256] = {};

    void note(const char* module, const char* fmt, va_list ap)
    {
        failed = true;
        if (message[0] != '\0')
            return;
        // The module is a function's name, and libtiff starts many texts with the file's
        // name ("picture: "): neither tells a user anything.
        (void)module;
        char text[sizeof message];
        std::vsnprintf(text, sizeof text, fmt, ap);
        const char* start = text;
        if (std::strncmp(start, "picture: ", 9) == 0)
            start += 9;
        std::snprintf(message, sizeof message, "%s", start);
    }
};

int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    static_cast<TiffSource*>(user)->note(module, fmt, ap);
    return 1; // handled: libtiff's own handler, which prints, is not called
}

// Whether a warning libtiff gives while reading the directory is about where the pixel data
// lies: of a StripByteCounts it finds wrong (zero, or not adding up) it says so and puts in a
// count of its own from the picture's size, so the rows would be read from whatever bytes
// stand there. Every other directory warning is about a tag the pixels do not depend on (a
// camera's private tag, "Unknown field with tag ... encountered"; a text without its end) and
// is no damage: real files carry those.
bool aboutPixelData(const char* fmt, va_list ap)
{
    char text[256];
    va_list copy;
    va_copy(copy, ap);
    std::vsnprintf(text, sizeof text, fmt, copy);
    va_end(copy);
    for (const char* field : {"StripByteCounts", "StripOffsets", "TileByteCounts", "TileOffsets"})
        if (std::strstr(text, field))
            return true;
    return false;
}

int onWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    auto* source = static_cast<TiffSource*>(user);
    if (source->decoding || aboutPixelData(fmt, ap))
        source->note(module, fmt, ap);
    return 1;
}

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size)
{
    auto* s = static_cast<TiffSource*>(h);
    if (size <= 0 || s->at >= s->file.size())
        return 0;
    const std::size_t n = std::min<std::size_t>(std::size_t(size), s->file.size() - std::size_t(s->at));
    std::memcpy(buf, s->file.data() + s->at, n);
    s->at += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seekProc(thandle_t h, toff_t off, int whence)
{
    auto* s = static_cast<TiffSource*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = s->at;
    else if (whence == SEEK_END)
        base = s->file.size();
    else if (whence != SEEK_SET)
        return toff_t(-1);
    if (off > std::uint64_t(INT64_MAX) - base)
        return toff_t(-1);
    s->at = base + off;
    return s->at;
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t h)
{
    return static_cast<TiffSource*>(h)->file.size();
}

// The bytes are already in memory, so libtiff is given them as a mapped file. This is not
// only a saved copy: libtiff checks each strip's and tile's byte count against the file before
// it reads a mapped one ("Invalid strip byte count 0, strip 1"), while without a mapping it
// reads an uncompressed strip as the bytes its rows need from the strip's offset, whatever the
// count says. It never writes into a mapping opened for reading (it copies a strip it must
// reverse the bits of).
int mapProc(thandle_t h, void** base, toff_t* size)
{
    auto* s = static_cast<TiffSource*>(h);
    *base = const_cast<unsigned char*>(s->file.data());
    *size = s->file.size();
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The file's first directory, read with libtiff's messages going to source; null when it
// cannot be read (source then says why, or nothing for short memory).
TiffHandle openTiff(TiffSource& source)
{
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options)
        return {};
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &source);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MaxTiffAllocation);
    return TiffHandle(TIFFClientOpenExt("picture", "r", &source, readProc, writeProc, seekProc, closeProc, sizeProc,
                                        mapProc, unmapProc, options.get()));
}

QString damage(const TiffSource& s, const char* otherwise)
{
    return reason::damaged(QString::fromLocal8Bit(s.message[0] ? s.message : otherwise));
}

} // namespace

DecodeResult decodeTiff(ByteSpan file, std::int64_t maxPixels)
{
    TiffSource source;
    source.file = file;
    TiffHandle tif = openTiff(source);
    if (!tif)
        return {{}, damage(source, "its first directory cannot be read")};
    if (source.failed)
        return {{}, damage(source, "its first directory cannot be read")};

    std::uint32_t w = 0;
    std::uint32_t h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    if (w == 0 || h == 0)
        return {{}, reason::damaged(QStringLiteral("it holds a picture of 0 pixels"))};
    if (reason::tooManyPixels(w, h, maxPixels))
        return {{}, reason::tooLarge(w, h, maxPixels)};

    char why[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), why)) {
        if (source.failed)
            return {{}, damage(source, why)};
        return {{}, reason::unsupported(QString::fromLocal8Bit(why))};
    }
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif.get(), 1, why))
        return {{}, source.failed ? damage(source, why) : reason::unsupported(QString::fromLocal8Bit(why))};
    // The rows as stored, top first; the orientation is applied below as for an EXIF one,
    // since libtiff's own flips do not transpose (orientations 5 to 8).
    const int orientation = img.orientation >= 1 && img.orientation <= 8 ? img.orientation : 1;
    img.orientation = ORIENTATION_TOPLEFT;
    img.req_orientation = ORIENTATION_TOPLEFT;

    QImage raster = takeSpareRaster(int(w), int(h));
    if (raster.isNull()) {
        TIFFRGBAImageEnd(&img);
        return {{}, reason::outOfMemory()};
    }
    source.decoding = true;
    const int got = TIFFRGBAImageGet(&img, reinterpret_cast<std::uint32_t*>(raster.bits()), w, h);
    TIFFRGBAImageEnd(&img);
    if (!got || source.failed)
        return {{}, damage(source, "its picture data cannot be decoded")};

    // libtiff gives R, G, B, A from the lowest byte up, alpha already multiplied in (an
    // unassociated alpha too, rounded as overBlack rounds): the colour is the pixel over
    // black.
    for (int y = 0; y < int(h); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(raster.scanLine(y));
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = line[x];
            line[x] = qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)));
        }
    }
    QImage upright = applyOrientation(std::move(raster), orientation);
    if (upright.isNull())
        return {{}, reason::outOfMemory()};
    return {std::move(upright), {}};
}

QSize tiffHeaderSize(ByteSpan file)
{
    TiffSource source;
    source.file = file;
    TiffHandle tif = openTiff(source);
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h)
        || w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
        return {};
    return QSize(int(w), int(h));
}

} // namespace duo
