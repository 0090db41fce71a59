// SPDX-License-Identifier: GPL-3.0-or-later
// The sizes a HEIF file makes its decoder allocate, read before decoding: each HEVC
// configuration's coded size (its SPS) and a grid item's output size, found through the
// item properties (`ipco`, `ipma`).

#include "platform/formats/heif_boxes.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform/formats/heif_walk.h"

namespace duo {

using namespace heif_walk;

namespace {

// Reads the bits of a NAL unit's payload (its RBSP, emulation prevention removed) in turn,
// first bit the high bit of a byte; a read past the end fails the reader.
class BitReader {
public:
    explicit BitReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    [[nodiscard]] bool ok() const { return ok_; }
    std::uint64_t bits(std::size_t n)
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!ok_ || at_ >= bytes_.size() * 8) {
                ok_ = false;
                return 0;
            }
            v = (v << 1) | ((unsigned(bytes_[at_ / 8]) >> (7 - at_ % 8)) & 1u);
            ++at_;
        }
        return v;
    }
    // An Exp-Golomb code, ue(v); more than 32 leading zeros is no value a decoder takes.
    std::uint64_t ue()
    {
        std::size_t zeros = 0;
        while (ok_ && bits(1) == 0)
            if (++zeros > 32)
                ok_ = false;
        if (!ok_)
            return 0;
        return (std::uint64_t(1) << zeros) - 1 + bits(zeros);
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

constexpr unsigned HevcSpsNalType = 33;

// A NAL unit's payload after its two header bytes, with the emulation prevention bytes
// (the 03 of 00 00 03) taken out.
std::vector<std::uint8_t> rbspOf(ByteSpan nal)
{
    std::vector<std::uint8_t> out;
    std::size_t zeros = 0;
    for (std::size_t i = 2; i < nal.size(); ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        out.push_back(nal[i]);
    }
    return out;
}

std::optional<HevcCodedSize> spsCodedSize(ByteSpan nal)
{
    const std::vector<std::uint8_t> rbsp = rbspOf(nal);
    BitReader r(rbsp);
    r.bits(4);                                     // sps_video_parameter_set_id
    const auto subLayers = std::size_t(r.bits(3)); // sps_max_sub_layers_minus1
    r.bits(1);                                     // sps_temporal_id_nesting_flag
    // profile_tier_level: the general profile (space, tier, idc, compatibility flags,
    // four source flags, 43 bits of constraints, one of inbld) and level.
    r.bits(2 + 1 + 5 + 32 + 4 + 43 + 1);
    r.bits(8);
    std::vector<bool> profilePresent(subLayers), levelPresent(subLayers);
    for (std::size_t i = 0; i < subLayers; ++i) {
        profilePresent[i] = r.bits(1) != 0;
        levelPresent[i] = r.bits(1) != 0;
    }
    if (subLayers > 0)
        for (std::size_t i = subLayers; i < 8; ++i)
            r.bits(2); // reserved_zero_2bits
    for (std::size_t i = 0; i < subLayers; ++i) {
        if (profilePresent[i])
            r.bits(88);
        if (levelPresent[i])
            r.bits(8);
    }
    r.ue();          // sps_seq_parameter_set_id
    if (r.ue() == 3) // chroma_format_idc 4:4:4
        r.bits(1);   // separate_colour_plane_flag
    HevcCodedSize size;
    size.width = r.ue();
    size.height = r.ue();
    if (!r.ok())
        return std::nullopt;
    return size;
}

// A FullBox's flags; the caller has checked that the box has room for them.
std::uint32_t fullBoxFlags(ByteSpan d, const Box& box)
{
    return std::uint32_t(beAt(d, box.body + 1, 3));
}

// What `iprp` says: its properties in their order (an index of `ipma` counts from 1) and
// the property indices associated with each item.
struct Properties {
    std::vector<Box> ipco;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> associations; // item ID, index
    std::vector<std::pair<std::uint32_t, std::uint32_t>> itemTypes;    // item ID, item_type
    std::vector<IlocItem> locations;
    std::optional<Box> idat;
};

// The item types of `iinf` (an `infe` of version 2 or later names one).
bool readItemTypes(ByteSpan d, const Box& iinf, Properties& p, QString& problem)
{
    std::uint8_t version = 0;
    if (!fullBoxVersion(d, iinf, version, problem))
        return false;
    FieldReader r(d, iinf.body + 4, iinf.end);
    r.read(version == 0 ? 2 : 4);
    if (!r.ok()) {
        problem = QStringLiteral("the 'iinf' box is cut short");
        return false;
    }
    return forEachBox(d, r.position(), iinf.end, problem, [&](const Box& infe) {
        std::uint8_t v = 0;
        if (infe.type != boxType("infe") || !fullBoxVersion(d, infe, v, problem) || v < 2)
            return problem.isEmpty();
        FieldReader f(d, infe.body + 4, infe.end);
        const auto id = std::uint32_t(f.read(v >= 3 ? 4 : 2));
        f.read(2); // item_protection_index
        const auto type = std::uint32_t(f.read(4));
        if (!f.ok()) {
            problem = QStringLiteral("the 'infe' box is cut short");
            return false;
        }
        p.itemTypes.push_back({id, type});
        return true;
    });
}

bool readIpma(ByteSpan d, const Box& ipma, Properties& p, QString& problem)
{
    std::uint8_t version = 0;
    if (!fullBoxVersion(d, ipma, version, problem))
        return false;
    const bool wideIndices = (fullBoxFlags(d, ipma) & 1u) != 0;
    FieldReader r(d, ipma.body + 4, ipma.end);
    const std::uint64_t entries = r.read(4);
    for (std::uint64_t i = 0; i < entries && r.ok(); ++i) {
        const auto item = std::uint32_t(r.read(version < 1 ? 2 : 4));
        const std::uint64_t count = r.read(1);
        for (std::uint64_t a = 0; a < count && r.ok(); ++a) {
            // The high bit says the property is essential: any association counts here.
            const std::uint64_t v = r.read(wideIndices ? 2 : 1);
            p.associations.push_back({item, std::uint32_t(v & (wideIndices ? 0x7fffu : 0x7fu))});
        }
    }
    if (!r.ok()) {
        problem = QStringLiteral("the 'ipma' box is cut short");
        return false;
    }
    return true;
}

bool readProperties(ByteSpan d, Properties& p, QString& problem)
{
    return forEachBox(d, 0, d.size(), problem, [&](const Box& top) {
        if (top.type != boxType("meta"))
            return true;
        std::uint8_t version = 0;
        if (!fullBoxVersion(d, top, version, problem))
            return false;
        forEachBox(d, top.body + 4, top.end, problem, [&](const Box& child) {
            if (child.type == boxType("iinf"))
                return readItemTypes(d, child, p, problem);
            if (child.type == boxType("iloc")) {
                // An 'iloc' this reader does not know leaves the grids to the decoder alone.
                QString ilocProblem;
                if (!readIloc(d, child, p.locations, ilocProblem))
                    p.locations.clear();
                return true;
            }
            if (child.type == boxType("idat") && !p.idat)
                p.idat = child;
            if (child.type != boxType("iprp"))
                return true;
            return forEachBox(d, child.body, child.end, problem, [&](const Box& prop) {
                if (prop.type == boxType("ipco"))
                    return forEachBox(d, prop.body, prop.end, problem, [&](const Box& b) {
                        p.ipco.push_back(b);
                        return true;
                    });
                if (prop.type == boxType("ipma"))
                    return readIpma(d, prop, p, problem);
                return true;
            });
        });
        return false; // the first 'meta' is the file's
    });
}

// The first SPS of an hvcC box's content.
std::optional<HevcCodedSize> configurationSize(ByteSpan d, const Box& hvcC)
{
    return hevcCodedSize(d.subspan(hvcC.body, hvcC.end - hvcC.body));
}

// The output size an item of type `grid` declares in its data (version, flags, rows and
// columns less one, then the width and height: 32 bits each where flags bit 0 says so, else
// 16), which libheif 1.15 allocates before it looks at the tiles; none where the data are
// not in this file in one piece.
std::optional<HevcCodedSize> gridSize(ByteSpan d, const Properties& p, std::uint32_t itemId)
{
    const auto location =
        std::find_if(p.locations.begin(), p.locations.end(), [&](const IlocItem& item) { return item.id == itemId; });
    if (location == p.locations.end() || location->extents.size() != 1 || location->dataReference != 0)
        return std::nullopt;
    std::size_t from = 0;
    std::size_t end = d.size();
    if (location->method == 1) {
        if (!p.idat)
            return std::nullopt;
        from = p.idat->body;
        end = p.idat->end;
    } else if (location->method != 0) {
        return std::nullopt;
    }
    const IlocExtent& extent = location->extents.front();
    const std::uint64_t offset = location->base.value + extent.offset.value;
    if (offset < location->base.value || offset > end - from)
        return std::nullopt;
    const std::size_t at = from + std::size_t(offset);
    const std::size_t stop = extent.length == 0 || extent.length > end - at ? end : at + std::size_t(extent.length);
    FieldReader r(d, at, stop);
    r.read(1); // version
    const bool wide = (r.read(1) & 1u) != 0;
    r.read(2); // rows_minus_one, columns_minus_one
    HevcCodedSize size;
    size.width = r.read(wide ? 4 : 2);
    size.height = r.read(wide ? 4 : 2);
    if (!r.ok())
        return std::nullopt;
    return size;
}

} // namespace

std::optional<HevcCodedSize> hevcCodedSize(ByteSpan hvcC)
{
    // The fixed fields of the configuration take 22 bytes, then come its NAL unit arrays.
    if (hvcC.size() < 22)
        return std::nullopt;
    FieldReader r(hvcC, 22, hvcC.size());
    const std::uint64_t arrays = r.read(1);
    for (std::uint64_t a = 0; a < arrays && r.ok(); ++a) {
        const unsigned type = unsigned(r.read(1) & 0x3f);
        const std::uint64_t units = r.read(2);
        for (std::uint64_t u = 0; u < units && r.ok(); ++u) {
            const auto length = std::size_t(r.read(2));
            if (!r.ok() || length > r.remaining())
                return std::nullopt;
            const ByteSpan nal = hvcC.subspan(r.position(), length);
            if (type == HevcSpsNalType && nal.size() >= 2 && ((nal[0] >> 1) & 0x3f) == HevcSpsNalType)
                return spsCodedSize(nal);
            r.read(length);
        }
    }
    return std::nullopt;
}

std::vector<HevcCodedSize> heifCodedSizes(ByteSpan file, std::uint32_t itemId)
{
    Properties p;
    QString problem;
    readProperties(file, p, problem);
    if (!problem.isEmpty())
        return {};
    auto isHvcC = [&](std::uint32_t index) {
        return index >= 1 && index <= p.ipco.size() && p.ipco[index - 1].type == boxType("hvcC");
    };
    std::vector<std::uint32_t> indices;
    for (const auto& [item, index] : p.associations)
        if (item == itemId && isHvcC(index))
            indices.push_back(index);
    if (indices.empty())
        for (std::uint32_t index = 1; index <= p.ipco.size(); ++index)
            if (isHvcC(index))
                indices.push_back(index);
    std::vector<HevcCodedSize> sizes;
    const bool grid = std::any_of(p.itemTypes.begin(), p.itemTypes.end(),
                                  [&](const auto& t) { return t.first == itemId && t.second == boxType("grid"); });
    if (grid)
        if (const auto size = gridSize(file, p, itemId))
            sizes.push_back(*size);
    for (const std::uint32_t index : indices)
        if (const auto size = configurationSize(file, p.ipco[index - 1]))
            sizes.push_back(*size);
    return sizes;
}

} // namespace duo
