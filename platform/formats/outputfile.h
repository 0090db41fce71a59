// SPDX-License-Identifier: GPL-3.0-or-later
// Output files that replace their target only when complete and say exactly why when they
// cannot: every write, the sync, the close, the link and the rename are checked, and the
// reason is the system's own text ("No space left on device").
//
// On Linux the data is written to an unnamed file in the target's folder (O_TMPFILE), so a
// process killed while writing leaves nothing behind; the file gets a hidden name beside
// the target only for the instant between its last byte and the rename. Where the
// filesystem refuses unnamed files, a hidden named one takes its place from the start.
#pragma once

#include <optional>

#include <sys/types.h>

#include <QByteArray>
#include <QString>

namespace duo {

class OutputFile {
public:
    explicit OutputFile(QString path);
    // An output that is a descriptor the process was given (standard output): written in
    // place through a copy of it, whatever it is (a pipe, a terminal, a file the shell
    // opened), as nothing can replace it; a reader that went away is "Broken pipe" (the
    // program must ignore SIGPIPE for a reason instead of its death).
    struct Descriptor {
        int fd;
    };
    explicit OutputFile(Descriptor descriptor);
    ~OutputFile(); // cancels what is not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Refuses a write-protected existing file ("Existing file PATH is not writable"). A
    // symbolic link keeps being one: the file it points to is replaced. An existing file that
    // is no regular file (a device, a pipe) is written in place, as nothing can replace it;
    // a pipe that no program reads is refused instead of waited for.
    [[nodiscard]] bool open();
    // All n bytes, or false.
    [[nodiscard]] bool write(const char* data, qint64 n);
    // n bytes at offset, leaving the position of write() as it was: for a file of the
    // output's own (not for a descriptor given or a file written in place, see canWriteAt).
    [[nodiscard]] bool writeAt(qint64 offset, const char* data, qint64 n);
    [[nodiscard]] bool canWriteAt() const { return fd_ >= 0 && kind_ != Kind::Direct; }
    // The data on the disk.
    [[nodiscard]] bool sync();
    // Gives the complete file its hidden name beside the target: the step that can still
    // fail for want of room or rights, taken for every output of a command before any of
    // them replaces its target. commit() does it when it was not done.
    [[nodiscard]] bool stage();
    // Puts the file in place of the target (staging it first where that was not done): a
    // rename, no more, so that several outputs of one command take their places at once.
    [[nodiscard]] bool place();
    // Puts the file in place (where place() did not) and syncs its folder's entry.
    [[nodiscard]] bool commit();
    // Leaves nothing behind; the target is as it was.
    void cancel();
    [[nodiscard]] QString errorString() const { return error_; }

private:
    enum class Kind { Unnamed, Named, Direct };
    bool fail(int error);
    bool openNamed();
    bool closeFile();

    QString path_;
    int given_ = -1;    // the descriptor written, for an output that is one
    QByteArray target_; // the file replaced: path_ with its links followed
    QByteArray folder_;
    QByteArray temp_; // the hidden name, once there is one
    Kind kind_ = Kind::Unnamed;
    int fd_ = -1;
    bool staged_ = false;
    bool placed_ = false;
    bool committed_ = false;
    QString error_;
};

// Tests turn unnamed files off to run the named files that filesystems without them (FAT,
// some network filesystems) get; the program never does.
void setUnnamedFilesAllowed(bool allowed);

// What makes path no place for an output, told before anything is written: "the folder F
// does not exist" or "a folder of that name exists"; empty when there is none.
[[nodiscard]] QString outputPathProblem(const QString& path);

// Makes the folder and the folders above it that are missing. Empty on success (also when
// it exists), else the system's reason.
[[nodiscard]] QString makeFolder(const QString& path);

// Which file a name stands for, its links followed: equal identities are one file whatever
// the names. None for a name that names nothing (yet).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
[[nodiscard]] std::optional<FileIdentity> fileIdentity(const QString& path);

} // namespace duo
