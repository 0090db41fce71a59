#include "image_fun/image_fun.h"

#include "image_fun/pixel_kernels.h"

namespace duo {

using namespace kernels;

void SetPixelThreads(int n)
{
    setPixelThreads(n);
}

int PixelThreads()
{
    return pixelThreads();
}

} // namespace duo
