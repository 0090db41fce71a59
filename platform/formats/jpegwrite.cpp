// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/jpegwrite.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/formats/loadresult.h"
#include "platform/formats/pictureformat.h"
#include "platform/picture/image_convert.h"

namespace duo {

namespace {

// Compresses 32-bit pixel rows to JPEG and passes the bytes to a caller's sink through a fixed
// buffer. JpegRowWriter keeps all state in a heap-allocated EncodeJob, and its start, write and
// finish run begin, writeRows and end under guarded, in that order. Errors from libjpeg and
// refusals by the sink both end in fail, which records an Outcome and jumps back to guarded;
// reasonOf then turns that outcome into the returned phrase. encodeJpeg drives the three calls
// over one QImage, and encodeJpegBytes does so with a byte array as the sink.
enum class Outcome { Encoded, Failed, WriteRefused, OutOfMemory };

} // namespace

// mgr must stay the first member: libjpeg hands back only a jpeg_error_mgr pointer, and errorExit
// casts it to EncodeError to reach the job.
struct EncodeError {
    jpeg_error_mgr mgr;
    EncodeJob* job;
};

// mgr comes first here for the same reason: jobOf casts cinfo->dest back to Destination.
struct Destination {
    jpeg_destination_mgr mgr;
    EncodeJob* job;
};

// Everything one encode needs, on the heap and out of the frames that call setjmp, so that
// nothing with a destructor lies between setjmp and libjpeg's longjmp.
struct EncodeJob {
    jpeg_compress_struct cinfo;
    EncodeError err;
    Destination dest;
    // Filled afresh by each guarded call and valid only until that call returns, so libjpeg calls
    // that may fail belong inside a step.
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    Outcome outcome = Outcome::Encoded;
    bool created = false; // cinfo needs destroying
    bool failed = false;  // nothing more is written
    const ByteWriter* write = nullptr;
    static constexpr std::size_t BufferBytes = 64 * 1024;
    std::array<JOCTET, BufferBytes> buffer;
};

namespace {

[[noreturn]] void fail(EncodeJob& job, Outcome outcome)
{
    job.outcome = outcome;
    std::longjmp(job.jump, 1);
}

void errorExit(j_common_ptr cinfo)
{
    EncodeJob& job = *reinterpret_cast<EncodeError*>(cinfo->err)->job;
    (*cinfo->err->format_message)(cinfo, job.message);
    const int code = cinfo->err->msg_code;
    // Both codes mean memory ran out: the second is raised when libjpeg would need a temporary
    // file to go on and has none. Other errors keep libjpeg's formatted message.
    fail(job, code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? Outcome::OutOfMemory : Outcome::Failed);
}

// An encoder's warnings say nothing about the file it writes.
void emitMessage(j_common_ptr, int) {}

EncodeJob& jobOf(j_compress_ptr cinfo)
{
    return *reinterpret_cast<Destination*>(cinfo->dest)->job;
}

// Hands n bytes of the buffer on; false when the writer refused them or threw.
bool deliver(EncodeJob& job, std::size_t n)
{
    if (n == 0)
        return true;
    // An exception must not unwind through libjpeg's C frames, so it ends here as a refusal. The
    // callers jump only after this function has returned, never from inside the handler.
    try {
        return (*job.write)(job.buffer.data(), n);
    } catch (...) {
        return false;
    }
}

// Runs when jpeg_start_compress begins, and again from emptyOutputBuffer to make the whole buffer
// free once its bytes are handed on.
void initDestination(j_compress_ptr cinfo)
{
    EncodeJob& job = jobOf(cinfo);
    cinfo->dest->next_output_byte = job.buffer.data();
    cinfo->dest->free_in_buffer = job.buffer.size();
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    EncodeJob& job = jobOf(cinfo);
    // libjpeg asks for this with the whole buffer full, whatever free_in_buffer says.
    if (!deliver(job, job.buffer.size()))
        fail(job, Outcome::WriteRefused);
    initDestination(cinfo);
    // TRUE tells libjpeg there is room again; FALSE would suspend the encode, which writeRows does
    // not handle.
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    EncodeJob& job = jobOf(cinfo);
    // Only the used part goes out: with 65000 of the 65536 bytes still free, the last delivery is
    // 536 bytes.
    if (!deliver(job, job.buffer.size() - cinfo->dest->free_in_buffer))
        fail(job, Outcome::WriteRefused);
}

// Runs step under the job's jump: false, with the job failed, when libjpeg or the writer
// gave up in it.
template <typename Step>
bool guarded(EncodeJob& job, Step step)
{
    // The first failure sticks: later steps are skipped and outcome is left alone, so reasonOf
    // repeats the original reason.
    if (job.failed)
        return false;
    // setjmp gives 0 when first called and 1 when fail jumps back, so this branch is the failure
    // path. This frame must still be live at the jump, which is why the step runs inside this
    // function.
    if (setjmp(job.jump)) {
        job.failed = true;
        if (job.created) {
            jpeg_destroy_compress(&job.cinfo);
            // Cleared so that the JpegRowWriter destructor does not destroy cinfo a second time.
            job.created = false;
        }
        return false;
    }
    step();
    return true;
}

void begin(EncodeJob& job, int width, int height, const JpegEncoding& how)
{
    j_compress_ptr cinfo = &job.cinfo;
    // This call zeroes cinfo except for a few fields such as err, so the destination and picture
    // fields can only be set after it.
    jpeg_create_compress(cinfo);
    job.created = true;
    job.dest.job = &job;
    job.dest.mgr.init_destination = initDestination;
    job.dest.mgr.empty_output_buffer = emptyOutputBuffer;
    job.dest.mgr.term_destination = termDestination;
    cinfo->dest = &job.dest.mgr;

    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = 4;
    // Format_RGB32 is 0xffRRGGBB in native order: B, G, R, X in memory on a little-endian
    // machine.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo->in_color_space = JCS_EXT_BGRX;
#else
    cinfo->in_color_space = JCS_EXT_XRGB;
#endif
    // Picks the defaults from in_color_space, so that must be set already; it also resets quality,
    // sampling and the JFIF flag, so the caller's choices must follow.
    jpeg_set_defaults(cinfo);
    // A quality of 130 is used as 100, while a negative one leaves the default tables in place.
    // TRUE keeps the table entries within baseline JPEG's 8 bits.
    if (how.quality >= 0)
        jpeg_set_quality(cinfo, std::min(how.quality, 100), TRUE);
    cinfo->write_JFIF_header = how.jfif ? TRUE : FALSE;
    // jpeg_set_defaults gives the brightness channel 2 x 2 (4:2:0); the colour channels
    // stay 1 x 1 in every case.
    jpeg_component_info& luma = cinfo->comp_info[0];
    // Only the ratio to the colour channels' 1 x 1 matters: 2 x 1 for brightness means one colour
    // sample for every two pixels across and one for each row.
    switch (how.sampling) {
    case ChromaSampling::S444: luma.h_samp_factor = 1, luma.v_samp_factor = 1; break;
    case ChromaSampling::S422: luma.h_samp_factor = 2, luma.v_samp_factor = 1; break;
    case ChromaSampling::S420: luma.h_samp_factor = 2, luma.v_samp_factor = 2; break;
    }
    // Extra markers are accepted only between this call and the first row, so the segments are
    // written here rather than in writeRows.
    jpeg_start_compress(cinfo, TRUE);
    for (const JpegSegment& s : how.segments)
        jpeg_write_marker(cinfo, s.marker, reinterpret_cast<const JOCTET*>(s.payload.constData()),
                          unsigned(s.payload.size()));
}

void writeRows(EncodeJob& job, const unsigned char* first, std::ptrdiff_t stride, int rows)
{
    j_compress_ptr cinfo = &job.cinfo;
    // Rows beyond the declared height are ignored: with a height of 10 and 8 rows written, a band
    // of 5 adds 2.
    for (int i = 0; i < rows && cinfo->next_scanline < cinfo->image_height; ++i) {
        // libjpeg reads the rows only; its interface is not const.
        JSAMPROW row = const_cast<unsigned char*>(first + std::ptrdiff_t(i) * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
}

void end(EncodeJob& job)
{
    // Flushes the rest through termDestination. libjpeg raises an error if fewer rows than
    // image_height were written, so an incomplete picture is reported as failed.
    jpeg_finish_compress(&job.cinfo);
    jpeg_destroy_compress(&job.cinfo);
    job.created = false;
}

QString outOfMemoryToEncode()
{
    return QStringLiteral("there is not enough memory to encode the picture");
}

QString reasonOf(const EncodeJob& job)
{
    switch (job.outcome) {
    case Outcome::WriteRefused: return jpegWriteRefused();
    case Outcome::OutOfMemory: return outOfMemoryToEncode();
    default: return QStringLiteral("the JPEG encoder failed (%1)").arg(QString::fromLatin1(job.message));
    }
}

} // namespace

QString jpegWriteRefused()
{
    return QStringLiteral("the data could not be written");
}

// Defined here because the unique_ptr member needs the complete EncodeJob, which the header only
// declares.
JpegRowWriter::JpegRowWriter() = default;

JpegRowWriter::~JpegRowWriter()
{
    // Frees an encode dropped before finish. created is already false after a finished or failed
    // one, and job_ is null if start never got as far as making it.
    if (job_ && job_->created)
        jpeg_destroy_compress(&job_->cinfo);
}

QString JpegRowWriter::start(int width, int height, const JpegEncoding& how, const ByteWriter& write)
{
    if (width <= 0 || height <= 0)
        return reason::nothingToSave();
    if (QString problem = writeLimitProblem(*formatRow(PictureFormat::Jpeg), QSize(width, height)); !problem.isEmpty())
        return problem;
    // The 16-bit segment length counts its own two bytes, which leaves 65535 - 2 = 65533 for the
    // payload.
    for (const JpegSegment& s : how.segments)
        if (s.payload.size() > 65533)
            return QStringLiteral("a header segment of %1 bytes is longer than JPEG allows").arg(s.payload.size());
    job_.reset(new (std::nothrow) EncodeJob);
    if (!job_)
        return outOfMemoryToEncode();
    EncodeJob& job = *job_;
    std::memset(&job.cinfo, 0, sizeof job.cinfo);
    // Leaves a valid empty string for reasonOf even if no message is ever formatted.
    job.message[0] = 0;
    job.write = &write;
    // jpeg_std_error fills in every handler, so the two replacements come after it; all must be in
    // place before begin, since creating the compressor can already fail.
    job.cinfo.err = jpeg_std_error(&job.err.mgr);
    job.err.job = &job;
    job.err.mgr.error_exit = errorExit;
    job.err.mgr.emit_message = emitMessage;
    return guarded(job, [&job, width, height, &how] { begin(job, width, height, how); }) ? QString() : reasonOf(job);
}

QString JpegRowWriter::write(const unsigned char* first, std::ptrdiff_t stride, int rows)
{
    if (!job_)
        return reason::nothingToSave();
    EncodeJob& job = *job_;
    return guarded(job, [&job, first, stride, rows] { writeRows(job, first, stride, rows); }) ? QString()
                                                                                              : reasonOf(job);
}

QString JpegRowWriter::finish()
{
    if (!job_)
        return reason::nothingToSave();
    EncodeJob& job = *job_;
    return guarded(job, [&job] { end(job); }) ? QString() : reasonOf(job);
}

QString encodeJpeg(const QImage& picture, const JpegEncoding& how, const ByteWriter& write)
{
    if (picture.isNull())
        return reason::nothingToSave();
    // ARGB32 has the same four-byte layout as RGB32, with alpha in the byte the encoder skips, so
    // neither needs a converted copy.
    const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32;
    // The size and the segments are checked before any conversion is paid for.
    JpegRowWriter writer;
    if (QString e = writer.start(picture.width(), picture.height(), how, write); !e.isEmpty())
        return e;
    const QImage image = direct ? picture : convertedImage(picture, QImage::Format_RGB32);
    if (image.isNull())
        return outOfMemoryToEncode();
    if (QString e = writer.write(image.constBits(), image.bytesPerLine(), image.height()); !e.isEmpty())
        return e;
    return writer.finish();
}

QString encodeJpegBytes(const QImage& image, const JpegEncoding& how, QByteArray& out)
{
    out.clear();
    QString error = encodeJpeg(image, how, [&](const unsigned char* data, std::size_t n) {
        out.append(reinterpret_cast<const char*>(data), qsizetype(n));
        return true;
    });
    // Bytes delivered before the failure are dropped, so the caller never gets part of a file.
    if (!error.isEmpty())
        out.clear();
    return error;
}

} // namespace duo
