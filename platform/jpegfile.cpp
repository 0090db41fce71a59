#include "platform/jpegfile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/orientation.h"
#include "platform/raster_alloc.h"

namespace duo {

namespace {

// Progressive JPEGs with thousands of scans are a known way to make decoders spin.
constexpr int MaxJpegScans = 1000;

enum class Outcome { Decoded, Damaged, Unsupported, TooLarge, OutOfMemory };

struct JpegJob;

// libjpeg's error manager, with the way back to the job.
struct JpegError {
    jpeg_error_mgr mgr;
    JpegJob* job;
};

// Everything one decode needs, kept out of the frame that calls setjmp so that nothing
// with a destructor lies between setjmp and libjpeg's longjmp.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    std::int64_t maxPixels = 0;
    Outcome outcome = Outcome::Decoded;
    bool dataMissing = false; // coded data ended early or was corrupt
    bool endOfFile = false;   // the file ended before its end marker
    int orientation = 1;
    std::int64_t width = 0; // as the header gives them
    std::int64_t height = 0;
    QImage image;
};

JpegJob& jobOf(j_common_ptr cinfo)
{
    return *reinterpret_cast<JpegError*>(cinfo->err)->job;
}

[[noreturn]] void fail(JpegJob& job, Outcome outcome)
{
    job.outcome = outcome;
    std::longjmp(job.jump, 1);
}

void errorExit(j_common_ptr cinfo)
{
    JpegJob& job = jobOf(cinfo);
    (*cinfo->err->format_message)(cinfo, job.message);
    switch (cinfo->err->msg_code) {
    case JERR_BAD_PRECISION:
    case JERR_SOF_UNSUPPORTED:
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL: fail(job, Outcome::Unsupported);
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE: fail(job, Outcome::OutOfMemory);
    default: fail(job, Outcome::Damaged);
    }
}

// Warnings (level -1) tell whether picture data is missing; the others say nothing
// about the pixels (stray bytes between segments, unknown JFIF versions, bad ICC data).
void emitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    JpegJob& job = jobOf(cinfo);
    cinfo->err->num_warnings++;
    switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE: job.dataMissing = true; break;
    case JWRN_JPEG_EOF: job.endOfFile = true; break;
    default: break;
    }
}

void progressMonitor(j_common_ptr cinfo)
{
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > MaxJpegScans) {
        JpegJob& job = jobOf(cinfo);
        std::snprintf(job.message, sizeof job.message, "more than %d scans", MaxJpegScans);
        fail(job, Outcome::Damaged);
    }
}

// After a file that ended before its end marker: true when every scan came anyway. A
// progressive file then has every coefficient to its last bit; a sequential file with
// several scans cannot tell, and is refused.
// Asked before jpeg_finish_decompress, which frees the coefficient record.
bool allScansCame(j_decompress_ptr cinfo)
{
    if (!jpeg_has_multiple_scans(cinfo))
        return true;
    if (!cinfo->progressive_mode || !cinfo->coef_bits)
        return false;
    for (int c = 0; c < cinfo->num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo->coef_bits[c][k] != 0)
                return false;
    return true;
}

void readOrientation(JpegJob& job)
{
    for (jpeg_saved_marker_ptr m = job.cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1)
            continue;
        const int o = exifOrientation(ByteSpan(m->data, m->data_length));
        if (o != 1) {
            job.orientation = o;
            return;
        }
    }
}

// Adobe's CMYK (and YCCK, which libjpeg turns into CMYK) is stored inverted: 255 is no ink.
void cmykToRgb(const JSAMPLE* in, QRgb* out, JDIMENSION width, bool inverted)
{
    for (JDIMENSION i = 0; i < width; ++i, in += 4) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[i] = qRgb(k * c / 255, k * m / 255, k * y / 255);
    }
}

// The decode itself; false when libjpeg gave up (job.outcome says why).
bool run(JpegJob& job, ByteSpan file)
{
    j_decompress_ptr cinfo = &job.cinfo;
    cinfo->err = jpeg_std_error(&job.err.mgr);
    job.err.job = &job;
    job.err.mgr.error_exit = errorExit;
    job.err.mgr.emit_message = emitMessage;
    if (setjmp(job.jump)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    job.progress.progress_monitor = progressMonitor;
    cinfo->progress = &job.progress;
    jpeg_mem_src(cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(cinfo, TRUE);
    job.width = cinfo->image_width;
    job.height = cinfo->image_height;
    if (reason::tooManyPixels(cinfo->image_width, cinfo->image_height, job.maxPixels))
        fail(job, Outcome::TooLarge);
    readOrientation(job);
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    // BGRA in memory is 0xAARRGGBB on a little-endian machine: Format_RGB32 as it stands.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
#else
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_ARGB;
#endif
    jpeg_start_decompress(cinfo);
    job.image = takeSpareRaster(int(cinfo->output_width), int(cinfo->output_height));
    if (job.image.isNull())
        fail(job, Outcome::OutOfMemory);
    JSAMPARRAY cmykRow = nullptr;
    if (cmyk)
        cmykRow =
            (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, cinfo->output_width * 4, 1);
    uchar* const bits = job.image.bits();
    const qsizetype stride = job.image.bytesPerLine();
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = bits + qsizetype(cinfo->output_scanline) * stride;
        if (cmyk) {
            const JDIMENSION y = cinfo->output_scanline;
            jpeg_read_scanlines(cinfo, cmykRow, 1);
            cmykToRgb(cmykRow[0], reinterpret_cast<QRgb*>(bits + qsizetype(y) * stride), cinfo->output_width,
                      cinfo->saw_Adobe_marker);
        } else {
            jpeg_read_scanlines(cinfo, &row, 1);
        }
    }
    const bool scansCame = allScansCame(cinfo);
    jpeg_finish_decompress(cinfo);
    if (job.dataMissing || (job.endOfFile && !scansCame)) {
        std::snprintf(job.message, sizeof job.message, "the picture data is incomplete or corrupt");
        fail(job, Outcome::Damaged);
    }
    jpeg_destroy_decompress(cinfo);
    return true;
}

} // namespace

DecodeResult decodeJpeg(ByteSpan file, std::int64_t maxPixels)
{
    auto job = std::make_unique<JpegJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    job->message[0] = 0;
    job->maxPixels = maxPixels;
    if (run(*job, file)) {
        QImage upright = applyOrientation(std::move(job->image), job->orientation);
        if (upright.isNull())
            return {{}, reason::outOfMemory()};
        return {std::move(upright), {}};
    }
    if (!job->image.isNull())
        job->image = QImage(); // its block goes back to the pool of spare rasters
    const QString detail = QString::fromLatin1(job->message);
    switch (job->outcome) {
    case Outcome::TooLarge: return {{}, reason::tooLarge(job->width, job->height)};
    case Outcome::OutOfMemory: return {{}, reason::outOfMemory()};
    case Outcome::Unsupported: return {{}, reason::unsupported(QStringLiteral("JPEG: %1").arg(detail))};
    default: return {{}, reason::damaged(detail)};
    }
}

} // namespace duo
