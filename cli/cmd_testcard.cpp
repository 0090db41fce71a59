// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/cmd.h"

#include <optional>

#include <QRegularExpression>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/picture_io.h"
#include "cli/testcard.h"
#include "platform/picture/surface.h"

namespace duo::cli {

namespace {

// A test card is drawn at a chosen size and written to one file, with no picture read at all.
// Parsing settles the quality, the size and the output in that order and stops at the first
// refusal. Only then is the card drawn, so a bad argument costs no drawing.
struct TestcardSettings {
    QSize size = DefaultCardSize;
    int quality = 90;
    QString output;
    OutputFormat format = OutputFormat::Unknown; // by the output's extension
};

void addTestcardOptions(CommandLine& cl)
{
    cl.addOption({{"o", "output"},
                  QStringLiteral("Write the card to FILE (its extension picks %1; PNG keeps it exact).")
                      .arg(outputFormatNamesText()),
                  "FILE"});
    cl.addOption(
        {"size",
         QStringLiteral("The card's size in pixels, WxH (default %1x%2, at least %3x%4; best the monitor's own): the "
                        "design keeps its 16:9 shape, centred on black.")
             .arg(DefaultCardSize.width())
             .arg(DefaultCardSize.height())
             .arg(MinimumCardSize.width())
             .arg(MinimumCardSize.height()),
         "WxH"});
    addSharedOptions(cl, {SharedOption::Quality});
}

// Leaves size untouched when the option is absent, so the default set in TestcardSettings stands.
// The text is checked twice, first for its form and then for whether a card can have that size.
std::optional<int> parseSize(CommandLine& cl, Console& c, QSize& size)
{
    if (!cl.parser().isSet(QStringLiteral("size")))
        return std::nullopt;
    // Built once and kept. At most six digits a side means 999999 is the largest number, so toInt
    // below cannot overflow. Spaces and a capital X are accepted: " 800 X 600 " gives 800 and 600,
    // while "800" or "-800x600" does not match.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,6})\\s*[xX]\\s*(\\d{1,6})\\s*$"));
    const QString text = cl.parser().value(QStringLiteral("size"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return report(
            c, ExitBadArgument,
            QStringLiteral("testcard: --size must be WIDTHxHEIGHT in pixels, as 1920x1080, not '%1'").arg(text));
    size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    // The form alone lets sizes such as 0x0 through, so the limits are judged here. The message
    // repeats the text as it was typed. By now size already holds the refused value, which does no
    // harm because the returned code ends the command.
    if (const QString problem = cardSizeProblem(size); !problem.isEmpty())
        return report(c, ExitBadArgument, QStringLiteral("testcard: --size %1: %2").arg(text, problem));
    return std::nullopt;
}

std::optional<int> parseTestcard(CommandLine& cl, Console& c, TestcardSettings& s)
{
    if (auto r = parseQuality(cl, c, s.quality))
        return r;
    if (auto r = parseSize(cl, c, s.size))
        return r;
    return oneOutput(cl, c, s.output, s.format);
}

int runTestcard(const TestcardSettings& s, Console& c)
{
    const TestCard card = drawTestCard(s.size);
    // A null image is how a failed allocation shows, which a very large --size can bring about. It
    // has to be caught before the image is wrapped in a Picture and written.
    if (card.image.isNull())
        return report(c, ExitFileProblem, QStringLiteral("Cannot draw the card: there is not enough memory for it."));
    if (const QString e = writePicture(Picture(card.image), s.output, s.quality); !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

} // namespace

int cmdTestcard(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("testcard"),
        QStringLiteral("Writes a card to check anaglyph glasses on this monitor: the glasses picker's pattern, and "
                       "labelled patches of each primary and secondary colour at four levels on black. Looking "
                       "through one lens at a time, a patch that lens should block but that glows shows "
                       "ghosting; pick or tune the anaglyph command's method or matrix by it."),
        QStringLiteral("no files, only -o CARD"));
    addTestcardOptions(cl);
    // Zero as both the least and the most means that any plain file argument is refused.
    if (const Parsed p = cl.parse(args, c, 0, 0); p.exit)
        return *p.exit;
    TestcardSettings s;
    if (auto r = parseTestcard(cl, c, s))
        return *r;
    return runTestcard(s, c);
}

} // namespace duo::cli
