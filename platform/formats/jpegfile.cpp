// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/jpegfile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/formats/inputfile.h"
#include "platform/formats/orientation.h"
#include "platform/picture/raster_alloc.h"

namespace duo {

namespace {

// Progressive JPEGs with thousands of scans are a known way to make decoders spin.
constexpr int MaxJpegScans = 1000;

enum class Outcome { Decoded, Damaged, Unsupported, TooLarge, OutOfMemory, Unreadable };

} // namespace

// libjpeg's error manager, with the way back to the job.
struct JpegError {
    jpeg_error_mgr mgr;
    JpegJob* job;
};

// A file read as the decode goes: libjpeg's source manager over a descriptor.
struct FileSource {
    jpeg_source_mgr mgr;
    JpegJob* job;
    int fd = -1;
    std::int64_t total = 0; // bytes read so far
    static constexpr std::size_t BufferBytes = 256 * 1024;
    JOCTET buffer[BufferBytes];
};

// Everything one decode needs, kept out of the frames that call setjmp so that nothing
// with a destructor lies between setjmp and libjpeg's longjmp.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    std::int64_t maxPixels = 0;
    Outcome outcome = Outcome::Decoded;
    QString refusal;          // set instead of message where the reason is a sentence of its own
    bool created = false;     // cinfo needs destroying
    bool failed = false;      // nothing more is decoded
    bool dataMissing = false; // coded data ended early or was corrupt
    bool endOfFile = false;   // the file ended before its end marker
    bool cmyk = false;
    JSAMPARRAY cmykRow = nullptr;
    int orientation = 1;
    std::int64_t width = 0; // as the header gives them
    std::int64_t height = 0;
    ByteSpan bytes;
    std::unique_ptr<FileSource> file;
};

namespace {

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

// The file source's callbacks, as jpeg_mem_src behaves at the end of its bytes: a file
// that ends early gets an end marker inserted and the warning that marks the data missing.
FileSource& sourceOf(j_decompress_ptr cinfo)
{
    return *reinterpret_cast<FileSource*>(cinfo->src);
}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    static const JOCTET FakeEnd[2] = {0xFF, JPEG_EOI};
    FileSource& src = sourceOf(cinfo);
    ssize_t n;
    do
        n = ::read(src.fd, src.buffer, sizeof src.buffer);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        src.job->refusal = readFailure(errno);
        fail(*src.job, Outcome::Unreadable);
    }
    if (n == 0 && src.total == 0) {
        src.job->refusal = reason::emptyFile();
        fail(*src.job, Outcome::Unreadable);
    }
    if (n == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src.mgr.next_input_byte = FakeEnd;
        src.mgr.bytes_in_buffer = 2;
        return TRUE;
    }
    src.total += n;
    src.mgr.next_input_byte = src.buffer;
    src.mgr.bytes_in_buffer = std::size_t(n);
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr& src = *cinfo->src;
    while (count > long(src.bytes_in_buffer)) {
        count -= long(src.bytes_in_buffer);
        (void)fillInput(cinfo);
    }
    if (count > 0) {
        src.next_input_byte += count;
        src.bytes_in_buffer -= std::size_t(count);
    }
}

void termSource(j_decompress_ptr) {}

// Runs step under the job's jump: false, with the job failed, when libjpeg gave up in it.
template <typename Step>
bool guarded(JpegJob& job, Step step)
{
    if (job.failed)
        return false;
    if (setjmp(job.jump)) {
        job.failed = true;
        if (job.created) {
            jpeg_destroy_decompress(&job.cinfo);
            job.created = false;
        }
        return false;
    }
    step();
    return true;
}

void begin(JpegJob& job)
{
    j_decompress_ptr cinfo = &job.cinfo;
    jpeg_create_decompress(cinfo);
    job.created = true;
    job.progress.progress_monitor = progressMonitor;
    cinfo->progress = &job.progress;
    if (job.file) {
        FileSource& src = *job.file;
        src.mgr.init_source = initSource;
        src.mgr.fill_input_buffer = fillInput;
        src.mgr.skip_input_data = skipInput;
        src.mgr.resync_to_restart = jpeg_resync_to_restart;
        src.mgr.term_source = termSource;
        src.mgr.bytes_in_buffer = 0;
        src.mgr.next_input_byte = nullptr;
        cinfo->src = &src.mgr;
    } else {
        jpeg_mem_src(cinfo, job.bytes.data(), static_cast<unsigned long>(job.bytes.size()));
    }
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(cinfo, TRUE);
    job.width = cinfo->image_width;
    job.height = cinfo->image_height;
    if (reason::tooManyPixels(cinfo->image_width, cinfo->image_height, job.maxPixels))
        fail(job, Outcome::TooLarge);
    readOrientation(job);
    job.cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    // BGRA in memory is 0xAARRGGBB on a little-endian machine: Format_RGB32 as it stands.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo->out_color_space = job.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
#else
    cinfo->out_color_space = job.cmyk ? JCS_CMYK : JCS_EXT_ARGB;
#endif
    jpeg_start_decompress(cinfo);
    if (job.cmyk)
        job.cmykRow =
            (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, cinfo->output_width * 4, 1);
}

void readRows(JpegJob& job, unsigned char* first, std::ptrdiff_t stride, int rows)
{
    j_decompress_ptr cinfo = &job.cinfo;
    for (int i = 0; i < rows && cinfo->output_scanline < cinfo->output_height; ++i) {
        JSAMPROW row = first + std::ptrdiff_t(i) * stride;
        if (job.cmyk) {
            jpeg_read_scanlines(cinfo, job.cmykRow, 1);
            cmykToRgb(job.cmykRow[0], reinterpret_cast<QRgb*>(row), cinfo->output_width, cinfo->saw_Adobe_marker);
        } else {
            jpeg_read_scanlines(cinfo, &row, 1);
        }
    }
}

void end(JpegJob& job)
{
    j_decompress_ptr cinfo = &job.cinfo;
    const bool scansCame = allScansCame(cinfo);
    jpeg_finish_decompress(cinfo);
    if (job.dataMissing || (job.endOfFile && !scansCame)) {
        std::snprintf(job.message, sizeof job.message, "the picture data is incomplete or corrupt");
        fail(job, Outcome::Damaged);
    }
    jpeg_destroy_decompress(cinfo);
    job.created = false;
}

std::unique_ptr<JpegJob> newJob(std::int64_t maxPixels)
{
    auto job = std::make_unique<JpegJob>();
    std::memset(&job->cinfo, 0, sizeof job->cinfo);
    job->message[0] = 0;
    job->maxPixels = maxPixels;
    job->cinfo.err = jpeg_std_error(&job->err.mgr);
    job->err.job = job.get();
    job->err.mgr.error_exit = errorExit;
    job->err.mgr.emit_message = emitMessage;
    return job;
}

} // namespace

JpegRows::JpegRows(ByteSpan file, std::int64_t maxPixels) : job_(newJob(maxPixels))
{
    job_->bytes = file;
}

JpegRows::JpegRows(const QString& path, std::int64_t maxPixels) : job_(newJob(maxPixels))
{
    const InputDescriptor in = openInputFile(path, MaxPictureFileBytes);
    if (!in.ok()) {
        job_->refusal = in.reason;
        job_->outcome = Outcome::Unreadable;
        job_->failed = true;
        return;
    }
    job_->file = std::make_unique<FileSource>();
    job_->file->job = job_.get();
    job_->file->fd = in.fd;
}

JpegRows::~JpegRows()
{
    if (job_->created)
        jpeg_destroy_decompress(&job_->cinfo);
    if (job_->file && job_->file->fd >= 0)
        ::close(job_->file->fd);
}

bool JpegRows::start()
{
    JpegJob& job = *job_;
    return guarded(job, [&job] { begin(job); });
}

int JpegRows::width() const
{
    return job_->created ? int(job_->cinfo.output_width) : 0;
}

int JpegRows::height() const
{
    return job_->created ? int(job_->cinfo.output_height) : 0;
}

int JpegRows::orientation() const
{
    return job_->orientation;
}

int JpegRows::rowsRead() const
{
    return job_->created ? int(job_->cinfo.output_scanline) : 0;
}

bool JpegRows::read(unsigned char* first, std::ptrdiff_t stride, int rows)
{
    JpegJob& job = *job_;
    return guarded(job, [&job, first, stride, rows] { readRows(job, first, stride, rows); });
}

bool JpegRows::finish()
{
    JpegJob& job = *job_;
    return guarded(job, [&job] { end(job); });
}

QString JpegRows::reason() const
{
    const JpegJob& job = *job_;
    if (!job.refusal.isEmpty())
        return job.refusal;
    const QString detail = QString::fromLatin1(job.message);
    switch (job.outcome) {
    case Outcome::TooLarge: return reason::tooLarge(job.width, job.height);
    case Outcome::OutOfMemory: return reason::outOfMemory();
    case Outcome::Unsupported: return reason::unsupported(QStringLiteral("JPEG: %1").arg(detail));
    default: return reason::damaged(detail);
    }
}

DecodeResult decodeJpeg(ByteSpan file, std::int64_t maxPixels)
{
    JpegRows rows(file, maxPixels);
    if (!rows.start())
        return {{}, rows.reason()};
    QImage image = takeSpareRaster(rows.width(), rows.height());
    if (image.isNull())
        return {{}, reason::outOfMemory()};
    // On a failure the raster's block goes back to the pool of spare rasters with it.
    if (!rows.read(image.bits(), image.bytesPerLine(), rows.height()) || !rows.finish())
        return {{}, rows.reason()};
    QImage upright = applyOrientation(std::move(image), rows.orientation());
    if (upright.isNull())
        return {{}, reason::outOfMemory()};
    return {std::move(upright), {}};
}

} // namespace duo
