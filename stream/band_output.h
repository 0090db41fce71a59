// SPDX-License-Identifier: GPL-3.0-or-later
// One output written a band of rows at a time, top-down, as the pipeline makes them: a JPEG
// through libjpeg's rows (JpegRowWriter), or a BMP with each band at its place in the file
// (BmpBandWriter). The bytes are those the whole-picture writers write for the same pixels,
// and the target is replaced only by a complete file on the disk: a failure, or an output
// ended before commit(), leaves it as it was and nothing beside it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include <QSize>
#include <QString>

#include "platform/formats/jpegwrite.h"
#include "platform/formats/picturesink.h"

namespace duo {

enum class BandFormat { Jpeg, Bmp };

// What the caller has decided of the output: its format, its encoding and where it goes.
struct BandTarget {
    BandFormat format = BandFormat::Jpeg;
    JpegEncoding encoding; // a JPEG's quality, sampling and segments
    // The sink the bytes go to, not yet open; made when the output is opened.
    std::function<std::unique_ptr<PictureSink>()> makeSink;
    // Whether the encoded bytes are held and go to the sink only at commit(): for a sink
    // that cannot take back what went out (standard output), since an eye may still turn out
    // damaged after the first bands.
    bool holdUntilCommit = false;
    // What can be told of an output of this size before anything is written: the reason,
    // empty when there is none.
    std::function<QString(QSize)> problem;
};

// Every failure is a reason (the caller names the output in its sentence).
class BandOutput {
public:
    BandOutput();
    ~BandOutput();
    BandOutput(const BandOutput&) = delete;
    BandOutput& operator=(const BandOutput&) = delete;

    // Checks the output and starts it: empty on success, else the reason. Where the sink
    // cannot take the bands after all (a BMP to a file written in place, a device), nothing
    // is written, wantsWhole() is true and the caller writes the whole picture instead.
    [[nodiscard]] QString open(const BandTarget& target, QSize size);
    [[nodiscard]] bool wantsWhole() const { return wantsWhole_; }
    // The next `rows` rows of Format_RGB32 pixels at first, first + stride (in bytes), ...
    [[nodiscard]] QString write(const unsigned char* first, std::ptrdiff_t stride, int rows);
    // After the last row: the file completed, on the disk and in place of the target.
    [[nodiscard]] QString commit();
    void cancel();

private:
    struct Writers;
    std::unique_ptr<Writers> writers_;
    bool wantsWhole_ = false;
};

} // namespace duo
