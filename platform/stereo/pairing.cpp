// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/stereo/pairing.h"

#include <algorithm>
#include <map>
#include <functional>
#include <tuple>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "platform/formats/pictureformat.h"

namespace duo {

namespace {

// One reading of a file name as an eye of a pair.
struct EyeName {
    QString base;      // before the separator
    QString separator; // "" for the bare endings
    // Part of the grouping key, as the separator is, so "a_left" never pairs with "a_R", nor "a_L"
    // with "a-R".
    bool word = false; // "left"/"right" rather than "L"/"R"
    // False means the right eye: a name without an eye ending gives no reading at all.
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
    static const Ending endings[] = {
        {"left", true, true}, {"right", true, false}, {"l", false, true}, {"r", false, false}};
    for (const Ending& e : endings) {
        // The ending must leave something before it: "left.jpg" or "L.png" gives no reading, and
        // before.back() below always has a character to return.
        if (stem.size() <= e.text.size() || !stem.endsWith(e.text, Qt::CaseInsensitive))
            continue;
        const QString before = stem.left(stem.size() - e.text.size());
        const QChar last = before.back();
        if (last == u'_' || last == u'-' || last == u'.' || last == u' ') {
            // With only a separator before the ending ("_L") the base would be empty, so just the
            // bare reading with base "_" is kept.
            if (before.size() > 1)
                out.append({before.left(before.size() - 1), QString(last), e.word, e.left, file});
        }
        out.append({before, QString(), e.word, e.left, file});
    }
    return out;
}

} // namespace

// pairFiles relies on this test: it dereferences the format row of every name that passes without
// checking for null again.
bool isPictureName(const QString& fileName)
{
    return formatRowForPath(fileName) != nullptr;
}

// Works on names in passes that share the used set: stereo files first, then groups from the most
// to the least explicit ending, then leftovers that resemble another file's name. A file enters
// used as soon as it is paired or reported, so later passes leave it alone. Names with an ordinary
// bare ending or none appear in neither jobs nor problems.
Pairing pairFiles(const QStringList& fileNames, const std::function<bool(const QString& fileName)>& holdsPair)
{
    Pairing result;
    QSet<QString> used;
    QSet<QString> outputNames;
    // Output names are compared without case, and the first job to take one keeps it. "a-L",
    // "a-R", "a_L" and "a_R" make two pairs called "a": the "-" group sorts first and becomes the
    // job, the "_" pair becomes a problem. Callers mark the files used beforehand, so a refused
    // pair is not reported again as missing its partner.
    auto addJob = [&](PairJob job) {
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
    // Sorting makes the result independent of the order the names came in, including which of two
    // clashing stereo files keeps the output name.
    std::sort(files.begin(), files.end());

    // Stereo files stand alone.
    QSet<QString> stereo;
    for (const QString& f : files) {
        // The callback may be empty, and is asked only when the format itself does not already say
        // that the file holds a pair.
        if (formatRowForPath(f)->holdsPair || (holdsPair && holdsPair(f))) {
            used.insert(f);
            stereo.insert(f);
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
            // Ranks run from 0 (separator and word) through 1 (separator and letter) and 2 (bare
            // word) to 3 (bare letter). The rank leads the key, so the map is walked in that
            // order. "a_L.png" is entered twice: at rank 1 with base "a" and at rank 3 with base
            // "a_".
            const int rank = (e.separator.isEmpty() ? 2 : 0) + (e.word ? 0 : 1);
            auto& g = groups[Key{rank, e.base, e.separator, e.word}];
            (e.left ? g.first : g.second).append(f);
        }
    }
    for (const auto& [key, eyes] : groups) {
        const auto& [rank, base, separator, word] = key;
        // The groups were filled before any pairing, so files that a stronger group has since
        // taken must be dropped here.
        QStringList lefts, rights;
        for (const QString& f : eyes.first)
            if (!used.contains(f))
                lefts.append(f);
        for (const QString& f : eyes.second)
            if (!used.contains(f))
                rights.append(f);
        const bool strong = !separator.isEmpty();
        if (lefts.size() == 1 && rights.size() == 1) {
            used.insert(lefts[0]);
            used.insert(rights[0]);
            addJob({base, rights[0], lefts[0]});
            continue;
        }
        // No choice is made between rivals: "a_L.jpg" and "a_L.png" beside "a_R.jpg" leave all
        // three reported and used, so that no weaker reading can pair them.
        if (lefts.size() > 1 || rights.size() > 1) {
            const QStringList& several = lefts.size() > 1 ? lefts : rights;
            for (const QString& f : lefts + rights) {
                used.insert(f);
                result.problems.append({f,
                                        QStringLiteral("several files claim the same eye of %1 (%2)")
                                            .arg(base, several.join(QStringLiteral(", ")))});
            }
            continue;
        }
        // Only an ending with a separator is firm enough to report a missing partner; "car.png"
        // also ends in "r" and stays unused for the check below.
        if (strong && (lefts.size() + rights.size()) == 1) {
            const QString& f = lefts.isEmpty() ? rights[0] : lefts[0];
            used.insert(f);
            result.problems.append(
                {f, QStringLiteral("no %1 picture was found for it").arg(lefts.isEmpty() ? "left" : "right")});
        }
    }
    // A bare ending left over is an ordinary name, unless another file reads as an eye of the
    // same name: "xR.png" beside "x_L.png" was meant as its partner.
    QHash<QString, QStringList> filesByBase;
    // Files already paired or reported are included, since they may be the oddly named partner.
    // Bases are lowercased here, unlike in the groups above, so names differing only in case are
    // found too.
    for (const QString& f : files)
        if (!stereo.contains(f))
            for (const EyeName& e : readingsOf(f))
                if (!filesByBase[e.base.toLower()].contains(f))
                    filesByBase[e.base.toLower()].append(f);
    for (const QString& f : files) {
        if (used.contains(f))
            continue;
        for (const EyeName& e : readingsOf(f)) {
            const QStringList& named = filesByBase[e.base.toLower()];
            // The file itself is always in its own list, so fewer than two names means nothing
            // else shares the base.
            if (named.size() < 2)
                continue;
            QStringList others = named;
            others.removeAll(f);
            used.insert(f);
            result.problems.append({f,
                                    QStringLiteral("no %1 picture was found for it (%2 is named otherwise)")
                                        .arg(e.left ? "right" : "left", others.join(QStringLiteral(", ")))});
            break;
        }
    }
    // Jobs were added in rank order; problems keep the order in which they were found.
    std::sort(result.jobs.begin(), result.jobs.end(),
              [](const PairJob& a, const PairJob& b) { return a.name < b.name; });
    return result;
}

namespace {

// The camera's number of a file: the last run of digits of its name, or empty.
QString cameraNumber(const QString& file)
{
    // "DSC_0012_R.jpg" gives "0012": the trailing "_R" is skipped, then the digits are collected
    // backwards. The result stays text, so "012" and "0012" are different numbers.
    const QString stem = QFileInfo(file).completeBaseName();
    qsizetype end = stem.size();
    while (end > 0 && !stem[end - 1].isDigit())
        --end;
    qsizetype begin = end;
    while (begin > 0 && stem[begin - 1].isDigit())
        --begin;
    return stem.mid(begin, end - begin);
}

} // namespace

// Matches by whole stem without case first, then by camera number among the files left. Taking
// stem matches out first can make a number unique: with "A1" and "B1" right, "A1" and "C1" left,
// the "A1" files pair, then "B1" pairs with "C1" through "1".
Pairing pairAcrossFolders(const QStringList& rightFiles, const QStringList& leftFiles)
{
    Pairing result;
    QStringList rights, lefts;
    for (const QString& f : rightFiles)
        if (isPictureName(f))
            rights.append(f);
    for (const QString& f : leftFiles)
        if (isPictureName(f))
            lefts.append(f);
    std::sort(rights.begin(), rights.end());
    std::sort(lefts.begin(), lefts.end());
    QSet<QString> usedRight, usedLeft;
    auto stem = [](const QString& f) { return QFileInfo(f).completeBaseName().toLower(); };
    // A key that names exactly one file on a side, or nothing.
    auto unique = [](const QStringList& files, const auto& key) {
        // Files sharing a key are all left out rather than one being picked, and an empty key (a
        // name without digits) matches nothing.
        std::map<QString, QStringList> by;
        for (const QString& f : files)
            if (const QString k = key(f); !k.isEmpty())
                by[k].append(f);
        std::map<QString, QString> one;
        for (const auto& [k, fs] : by)
            if (fs.size() == 1)
                one[k] = fs.front();
        return one;
    };
    for (const auto& keyOf :
         {std::function<QString(const QString&)>(stem), std::function<QString(const QString&)>(cameraNumber)}) {
        QStringList freeRights, freeLefts;
        for (const QString& f : rights)
            if (!usedRight.contains(f))
                freeRights.append(f);
        for (const QString& f : lefts)
            if (!usedLeft.contains(f))
                freeLefts.append(f);
        const auto leftByKey = unique(freeLefts, keyOf);
        for (const auto& [key, right] : unique(freeRights, keyOf)) {
            const auto left = leftByKey.find(key);
            if (left == leftByKey.end())
                continue;
            usedRight.insert(right);
            usedLeft.insert(left->second);
            result.jobs.append({QFileInfo(right).completeBaseName(), right, left->second});
        }
    }
    for (const QString& f : rights)
        if (!usedRight.contains(f))
            result.problems.append({f, QStringLiteral("no left picture was found for it")});
    for (const QString& f : lefts)
        if (!usedLeft.contains(f))
            result.problems.append({f, QStringLiteral("no right picture was found for it")});
    std::sort(result.jobs.begin(), result.jobs.end(),
              [](const PairJob& a, const PairJob& b) { return a.name < b.name; });
    return result;
}

// Deals out jobs and problems in turn: with 7 jobs and count 3, index 0 takes jobs 0, 3 and 6.
// Indexes 0 to count - 1 together cover each item once, provided every shard starts from the same
// pairing. count must be positive or the loops never advance.
Pairing shardOf(const Pairing& pairing, int index, int count)
{
    Pairing part;
    for (qsizetype i = index; i < pairing.jobs.size(); i += count)
        part.jobs.append(pairing.jobs[i]);
    for (qsizetype i = index; i < pairing.problems.size(); i += count)
        part.problems.append(pairing.problems[i]);
    return part;
}

bool namesSayEyesSwapped(const QString& rightPath, const QString& leftPath)
{
    const QString right = QFileInfo(rightPath).fileName();
    const QString left = QFileInfo(leftPath).fileName();
    // Equal names, as when each eye has its own folder, say nothing about which eye is which.
    if (right.compare(left, Qt::CaseInsensitive) == 0)
        return false;
    const Pairing p = pairFiles({right, left});
    // True only when the two names form one pair with the roles reversed, as for "a_L.jpg" given
    // as right and "a_R.jpg" as left. Names that do not pair give false.
    return p.jobs.size() == 1 && !p.jobs[0].singleFile() && p.jobs[0].right == left && p.jobs[0].left == right;
}

bool namesSayFoldersSwapped(const QString& rightFolder, const QString& leftFolder)
{
    // cleanPath drops a trailing slash, which would otherwise leave fileName() empty.
    const QString right = QFileInfo(QDir::cleanPath(rightFolder)).fileName();
    const QString left = QFileInfo(QDir::cleanPath(leftFolder)).fileName();
    if (right.isEmpty() || left.isEmpty() || right == QLatin1String("..") || left == QLatin1String(".."))
        return false;
    // Read as pictures' names: a folder's name is all stem ("cam.L" ends in its eye letter).
    const QString asPicture = QStringLiteral(".png");
    return namesSayEyesSwapped(right + asPicture, left + asPicture);
}

} // namespace duo
