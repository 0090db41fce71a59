#include "wmf.h"

namespace duo {

bool looksLikeWmf(const QByteArray& data)
{
    if (data.size() < 18)
        return false;
    const auto b = reinterpret_cast<const unsigned char*>(data.constData());
    if (b[0] == 0xD7 && b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A)
        return true;
    // Standard header: type 1 (memory) or 2 (disk), header size 9 words.
    return (b[0] == 1 || b[0] == 2) && b[1] == 0 && b[2] == 9 && b[3] == 0;
}

WmfRender renderWmf(const QByteArray&)
{
    return {QImage(), QStringLiteral("Windows Metafiles are not supported yet")};
}

} // namespace duo
