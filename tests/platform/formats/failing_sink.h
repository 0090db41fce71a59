// SPDX-License-Identifier: GPL-3.0-or-later
// A picture sink that fails at a chosen step, in front of the program's own file sink: the
// failure paths of saving, as a full disk or a pulled drive would take them.
#pragma once

#include <memory>

#include "platform/formats/picturesink.h"

namespace duo::test {

// Where the sink fails: once a number of bytes are out (0: at the first write), when the
// data is synced, or when the file is put in place.
enum class FailAt { Write, Flush, Commit };

class FailingSink final : public PictureSink {
public:
    FailingSink(std::unique_ptr<PictureSink> file, FailAt at, qint64 failAfter = 0)
        : file_(std::move(file)), at_(at), left_(failAfter)
    {
    }
    bool open() override { return file_->open(); }
    bool write(const char* data, qint64 n) override
    {
        if (at_ != FailAt::Write)
            return file_->write(data, n);
        if (n > left_) {
            if (left_ > 0)
                (void)file_->write(data, left_);
            left_ = 0;
            return false;
        }
        left_ -= n;
        return file_->write(data, n);
    }
    // Writes at places count against the same bytes as the others.
    bool canWriteAt() const override { return file_->canWriteAt(); }
    bool writeAt(qint64 offset, const char* data, qint64 n) override
    {
        if (at_ != FailAt::Write)
            return file_->writeAt(offset, data, n);
        if (n > left_) {
            if (left_ > 0)
                (void)file_->writeAt(offset, data, left_);
            left_ = 0;
            return false;
        }
        left_ -= n;
        return file_->writeAt(offset, data, n);
    }
    bool flush() override { return at_ != FailAt::Flush && file_->flush(); }
    bool stage() override { return file_->stage(); }
    // The rename is where putting the file in place fails.
    bool place() override { return at_ != FailAt::Commit && file_->place(); }
    bool commit() override { return at_ != FailAt::Commit && file_->commit(); }
    void cancel() override { file_->cancel(); }
    QString errorString() const override { return QStringLiteral("the data could not be written"); }

private:
    std::unique_ptr<PictureSink> file_;
    FailAt at_;
    qint64 left_;
};

// Makes the picture writers' writes fail once `bytes` bytes are out.
inline PictureSinkMaker failAfterBytes(qint64 bytes)
{
    return [bytes](const QString& path) { return std::make_unique<FailingSink>(fileSink(path), FailAt::Write, bytes); };
}

// Makes them fail at the step given (at the first write for FailAt::Write).
inline PictureSinkMaker failAt(FailAt at)
{
    return [at](const QString& path) { return std::make_unique<FailingSink>(fileSink(path), at); };
}

} // namespace duo::test
