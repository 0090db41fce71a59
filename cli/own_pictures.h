// SPDX-License-Identifier: GPL-3.0-or-later
// The refusal of an output that would replace one of the command's own inputs.
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "cli/console.h"
#include "platform/formats/outputfile.h"

namespace duo::cli {

// The files a command reads, by identity: an output that is one of them would replace a
// picture the command still stands on, whatever name it is given (the same name, a hard
// link, a symbolic link). One check for every command and for each output of a batch.
class OwnPictures {
public:
    OwnPictures() = default;
    explicit OwnPictures(const QStringList& inputs);
    void add(const QString& input);
    // The sentence refusing output, or empty. A file that does not exist yet is no input.
    [[nodiscard]] QString refusal(const QString& output) const;

private:
    QList<FileIdentity> ids_;
};

// Refuses, before anything is read, an output that is one of the command's inputs.
std::optional<int> checkOwnPictures(const QStringList& inputs, const QStringList& outputs, Console& c);

} // namespace duo::cli
