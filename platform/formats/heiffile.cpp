// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/heiffile.h"

#include <array>
#include <memory>
#include <vector>

#include <lcms2.h>

#include <QRgb>

#include "platform/formats/heif_boxes.h"
#include "platform/formats/libheif.h"
#include "platform/formats/overblack.h"
#include "platform/picture/raster_alloc.h"

namespace duo {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { libheif().context_free(c); }
};
struct HandleRelease {
    void operator()(const heif_image_handle* h) const { libheif().image_handle_release(h); }
};
struct ImageRelease {
    void operator()(const heif_image* i) const { libheif().image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { libheif().decoding_options_free(o); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* n) const { libheif().nclx_color_profile_free(n); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<const heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<const heif_image, ImageRelease>;

std::uint32_t be32(ByteSpan d, std::size_t at)
{
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8)
        | std::uint32_t(d[at + 3]);
}

bool isBrand(ByteSpan d, std::size_t at, const char* fourcc)
{
    return d[at] == uchar(fourcc[0]) && d[at + 1] == uchar(fourcc[1]) && d[at + 2] == uchar(fourcc[2])
        && d[at + 3] == uchar(fourcc[3]);
}

constexpr std::array<const char*, 8> HevcBrands = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs"};
constexpr std::array<const char*, 2> Av1Brands = {"avif", "avis"};
// The brands of HEIF pictures of any coding: their items' coding says which kind they are.
constexpr std::array<const char*, 2> AnyCodingBrands = {"mif1", "msf1"};

template <std::size_t N>
bool isAnyOf(ByteSpan d, std::size_t at, const std::array<const char*, N>& brands)
{
    for (const char* b : brands)
        if (isBrand(d, at, b))
            return true;
    return false;
}

// The coding of a file whose brands name none: its meta box's coding configuration
// properties (hvcC for HEVC, av1C for AV1), which come before the coded data.
HeifKind kindByCodingProperty(ByteSpan d)
{
    bool hevc = false;
    bool av1 = false;
    for (std::size_t at = 0; at + 4 <= d.size(); ++at) {
        hevc = hevc || isBrand(d, at, "hvcC");
        av1 = av1 || isBrand(d, at, "av1C");
    }
    if (av1 && !hevc)
        return HeifKind::Avif;
    if (hevc && !av1)
        return HeifKind::Heic;
    // Both (a HEIC with an AV1 thumbnail, say) or neither seen in the head: the primary
    // picture's coding is for libheif to tell, as HEIF.
    return HeifKind::Heic;
}

QString libheifWords(const heif_error& e)
{
    return e.message && *e.message ? QString::fromUtf8(e.message) : QStringLiteral("libheif error %1").arg(int(e.code));
}

QString errorReason(const heif_error& e)
{
    switch (e.code) {
    case heif_error_Memory_allocation_error: return reason::outOfMemory();
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature: return reason::unsupported(libheifWords(e));
    case heif_error_Ok:
    case heif_error_Input_does_not_exist:
    case heif_error_Invalid_input:
    case heif_error_Decoder_plugin_error:
    case heif_error_Encoder_plugin_error:
    case heif_error_Encoding_error:
    case heif_error_Color_profile_does_not_exist:
    case heif_error_Usage_error:
    case heif_error_Plugin_loading_error: break;
    }
    // libheif's security limits (boxes nested too deep, too many items, a side beyond its
    // own limit) guard against files that no camera or program makes.
    if (e.subcode == heif_suberror_Security_limit_exceeded)
        return reason::unsupported(libheifWords(e));
    return reason::damaged(libheifWords(e));
}

struct Opened {
    Context context;
    QString reason;
};

Opened openFile(ByteSpan file)
{
    if (!libheif().loaded)
        return {{}, reason::unsupported(QStringLiteral("libheif cannot be loaded: %1").arg(libheif().failure))};
    if (std::int64_t(file.size()) > MaxPictureFileBytes)
        return {{}, reason::fileTooLarge(std::int64_t(file.size()))};
    Context context(libheif().context_alloc());
    if (!context)
        return {{}, reason::outOfMemory()};
    // The bytes outlive the context: every caller holds them until it has what it wants.
    const heif_error e =
        libheif().context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr);
    if (e.code != heif_error_Ok)
        return {{}, errorReason(e)};
    return {std::move(context), {}};
}

struct Picked {
    Handle handle;
    QString reason;
};

Picked primaryOf(heif_context* context)
{
    heif_image_handle* h = nullptr;
    const heif_error e = libheif().context_get_primary_image_handle(context, &h);
    if (e.code != heif_error_Ok)
        return {{}, errorReason(e)};
    return {Handle(h), {}};
}

Picked itemOf(heif_context* context, std::uint32_t itemId)
{
    const int count = libheif().context_get_number_of_top_level_images(context);
    std::vector<heif_item_id> ids(std::size_t(std::max(count, 0)));
    const int got = libheif().context_get_list_of_top_level_image_IDs(context, ids.data(), count);
    bool found = false;
    for (int i = 0; i < got; ++i)
        found = found || ids[std::size_t(i)] == itemId;
    if (!found)
        return {{}, reason::damaged(QStringLiteral("it holds no picture of item %1").arg(itemId))};
    heif_image_handle* h = nullptr;
    const heif_error e = libheif().context_get_image_handle(context, itemId, &h);
    if (e.code != heif_error_Ok)
        return {{}, errorReason(e)};
    return {Handle(h), {}};
}

// What the transfer characteristics of an nclx colour say: a curve lcms2 can model, or HDR.
enum class Transfer { Srgb, Bt709, Linear, Gamma22, Gamma28, Hdr };

Transfer transferOf(heif_transfer_characteristics t)
{
    switch (t) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_SMPTE_240M:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
    case heif_transfer_characteristic_ITU_R_BT_1361: return Transfer::Bt709;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M: return Transfer::Gamma22;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G: return Transfer::Gamma28;
    case heif_transfer_characteristic_linear: return Transfer::Linear;
    case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ:
    case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG:
    case heif_transfer_characteristic_SMPTE_ST_428_1: return Transfer::Hdr;
    case heif_transfer_characteristic_unspecified:
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_IEC_61966_2_4:
    case heif_transfer_characteristic_logarithmic_100:
    case heif_transfer_characteristic_logarithmic_100_sqrt10: break;
    }
    return Transfer::Srgb;
}

std::unique_ptr<heif_color_profile_nclx, NclxFree> nclxOf(const heif_image_handle* h)
{
    if (libheif().image_handle_get_color_profile_type(h) != heif_color_profile_type_nclx)
        return {};
    heif_color_profile_nclx* n = nullptr;
    const heif_error e = libheif().image_handle_get_nclx_color_profile(h, &n);
    // libheif 1.15 hands the profile out even where it then refuses one of its values.
    std::unique_ptr<heif_color_profile_nclx, NclxFree> profile(n);
    if (e.code != heif_error_Ok)
        return {};
    return profile;
}

bool isHdr(const heif_image_handle* h)
{
    const auto n = nclxOf(h);
    return n && transferOf(n->transfer_characteristics) == Transfer::Hdr;
}

// An ICC profile of the nclx colour; empty where it is sRGB's (BT.709 primaries or none
// said, with the sRGB curve) or HDR.
QByteArray profileOfNclx(const heif_color_profile_nclx& n)
{
    const Transfer transfer = transferOf(n.transfer_characteristics);
    const bool srgbPrimaries = n.color_primaries == heif_color_primaries_ITU_R_BT_709_5
        || n.color_primaries == heif_color_primaries_unspecified || n.color_primary_white_x <= 0.0f;
    if (transfer == Transfer::Hdr || (transfer == Transfer::Srgb && srgbPrimaries))
        return {};
    const cmsCIExyY white{srgbPrimaries ? 0.3127 : n.color_primary_white_x,
                          srgbPrimaries ? 0.3290 : n.color_primary_white_y, 1.0};
    const cmsCIExyYTRIPLE primaries = srgbPrimaries
        ? cmsCIExyYTRIPLE{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}}
        : cmsCIExyYTRIPLE{{n.color_primary_red_x, n.color_primary_red_y, 1.0},
                          {n.color_primary_green_x, n.color_primary_green_y, 1.0},
                          {n.color_primary_blue_x, n.color_primary_blue_y, 1.0}};
    // lcms2's parametric type 4: Y = (aX + b)^g for X >= d, else cX.
    const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    const double bt709[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
    cmsToneCurve* curve = nullptr;
    switch (transfer) {
    case Transfer::Srgb: curve = cmsBuildParametricToneCurve(nullptr, 4, srgb); break;
    case Transfer::Bt709: curve = cmsBuildParametricToneCurve(nullptr, 4, bt709); break;
    case Transfer::Linear: curve = cmsBuildGamma(nullptr, 1.0); break;
    case Transfer::Gamma22: curve = cmsBuildGamma(nullptr, 2.2); break;
    case Transfer::Gamma28: curve = cmsBuildGamma(nullptr, 2.8); break;
    case Transfer::Hdr: break;
    }
    if (!curve)
        return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!p)
        return {};
    // The description names the colour by its numbers: a name with "sRGB" in it would make
    // the profile pass for sRGB's own (isSrgbProfile).
    const QByteArray description = QStringLiteral("HEIF nclx colour: primaries %1, transfer %2")
                                       .arg(int(n.color_primaries))
                                       .arg(int(n.transfer_characteristics))
                                       .toLatin1();
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (mlu) {
        cmsMLUsetASCII(mlu, "en", "US", description.constData());
        cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    }
    cmsUInt32Number size = 0;
    QByteArray icc;
    if (cmsSaveProfileToMem(p, nullptr, &size) && size > 0) {
        icc.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(p, icc.data(), &size))
            icc.clear();
    }
    cmsCloseProfile(p);
    return icc;
}

// The pixels of a decoded interleaved image as Format_RGB32, alpha over black. Samples of
// more than 8 bits (16-bit little-endian words holding `bits` bits) are rounded to 8.
DecodeResult toRaster(const heif_image* image, bool alpha, int bits)
{
    const int w = libheif().image_get_width(image, heif_channel_interleaved);
    const int h = libheif().image_get_height(image, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = libheif().image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    if (!plane || w <= 0 || h <= 0 || stride <= 0)
        return {{}, reason::damaged(QStringLiteral("no picture came out of it"))};
    QImage raster = takeSpareRaster(w, h);
    if (raster.isNull())
        return {{}, reason::outOfMemory()};
    const bool premultiplied = alpha && libheif().image_is_premultiplied_alpha(const_cast<heif_image*>(image));
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = plane + std::ptrdiff_t(y) * stride;
        auto* out = reinterpret_cast<QRgb*>(raster.scanLine(y));
        if (bits <= 8) {
            for (int x = 0; x < w; ++x, in += channels) {
                const QRgb argb = qRgba(in[0], in[1], in[2], alpha ? in[3] : 255);
                // Colours premultiplied by their alpha are already the colours over black.
                out[x] = premultiplied ? (argb | 0xff000000u) : overBlack(argb);
            }
            continue;
        }
        const std::uint64_t max = (std::uint64_t(1) << bits) - 1;
        const auto* words = reinterpret_cast<const std::uint16_t*>(in);
        for (int x = 0; x < w; ++x, words += channels) {
            const std::uint64_t a = alpha && !premultiplied ? std::min<std::uint64_t>(words[3], max) : max;
            // Over black and down to 8 bits in one rounding: c * a / max of max levels.
            auto level = [&](std::uint16_t c) {
                const std::uint64_t v = std::min<std::uint64_t>(c, max);
                return unsigned((v * a * 255 + max * max / 2) / (max * max));
            };
            out[x] = qRgb(int(level(words[0])), int(level(words[1])), int(level(words[2])));
        }
    }
    return {std::move(raster), {}};
}

QString sizeMismatch(std::int64_t codedWidth, std::int64_t codedHeight, std::int64_t w, std::int64_t h)
{
    return reason::damaged(QStringLiteral("it holds a picture of %1 x %2 pixels where its header says %3 x %4")
                               .arg(codedWidth)
                               .arg(codedHeight)
                               .arg(w)
                               .arg(h));
}

// A coded size that libheif 1.15 would hand its HEVC decoder unchecked, which allocates it
// before anything comes back to be judged: one past the limit, or far past the header's size.
// Coded sizes are rounded up to the coding block and cropped by the conformance window, so
// a side up to twice the header's longer side (the picture may be turned) and 64 more is
// let through; past the limit only where it is the header's size so rounded.
QString codedSizeProblem(const std::vector<HevcCodedSize>& coded, std::int64_t w, std::int64_t h,
                         std::int64_t maxPixels)
{
    const auto longer = std::uint64_t(std::max(w, h));
    const auto within = [](std::uint64_t side, std::int64_t header) { return side <= std::uint64_t(header) + 64; };
    for (const HevcCodedSize& c : coded) {
        const bool farPast = c.width > 2 * longer + 64 || c.height > 2 * longer + 64;
        const bool rounded = (within(c.width, w) && within(c.height, h)) || (within(c.width, h) && within(c.height, w));
        if (farPast || (!rounded && reason::tooManyPixels(std::int64_t(c.width), std::int64_t(c.height), maxPixels)))
            return sizeMismatch(std::int64_t(c.width), std::int64_t(c.height), w, h);
    }
    return {};
}

DecodeResult decodeHandle(const heif_image_handle* handle, const std::vector<HevcCodedSize>& coded,
                          std::int64_t maxPixels)
{
    // The size as shown, after the file's turns and crop, before anything is decoded.
    const std::int64_t w = libheif().image_handle_get_width(handle);
    const std::int64_t h = libheif().image_handle_get_height(handle);
    if (w <= 0 || h <= 0)
        return {{}, reason::damaged(QStringLiteral("it holds a picture of 0 pixels"))};
    if (reason::tooManyPixels(w, h, maxPixels))
        return {{}, reason::tooLarge(w, h, maxPixels)};
    if (isHdr(handle))
        return {{}, reason::unsupported(QStringLiteral("an HDR picture, of PQ or HLG transfer"))};
    if (const QString problem = codedSizeProblem(coded, w, h, maxPixels); !problem.isEmpty())
        return {{}, problem};
    const bool alpha = libheif().image_handle_has_alpha_channel(handle) != 0;
    const int bits = libheif().image_handle_get_luma_bits_per_pixel(handle);
    const bool deep = bits > 8;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(libheif().decoding_options_alloc());
    if (!options)
        return {{}, reason::outOfMemory()};
    // The turns, mirrors and crop are the picture's truth: libheif applies them (and an
    // EXIF orientation, which the format says to ignore, is never applied on top).
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 0;
    heif_image* decoded = nullptr;
    // libheif 1.15 mirrors 8-bit pictures only: a deeper mirrored one is refused in its words.
    const heif_error e = libheif().decode_image(handle, &decoded, heif_colorspace_RGB, chroma, options.get());
    const Image image(decoded);
    if (e.code != heif_error_Ok)
        return {{}, errorReason(e)};
    if (!image)
        return {{}, reason::damaged(QStringLiteral("no picture came out of it"))};
    const int range = deep ? libheif().image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
    if (range < 1 || range > 16)
        return {{}, reason::unsupported(QStringLiteral("samples of %1 bits").arg(range))};
    // libheif 1.15 does not hold the coded picture to the size of its header (ispe), which
    // the limit above was judged by and heifHeaderSize tells: a picture of another size is
    // damage, never one past the limit let through.
    const int codedWidth = libheif().image_get_width(image.get(), heif_channel_interleaved);
    const int codedHeight = libheif().image_get_height(image.get(), heif_channel_interleaved);
    if (codedWidth != w || codedHeight != h)
        return {{}, sizeMismatch(codedWidth, codedHeight, w, h)};
    return toRaster(image.get(), alpha, range);
}

QByteArray metadataBlock(const heif_image_handle* h, const char* type, const char* contentType)
{
    const int count = libheif().image_handle_get_number_of_metadata_blocks(h, type);
    if (count <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    libheif().image_handle_get_list_of_metadata_block_IDs(h, type, ids.data(), count);
    for (const heif_item_id id : ids) {
        if (contentType && QByteArray(libheif().image_handle_get_metadata_content_type(h, id)) != contentType)
            continue;
        const std::size_t size = libheif().image_handle_get_metadata_size(h, id);
        // Beyond the largest file read, the size is a lie.
        if (size == 0 || std::int64_t(size) > MaxPictureFileBytes)
            continue;
        QByteArray data(qsizetype(size), Qt::Uninitialized);
        if (libheif().image_handle_get_metadata(h, id, data.data()).code == heif_error_Ok)
            return data;
    }
    return {};
}

} // namespace

HeifKind heifKind(ByteSpan head)
{
    // size, "ftyp", the major brand, the minor version, the compatible brands
    if (head.size() < 16 || !isBrand(head, 4, "ftyp"))
        return HeifKind::None;
    const std::uint32_t size = be32(head, 0);
    if (size < 16 || size % 4 != 0)
        return HeifKind::None;
    const std::size_t end = std::min<std::size_t>(size, head.size());
    if (isAnyOf(head, 8, HevcBrands))
        return HeifKind::Heic;
    if (isAnyOf(head, 8, Av1Brands))
        return HeifKind::Avif;
    bool hevc = false;
    bool av1 = false;
    bool anyCoding = isAnyOf(head, 8, AnyCodingBrands);
    for (std::size_t at = 16; at + 4 <= end; at += 4) {
        hevc = hevc || isAnyOf(head, at, HevcBrands);
        av1 = av1 || isAnyOf(head, at, Av1Brands);
        anyCoding = anyCoding || isAnyOf(head, at, AnyCodingBrands);
    }
    if (hevc != av1)
        return hevc ? HeifKind::Heic : HeifKind::Avif;
    if (hevc || anyCoding)
        return kindByCodingProperty(head);
    return HeifKind::None;
}

DecodeResult decodeHeif(ByteSpan file, std::int64_t maxPixels)
{
    Opened opened = openFile(file);
    if (!opened.context)
        return {{}, opened.reason};
    const Picked picked = primaryOf(opened.context.get());
    if (!picked.handle)
        return {{}, picked.reason};
    // The handle came, so the ID does: an ID of no item would only leave every hvcC to judge.
    heif_item_id primary = 0;
    libheif().context_get_primary_image_ID(opened.context.get(), &primary);
    return decodeHandle(picked.handle.get(), heifCodedSizes(file, primary), maxPixels);
}

DecodeResult decodeHeifItem(ByteSpan file, std::uint32_t itemId, std::int64_t maxPixels)
{
    Opened opened = openFile(file);
    if (!opened.context)
        return {{}, opened.reason};
    const Picked picked = itemOf(opened.context.get(), itemId);
    if (!picked.handle)
        return {{}, picked.reason};
    return decodeHandle(picked.handle.get(), heifCodedSizes(file, itemId), maxPixels);
}

HeifMetadata heifMetadata(ByteSpan file)
{
    HeifMetadata m;
    const Opened opened = openFile(file);
    if (!opened.context)
        return m;
    const Picked picked = primaryOf(opened.context.get());
    if (!picked.handle)
        return m;
    const heif_image_handle* h = picked.handle.get();
    // The Exif item starts with the offset of the TIFF header from the end of that field
    // (0 in most files; some writers put "Exif\0\0" in between).
    const QByteArray exif = metadataBlock(h, "Exif", nullptr);
    if (exif.size() >= 4) {
        const ByteSpan e(reinterpret_cast<const unsigned char*>(exif.constData()), std::size_t(exif.size()));
        const std::uint32_t offset = be32(e, 0);
        if (offset <= std::uint32_t(exif.size() - 4))
            m.exif = exif.mid(4 + qsizetype(offset));
    }
    m.xmp = metadataBlock(h, "mime", "application/rdf+xml");
    const heif_color_profile_type colour = libheif().image_handle_get_color_profile_type(h);
    if (colour == heif_color_profile_type_prof || colour == heif_color_profile_type_rICC) {
        const std::size_t size = libheif().image_handle_get_raw_color_profile_size(h);
        if (size > 0 && std::int64_t(size) <= MaxPictureFileBytes) {
            m.icc.resize(qsizetype(size));
            if (libheif().image_handle_get_raw_color_profile(h, m.icc.data()).code != heif_error_Ok)
                m.icc.clear();
        }
    } else if (const auto nclx = nclxOf(h)) {
        m.icc = profileOfNclx(*nclx);
    }
    return m;
}

QSize heifHeaderSize(ByteSpan file)
{
    const Opened opened = openFile(file);
    if (!opened.context)
        return {};
    const Picked picked = primaryOf(opened.context.get());
    if (!picked.handle)
        return {};
    const int w = libheif().image_handle_get_width(picked.handle.get());
    const int h = libheif().image_handle_get_height(picked.handle.get());
    return w > 0 && h > 0 ? QSize(w, h) : QSize();
}

} // namespace duo
