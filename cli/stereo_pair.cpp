#include "cli/stereo_pair.h"

#include <future>
#include <new>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "cli/picture_io.h"
#include "platform/inputfile.h"
#include "platform/loadresult.h"
#include "platform/mpo.h"
#include "cli/standard_streams.h"
#include "platform/surface.h"

namespace duo::cli {

namespace {

// Two full-size pictures, each no larger than the loader's own limit for one file.
constexpr qint64 MaxMpoBytes = 2 * (MaxPicturePixels * 4 + (1 << 20));

QString loadFailure(const QString& name, const QString& reason)
{
    return QStringLiteral("Cannot load the picture %1: %2.").arg(QDir::toNativeSeparators(name), reason);
}

// A read whose allocation fails anywhere, a container deep in a reader or a plugin, is the
// loaders' own refusal, never an exception out of a thread.
template <typename Read>
PictureLoad guarded(const Read& read, const QString& name) noexcept
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        return {{}, loadFailure(name, reason::outOfMemory())};
    }
}

// Both eyes decoded at the same time; the right eye's error is the one told when both fail.
// Where no second thread can be had (a tight address-space limit), one after the other.
template <typename ReadRight, typename ReadLeft>
EyePair both(const ReadRight& readRight, const QString& rightName, const ReadLeft& readLeft, const QString& leftName)
{
    auto left = [&] { return guarded(readLeft, leftName); };
    std::future<PictureLoad> leftLoad;
    try {
        leftLoad = std::async(std::launch::async, left);
    } catch (const std::system_error&) {
    }
    const PictureLoad right = guarded(readRight, rightName);
    const PictureLoad leftPicture = leftLoad.valid() ? leftLoad.get() : left();
    EyePair p;
    p.error = !right.ok() ? right.error : leftPicture.error;
    if (p.ok()) {
        p.right = right.picture;
        p.left = leftPicture.picture;
    }
    return p;
}

EyePair refused(const QString& error)
{
    EyePair p;
    p.error = error;
    return p;
}

EyePair readMpo(const QString& path)
{
    if (isStandardStream(path)) {
        if (!standardInput().error.isEmpty())
            return refused(standardInput().error);
        return readMpoData(standardInput().bytes, inputName(path));
    }
    FileBytes file = readInputFile(path, MaxMpoBytes);
    if (!file.ok())
        return refused(loadFailure(path, file.reason));
    return readMpoData(std::move(file.data), path);
}

} // namespace

EyePair readMpoData(const QByteArray& data, const QString& name)
{
    try {
        const MpoIndex index = readMpoIndex(data);
        if (!index.ok())
            return refused(loadFailure(name, index.error));
        auto decoder = [&](int i) {
            return [&data, &index, i, label = QStringLiteral("%1 (picture %2)").arg(name).arg(i + 1)] {
                return readJpegBytes(data.mid(index.pictures[i].offset, index.pictures[i].size), label);
            };
        };
        const QString rightName = QStringLiteral("%1 (picture %2)").arg(name).arg(index.right + 1);
        const QString leftName = QStringLiteral("%1 (picture %2)").arg(name).arg(index.left + 1);
        EyePair p = both(decoder(index.right), rightName, decoder(index.left), leftName);
        p.pictures = index.views;
        return p;
    } catch (const std::bad_alloc&) {
        return refused(loadFailure(name, reason::outOfMemory()));
    }
}

EyePair readEyes(const QString& rightPath, const QString& leftPath)
{
    return both([&] { return readPicture(rightPath); }, rightPath, [&] { return readPicture(leftPath); }, leftPath);
}

SideBySide defaultLayoutFor(const QString& path)
{
    // JPS and PNS files hold their pair cross-eyed, the right eye's picture on the left.
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("jps"), Qt::CaseInsensitive) == 0
            || suffix.compare(QLatin1String("pns"), Qt::CaseInsensitive) == 0
        ? SideBySide::Cross
        : SideBySide::Parallel;
}

Halves cutHalves(const Picture& sideBySide)
{
    const QImage& img = sideBySide.image();
    const int half = img.width() / 2;
    if (half == 0)
        return {};
    // The right half starts at the middle, as the window's Split Main has it.
    return {Picture(img.copy(0, 0, half, img.height())), Picture(img.copy(half, 0, half, img.height()))};
}

EyePair eyesFromHalves(const Halves& halves, SideBySide layout)
{
    EyePair p;
    if (layout == SideBySide::Parallel) {
        p.left = halves.leftHalf;
        p.right = halves.rightHalf;
    } else {
        p.right = halves.leftHalf;
        p.left = halves.rightHalf;
    }
    return p;
}

EyePair readPairFile(const QString& path, const SideBySide* layout)
{
    if (fileKind(path) == PictureFormat::Mpo)
        return readMpo(path);
    const PictureLoad whole = guarded([&] { return readPicture(path); }, path);
    if (!whole.ok())
        return refused(whole.error);
    if (whole.picture.width() < 2) {
        EyePair p;
        p.error = QStringLiteral("Cannot use the picture %1 as a side-by-side pair: it is narrower than 2 pixels.")
                      .arg(inputName(path));
        return p;
    }
    const Halves halves = cutHalves(whole.picture);
    if (halves.leftHalf.isEmpty() || halves.rightHalf.isEmpty()) // the copies found no memory
        return refused(loadFailure(path, reason::outOfMemory()));
    return eyesFromHalves(halves, layout ? *layout : defaultLayoutFor(path));
}

} // namespace duo::cli
