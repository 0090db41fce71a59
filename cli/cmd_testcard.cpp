// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/command_line.h"

#include <QRegularExpression>

#include "cli/testcard.h"
#include "platform/picture/surface.h"

namespace duo::cli {

int cmdTestcard(const QStringList& args, Console& c)
{
    CommandLine cl(
        QStringLiteral("testcard"),
        QStringLiteral("Writes a card to check anaglyph glasses on this monitor: the glasses picker's pattern, and "
                       "labelled patches of each primary and secondary colour at four levels on black. Looking "
                       "through one lens at a time, a patch that lens should block but that glows shows "
                       "ghosting; pick or tune the anaglyph command's method or matrix by it."),
        QStringLiteral("no files, only -o CARD"));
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
    cl.addOption(QualityOption);
    if (const Parsed p = cl.parse(args, c, 0, 0); p.exit)
        return *p.exit;
    int quality = 0;
    if (auto r = parseQuality(cl, c, quality))
        return *r;
    QSize size = DefaultCardSize;
    if (cl.parser().isSet(QStringLiteral("size"))) {
        static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,6})\\s*[xX]\\s*(\\d{1,6})\\s*$"));
        const QString text = cl.parser().value(QStringLiteral("size"));
        const auto m = form.match(text);
        if (!m.hasMatch())
            return report(
                c, ExitBadArgument,
                QStringLiteral("testcard: --size must be WIDTHxHEIGHT in pixels, as 1920x1080, not '%1'").arg(text));
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        if (const QString problem = cardSizeProblem(size); !problem.isEmpty())
            return report(c, ExitBadArgument, QStringLiteral("testcard: --size %1: %2").arg(text, problem));
    }
    const QStringList outs = cl.parser().values(OutputOption);
    if (outs.size() != 1)
        return report(c, ExitBadArgument, QStringLiteral("testcard: give one output: -o FILE"));
    OutputFormat format = OutputFormat::Unknown;
    if (auto r = checkOutput(cl, outs[0], c, format))
        return *r;
    const TestCard card = drawTestCard(size);
    if (card.image.isNull())
        return report(c, ExitFileProblem, QStringLiteral("Cannot draw the card: there is not enough memory for it."));
    if (const QString e = writePicture(Picture(card.image), outs[0], quality); !e.isEmpty())
        return report(c, ExitFileProblem, e);
    return ExitOk;
}

} // namespace duo::cli
