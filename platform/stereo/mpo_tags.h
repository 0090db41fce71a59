// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers of the multi-picture format (MPF) that its reader (platform/stereo/mpo.h) and
// its writer (platform/stereo/stereowrite.h) share: the tags of the index and of a picture's
// attributes with the TIFF type each is stored in, the index entry's size and the MP types.
#pragma once

#include <cstdint>

#include "platform/formats/tiffdir.h"

namespace duo {

namespace mpf {

struct Tag {
    std::uint16_t number;
    std::uint16_t type; // the TIFF type the tag's value is stored in
};

// The index (the first picture's MPF segment).
inline constexpr Tag Version{0xB000, TiffUndefined};   // four bytes, "0100"
inline constexpr Tag NumberOfImages{0xB001, TiffLong}; // how many pictures the file holds
inline constexpr Tag MpEntry{0xB002, TiffUndefined};   // the entries, EntryBytes each
// A picture's attributes (after the index in the first picture, alone in the others).
inline constexpr Tag IndividualNumber{0xB101, TiffLong}; // the picture's viewpoint number
inline constexpr Tag BaseViewpoint{0xB204, TiffLong};    // the viewpoint the pair starts at

// An index entry: attribute, size, offset, two dependent-picture numbers.
inline constexpr std::uint32_t EntryBytes = 16;
// The parts of an entry's attribute: the MP type in the low 24 bits; bit 29 marks the
// representative picture.
inline constexpr std::uint32_t TypeMask = 0x00FFFFFF;
inline constexpr std::uint32_t Representative = 1u << 29;

} // namespace mpf

// The MP types of index entries (the low 24 bits of an entry's attribute) that matter here.
namespace mptype {
inline constexpr std::uint32_t Undefined = 0x000000; // also the type of an Ultra HDR or iPhone gain map
inline constexpr std::uint32_t LargeThumbnailVga = 0x010001;
inline constexpr std::uint32_t LargeThumbnailFullHd = 0x010002;
inline constexpr std::uint32_t Panorama = 0x020001;
inline constexpr std::uint32_t Disparity = 0x020002;  // a stereo camera's views
inline constexpr std::uint32_t MultiAngle = 0x020003; // views around a subject
inline constexpr std::uint32_t BaselinePrimary = 0x030000;
// The class of a multi-frame picture (panorama, disparity, multi-angle): the high byte.
inline constexpr std::uint32_t ClassMask = 0xFF0000;
inline constexpr std::uint32_t MultiFrameClass = 0x020000;
} // namespace mptype

} // namespace duo
