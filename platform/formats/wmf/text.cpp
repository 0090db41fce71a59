// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/formats/wmf/text.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringDecoder>

#include "platform/formats/wmf/geometry.h"

namespace duo::wmf {

namespace {

// Reads text records and paints their strings. textOut and extTextOut unpack a record and pass it
// to draw, which fills the opaque rectangle, decodes the bytes, gets the font, works out the
// advances and places the glyphs around the reference point. The canvas state supplies font,
// colours and alignment, and its current position moves when the alignment asks for it. Work is
// charged to the canvas along the way, and fonts already met are remembered, up to a limit, so
// that they are not charged again.
constexpr qsizetype MaxTextChars = 2048;
constexpr int MaxFontPixels = 8192;
constexpr qsizetype MaxFontsRemembered = 4096;

// Windows-1252, the usual 8-bit text of metafiles: Latin-1 except 0x80..0x9F.
const char16_t Cp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

const char* codecForCharset(int charset)
{
    switch (charset) {
    case SHIFTJIS_CHARSET: return "Shift_JIS";
    case HANGUL_CHARSET: return "windows-949";
    case GB2312_CHARSET: return "GBK";
    case CHINESEBIG5_CHARSET: return "Big5";
    case GREEK_CHARSET: return "windows-1253";
    case TURKISH_CHARSET: return "windows-1254";
    case VIETNAMESE_CHARSET: return "windows-1258";
    case HEBREW_CHARSET: return "windows-1255";
    case ARABIC_CHARSET: return "windows-1256";
    case BALTIC_CHARSET: return "windows-1257";
    case RUSSIAN_CHARSET: return "windows-1251";
    case THAI_CHARSET: return "windows-874";
    case EASTEUROPE_CHARSET: return "windows-1250";
    default: return nullptr;
    }
}

} // namespace

QString decodeText(const QByteArray& bytes, int charset)
{
    if (const char* name = codecForCharset(charset)) {
        QStringDecoder decoder(name);
        if (decoder.isValid()) {
            QString s = decoder(bytes);
            // One undecodable sequence sends the whole string to the Windows-1252 loop below,
            // which cannot fail and yields one character per byte.
            if (!decoder.hasError())
                return s;
        }
    }
    QString s;
    s.reserve(bytes.size());
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        s.append(u >= 0x80 && u < 0xA0 ? QChar(Cp1252High[u - 0x80]) : QChar(u));
    }
    return s;
}

// The application is looked up once, so it must exist before the drawer does for text to appear.
TextDrawer::TextDrawer(Canvas& canvas)
    : canvas_(canvas), allowed_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
{
}

QFont TextDrawer::font(double& pixelSize)
{
    const FontSpec& f = canvas_.state().font;
    const Frame& frame = canvas_.frame();
    QFont font(f.face.isEmpty() ? QStringLiteral("DejaVu Sans") : f.face);
    const double scaleY = std::abs(canvas_.transform().sy);
    // Height 0 means 16 pixels whatever the mapping; a negative height is the em, so -12 at a
    // scale of 2 gives 24.
    double px = f.height == 0 ? 16.0 : std::abs(f.height) * scaleY;
    px = clampD(px, 1, std::min<double>(MaxFontPixels, 4.0 * (frame.width + frame.height) + 16));
    font.setPixelSize(std::max(1, int(std::lround(px))));
    if (f.height > 0) {
        // A positive height is the cell (ascent plus descent), not the em.
        const QFontMetricsF fm(font);
        // Scales the size by wanted over measured height: 20 wanted and 24 measured give 400 / 24,
        // about 16.7, set as 17 pixels.
        if (fm.height() > 0)
            px = clampD(px * px / fm.height(), 1, MaxFontPixels);
        font.setPixelSize(std::max(1, int(std::lround(px))));
    }
    if (f.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    if (f.width != 0) {
        // Measured only now, since weight and slant can change the widths. An average of 8 pixels
        // where 6 are wanted gives a stretch of 75 percent.
        const QFontMetricsF fm(font);
        const double want = std::abs(f.width * canvas_.transform().sx);
        if (fm.averageCharWidth() > 0)
            font.setStretch(std::clamp(int(std::lround(100 * want / fm.averageCharWidth())), 1, 4000));
    }
    pixelSize = px;
    const QString key = font.key();
    if (!fontsSeen_.contains(key)) {
        canvas_.spend(cost::NewFont);
        // Once the set is full, a font not in it is charged at each use.
        if (fontsSeen_.size() < MaxFontsRemembered)
            fontsSeen_.insert(key);
    }
    return font;
}

void TextDrawer::draw(int x, int y, const QByteArray& bytes, const std::vector<int>& dx, int options,
                      std::optional<QRectF> rect)
{
    State& st = canvas_.state();
    const Frame& frame = canvas_.frame();
    const DeviceTransform& t = canvas_.transform();
    QPainter& painter = canvas_.painter();
    if (rect && (options & ETO_OPAQUE)) {
        const QRect box = canvas_.pixelRect(*rect);
        canvas_.spend(double(box.width()) * box.height());
        QRgb bk = st.bk;
        if (!box.isEmpty() && canvas_.preparePaint(bk))
            painter.fillRect(box, QColor(bk));
    }
    if (bytes.isEmpty() || !allowed_)
        return;
    canvas_.spend(cost::Text);
    const QString text = decodeText(bytes.left(MaxTextChars), st.font.charset);
    double px = 16;
    const QFont qfont = font(px);
    const QFontMetricsF fm(qfont);
    // The advances are counted per byte, so they fit only if each byte became one character. Two
    // double-byte characters have four advances, and the font's own widths are used instead.
    const bool useDx = !dx.empty() && text.size() == bytes.size() && qsizetype(dx.size()) >= text.size();
    std::vector<double> pos(std::size_t(text.size()) + 1, 0.0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const double adv = useDx ? std::abs(dx[std::size_t(i)] * t.sx) : fm.horizontalAdvance(text.at(i));
        // pos holds running sums: advances of 10 and 12 give 0, 10, 22. The cap, 72 pixels for a
        // size of 16, bounds what a single advance can add.
        pos[std::size_t(i) + 1] = pos[std::size_t(i)] + clampD(adv, 0, 4.0 * px + 8);
    }
    const double total = useDx ? pos.back() : fm.horizontalAdvance(text);
    const bool updateCp = st.textAlign & TA_UPDATECP;
    const QPointF ref = updateCp ? canvas_.dev(st.cur.x(), st.cur.y()) : canvas_.dev(x, y);
    // total is in pixels and cur in logical units: 50 pixels at a scale of 0.5 move it by 100. The
    // move precedes the returns below, so the next text starts in the right place even if this one
    // is not drawn.
    if (updateCp && t.sx != 0)
        st.cur.rx() += total / std::abs(t.sx);

    // Too far from the raster to reach it: skip, rather than hand QPainter positions its
    // fixed-point arithmetic cannot hold.
    const double reach = 2.0 * (frame.width + frame.height) + 4 * px;
    if (!canvas_.guard(reach).contains(ref))
        return;
    double xoff = 0;
    const int h = st.textAlign & TA_HORIZONTAL_BITS;
    // Compared as a whole, not bit by bit, because TA_CENTER (6) contains the bit of TA_RIGHT (2).
    if (h == TA_CENTER)
        xoff = -total / 2;
    else if (h == TA_RIGHT)
        xoff = -total;
    // yoff is the baseline relative to the reference point, with y growing downwards; top
    // alignment puts it one ascent below.
    double yoff = fm.ascent();
    const int v = st.textAlign & TA_VERTICAL_BITS;
    if (v == TA_BASELINE)
        yoff = 0;
    else if (v == TA_BOTTOM)
        yoff = -fm.descent();

    const double area = double(frame.width) * frame.height;
    canvas_.spend(double(text.size()) * (std::min(px * px * cost::GlyphArea, area) + cost::Glyph));
    QRgb color = st.text;
    if (!canvas_.preparePaint(color))
        return;
    painter.save();
    if (rect && (options & ETO_CLIPPED)) {
        const QRect box = canvas_.pixelRect(*rect);
        painter.setClipRect(box, st.clipped ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    painter.translate(ref);
    // Escapement is in tenths of a degree counterclockwise and QPainter turns clockwise, so 900
    // becomes -90. Translating first makes the text turn about the reference point.
    painter.rotate(-st.font.escapement / 10.0);
    painter.setFont(qfont);
    if (st.bkMode == OPAQUE) {
        QRgb bk = st.bk;
        canvas_.preparePaint(bk);
        painter.fillRect(QRectF(xoff, yoff - fm.ascent(), total, fm.ascent() + fm.descent()), QColor(bk));
    }
    painter.setPen(QColor(color));
    if (!useDx) {
        painter.drawText(QPointF(xoff, yoff), text);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const double gx = xoff + pos[std::size_t(i)];
            // Skips glyphs too far along the line for the painter's arithmetic, though the
            // reference point itself is within reach.
            if (std::abs(gx) <= 2 * reach)
                painter.drawText(QPointF(gx, yoff), QString(text.at(i)));
        }
    }
    painter.restore();
    canvas_.applyClip();
}

void TextDrawer::textOut(ByteReader& r)
{
    const int length = r.s16();
    if (length < 0)
        throw Damage{QStringLiteral("a text has a length of %1").arg(length)};
    // The string is padded to whole words.
    const auto n = std::size_t(length);
    if (!r.need(n + (n & 1)))
        return;
    const QByteArray bytes(reinterpret_cast<const char*>(r.here()), length);
    r.skip(n + (n & 1));
    const int y = r.s16(), x = r.s16();
    if (r.ok())
        draw(x, y, bytes, {}, 0, std::nullopt);
}

void TextDrawer::extTextOut(ByteReader& r)
{
    const int y = r.s16(), x = r.s16();
    const int length = r.s16();
    const int options = r.u16();
    if (!r.ok())
        return;
    if (length < 0)
        throw Damage{QStringLiteral("a text has a length of %1").arg(length)};
    const auto n = std::size_t(length);
    std::optional<QRectF> rect;
    // Some writers set the flags and leave the rectangle out when the text is empty.
    if ((options & (ETO_OPAQUE | ETO_CLIPPED)) && r.remaining() >= 8 + n) {
        // Unlike the record's other coordinates, the rectangle is stored left and top first.
        const int left = r.s16(), top = r.s16(), right = r.s16(), bottom = r.s16();
        rect = canvas_.deviceBox(left, top, right, bottom);
    }
    if (!r.need(n))
        return;
    const QByteArray bytes(reinterpret_cast<const char*>(r.here()), length);
    r.skip(n);
    if (n & 1)
        r.skip(std::min<std::size_t>(1, r.remaining()));
    std::vector<int> dx;
    const std::size_t per = (options & ETO_PDY) ? 4 : 2;
    // An incomplete list is ignored as a whole, leaving dx empty so that draw uses the font's
    // widths. With ETO_PDY the vertical half of each pair is read and dropped.
    if (r.remaining() >= n * per) {
        dx.resize(n);
        for (int& d : dx) {
            d = r.s16();
            if (per == 4)
                r.s16();
        }
    }
    r.skip(r.remaining());
    draw(x, y, bytes, dx, options, rect);
}

} // namespace duo::wmf
