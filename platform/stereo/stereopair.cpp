// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/stereo/stereopair.h"

#include <future>
#include <new>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/formats/heif_boxes.h"
#include "platform/formats/heiffile.h"
#include "platform/formats/inputfile.h"
#include "platform/formats/loadresult.h"
#include "platform/stereo/mpo.h"
#include "platform/stereo/sidebyside.h"
#include "platform/formats/pictureformat.h"
#include "platform/picture/work_pool.h"

namespace duo {

namespace {

// Two full-size pictures, each no larger than the loader's own limit for one file: an MPO's,
// or a HEIF stereo pair's.
constexpr qint64 MaxMpoBytes = 2 * (MaxPicturePixels * 4 + (1 << 20));

// A read whose allocation fails anywhere, a container deep in a reader or a plugin, is the
// loaders' own refusal, never an exception out of a thread.
PictureLoad guarded(const std::function<PictureLoad()>& read, const QString& name) noexcept
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        return {{}, reason::loadRefusal(name, reason::outOfMemory())};
    }
}

EyePair refused(const QString& error)
{
    EyePair p;
    p.message = error;
    return p;
}

// The eyes of a side-by-side picture already read (or the refusal of its read).
EyePair fromWhole(const PictureLoad& whole, const QString& name, SideBySide layout)
{
    if (!whole.ok())
        return refused(whole.message);
    if (whole.picture.width() < 2)
        return refused(QStringLiteral("Cannot use the picture %1 as a side-by-side pair: it is narrower than 2 pixels.")
                           .arg(QDir::toNativeSeparators(name)));
    try {
        const Halves halves = cutHalves(whole.picture);
        if (halves.leftHalf.isEmpty() || halves.rightHalf.isEmpty()) // the copies found no memory
            return refused(reason::loadRefusal(name, reason::outOfMemory()));
        return eyesFromHalves(halves, layout);
    } catch (const std::bad_alloc&) {
        return refused(reason::loadRefusal(name, reason::outOfMemory()));
    }
}

ByteSpan spanOf(const QByteArray& data)
{
    return {reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size())};
}

bool isHeif(const QByteArray& head)
{
    return heifKind(spanOf(head)) != HeifKind::None;
}

// A HEIF file read as a pair when it says it is one: a `ster` group, or one that is damaged
// (which is then refused rather than read as one picture).
bool heifSaysPair(const QByteArray& data)
{
    return isHeif(data) && findHeifStereoGroup(spanOf(data)).kind != HeifStereoGroup::Kind::None;
}

// A side-by-side stereo file by its name's row: a pair that its content alone does not tell
// (a JPS is a JPEG, a PNS a PNG).
bool isSideBySideFile(const QString& path)
{
    const FormatRow* row = formatRowForPath(path);
    return row && row->holdsPair && !row->sniff;
}

} // namespace

EyePair readBoth(const std::function<PictureLoad()>& readRight, const QString& rightName,
                 const std::function<PictureLoad()>& readLeft, const QString& leftName)
{
    auto left = [&] { return guarded(readLeft, leftName); };
    std::future<PictureLoad> leftLoad;
    // On a single usable CPU a second thread would only take turns with this one.
    if (usableCpus() > 1) {
        try {
            leftLoad = std::async(std::launch::async, left);
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
    }
    const PictureLoad right = guarded(readRight, rightName);
    const PictureLoad leftPicture = leftLoad.valid() ? leftLoad.get() : left();
    EyePair p;
    p.message = !right.ok() ? right.message : leftPicture.message;
    if (p.ok()) {
        p.right = right.picture;
        p.left = leftPicture.picture;
    }
    return p;
}

EyePair readMpoData(const QByteArray& data, const QString& name)
{
    try {
        const MpoIndex index = readMpoIndex(data);
        if (!index.ok())
            return refused(reason::loadRefusal(name, index.reason));
        auto decoder = [&](int i) {
            return [&data, &index, i, label = QStringLiteral("%1 (picture %2)").arg(name).arg(i + 1)] {
                return decodePicture(data.mid(index.pictures[i].offset, index.pictures[i].size), label);
            };
        };
        const QString rightName = QStringLiteral("%1 (picture %2)").arg(name).arg(index.right + 1);
        const QString leftName = QStringLiteral("%1 (picture %2)").arg(name).arg(index.left + 1);
        EyePair p = readBoth(decoder(index.right), rightName, decoder(index.left), leftName);
        p.pictures = index.views;
        return p;
    } catch (const std::bad_alloc&) {
        return refused(reason::loadRefusal(name, reason::outOfMemory()));
    }
}

EyePair readHeifPairData(const QByteArray& data, const QString& name)
{
    try {
        const HeifStereoGroup group = findHeifStereoGroup(spanOf(data));
        if (group.kind == HeifStereoGroup::Kind::Damaged)
            return refused(reason::loadRefusal(name, reason::damaged(group.problem)));
        if (group.kind == HeifStereoGroup::Kind::None)
            return refused(reason::loadRefusal(name, QStringLiteral("it holds no stereo pair (no stereo group)")));
        auto decoder = [&data](std::uint32_t id, const QString& label) {
            return [&data, id, label]() -> PictureLoad {
                DecodeResult r = decodeHeifItem(spanOf(data), id);
                if (r.image.isNull())
                    return {{}, reason::loadRefusal(label, r.reason)};
                return {Picture(std::move(r.image)), {}};
            };
        };
        const QString rightName = QStringLiteral("%1 (picture %2)").arg(name).arg(group.right);
        const QString leftName = QStringLiteral("%1 (picture %2)").arg(name).arg(group.left);
        EyePair p = readBoth(decoder(group.right, rightName), rightName, decoder(group.left, leftName), leftName);
        p.pictures = 2;
        return p;
    } catch (const std::bad_alloc&) {
        return refused(reason::loadRefusal(name, reason::outOfMemory()));
    }
}

SideBySide defaultLayoutFor(const QString& path)
{
    // JPS and PNS files hold their pair cross-eyed, the right eye's picture on the left,
    // unless their own marks say the left eye's is (read from the file's start).
    if (!isSideBySideFile(path))
        return SideBySide::Parallel;
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(SideBySideHeadBytes) : QByteArray();
    return sideBySideLayoutOf(head, path);
}

bool isStereoFile(const QString& path)
{
    return isSideBySideFile(path) || pictureFormatOfFile(path) == PictureFormat::Mpo || isHeifStereoFile(path);
}

bool isHeifStereoFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !isHeif(f.read(64)))
        return false;
    FileBytes file = readInputFile(path, MaxMpoBytes);
    return file.ok() && heifSaysPair(file.data);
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

EyePair loadPairFile(const QString& path, const SideBySide* layout)
{
    if (pictureFormatOfFile(path) == PictureFormat::Mpo) {
        FileBytes file = readInputFile(path, MaxMpoBytes);
        if (!file.ok())
            return refused(reason::loadRefusal(path, file.reason));
        return readMpoData(file.data, path);
    }
    if (isHeifStereoFile(path)) {
        FileBytes file = readInputFile(path, MaxMpoBytes);
        if (!file.ok())
            return refused(reason::loadRefusal(path, file.reason));
        return readHeifPairData(file.data, path);
    }
    const PictureLoad whole = guarded([&] { return LoadPicture(path); }, path);
    return fromWhole(whole, path, layout ? *layout : defaultLayoutFor(path));
}

EyePair loadPairData(const QByteArray& data, const QString& name, const SideBySide* layout)
{
    if (pictureFormatOfData(data, name) == PictureFormat::Mpo)
        return readMpoData(data, name);
    if (heifSaysPair(data))
        return readHeifPairData(data, name);
    const PictureLoad whole = guarded([&] { return decodePicture(data, name); }, name);
    return fromWhole(whole, name, layout ? *layout : sideBySideLayoutOf(data.left(SideBySideHeadBytes), name));
}

} // namespace duo
