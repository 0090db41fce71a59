// SPDX-License-Identifier: GPL-3.0-or-later
// The two eye pictures of a stereo pair, from two files, from one camera stereo file (MPO)
// or from one side-by-side picture: for the window and the command-line tool alike.
#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

#include "platform/picture/picture.h"
#include "platform/formats/picturefile.h"

namespace duo {

struct EyePair {
    Picture right;
    Picture left;
    QString message;  // empty when both were read; else the whole sentence of the refusal
    int pictures = 0; // how many stereo views a camera stereo file holds; 0 for other sources
    [[nodiscard]] bool ok() const { return message.isEmpty(); }
};

// Which half of a side-by-side picture is which eye: parallel viewing puts the left eye's
// picture on the left; cross-eyed viewing (and every .jps file) puts it on the right.
enum class SideBySide { Parallel, Cross };

// Two pictures read at the same time, each by its own read (named in a refusal for want of
// memory); the right eye's error is the one told when both fail. Where no second thread can
// be had (a tight address-space limit), one after the other.
[[nodiscard]] EyePair readBoth(const std::function<PictureLoad()>& readRight, const QString& rightName,
                               const std::function<PictureLoad()>& readLeft, const QString& leftName);

// One file (named as LoadPicture names it; the command-line tool adds standard input): an MPO gives the two stereo
// views its index chooses (see MpoIndex), a HEIF file with a stereo group the group's two pictures (a damaged group
// is refused: see findHeifStereoGroup); any other picture is cut into halves, in the layout given, or by default
// cross-eyed for ".jps" and
// ".pns" and parallel otherwise. Running short of memory is a refusal, never an exception.
[[nodiscard]] EyePair loadPairFile(const QString& path, const SideBySide* layout = nullptr);
// The same for a file's bytes already in memory; name is how refusals name them and, by its
// extension, gives the default layout.
[[nodiscard]] EyePair loadPairData(const QByteArray& data, const QString& name, const SideBySide* layout = nullptr);
[[nodiscard]] SideBySide defaultLayoutFor(const QString& path);

// True for the files that hold a stereo pair by their kind, as a camera or a stereo viewer
// writes them: an MPO (by content), a ".jps" or ".pns" (by name, any case), and a HEIF
// file whose `grpl` box holds a `ster` group (by content; see isHeifStereoFile). A plain
// picture that happens to be side by side is none.
[[nodiscard]] bool isStereoFile(const QString& path);

// A HEIF file (by content, whatever its name) that says it holds a stereo pair: a `ster`
// group, or a layout so damaged that it might (read as a pair, it is then refused, never
// taken as one picture). Two pictures without the group are one picture, the primary.
[[nodiscard]] bool isHeifStereoFile(const QString& path);

// The eyes of a HEIF file's bytes: the `ster` group's first picture is the left eye, its
// second the right; refused without a group or with a damaged one. The refusal names name.
[[nodiscard]] EyePair readHeifPairData(const QByteArray& data, const QString& name);

// The eyes of an MPO file's bytes already in memory; the refusal names name.
[[nodiscard]] EyePair readMpoData(const QByteArray& data, const QString& name);

struct Halves {
    Picture leftHalf;
    Picture rightHalf;
};
// The two halves, each floor(width / 2) wide, the right one from column floor(width / 2)
// on; of an odd width the last column belongs to neither.
[[nodiscard]] Halves cutHalves(const Picture& sideBySide);
[[nodiscard]] EyePair eyesFromHalves(const Halves& halves, SideBySide layout);

} // namespace duo
