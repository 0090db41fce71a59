// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/stereo_outputs.h"

#include <algorithm>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include "image_fun/anaglyph_methods.h"
#include "cli/picture_io.h"
#include "cli/pair_stream.h"
#include "image_fun/layout_rows.h"
#include "stream/pair_plans.h"
#include "platform/formats/gifwrite.h"
#include "platform/formats/outputfile.h"
#include "platform/formats/pictureformat.h"
#include "platform/picture/picturelimit.h"
#include "platform/stereo/heicwrite.h"
#include "platform/stereo/stereowrite.h"

namespace duo::cli {

namespace {

// Each row is read both ways: parseLayoutName goes from the name to the choice, nameOf from the
// choice to the name. Names must be lower case here, since the parser lowers what it is given
// before it compares.
struct LayoutName {
    const char* name;
    std::optional<StereoLayout> layout; // none: the wiggle
};

const LayoutName LayoutNames[] = {
    {"side-by-side", StereoLayout::SideBySide},
    {"cross", StereoLayout::Cross},
    {"over-under", StereoLayout::OverUnder},
    {"under-over", StereoLayout::UnderOver},
    {"half-side-by-side", StereoLayout::HalfSideBySide},
    {"half-over-under", StereoLayout::HalfOverUnder},
    {"rows", StereoLayout::Rows},
    {"columns", StereoLayout::Columns},
    {"checkerboard", StereoLayout::Checkerboard},
    {"wiggle", std::nullopt},
};

// Finds the --layout name of a choice, for combineProblem's refusals. Layout and wiggle flag must
// both agree with the row: a default LayoutChoice has no layout, as the wiggle row has none, but
// its flag is false, so it matches nothing and gives an empty string.
QString nameOf(const LayoutChoice& c)
{
    for (const LayoutName& n : LayoutNames)
        if (n.layout == c.layout && (c.wiggle == !n.layout.has_value()))
            return QString::fromLatin1(n.name);
    return {};
}

QString saveFailure(const QString& path, const QString& why)
{
    return reason::saveRefusal(path, why);
}

// The rows combine writes as a stereo file or an animation, in the table's order.
QList<const FormatRow*> stereoRows()
{
    return formatRows(
        [](const FormatRow& r) { return r.writes == FormatWrites::Pair || r.writes == FormatWrites::Animation; });
}

QString shortOfMemory()
{
    return QStringLiteral("Cannot combine the pictures: there is not enough memory for them.");
}

// Why a layout of the eyes could not be made: larger than a picture may be, or, within that,
// no memory for it.
QString cannotCompose(const QImage& right, const QImage& left, StereoLayout layout, int dy)
{
    // These four keep both eyes at full size, so the result is counted as two eyes; the half and
    // interleaved layouts are counted as one.
    const bool doubled = layout == StereoLayout::SideBySide || layout == StereoLayout::Cross
        || layout == StereoLayout::OverUnder || layout == StereoLayout::UnderOver;
    // The larger eye stands for both. The product is made in qint64, as width times height can
    // pass the range of an int.
    const qint64 eye = std::max(qint64(right.width()) * right.height(), qint64(left.width()) * left.height());
    // Two eyes of 4000 x 3000 side by side with dy 10 give 2 * 12,000,000 + 8000 * 10 = 24,080,000
    // pixels. A negative dy adds nothing to this count.
    const qint64 pixels = doubled ? 2 * eye + qint64(right.width() + left.width()) * std::max(dy, 0) : eye;
    if (pixels > MaxPicturePixels)
        return QStringLiteral("Cannot combine the pictures: the result would be too large.");
    return shortOfMemory();
}

// A stereo file's bytes, replacing path only once complete.
QString writeBytes(const QByteArray& bytes, const QString& path)
{
    OutputFile file(path);
    // The order matters: the || chain stops at the first step that fails, so commit is reached
    // only after all bytes are written and synced, and errorString is asked right after the failed
    // step.
    if (!file.open() || !file.write(bytes.constData(), bytes.size()) || !file.sync() || !file.commit())
        return saveFailure(path, file.errorString());
    return {};
}

// What a choice comes to for this output: the layout placed, or the wiggle.
LayoutChoice effectiveChoice(const CombineSettings& s, StereoFile file)
{
    // A named layout or wiggle is kept as it is, even where the output cannot hold it; refusing
    // that is combineProblem's work. The switch only supplies the default for a kind of output.
    if (s.choice.wiggle || s.choice.layout)
        return s.choice;
    switch (file) {
    case StereoFile::Plain: return {StereoLayout::SideBySide, false};
    case StereoFile::Jps:
    case StereoFile::Pns: return {StereoLayout::Cross, false};
    case StereoFile::Gif: return {std::nullopt, true};
    case StereoFile::Mpo:
    case StereoFile::Heic:
    case StereoFile::WebP: break; // only the wiggle, named
    }
    // An empty choice. MPO and HEIC never use the layout, as writeCombined returns before it reads
    // one. For WebP, combineProblem refuses a missing choice, which is why it must have accepted
    // the settings before writeCombined runs.
    return {};
}

// Both eyes as a multi-picture JPEG, left first.
QString writeMpo(const QImage& left, const QImage& right, JpegEncoding jpeg, const QString& path)
{
    // An MPO's views are Exif-style pictures, without JFIF segments.
    jpeg.jfif = false;
    QByteArray l, r;
    // e carries the first failure through the steps: once it is set, the later ones are skipped
    // and the single test at the end reports it.
    QString e = encodeJpegBytes(left, jpeg, l);
    if (e.isEmpty())
        e = encodeJpegBytes(right, jpeg, r);
    QByteArray mpo;
    if (e.isEmpty())
        mpo = assembleMpo(l, r, e);
    if (!e.isEmpty())
        return saveFailure(path, e);
    return writeBytes(mpo, path);
}

// A cross-eyed layout as a JPEG marked as a pair by the JPS descriptor.
QString writeJps(const QImage& out, JpegEncoding jpeg, const QString& path)
{
    // Appended last, so that the metadata segments already in the list keep their place at the
    // front. jpeg is this function's own copy, so the caller's list does not change.
    jpeg.segments.push_back({JpsMarker, jpsCrossedDescriptor()});
    QByteArray bytes;
    if (const QString e = encodeJpegBytes(out, jpeg, bytes); !e.isEmpty())
        return saveFailure(path, e);
    return writeBytes(bytes, path);
}

// A cross-eyed layout as a PNG marked as a pair by its sTER chunk.
QString writePns(QImage out, const PictureMetadata& metadata, const QString& path)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    out.setColorSpace(QColorSpace()); // the metadata says what the file carries
    if (!writer.write(out))
        return saveFailure(path, writer.errorString());
    // The encoder wrote into png through the buffer, so the chunks are added to finished bytes:
    // the metadata first, then the stereo mark. An empty result is taken as a failure, so that an
    // empty file does not replace path.
    const QByteArray pns = withCrossedStereoChunk(withMetadata(png, metadata));
    if (pns.isEmpty())
        return saveFailure(path, QStringLiteral("the PNG encoder gave no picture data"));
    return writeBytes(pns, path);
}

} // namespace

// Sorts by what the table says is written, and only then by format. The last case of each kind is
// a catch-all: an animation that is not GIF counts as WebP, and a pair that is not MPO, HEIC or
// JPEG counts as PNS. A new format of either kind in the table therefore needs its own test here.
std::optional<StereoFile> stereoFileOf(const FormatRow* row)
{
    if (!row)
        return std::nullopt;
    switch (row->writes) {
    case FormatWrites::Nothing: return std::nullopt;
    case FormatWrites::Picture: return StereoFile::Plain;
    case FormatWrites::Animation: return row->format == PictureFormat::Gif ? StereoFile::Gif : StereoFile::WebP;
    case FormatWrites::Pair: break;
    }
    // A camera's file holds the two views; a side-by-side one is a JPEG or a PNG by content.
    if (row->format == PictureFormat::Mpo)
        return StereoFile::Mpo;
    if (row->format == PictureFormat::Heic)
        return StereoFile::Heic;
    return row->format == PictureFormat::Jpeg ? StereoFile::Jps : StereoFile::Pns;
}

std::optional<StereoFile> stereoFileFor(const QString& path)
{
    // A null row passes through as nullopt, so callers have only the optional to test.
    return stereoFileOf(formatRowForPath(path));
}

QString stereoFormatsText()
{
    QStringList dotted;
    for (const QString& e : formatExtensions(stereoRows()))
        dotted.append(QLatin1Char('.') + e);
    return listWithOr(dotted);
}

QString combineFormatValuesText()
{
    // Takes any row that writes something, plain pictures included; stereoFormatValuesText leaves
    // the plain ones out.
    return listWithOr(formatValues(formatRows([](const FormatRow& r) { return r.writes != FormatWrites::Nothing; })));
}

QString stereoFormatValuesText()
{
    return listWithOr(formatValues(stereoRows()));
}

QString stereoPairNamesText()
{
    QStringList names;
    for (const FormatRow* r : formatRows([](const FormatRow& r) { return r.writes == FormatWrites::Pair; }))
        names.append(QString::fromLatin1(r->name));
    return listWithOr(names);
}

QString layoutNamesText()
{
    QStringList names;
    for (const LayoutName& n : LayoutNames)
        names << QString::fromLatin1(n.name);
    return names.join(QStringLiteral(", "));
}

// The outer optional tells whether the name is known, the inner one whether it is a layout. " Rows
// " is trimmed and lowered and gives {Rows, false}; "WIGGLE" gives {nullopt, true}; an unknown
// name gives nullopt.
std::optional<LayoutChoice> parseLayoutName(const QString& name)
{
    const QString n = name.trimmed().toLower();
    for (const LayoutName& l : LayoutNames)
        if (n == QLatin1String(l.name))
            return LayoutChoice{l.layout, !l.layout.has_value()};
    return std::nullopt;
}

// Decides only whether the extension is one that can be written; the rules about the settings are
// all in the overload below.
QString combineProblem(const CombineSettings& s, const QString& path)
{
    const auto file = stereoFileFor(path);
    if (!file)
        return QStringLiteral("cannot write '%1': the output's extension must be %2, or %3")
            .arg(path, outputFormatsText(), stereoFormatsText());
    return combineProblem(s, *file);
}

QString combineProblem(const CombineSettings& s, StereoFile file)
{
    // Separates a layout that was asked for from one that effectiveChoice would fill in. The tests
    // on the kind of output use this, so a .gif with no --layout passes, while a .gif with
    // --layout rows is refused.
    const bool chosen = s.choice.wiggle || s.choice.layout.has_value();
    if (file == StereoFile::Gif && chosen && !s.choice.wiggle)
        return QStringLiteral("a .gif output is the wiggle animation; --layout %1 cannot be written as one")
            .arg(nameOf(s.choice));
    // A still WebP is not written here; an animated one must be asked for.
    if (file == StereoFile::WebP && !s.choice.wiggle)
        return QStringLiteral("a .webp output is written for the wiggle only (--layout wiggle)");
    if (file != StereoFile::Gif && file != StereoFile::WebP && s.choice.wiggle)
        return QStringLiteral("the wiggle is written as an animated GIF or WebP: give a .gif or .webp output");
    if (file == StereoFile::Mpo && chosen)
        return QStringLiteral("an .mpo file holds the two eyes as they are; --layout does not apply");
    if (file == StereoFile::Heic && chosen)
        return QStringLiteral("a .heic file holds the two eyes as they are; --layout does not apply");
    // Naming cross is accepted, since it is what these two files get by default.
    if ((file == StereoFile::Jps || file == StereoFile::Pns) && chosen && s.choice.layout != StereoLayout::Cross)
        return QStringLiteral(
                   "a .jps or .pns file holds the cross-eyed side-by-side layout; --layout %1 does not apply")
            .arg(nameOf(s.choice));
    // From here on the default counts too. A plain picture without --layout is side by side, so
    // --dy 10 is accepted for it. For an .mpo the choice stays empty, so both a --dy other than 0
    // and any --offset are refused.
    const LayoutChoice c = effectiveChoice(s, file);
    const bool placedSideBySide = c.layout == StereoLayout::SideBySide || c.layout == StereoLayout::Cross;
    // A --dy of 0 passes with every layout, as it moves nothing; --offset below is refused by its
    // mere presence, even at 0.
    if (s.dyGiven && s.dy != 0 && !placedSideBySide)
        return QStringLiteral("--dy applies to the side-by-side and cross layouts only (see --offset)");
    const bool aligned = c.wiggle || (c.layout && isInterleaved(*c.layout));
    if (s.offsetGiven && !aligned)
        return QStringLiteral("--offset applies to the rows, columns, checkerboard and wiggle layouts only (see --dy)");
    // Tested whatever the output is, so --delay 10 is refused for a still picture as well.
    if (s.delayMs < 20 || s.delayMs > MaxGifDelayMs)
        return QStringLiteral("--delay must be from 20 to %1 milliseconds").arg(MaxGifDelayMs);
    return {};
}

// Takes the kinds in turn: MPO and HEIC store the eyes as they are and return first, then the
// wiggle is written, and what remains is composed into one picture. The settings must have passed
// combineProblem, because the layout is dereferenced without a test further down.
QString writeCombined(const EyePair& eyes, const CombineSettings& s, const QString& path, bool& bad)
{
    bad = false;
    const FormatRow* row = formatRowForPath(path);
    // A path without a known extension counts as Plain; writePicture then gets s.format to go by,
    // as standard output needs.
    const StereoFile file = stereoFileOf(row).value_or(StereoFile::Plain);
    const LayoutChoice c = effectiveChoice(s, file);
    const QImage& right = eyes.right.image();
    const QImage& left = eyes.left.image();
    JpegEncoding jpeg;
    jpeg.quality = s.quality;
    jpeg.sampling = s.sampling;
    // Right after the start marker, where EXIF must stand; an MPO's index goes after them.
    jpeg.segments = jpegMetadataSegments(s.metadata);

    if (file == StereoFile::Mpo)
        return writeMpo(left, right, jpeg, path);
    if (file == StereoFile::Heic) {
        QByteArray heic;
        if (const QString e = encodeStereoHeic(left, right, s.quality, heic); !e.isEmpty())
            return saveFailure(path, e);
        return writeBytes(heic, path);
    }

    const bool aligned = c.wiggle || (c.layout && isInterleaved(*c.layout));
    if (aligned) {
        // Only the interleaved layouts and the wiggle read dx and offsetY, so only they are held
        // to the limits of the eyes.
        if (const QString p = offsetProblem(eyes.right, s.dx, s.offsetY); !p.isEmpty()) {
            bad = true;
            return QStringLiteral("Cannot combine the pictures: %1.").arg(p);
        }
    }
    if (c.wiggle) {
        // The frame is within the right eye's (the offset was checked): a null is memory.
        const AlignedEyes a = eyesAtOffset(right, left, s.dx, s.offsetY);
        if (a.right.isNull())
            return shortOfMemory();
        QByteArray bytes;
        // row is not null here: a wiggle passes combineProblem only for GIF or WebP, and those
        // kinds come from a row. The left eye is the first frame.
        const QString e = row->animate({a.left, a.right}, s.delayMs, s.quality, bytes);
        if (!e.isEmpty())
            return saveFailure(path, e);
        return writeBytes(bytes, path);
    }
    // Stays null when the eyes cannot be aligned, so that one test after both branches catches
    // every failure to make the layout.
    QImage out;
    if (aligned) {
        const AlignedEyes a = eyesAtOffset(right, left, s.dx, s.offsetY);
        if (!a.right.isNull())
            out = interleave(a.right, a.left, *c.layout);
    } else {
        out = composeLayout(right, left, *c.layout, s.dy);
    }
    // The offset was checked above, so an aligned layout can only have lacked memory. A composed
    // one may also be too large, which cannotCompose works out.
    if (out.isNull())
        return aligned ? shortOfMemory() : cannotCompose(right, left, *c.layout, s.dy);
    if (file == StereoFile::Jps)
        return writeJps(out, jpeg, path);
    if (file == StereoFile::Pns)
        return writePns(std::move(out), s.metadata, path);
    return writePicture(Picture(std::move(out)), path, s.quality, s.sampling, s.format, s.metadata);
}

std::optional<QString> streamCombined(const QString& rightPath, const QString& leftPath, const CombineSettings& s,
                                      const QString& path)
{
    const StereoFile file = stereoFileFor(path).value_or(StereoFile::Plain);
    const LayoutChoice c = effectiveChoice(s, file);
    // Stereo files and the wiggle are left to the whole-picture path before either input is
    // touched.
    if (file != StereoFile::Plain || c.wiggle || !c.layout)
        return std::nullopt;
    const StereoLayout layout = *c.layout;
    const bool aligned = isInterleaved(layout);
    // Owned outside the lambda because layoutPlan is given *rows: the object has to stay alive
    // until streamJob returns, not just until the plan is made.
    std::unique_ptr<LayoutRows> rows;
    auto plan = [&](QSize size) -> std::optional<PairPlan> {
        // An offset as large as the eye leaves no overlap. With eyes of 1000 x 800, dx 999 leaves
        // one column and dx 1000 none. Declining here sends the pair to writeCombined, whose
        // offsetProblem words the refusal.
        if (aligned && (std::abs(s.dx) >= size.width() || std::abs(s.offsetY) >= size.height()))
            return std::nullopt;
        // The last two arguments are a move across and a move down. Rows with an offset of 5, 3
        // pass (5, 3); side by side with dy 12 passes (0, 12), leaving out an offset that does not
        // apply.
        rows = std::make_unique<LayoutRows>(size, layout, aligned ? s.dx : 0, aligned ? s.offsetY : s.dy);
        if (rows->frame().isEmpty())
            return std::nullopt;
        return layoutPlan(*rows);
    };
    PairJob job;
    job.rightPath = rightPath;
    job.leftPath = leftPath;
    job.outPath = path;
    job.format = s.format;
    job.quality = s.quality;
    job.sampling = s.sampling;
    job.metadata = s.metadata;
    job.shortOfMemory = shortOfMemory();
    const std::optional<StreamedPair> o = streamJob(job, plan);
    if (!o)
        return std::nullopt;
    return o->message;
}

} // namespace duo::cli
