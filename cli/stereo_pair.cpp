// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/stereo_pair.h"

#include "cli/picture_io.h"
#include "cli/standard_streams.h"

namespace duo::cli {

EyePair readEyes(const QString& rightPath, const QString& leftPath)
{
    return readBoth([&] { return readPicture(rightPath); }, rightPath, [&] { return readPicture(leftPath); }, leftPath);
}

EyePair readPairFile(const QString& path, const SideBySide* layout)
{
    if (!isStandardStream(path))
        return loadPairFile(path, layout);
    const StandardInput& in = standardInput();
    // A failed read becomes the pair's message, and the decoder is not called on the empty bytes.
    if (!in.message.isEmpty()) {
        EyePair p;
        p.message = in.message;
        return p;
    }
    return loadPairData(in.bytes, inputName(path), layout);
}

EyePair readSources(const QStringList& positional, const std::optional<SideBySide>& layout)
{
    // Any count but two reads the first name, so the list must not be empty.
    if (positional.size() == 2)
        return readEyes(positional[0], positional[1]);
    // A null pointer says that no layout was given; otherwise it points into the caller's optional
    // for the length of the call.
    return readPairFile(positional[0], layout ? &*layout : nullptr);
}

} // namespace duo::cli
