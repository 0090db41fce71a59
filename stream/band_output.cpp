// SPDX-License-Identifier: GPL-3.0-or-later

#include "stream/band_output.h"

#include <new>

#include <QByteArray>

#include "platform/formats/bmpfile.h"
#include "platform/formats/loadresult.h"

namespace duo {

namespace {

// Standard output for a picture made band by band: nothing can take back what went out, and
// an eye may still turn out damaged after the first bands, so the encoded bytes (a fraction
// of the pixels) are held and go out only once the picture is complete.
class HeldSink final : public PictureSink {
public:
    explicit HeldSink(std::unique_ptr<PictureSink> out) : out_(std::move(out)) {}
    bool open() override { return out_->open(); }
    bool write(const char* data, qint64 n) override
    {
        // A failed allocation becomes an ordinary refused write, so the encoder stops as it would
        // for a full disk and errorString() gives the cause.
        try {
            held_.append(data, qsizetype(n));
        } catch (const std::bad_alloc&) {
            error_ = reason::outOfMemory();
            return false;
        }
        return true;
    }
    bool flush() override
    {
        // The held bytes reach the real sink here, in one write. They are released whether or not
        // that write succeeds, so a failed flush cannot be retried.
        const bool written = out_->write(held_.constData(), held_.size()) && out_->flush();
        held_ = QByteArray();
        return written;
    }
    bool stage() override { return out_->stage(); }
    bool place() override { return out_->place(); }
    bool commit() override { return out_->commit(); }
    void cancel() override
    {
        held_ = QByteArray();
        out_->cancel();
    }
    // Running out of memory while holding bytes is unknown to the wrapped sink, so that message
    // takes precedence over its own.
    QString errorString() const override { return error_.isEmpty() ? out_->errorString() : error_; }

private:
    std::unique_ptr<PictureSink> out_;
    QByteArray held_;
    QString error_;
};

} // namespace

// Members are destroyed in reverse order, so the encoders go before toSink and the sink they write
// through.
struct BandOutput::Writers {
    std::unique_ptr<PictureSink> sink;
    BandFormat format = BandFormat::Jpeg;
    // The encoder hands its bytes to the sink through this.
    ByteWriter toSink;
    JpegRowWriter jpeg;
    BmpBandWriter bmp;
};

BandOutput::BandOutput() = default;

BandOutput::~BandOutput()
{
    cancel();
}

// Returns an empty string on success, but also when wantsWhole_ is set. In that second case no
// writers exist, and write() or commit() would report that there is nothing to save.
QString BandOutput::open(const BandTarget& target, QSize size)
{
    wantsWhole_ = false;
    if (const QString problem = target.problem ? target.problem(size) : QString(); !problem.isEmpty())
        return problem;
    try {
        auto w = std::make_unique<Writers>();
        w->format = target.format;
        w->sink = target.holdUntilCommit ? std::make_unique<HeldSink>(target.makeSink()) : target.makeSink();
        PictureSink& sink = *w->sink;
        if (!sink.open()) {
            const QString e = sink.errorString();
            sink.cancel();
            return e;
        }
        QString reason;
        if (target.format == BandFormat::Bmp) {
            // The BMP writer needs a sink that can write at a position. Without one the sink is
            // cancelled, and the caller is told through wantsWhole_ to supply the whole picture.
            if (!sink.canWriteAt()) {
                sink.cancel();
                wantsWhole_ = true;
                return {};
            }
            reason = w->bmp.start(size.width(), size.height(), sink);
        } else {
            // The captured reference outlives this function: it names the heap object owned by
            // w->sink, which stays put when w moves into writers_.
            w->toSink = [&sink](const unsigned char* data, std::size_t n) {
                return sink.write(reinterpret_cast<const char*>(data), qint64(n));
            };
            reason = w->jpeg.start(size.width(), size.height(), target.encoding, w->toSink);
            // This reason only says that the sink refused bytes; the sink itself knows why.
            if (reason == jpegWriteRefused())
                reason = sink.errorString();
        }
        if (!reason.isEmpty()) {
            sink.cancel();
            return reason;
        }
        writers_ = std::move(w);
    } catch (const std::bad_alloc&) {
        return reason::outOfMemory();
    }
    return {};
}

QString BandOutput::write(const unsigned char* first, std::ptrdiff_t stride, int rows)
{
    if (!writers_)
        return reason::nothingToSave();
    QString reason;
    try {
        if (writers_->format == BandFormat::Bmp) {
            reason = writers_->bmp.write(first, stride, rows);
        } else {
            reason = writers_->jpeg.write(first, stride, rows);
            if (reason == jpegWriteRefused())
                reason = writers_->sink->errorString();
        }
    } catch (const std::bad_alloc&) {
        reason = reason::outOfMemory();
    }
    if (reason.isEmpty())
        return {};
    // One failed band ends the output. The reason was copied out beforehand because cancel()
    // destroys the sink, and later calls find no writers.
    cancel();
    return reason;
}

QString BandOutput::commit()
{
    if (!writers_)
        return reason::nothingToSave();
    PictureSink& sink = *writers_->sink;
    QString reason;
    if (writers_->format == BandFormat::Jpeg) {
        reason = writers_->jpeg.finish();
        if (reason == jpegWriteRefused())
            reason = sink.errorString();
    }
    // The order matters: flush() pushes out held bytes before stage() and commit(), and the first
    // step to fail stops the rest.
    if (reason.isEmpty() && !(sink.flush() && sink.stage() && sink.commit()))
        reason = sink.errorString();
    if (!reason.isEmpty()) {
        cancel();
        return reason;
    }
    // Dropping the writers after success keeps the destructor's cancel() from touching the
    // committed output.
    writers_.reset();
    return {};
}

// Safe to repeat, since the first call clears writers_.
void BandOutput::cancel()
{
    if (writers_) {
        writers_->sink->cancel();
        writers_.reset();
    }
}

} // namespace duo
