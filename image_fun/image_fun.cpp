#include "image_fun.h"

namespace duo {

Status SplitChannels(const PictureSurface&, PictureSurface&, PictureSurface&, PictureSurface&) { return 0; }
Status MergeChannels(PictureSurface&, const PictureSurface*, const PictureSurface*, const PictureSurface*, std::int16_t, std::int16_t) { return 0; }
Status TrimByOffset(PictureSurface&, PictureSurface&, std::int16_t, std::int16_t) { return 0; }
Status ShiftColors(PictureSurface&, const PictureSurface&, const PictureSurface&, const PictureSurface&, std::int16_t, std::int16_t, std::int16_t) { return 0; }
Status SplitHalves(const PictureSurface&, PictureSurface&, PictureSurface&) { return 0; }
Status CropCopy(const PictureSurface&, PictureSurface&, std::int16_t, std::int16_t, std::int16_t, std::int16_t) { return 0; }

} // namespace duo
