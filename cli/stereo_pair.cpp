#include "cli/stereo_pair.h"

#include <future>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/mpo.h"
#include "cli/picture_io.h"
#include "platform/surface.h"

namespace duo::cli {

namespace {

// Two full-size pictures, each no larger than the loader's own limit for one file.
constexpr qint64 MaxMpoBytes = 2 * (MaxPicturePixels * 4 + (1 << 20));

// Both eyes decoded at the same time; the right eye's error is the one told when both fail.
template <typename ReadRight, typename ReadLeft>
EyePair both(ReadRight readRight, ReadLeft readLeft)
{
    auto leftLoad = std::async(std::launch::async, readLeft);
    const PictureLoad right = readRight();
    const PictureLoad left = leftLoad.get();
    EyePair p;
    p.error = !right.ok() ? right.error : left.error;
    if (p.ok()) {
        p.right = right.picture;
        p.left = left.picture;
    }
    return p;
}

EyePair readMpo(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    auto fail = [&](const QString& reason) {
        EyePair p;
        p.error = QStringLiteral("Cannot load the picture %1: %2.").arg(native, reason);
        return p;
    };
    QFile file(path);
    if (file.size() > MaxMpoBytes)
        return fail(QStringLiteral("the file is too large (%1 bytes)").arg(file.size()));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("the file cannot be opened (%1)").arg(file.errorString()));
    const QByteArray data = file.read(MaxMpoBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("the file cannot be read (%1)").arg(file.errorString()));
    const MpoIndex index = readMpoIndex(data);
    if (!index.ok())
        return fail(index.error);
    auto slice = [&](int i) {
        return data.mid(index.pictures[i].offset, index.pictures[i].size);
    };
    auto decode = [&](int i) {
        return readJpegBytes(slice(i), QStringLiteral("%1 (picture %2)").arg(path).arg(i + 1));
    };
    // The first picture is the left eye's.
    EyePair p = both([&] { return decode(1); }, [&] { return decode(0); });
    p.pictures = int(index.pictures.size());
    return p;
}

} // namespace

EyePair readEyes(const QString& rightPath, const QString& leftPath)
{
    return both([&] { return readPicture(rightPath); }, [&] { return readPicture(leftPath); });
}

SideBySide defaultLayoutFor(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("jps"), Qt::CaseInsensitive) == 0 ? SideBySide::Cross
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
    if (pictureFormatOfFile(path) == PictureFormat::Mpo)
        return readMpo(path);
    const PictureLoad whole = readPicture(path);
    if (!whole.ok()) {
        EyePair p;
        p.error = whole.error;
        return p;
    }
    if (whole.picture.width() < 2) {
        EyePair p;
        p.error = QStringLiteral("Cannot use the picture %1 as a side-by-side pair: it is narrower than 2 pixels.")
                      .arg(QDir::toNativeSeparators(path));
        return p;
    }
    return eyesFromHalves(cutHalves(whole.picture), layout ? *layout : defaultLayoutFor(path));
}

} // namespace duo::cli
