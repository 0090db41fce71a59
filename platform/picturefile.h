// Picture files: reading BMP, GIF, JPEG and WMF, writing 24-bit BMP. Errors come back as
// data (a sentence naming the file in native form and the reason), never as a crash.
#pragma once

#include <QString>

#include "platform/picture.h"

namespace duo {

struct PictureLoad {
    Picture picture;
    // Empty when the read succeeded.
    QString error;
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Reads the picture at path, recognising the format by content (so a JPEG named ".jps"
// reads as JPEG). An empty path gives the empty picture. Refused: a missing file, a file
// that is no picture, a picture format other than BMP, GIF, JPEG and WMF, a picture above
// MaxPicturePixels, and a damaged file (including a JPEG or BMP that ends early).
[[nodiscard]] PictureLoad LoadPicture(const QString& path);

// Writes picture as a 24-bit BMP file. The data goes to a temporary file in the same
// folder that then replaces the target, so an existing file is never left half-written.
// Returns an empty string on success, else the sentence to show.
[[nodiscard]] QString SavePicture(const Picture& picture, const QString& path);

namespace testing {
// Makes the next writes of SavePicture fail once this many bytes are out; negative turns
// the fault off. For tests of the failure path only.
void setSaveFaultAfterBytes(qint64 bytes);
} // namespace testing

} // namespace duo
