/*
 * Turns a folder's picture names into jobs and problems, working on the names alone. Stereo files
 * become jobs first. Other names are split into their possible eye readings, and readings with the
 * same key gather in a group with a left and a right list. Groups are settled from the strictest
 * reading to the loosest, and the set of used names keeps a settled file out of later groups.
 */
#include "cli/pairing.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <QFileInfo>
#include <QSet>

namespace duo::cli {

namespace {

const QStringList PictureExtensions = {"bmp", "gif", "jpg", "jpeg", "jps",  "mpo",
                                       "png", "pns", "tif", "tiff", "webp", "wmf"};

// One reading of a file name as an eye of a pair.
struct EyeName {
    QString base;      // before the separator
    QString separator; // "" for the bare endings
    bool word = false; // "left"/"right" rather than "L"/"R"
    bool left = false;
    QString file;
};

// Every reading: "a_left.jpg" reads as base "a" with "_" and the word, and also as base
// "a_" with the bare word.
QList<EyeName> readingsOf(const QString& file)
{
    QList<EyeName> out;
    const QString stem = QFileInfo(file).completeBaseName();
    struct Ending {
        QString text;
        bool word;
        bool left;
    };
    static const Ending endings[] = {{"left", true, true}, {"right", true, false}, {"l", false, true}, {"r", false, false}};
    for (const Ending& e : endings) {
        // A name needs at least one character before its ending, so "left.jpg" gives no reading
        // and before.back() below has a character to look at.
        if (stem.size() <= e.text.size() || !stem.endsWith(e.text, Qt::CaseInsensitive))
            continue;
        const QString before = stem.left(stem.size() - e.text.size());
        const QChar last = before.back();
        if (last == u'_' || last == u'-' || last == u'.' || last == u' ') {
            // With nothing in front of the separator, as in "_L.jpg", only the bare reading is
            // kept, with base "_".
            if (before.size() > 1)
                out.append({before.left(before.size() - 1), QString(last), e.word, e.left, file});
        }
        out.append({before, QString(), e.word, e.left, file});
    }
    return out;
}

} // namespace

bool isPictureName(const QString& fileName)
{
    return PictureExtensions.contains(QFileInfo(fileName).suffix().toLower());
}

Pairing pairFiles(const QStringList& fileNames)
{
    Pairing result;
    QSet<QString> used;
    QSet<QString> outputNames;
    auto addJob = [&](PairJob job) {
        // Names that differ only in case count as one output name. The first job keeps it and a
        // later one becomes a problem.
        if (outputNames.contains(job.name.toLower())) {
            result.problems.append({job.singleFile() ? job.right : job.left,
                                    QStringLiteral("another pair already gives the output name %1").arg(job.name)});
            return;
        }
        outputNames.insert(job.name.toLower());
        result.jobs.append(std::move(job));
    };

    QStringList files;
    for (const QString& f : fileNames)
        if (isPictureName(f))
            files.append(f);
    // Makes the result independent of the input's order: of "a.jps" and "a.mpo", the first gets
    // the output name "a".
    std::sort(files.begin(), files.end());

    // Stereo files stand alone.
    for (const QString& f : files) {
        const QString ext = QFileInfo(f).suffix().toLower();
        if (ext == QLatin1String("mpo") || ext == QLatin1String("jps") || ext == QLatin1String("pns")) {
            used.insert(f);
            addJob({QFileInfo(f).completeBaseName(), f, {}});
        }
    }

    // Group the readings by (base, separator, ending style); the readings with a separator
    // or a word come first, so "a_L" pairs with "a_R" before "a_" can claim either.
    using Key = std::tuple<int, QString, QString, bool>;
    std::map<Key, std::pair<QStringList, QStringList>> groups; // left files, right files
    for (const QString& f : files) {
        if (used.contains(f))
            continue;
        for (const EyeName& e : readingsOf(f)) {
            // The rank leads the key, so the map yields "a_left" (0) before "a_L" (1), "aleft" (2)
            // and "aL" (3). The base keeps its case: "A_L" and "a_R" do not pair.
            const int rank = (e.separator.isEmpty() ? 2 : 0) + (e.word ? 0 : 1);
            auto& g = groups[Key{rank, e.base, e.separator, e.word}];
            (e.left ? g.first : g.second).append(f);
        }
    }
    for (const auto& [key, eyes] : groups) {
        const auto& [rank, base, separator, word] = key;
        QStringList lefts, rights;
        for (const QString& f : eyes.first)
            if (!used.contains(f))
                lefts.append(f);
        for (const QString& f : eyes.second)
            if (!used.contains(f))
                rights.append(f);
        const bool strong = !separator.isEmpty();
        if (lefts.size() == 1 && rights.size() == 1) {
            // Both are marked before the job is offered, so a pair refused for its name does not
            // come back under its bare reading.
            used.insert(lefts[0]);
            used.insert(rights[0]);
            addJob({base, rights[0], lefts[0]});
            continue;
        }
        // No guess is made between rivals: with "a_L.jpg", "a_L.png" and "a_R.jpg" all three are
        // reported and none is paired.
        if (lefts.size() > 1 || rights.size() > 1) {
            const QStringList& several = lefts.size() > 1 ? lefts : rights;
            for (const QString& f : lefts + rights) {
                used.insert(f);
                result.problems.append({f, QStringLiteral("several files claim the same eye of %1 (%2)")
                                               .arg(base, several.join(QStringLiteral(", ")))});
            }
            continue;
        }
        // A lone bare ending falls through unreported. "a_L" beside "a-R" gives two reports here,
        // since the separator is part of the key.
        if (strong && (lefts.size() + rights.size()) == 1) {
            const QString& f = lefts.isEmpty() ? rights[0] : lefts[0];
            used.insert(f);
            result.problems.append({f, QStringLiteral("no %1 picture was found for it").arg(lefts.isEmpty() ? "left" : "right")});
        }
    }
    std::sort(result.jobs.begin(), result.jobs.end(), [](const PairJob& a, const PairJob& b) { return a.name < b.name; });
    return result;
}

} // namespace duo::cli
