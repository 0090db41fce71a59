// SPDX-License-Identifier: GPL-3.0-or-later

#include "image_fun/image_fun.h"

#include "image_fun/pixel_kernels.h"

namespace duo {

using namespace kernels;

// The setting is kept by the pixel kernels; both functions here only forward.
void setOperationThreads(int n)
{
    setPixelThreads(n);
}

int operationThreads()
{
    return pixelThreads();
}

} // namespace duo
