// SPDX-License-Identifier: GPL-3.0-or-later
// The row kernels built for AVX2; pixel_kernels.cpp picks them when the processor has it.
#define DUO_KERNEL_NAMESPACE duo::kernels::avx2
#include "image_fun/pixel_kernels_impl.h"
