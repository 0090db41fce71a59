// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/own_pictures.h"

#include <QDir>

#include "cli/standard_streams.h"

namespace duo::cli {

OwnPictures::OwnPictures(const QStringList& inputs)
{
    for (const QString& i : inputs)
        add(i);
}

void OwnPictures::add(const QString& input)
{
    // Standard input is read whole before anything is written.
    if (isStandardStream(input))
        return;
    if (const auto id = fileIdentity(input))
        ids_.append(*id);
}

QString OwnPictures::refusal(const QString& output) const
{
    const auto id = isStandardOutput(output) ? std::nullopt : fileIdentity(output);
    if (!id || !ids_.contains(*id))
        return {};
    return QStringLiteral("Cannot save the picture to %1: it is one of the command's own pictures.")
        .arg(QDir::toNativeSeparators(output));
}

std::optional<int> checkOwnPictures(const QStringList& inputs, const QStringList& outputs, Console& c)
{
    const OwnPictures own(inputs);
    for (const QString& o : outputs)
        if (const QString e = own.refusal(o); !e.isEmpty())
            return report(c, ExitBadArgument, e);
    return std::nullopt;
}

} // namespace duo::cli
