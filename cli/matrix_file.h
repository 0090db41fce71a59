// SPDX-License-Identifier: GPL-3.0-or-later
// A user's own anaglyph matrix from a text file (--matrix): three rows of six numbers, the
// anaglyph's red, green and blue rows over the left eye's r g b, then the right eye's r g b.
// Numbers are separated by spaces, tabs or commas; "#" starts a comment that runs to the
// end of its line; empty lines do not count.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "image_fun/anaglyph_methods.h"

namespace duo::cli {

// The matrix of a file's text, or why there is none.
struct MatrixParse {
    std::optional<EyeMatrix> matrix;
    // When there is no matrix: the end of a sentence, naming the line at fault or where the
    // text ends ("line N: REASON", "line N has ...").
    QString reason;
    [[nodiscard]] bool ok() const { return matrix.has_value(); }
};

// The matrix of a file, or the refusal to show.
struct MatrixRead {
    std::optional<EyeMatrix> matrix;
    // When there is no matrix: the whole sentence, "Cannot read the matrix file PATH: REASON."
    QString message;
    // The refusal is of the file's content (no matrix, not text, too large): a setting the
    // user gave that is wrong, a bad argument, and not a file that could not be read.
    bool badContent = false;
    [[nodiscard]] bool ok() const { return matrix.has_value(); }
};

// The text of such a file. Every refusal is of bad content.
[[nodiscard]] MatrixParse parseMatrix(const QByteArray& text);

// The file at path.
[[nodiscard]] MatrixRead readMatrixFile(const QString& path);

// The format in one paragraph, for --help.
[[nodiscard]] QString matrixFormatText();

} // namespace duo::cli
