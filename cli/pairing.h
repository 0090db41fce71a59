// Which files of a folder make stereo pairs: "name_L" / "name_R", "nameL" / "nameR",
// "name-left" / "name-right" (any case, any separator of _ - . or a space, any picture
// extension), and every camera stereo file (.mpo) or cross-eyed side-by-side file (.jps, .pns)
// on its own.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace duo::cli {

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
    QList<PairJob> jobs;           // sorted by name
    QList<PairingProblem> problems; // files that look like one eye of a pair but have none
};

// Whether a file name has an extension of a picture the tool reads.
[[nodiscard]] bool isPictureName(const QString& fileName);

// fileNames: the names in one folder (no paths). Names that are no picture, or that look
// like neither an eye of a pair nor a stereo file, are left out silently. A bare "L"/"R"
// ending ("portal.jpg") counts only when its partner is there too.
[[nodiscard]] Pairing pairFiles(const QStringList& fileNames);

} // namespace duo::cli
