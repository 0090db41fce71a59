// A picture sink that breaks off after a number of bytes, in front of the program's own
// file sink: the failure path of saving, as a full disk or a pulled drive would take it.
#pragma once

#include <memory>

#include "platform/picturesink.h"

namespace duo::test {

class FailingSink final : public PictureSink {
public:
    FailingSink(std::unique_ptr<PictureSink> file, qint64 failAfter) : file_(std::move(file)), left_(failAfter) {}
    bool open() override { return file_->open(); }
    bool write(const char* data, qint64 n) override
    {
        if (n > left_) {
            if (left_ > 0)
                (void)file_->write(data, left_);
            left_ = 0;
            return false;
        }
        left_ -= n;
        return file_->write(data, n);
    }
    bool commit() override { return file_->commit(); }
    void cancel() override { file_->cancel(); }
    QString errorString() const override { return QStringLiteral("the data could not be written"); }

private:
    std::unique_ptr<PictureSink> file_;
    qint64 left_;
};

// Makes SavePicture's writes fail once `bytes` bytes are out.
inline PictureSinkMaker failAfterBytes(qint64 bytes)
{
    return [bytes](const QString& path) { return std::make_unique<FailingSink>(fileSink(path), bytes); };
}

} // namespace duo::test
