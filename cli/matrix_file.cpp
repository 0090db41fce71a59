// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/matrix_file.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>

namespace duo::cli {

namespace {

// A matrix file is a few lines; anything much larger is some other file named by mistake.
constexpr qint64 MaxFileBytes = 64 * 1024;

// The result of a refusal: no matrix, only the reason. readMatrixFile sets the reason into the
// middle of its own sentence, so it has no capital and no full stop.
MatrixParse failure(QString reason)
{
    return {std::nullopt, std::move(reason)};
}

} // namespace

MatrixParse parseMatrix(const QByteArray& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    EyeMatrix m{};
    int rows = 0;
    int lastRowLine = 0;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QByteArray raw = lines[i];
        // Only the part from the # on is dropped, so a row may end in a comment. Cutting the bytes
        // before decoding is fine, as no multi-byte UTF-8 character contains the byte of #.
        if (const auto hash = raw.indexOf('#'); hash >= 0)
            raw.truncate(hash);
        // trimmed() also removes the carriage return that a file with CR LF line ends keeps after
        // the split.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        // A leading or trailing comma would count an empty number otherwise.
        const QStringList words = line.split(separators, Qt::SkipEmptyParts);
        // Tested before the words are counted, so any further text is told as a fourth row; it
        // also keeps the index into m below 3.
        if (rows == 3)
            return failure(
                QStringLiteral("line %1: a fourth row; the matrix has three rows (red, green, blue)").arg(lineNo));
        if (words.size() != 6)
            return failure(
                QStringLiteral("line %1 has %2 numbers, a row needs 6 (the left eye's r g b, then the right eye's)")
                    .arg(lineNo)
                    .arg(words.size()));
        for (int col = 0; col < 6; ++col) {
            bool ok = false;
            const double v = words[col].toDouble(&ok);
            if (!ok)
                return failure(QStringLiteral("line %1: '%2' is not a number").arg(lineNo).arg(words[col]));
            // A factor beyond this cannot mean anything for levels of 0-255 and is a slip.
            if (!std::isfinite(v) || std::abs(v) > 1000.0)
                return failure(QStringLiteral("line %1: %2 is outside -1000 to 1000").arg(lineNo).arg(words[col]));
            m[std::size_t(rows)][std::size_t(col)] = float(v);
        }
        ++rows;
        lastRowLine = lineNo;
    }
    if (rows < 3) {
        // The last line is the one a final line end closes, not the empty text after it.
        const qsizetype lineCount = text.isEmpty() ? 0 : lines.size() - (text.endsWith('\n') ? 1 : 0);
        // Only a text of no bytes is called empty: a lone line end splits into two empty pieces,
        // which count as one line and get the next message.
        if (rows == 0 && lineCount == 0)
            return failure(QStringLiteral("it is empty; the matrix needs three rows of six numbers"));
        if (rows == 0)
            return failure(QStringLiteral("line %1: it holds no rows up to its end; the matrix needs three rows of "
                                          "six numbers")
                               .arg(lineCount));
        // Names the last row's line rather than the last line, so comments after the rows do not
        // move the place told.
        return failure(QStringLiteral("it ends after line %1 with %2 of the three rows").arg(lastRowLine).arg(rows));
    }
    return {m, {}};
}

MatrixRead readMatrixFile(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    auto refusal = [&](const QString& reason, bool badContent) {
        return MatrixRead{std::nullopt, QStringLiteral("Cannot read the matrix file %1: %2.").arg(shown, reason),
                          badContent};
    };
    // The two differ only in the flag: problem is for content that was read but is no matrix,
    // unreadable for a file that could not be opened or read.
    auto problem = [&](const QString& reason) { return refusal(reason, true); };
    auto unreadable = [&](const QString& reason) { return refusal(reason, false); };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return unreadable(f.exists() ? f.errorString() : QStringLiteral("it does not exist"));
    // One byte more than the limit is enough to tell a file that is too large without loading the
    // rest: 65536 bytes pass, 65537 do not.
    const QByteArray text = f.read(MaxFileBytes + 1);
    // A failed read hands back short or empty data, which would otherwise be told as a fault of
    // the matrix.
    if (f.error() != QFileDevice::NoError)
        return unreadable(f.errorString());
    if (text.size() > MaxFileBytes)
        return problem(QStringLiteral("it is larger than %1 KiB, too large for a matrix").arg(MaxFileBytes / 1024));
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        return problem(QStringLiteral("line %1: it is not a text file").arg(text.left(nul).count('\n') + 1));
    const MatrixParse parsed = parseMatrix(text);
    if (!parsed.ok())
        return problem(parsed.reason);
    return MatrixRead{parsed.matrix, {}, false};
}

// States the rules that parseMatrix keeps (rows, separators, comments), so a change to either
// needs the other.
QString matrixFormatText()
{
    return QStringLiteral(
        "FILE: three lines of six numbers, the anaglyph's red, green and blue rows over the left eye's r g b, then the "
        "right eye's r g b (separated by spaces or commas; # starts a comment). They apply to levels 0-255 (to linear "
        "light with --gamma-correct); each result is rounded to the nearest level and clamped to 0-255. Replaces "
        "--method; --glasses still says which eye --offset shifts.");
}

} // namespace duo::cli
