// SPDX-License-Identifier: GPL-3.0-or-later
// The batch path every command with --pairs shares: the folder or folders read, the pairs
// found and shared out, each pair's eyes read and handed to the command's own work.
#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/output_metadata.h"
#include "cli/stereo_pair.h"

namespace duo::cli {

// What a batch does with each pair, its eyes read: the command's own work. rightPath and
// leftPath name the files (leftPath empty for one stereo file). Called from the batch's
// worker threads; empty on success, else the sentence to tell.
using PairWork =
    std::function<QString(EyePair& eyes, const QString& rightPath, const QString& leftPath, const QString& out)>;

// The same for a pair of two files made as they are read (cli/pair_stream.h), tried before
// the eyes are read: nullopt where the pair takes run's path, else as run answers.
using PairStream =
    std::function<std::optional<QString>(const QString& rightPath, const QString& leftPath, const QString& out)>;

struct BatchWork {
    PairWork run;
    PairStream stream; // none: every pair read whole
    // Why --format cannot be written by this command; empty when it can.
    std::function<QString(const QString& format)> formatProblem;
    std::optional<SideBySide> layout; // how one side-by-side file is cut
    int costFactor = 1;               // aligning holds a second copy of both eyes and their grey versions
    MetadataNotes* notes = nullptr;   // held by the workers, told before the summary
};

// The options of a batch, what names the command's work in their help: "make an anaglyph of".
void addBatchOptions(CommandLine& cl, const QString& work);

// Whether args ask for a batch (--pairs, --pairs-right or --pairs-left), before the parse.
[[nodiscard]] bool namesBatch(const QStringList& args);

int runBatchCommand(CommandLine& cl, Console& c, const BatchWork& work);

} // namespace duo::cli
