// SPDX-License-Identifier: GPL-3.0-or-later
// libheif, opened once at run time for the HEIF reader (formats/heiffile.cpp) and the stereo
// HEIC writer (stereo/heicwrite.cpp): one table of the functions either uses, typed from
// libheif's own declarations, and why the library could not be had when it cannot.
#pragma once

#include <libheif/heif.h>

#include <QString>

namespace duo {

// Every libheif function the programs call, by its name without "heif_". A function used by
// either side is listed here and nowhere else; the table is all or nothing, so a library that
// lacks one of them is refused whole.
#define DUO_LIBHEIF_FUNCTIONS(X)                                                                                       \
    X(context_alloc)                                                                                                   \
    X(context_encode_image)                                                                                            \
    X(context_free)                                                                                                    \
    X(context_get_encoder_for_format)                                                                                  \
    X(context_get_image_handle)                                                                                        \
    X(context_get_list_of_top_level_image_IDs)                                                                         \
    X(context_get_number_of_top_level_images)                                                                          \
    X(context_get_primary_image_handle)                                                                                \
    X(context_get_primary_image_ID)                                                                                    \
    X(context_read_from_memory_without_copy)                                                                           \
    X(context_set_primary_image)                                                                                       \
    X(context_write)                                                                                                   \
    X(decode_image)                                                                                                    \
    X(decoding_options_alloc)                                                                                          \
    X(decoding_options_free)                                                                                           \
    X(encoder_release)                                                                                                 \
    X(encoder_set_lossy_quality)                                                                                       \
    X(image_add_plane)                                                                                                 \
    X(image_create)                                                                                                    \
    X(image_get_bits_per_pixel_range)                                                                                  \
    X(image_get_height)                                                                                                \
    X(image_get_plane)                                                                                                 \
    X(image_get_plane_readonly)                                                                                        \
    X(image_get_width)                                                                                                 \
    X(image_handle_get_color_profile_type)                                                                             \
    X(image_handle_get_height)                                                                                         \
    X(image_handle_get_list_of_metadata_block_IDs)                                                                     \
    X(image_handle_get_luma_bits_per_pixel)                                                                            \
    X(image_handle_get_metadata)                                                                                       \
    X(image_handle_get_metadata_content_type)                                                                          \
    X(image_handle_get_metadata_size)                                                                                  \
    X(image_handle_get_nclx_color_profile)                                                                             \
    X(image_handle_get_number_of_metadata_blocks)                                                                      \
    X(image_handle_get_raw_color_profile)                                                                              \
    X(image_handle_get_raw_color_profile_size)                                                                         \
    X(image_handle_get_width)                                                                                          \
    X(image_handle_has_alpha_channel)                                                                                  \
    X(image_handle_release)                                                                                            \
    X(image_is_premultiplied_alpha)                                                                                    \
    X(image_release)                                                                                                   \
    X(init)                                                                                                            \
    X(nclx_color_profile_free)

struct Libheif {
#define DUO_LIBHEIF_POINTER(n) decltype(&::heif_##n) n = nullptr;
    DUO_LIBHEIF_FUNCTIONS(DUO_LIBHEIF_POINTER)
#undef DUO_LIBHEIF_POINTER
    // Every function above resolved and heif_init called: its HEVC and AV1 codecs are found.
    bool loaded = false;
    // When not loaded, why: the dynamic loader's own words, or the functions it lacks.
    QString failure;
};

// libheif.so.1 (the ABI the headers describe), opened by the first caller of any thread and
// then the same table for all; never closed or deinitialised, since other threads may be
// reading or writing a file.
[[nodiscard]] const Libheif& libheif();

} // namespace duo
