// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/own_pictures.h"

#include "cli/standard_streams.h"
#include "platform/formats/loadresult.h"

namespace duo::cli {

// Refuses outputs that are the same file as an input. The inputs' identities are collected first
// and refusal looks an output up among them, so inputs must be added before outputs are checked;
// checkOwnPictures does both in that order.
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
    // An input that yields no identity is passed over without a message.
    if (const auto id = fileIdentity(input))
        ids_.append(*id);
}

QString OwnPictures::refusal(const QString& output) const
{
    const auto id = isStandardOutput(output) ? std::nullopt : fileIdentity(output);
    if (!id || !ids_.contains(*id))
        return {};
    return reason::saveRefusal(output, QStringLiteral("it is one of the command's own pictures"));
}

std::optional<int> checkOwnPictures(const QStringList& inputs, const QStringList& outputs, Console& c)
{
    const OwnPictures own(inputs);
    // The first refused output ends the check; nullopt lets the command go on.
    for (const QString& o : outputs)
        if (const QString e = own.refusal(o); !e.isEmpty())
            return report(c, ExitBadArgument, e);
    return std::nullopt;
}

} // namespace duo::cli
