// SPDX-License-Identifier: GPL-3.0-or-later
// Where a picture file's bytes go: a file that replaces the target only when complete.
// Tests put a sink of their own in its place to make a write fail part-way; the program
// never does.
#pragma once

#include <functional>
#include <memory>

#include <QString>

namespace duo {

class PictureSink {
public:
    virtual ~PictureSink() = default;
    [[nodiscard]] virtual bool open() = 0;
    // False when not all n bytes went out.
    [[nodiscard]] virtual bool write(const char* data, qint64 n) = 0;
    // Whether writeAt works: a file the sink made, not a pipe or a descriptor it was given.
    // Asked once the sink is open.
    [[nodiscard]] virtual bool canWriteAt() const { return false; }
    // n bytes at offset from the file's start, wherever write() stands; only where canWriteAt.
    [[nodiscard]] virtual bool writeAt(qint64 offset, const char* data, qint64 n)
    {
        (void)offset, (void)data, (void)n;
        return false;
    }
    // Everything written is on the disk.
    [[nodiscard]] virtual bool flush() = 0;
    // The last step that can fail before the target is replaced (the complete file gets a
    // name beside it); the several outputs of one command all take it before any commits.
    [[nodiscard]] virtual bool stage() = 0;
    // Puts the staged file in place of the target, a rename and no more; commit() then
    // finishes. A sink with nothing to rename does it all in commit().
    [[nodiscard]] virtual bool place() { return true; }
    // Puts the written file in place of the target (staging it first where it was not).
    [[nodiscard]] virtual bool commit() = 0;
    // Leaves nothing of the written part behind; the target is untouched.
    virtual void cancel() = 0;
    [[nodiscard]] virtual QString errorString() const = 0;
};

// The program's sink: an OutputFile (platform/formats/outputfile.h) for path.
[[nodiscard]] std::unique_ptr<PictureSink> fileSink(const QString& path);

// A sink that writes the open descriptor fd in place (standard output): see OutputFile's
// Descriptor. Staging and committing only end the write.
[[nodiscard]] std::unique_ptr<PictureSink> descriptorSink(int fd);

using PictureSinkMaker = std::function<std::unique_ptr<PictureSink>(const QString& path)>;

// Every picture writer makes its sinks with maker from then on; an empty maker restores
// fileSink.
void setPictureSinkMaker(PictureSinkMaker maker);

// A sink for path from the maker set (fileSink unless a test set another).
[[nodiscard]] std::unique_ptr<PictureSink> makePictureSink(const QString& path);

} // namespace duo
