// The two eye pictures of a stereo pair, from two files, from one camera stereo file (MPO)
// or from one side-by-side picture.
#pragma once

#include <QString>

#include "platform/picture.h"

namespace duo::cli {

struct EyePair {
    Picture right;
    Picture left;
    QString error; // empty when both were read
    int pictures = 0; // how many stereo views a camera stereo file holds; 0 for other sources
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Which half of a side-by-side picture is which eye: parallel viewing puts the left eye's
// picture on the left; cross-eyed viewing (and every .jps file) puts it on the right.
enum class SideBySide { Parallel, Cross };

// Two files, decoded at the same time.
[[nodiscard]] EyePair readEyes(const QString& rightPath, const QString& leftPath);

// One file: an MPO gives the two stereo views its index chooses (see MpoIndex); any other
// picture is cut into halves, in the layout given, or by default cross-eyed for ".jps" and
// ".pns" and parallel otherwise. Running short of memory is a refusal, never an exception.
[[nodiscard]] EyePair readPairFile(const QString& path, const SideBySide* layout = nullptr);
[[nodiscard]] SideBySide defaultLayoutFor(const QString& path);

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

} // namespace duo::cli
