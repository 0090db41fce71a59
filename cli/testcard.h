// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration card of duoscope-cli's testcard: the glasses picker's check pattern, and
// patches of each primary and secondary colour at four levels, labelled, on black, so that
// a user looking through one lens at a time sees which colours leak through it (ghosting)
// on their own glasses and monitor.
//
// The labels are drawn from a built-in 5 x 7 pixel font: text through QPainter needs a
// QGuiApplication and the fonts of a platform, which the tool (a QCoreApplication, often
// without a display) does not have; the font also makes the card the same on every machine.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace duo::cli {

inline constexpr QSize DefaultCardSize{1920, 1080};
inline constexpr QSize MinimumCardSize{640, 360};
inline constexpr int MaximumCardSide = 8192;

// A flat area of the card, in the card's pixels: what it shows and its colour.
struct CardPatch {
    QRect rect;
    QRgb colour;
    QString label;       // "RED 75%", or the picker shape's name
    bool shaped = false; // a circle or rounded square: only its middle is sure to be flat
};

struct CardText {
    QRect rect;
    QString text;
};

struct TestCard {
    QImage image; // Format_RGB32; null when it cannot be allocated
    QList<CardPatch> patches;
    QList<CardText> texts;
};

// Why a card of this size is not drawn; empty when it is.
[[nodiscard]] QString cardSizeProblem(QSize size);

// The card, its design (16:9) scaled to fit the size and centred on black.
[[nodiscard]] TestCard drawTestCard(QSize size);

} // namespace duo::cli
