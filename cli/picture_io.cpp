#include "cli/picture_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryFile>

#include "platform/inputfile.h"
#include "platform/mpo.h"
#include "platform/surface.h"
#include "platform/wmf.h"

namespace duo::cli {

namespace {

QString loadFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot load the picture %1: %2.").arg(QDir::toNativeSeparators(path), reason);
}

QString saveFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot save the picture to %1: %2.").arg(QDir::toNativeSeparators(path), reason);
}

// libpng and libtiff print their own complaint about a damaged file straight to stderr, past
// Qt; the tool gives its reason in one line of its own. While any plugin decodes, file
// descriptor 2 points to /dev/null (the program writes its messages to a copy of the real
// one, made before; see main).
class QuietStderr {
public:
    QuietStderr()
    {
        std::lock_guard lock(mutex());
        if (depth()++ == 0) {
            saved() = ::dup(STDERR_FILENO);
            const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (saved() >= 0 && null >= 0)
                ::dup2(null, STDERR_FILENO);
            if (null >= 0)
                ::close(null);
        }
    }
    ~QuietStderr()
    {
        std::lock_guard lock(mutex());
        if (--depth() == 0 && saved() >= 0) {
            ::dup2(saved(), STDERR_FILENO);
            ::close(saved());
            saved() = -1;
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static int& depth()
    {
        static int d = 0;
        return d;
    }
    static int& saved()
    {
        static int fd = -1;
        return fd;
    }
};

// PNG, TIFF and WebP, which the window does not read, through Qt's plugins, under the same
// size limit as the window's loader.
PictureLoad readWithQt(const QString& path, const char* format)
{
    // Reading the header may complain too.
    std::optional<QuietStderr> quiet(std::in_place);
    QImageReader reader(path, format);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    auto tooLarge = [&](QSize s) {
        return loadFailure(path, QStringLiteral("the picture is too large (%1 x %2 pixels; at most %3 megapixels are accepted)")
                                     .arg(s.width())
                                     .arg(s.height())
                                     .arg(MaxPicturePixels / 1'000'000));
    };
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPicturePixels)
        return {{}, tooLarge(size)};
    QImage img;
    const bool read = reader.read(&img);
    quiet.reset();
    if (!read || img.isNull()) {
        if (reader.error() == QImageReader::UnsupportedFormatError)
            return {{}, loadFailure(path, QStringLiteral("the %1 format cannot be read on this system")
                                              .arg(QString::fromLatin1(format).toUpper()))};
        return {{}, loadFailure(path, QStringLiteral("the file is damaged (%1)").arg(reader.errorString()))};
    }
    if (qint64(img.width()) * img.height() > MaxPicturePixels)
        return {{}, tooLarge(img.size())};
    return {Picture(std::move(img)), {}};
}

// The process's file-creation mask; reading it means setting it, so it is set back at once.
mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool writeEncoded(QIODevice& device, const QImage& image, OutputFormat format, int quality, QString& error)
{
    QImageWriter writer(&device, format == OutputFormat::Png ? "png" : "jpeg");
    if (format == OutputFormat::Jpeg && quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image)) {
        error = writer.errorString();
        return false;
    }
    return true;
}

// The one writer behind both entry points: path is where the bytes go, format what they are.
QString writeAs(const Picture& picture, const QString& path, OutputFormat format, int quality, const QString& shownPath)
{
    if (picture.isEmpty())
        return saveFailure(shownPath, QStringLiteral("there is no picture to save"));
    if (format == OutputFormat::Bmp) {
        QString e = SavePicture(picture, path);
        if (!e.isEmpty() && shownPath != path)
            e.replace(QDir::toNativeSeparators(path), QDir::toNativeSeparators(shownPath));
        return e;
    }
    const QFileInfo info(shownPath);
    if (!info.dir().exists())
        return saveFailure(shownPath, QStringLiteral("the folder %1 does not exist")
                                          .arg(QDir::toNativeSeparators(info.absolutePath())));
    if (info.isDir())
        return saveFailure(shownPath, QStringLiteral("a folder of that name exists"));
    // libjpeg's own limit; Qt's writer only says "Unknown error".
    constexpr int MaxJpegSide = 65500;
    if (format == OutputFormat::Jpeg && std::max(picture.width(), picture.height()) > MaxJpegSide)
        return saveFailure(shownPath, QStringLiteral("the picture is too large for a JPEG file (%1 x %2 pixels; at most %3 a side)")
                                          .arg(picture.width())
                                          .arg(picture.height())
                                          .arg(MaxJpegSide));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return saveFailure(shownPath, file.errorString());
    QString error;
    if (!writeEncoded(file, picture.image(), format, quality, error)) {
        file.cancelWriting();
        return saveFailure(shownPath, error.isEmpty() ? QStringLiteral("the data could not be written") : error);
    }
    if (!file.commit())
        return saveFailure(shownPath, file.errorString());
    return {};
}

} // namespace

FileKind sniffKind(const QByteArray& head)
{
    const auto b = reinterpret_cast<const unsigned char*>(head.constData());
    const auto n = head.size();
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return isMpo(head) ? FileKind::Mpo : FileKind::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return FileKind::Png;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return FileKind::Tiff;
    if (n >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return FileKind::WebP;
    if (n >= 2 && b[0] == 'B' && b[1] == 'M')
        return FileKind::Bmp;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return FileKind::Gif;
    if (looksLikeWmf(head))
        return FileKind::Wmf;
    return FileKind::Unknown;
}

FileKind fileKind(const QString& path)
{
    if (!inputFileProblem(path).isEmpty()) // never opens a pipe, which would wait for a writer
        return FileKind::Unknown;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return FileKind::Unknown;
    // The multi-picture index sits in the first picture's header segments.
    return sniffKind(f.read(MpoHeadBytes));
}

QString kindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Bmp: return QStringLiteral("BMP");
    case FileKind::Gif: return QStringLiteral("GIF");
    case FileKind::Jpeg: return QStringLiteral("JPEG");
    case FileKind::Mpo: return QStringLiteral("MPO");
    case FileKind::Wmf: return QStringLiteral("WMF");
    case FileKind::Png: return QStringLiteral("PNG");
    case FileKind::Tiff: return QStringLiteral("TIFF");
    case FileKind::WebP: return QStringLiteral("WebP");
    case FileKind::Unknown: break;
    }
    return QStringLiteral("unknown");
}

QSize pictureSize(const QString& path)
{
    const QuietStderr quiet;
    return QImageReader(path).size();
}

PictureLoad readPicture(const QString& path)
{
    switch (fileKind(path)) {
    case FileKind::Png: return readWithQt(path, "png");
    case FileKind::Tiff: return readWithQt(path, "tiff");
    case FileKind::WebP: return readWithQt(path, "webp");
    default: return LoadPicture(path); // the first picture of an MPO is a plain JPEG
    }
}

PictureLoad readJpegBytes(const QByteArray& jpeg, const QString& label)
{
    return DecodePicture(jpeg, label);
}

OutputFormat outputFormatFor(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("bmp"))
        return OutputFormat::Bmp;
    if (ext == QLatin1String("png"))
        return OutputFormat::Png;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return OutputFormat::Jpeg;
    return OutputFormat::Unknown;
}

QString outputFormatsText()
{
    return QStringLiteral(".bmp, .png, .jpg or .jpeg");
}

QString writePicture(const Picture& picture, const QString& path, int quality)
{
    const OutputFormat format = outputFormatFor(path);
    if (format == OutputFormat::Unknown)
        return saveFailure(path, QStringLiteral("its extension names no format that can be written (%1)").arg(outputFormatsText()));
    return writeAs(picture, path, format, quality, path);
}

QString writePictures(const QList<PendingOutput>& outputs, int quality)
{
    struct Staged {
        QString temp;
        QString target;
    };
    QList<Staged> staged;
    auto discard = [&] {
        for (const Staged& s : staged)
            QFile::remove(s.temp);
    };
    for (const PendingOutput& o : outputs) {
        const OutputFormat format = outputFormatFor(o.path);
        if (format == OutputFormat::Unknown) {
            discard();
            return saveFailure(o.path, QStringLiteral("its extension names no format that can be written (%1)").arg(outputFormatsText()));
        }
        const QFileInfo info(o.path);
        if (!info.dir().exists()) {
            discard();
            return saveFailure(o.path, QStringLiteral("the folder %1 does not exist")
                                           .arg(QDir::toNativeSeparators(info.absolutePath())));
        }
        // The rename below would replace a write-protected file too; the single outputs
        // (QSaveFile) refuse one, and so do these.
        if (info.exists() && !info.isWritable()) {
            discard();
            return saveFailure(o.path, QStringLiteral("Existing file %1 is not writable").arg(QDir::toNativeSeparators(o.path)));
        }
        QTemporaryFile temp(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
        temp.setAutoRemove(false);
        if (!temp.open()) {
            discard();
            return saveFailure(o.path, temp.errorString());
        }
        staged.append({temp.fileName(), info.absoluteFilePath()});
        temp.close();
        if (QString e = writeAs(o.picture, staged.last().temp, format, quality, o.path); !e.isEmpty()) {
            discard();
            return e;
        }
        // The temporary file was made private; the picture gets the target's permissions,
        // or those of a new file: what the umask leaves of 0666, as QSaveFile gives them.
        if (info.exists())
            QFile::setPermissions(staged.last().temp, info.permissions());
        else
            ::chmod(QFile::encodeName(staged.last().temp).constData(), 0666 & ~currentUmask());
    }
    // rename() replaces a file in one step, which QFile::rename does not.
    for (const Staged& s : staged) {
        if (std::rename(QFile::encodeName(s.temp).constData(), QFile::encodeName(s.target).constData()) != 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            discard();
            return saveFailure(s.target, reason);
        }
    }
    return {};
}

} // namespace duo::cli
