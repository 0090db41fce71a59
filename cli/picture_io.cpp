#include "cli/picture_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryFile>


namespace duo::cli {

namespace {

QString saveFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot save the picture to %1: %2.").arg(QDir::toNativeSeparators(path), reason);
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

PictureLoad readPicture(const QString& path)
{
    return LoadPicture(path);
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
