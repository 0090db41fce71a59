// SPDX-License-Identifier: GPL-3.0-or-later
// Which files of a folder make stereo pairs: "name_L" / "name_R", "nameL" / "nameR",
// "name-left" / "name-right" (any case, any separator of _ - . or a space, any picture
// extension), and every camera stereo file (.mpo, or a HEIF file with a stereo group) or
// cross-eyed side-by-side file (.jps, .pns) on its own.
#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

namespace duo {

struct PairJob {
    QString name;  // the output's base name
    QString right; // file names as given; for a single-file pair, right holds it
    QString left;
    [[nodiscard]] bool singleFile() const { return left.isEmpty(); }
};

struct PairingProblem {
    QString file;
    QString reason;
};

struct Pairing {
    QList<PairJob> jobs;            // sorted by name
    QList<PairingProblem> problems; // files that look like one eye of a pair but have none
};

// Whether a file name has an extension of a picture the tool reads.
[[nodiscard]] bool isPictureName(const QString& fileName);

// fileNames: the names in one folder (no paths). Names that are no picture, or that look
// like neither an eye of a pair nor a stereo file, are left out silently. A bare "L"/"R"
// ending ("portal.jpg") counts only when its partner is there too, or when another file
// reads as an eye of the same name ("xR.png" beside "x_L.png": both are problems).
// holdsPair, where given, tells by content whether a file that its name does not make a
// stereo file is one all the same (a HEIF file with a stereo group): such a file stands alone.
[[nodiscard]] Pairing pairFiles(const QStringList& fileNames,
                                const std::function<bool(const QString& fileName)>& holdsPair = {});

// Pairs across two folders, as twin-camera rigs write them: a file of rightFiles and one of
// leftFiles are a pair when their names without the extension are the same (any case), else
// when they carry the same camera number (the last run of digits in the name: DSCF0042.JPG
// and IMG_0042.JPG) and no other file of either folder does. The jobs hold the file names
// as given; a file left without a partner is a problem.
[[nodiscard]] Pairing pairAcrossFolders(const QStringList& rightFiles, const QStringList& leftFiles);

// Every count-th job and problem from the index-th on (index from 0), in the sorted order:
// one of count parts of a batch, the same on every machine that asks for it.
[[nodiscard]] Pairing shardOf(const Pairing& pairing, int index, int count);

// Whether two files given as the right and the left eye are named the other way round: by
// the rules of pairFiles, rightPath names a left eye and leftPath the right eye of one pair
// ("a_left.jpg" given as the right eye, "a_right.jpg" as the left one). Paths may name
// different folders; only the file names count.
[[nodiscard]] bool namesSayEyesSwapped(const QString& rightPath, const QString& leftPath);

// The same for two folders given as the right eyes' and the left eyes' folders of a rig: their
// names ("rigL" as the right one, "rigR" as the left one) read as the file names are.
[[nodiscard]] bool namesSayFoldersSwapped(const QString& rightFolder, const QString& leftFolder);

} // namespace duo
