// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/testcard.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QPainter>

#include "platform/base/glasses.h"

namespace duo::cli {

namespace {

// The card is designed on a 960 x 540 grid and scaled from it.
constexpr double DesignWidth = 960;
constexpr double DesignHeight = 540;

// One character, 5 columns by 7 rows. text() tests column 0 with the mask 0x10 and column 4 with
// 0x01, so the top three bits of a row are ignored.
struct Glyph {
    char c;
    std::array<std::uint8_t, 7> rows; // top to bottom; bit 4 is the leftmost column
};

// clang-format off
constexpr Glyph Font[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {';', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}},
    {'\'', {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
};
// clang-format on

const Glyph* glyphFor(QChar c)
{
    // The font has capitals only, so lower case is folded first. A character outside Latin-1
    // becomes 0, which no glyph carries, and ends as null too.
    const char ch = char(c.toUpper().toLatin1());
    for (const Glyph& g : Font)
        if (g.c == ch)
            return &g;
    return nullptr; // a space, or a character the card never writes
}

// Draws in design units and, with each patch, shape and line of text, notes in the card the pixels
// it took, so that the lists and the picture cannot drift apart. It holds a painter on the image
// and a reference to the card, so both must outlive it.
class CardPainter {
public:
    CardPainter(QImage& image, TestCard& card) : painter_(&image), card_(card)
    {
        const double w = image.width(), h = image.height();
        // The smaller ratio keeps the whole design inside the card, and the space left over is
        // split evenly. A card of 1920 x 1200 has ratios 2 and 2.22, so k_ is 2, ox_ is 0 and oy_
        // is (1200 - 1080) / 2 = 60.
        k_ = std::min(w / DesignWidth, h / DesignHeight);
        ox_ = (w - DesignWidth * k_) / 2;
        oy_ = (h - DesignHeight * k_) / 2;
    }

    // A design rectangle in card pixels, its edges rounded, so that neighbours meet.
    [[nodiscard]] QRect toCard(double x, double y, double w, double h) const
    {
        // Both edges are rounded, not an edge and a width. At k_ 1.5 without margins, x 1 and w 1
        // run from lround(1.5) = 2 to lround(3) = 3, and the neighbour at x 2 starts at that same
        // 3, without gap or overlap.
        const int l = int(std::lround(ox_ + x * k_)), t = int(std::lround(oy_ + y * k_));
        const int r = int(std::lround(ox_ + (x + w) * k_)), b = int(std::lround(oy_ + (y + h) * k_));
        // A QRect made from two corners includes both, hence the - 1. The max keeps at least one
        // pixel where both edges round to the same place.
        return QRect(QPoint(l, t), QPoint(std::max(l, r - 1), std::max(t, b - 1)));
    }

    void patch(double x, double y, double w, double h, QRgb colour, const QString& label)
    {
        const QRect r = toCard(x, y, w, h);
        painter_.fillRect(r, QColor(colour));
        // The last field tells the two kinds of entry apart: false for a plain patch, true for a
        // shape of the check pattern.
        card_.patches.append({r, colour, label, false});
    }

    void shape(const Glasses::CheckShape& s, double dx, double dy)
    {
        const QRgb colour = toPixel(s.fill);
        const QRect r = toCard(s.left + dx, s.top + dy, s.width, s.height);
        // Smooth edges are wanted for the curved outlines only, so the hint is switched off again
        // once the shape is drawn.
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(QColor(colour));
        if (s.circle)
            painter_.drawEllipse(QRectF(r));
        else
            painter_.drawRoundedRect(QRectF(r), 25, 25, Qt::RelativeSize);
        painter_.setRenderHint(QPainter::Antialiasing, false);
        // The rectangle is the shape's bounding box. Its corners lie outside the ellipse or the
        // rounded outline, so the colour holds towards the middle and not over the whole of it.
        card_.patches.append({r, colour, QString::fromLatin1(s.name), true});
    }

    // Text in white from (x, y), each font pixel scale design pixels; advance 6 columns.
    void text(double x, double y, double scale, const QString& s)
    {
        const double u = scale;
        for (int i = 0; i < s.size(); ++i) {
            const Glyph* g = glyphFor(s[i]);
            // Skipped without drawing, but i still counts it, so a space or an unknown character
            // keeps its six columns.
            if (!g)
                continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[std::size_t(row)] & (0x10 >> col))
                        painter_.fillRect(toCard(x + (i * 6 + col) * u, y + row * u, u, u), Qt::white);
        }
        // The last character has no gap after it, hence the - 1: nine characters take 9 * 6 - 1 =
        // 53 columns, 106 design pixels at scale 2. The string is kept as given, although the
        // glyphs drawn are capitals.
        card_.texts.append({toCard(x, y, (int(s.size()) * 6 - 1) * u, 7 * u), s});
    }

    // The same sum as text() records, so that a caller can centre a line before drawing it.
    [[nodiscard]] static double textWidth(const QString& s, double scale) { return (int(s.size()) * 6 - 1) * scale; }

private:
    QPainter painter_;
    TestCard& card_;
    // A design position becomes a card pixel as ox_ + x * k_ and oy_ + y * k_.
    double k_ = 1, ox_ = 0, oy_ = 0;
};

} // namespace

// Either side alone is enough for a refusal. drawTestCard asks this too, but drops the sentence,
// so a caller that wants to show it must ask first.
QString cardSizeProblem(QSize size)
{
    if (size.width() < MinimumCardSize.width() || size.height() < MinimumCardSize.height())
        return QStringLiteral("the card must be at least %1 x %2 for its labels to be read")
            .arg(MinimumCardSize.width())
            .arg(MinimumCardSize.height());
    if (size.width() > MaximumCardSide || size.height() > MaximumCardSide)
        return QStringLiteral("the card can be at most %1 pixels on a side").arg(MaximumCardSide);
    return {};
}

// A refused size or a failed allocation gives a card with no image and empty lists; callers have
// to test the image.
TestCard drawTestCard(QSize size)
{
    TestCard card;
    if (!cardSizeProblem(size).isEmpty())
        return card;
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return card;
    // A new QImage holds undefined pixels. What is not painted later stays black, and the guide
    // text tells the viewer to compare the patches with that black.
    image.fill(Qt::black);
    {
        // The painter lives in this block so that it has finished with the image before the image
        // is moved into the card.
        CardPainter p(image, card);
        p.text(24, 12, 3, QStringLiteral("GLASSES CHECK AND GHOSTING CARD"));

        // The picker's pattern where its window shows it, 40 design pixels lower, with its
        // captions where its labels and option buttons stand.
        constexpr double Down = 40;
        for (const Glasses::CheckShape& s : Glasses::CheckPattern)
            p.shape(s, 0, Down);
        p.text(40, 48 + Down, 2, QStringLiteral("RIGHT EYE"));
        p.text(376, 40 + Down, 2, QStringLiteral("RIGHT IS YOUR RIGHT."));
        // The frame "Pick" stands at 144, 40; its option buttons inside it. Each row is named by
        // the --glasses value its glasses take (the window's Red/Blue, Blue/Red and Green/Grey);
        // the font writes them in capitals.
        p.text(160, 80 + Down + 6, 2, QStringLiteral("red-cyan"));
        p.text(160, 120 + Down + 6, 2, QStringLiteral("cyan-red"));
        p.text(160, 152 + Down + 10, 2, QStringLiteral("green-magenta"));
        // "Flicker" stands between the rows there; here above its two greys, clear of the rest.
        // Shutter glasses have no --glasses value.
        p.text(376, 136 + Down - 20, 2, QStringLiteral("shutter"));

        const QString guide[] = {
            QStringLiteral(
                "CLOSE ONE EYE, LOOK THROUGH ONE LENS: A PATCH THAT LENS BLOCKS MUST LOOK AS BLACK AS THE CARD."),
            QStringLiteral("ANY GLOW IS GHOSTING. RED LENS BLOCKS GREEN, BLUE, CYAN; CYAN LENS BLOCKS RED."),
            QStringLiteral("GREEN LENS BLOCKS RED, BLUE, MAGENTA; MAGENTA LENS BLOCKS GREEN."),
            QStringLiteral("AMBER LENS BLOCKS BLUE; BLUE LENS BLOCKS RED, GREEN, YELLOW."),
        };
        // Four lines start at 242, 259, 276 and 293. At scale 1.5 each is 10.5 high, so the last
        // ends at 303.5, clear of the column names at 322. From x 24 a line has room for 104
        // characters before it passes 960.
        double y = 242;
        for (const QString& line : guide) {
            p.text(24, y, 1.5, line);
            y += 17;
        }

        // Each primary and secondary, and white, at four levels.
        struct Column {
            const char* name;
            bool r, g, b;
        };
        constexpr Column Columns[] = {{"RED", true, false, false},    {"GREEN", false, true, false},
                                      {"BLUE", false, false, true},   {"CYAN", false, true, true},
                                      {"MAGENTA", true, false, true}, {"YELLOW", true, true, false},
                                      {"WHITE", true, true, true}};
        constexpr std::pair<int, const char*> Levels[] = {{255, "100%"}, {191, "75%"}, {128, "50%"}, {64, "25%"}};
        // The grid just fits the design: the seventh column runs from 84 + 6 * 122 = 816 to 926 of
        // 960, and the fourth row from 344 + 3 * 46 = 482 to 520 of 540. Another column or row
        // would need smaller steps.
        constexpr double Left = 84, ColumnWidth = 122, PatchWidth = 110, Top = 344, RowHeight = 46, PatchHeight = 38;
        for (std::size_t c = 0; c < std::size(Columns); ++c) {
            const QString name = QString::fromLatin1(Columns[c].name);
            const double x = Left + double(c) * ColumnWidth;
            // Centres the name over its patch: RED is 17 columns, 34 wide at scale 2, so it starts
            // (110 - 34) / 2 = 38 in.
            p.text(x + (PatchWidth - CardPainter::textWidth(name, 2)) / 2, Top - 22, 2, name);
            for (std::size_t l = 0; l < std::size(Levels); ++l) {
                const int v = Levels[l].first;
                // The level goes to each channel the column has, and 0 to the others: YELLOW at
                // 50% is 128, 128, 0, and its patch is labelled "YELLOW 50%".
                const QRgb colour = qRgb(Columns[c].r ? v : 0, Columns[c].g ? v : 0, Columns[c].b ? v : 0);
                p.patch(x, Top + double(l) * RowHeight, PatchWidth, PatchHeight, colour,
                        name + u' ' + QString::fromLatin1(Levels[l].second));
            }
        }
        // The 12 centres a caption 14 high on a patch 38 high. The widest, "100%", ends at 24 + 46
        // = 70, before the first column at 84.
        for (std::size_t l = 0; l < std::size(Levels); ++l)
            p.text(24, Top + double(l) * RowHeight + 12, 2, QString::fromLatin1(Levels[l].second));
    }
    card.image = std::move(image);
    return card;
}

} // namespace duo::cli
