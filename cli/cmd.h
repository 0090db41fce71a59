// SPDX-License-Identifier: GPL-3.0-or-later
// The commands, each in its cmd_*.cpp, for the table in cli/commands.cpp. Each parses its
// own arguments (those after its name) into its settings, checks them, then runs once or
// over a batch; it tells every message itself and returns the exit status.
#pragma once

#include <QStringList>

#include "cli/console.h"

namespace duo::cli {

int cmdAnaglyph(const QStringList& args, Console& c);
int cmdSplit(const QStringList& args, Console& c);
int cmdCombine(const QStringList& args, Console& c);
int cmdConvert(const QStringList& args, Console& c);
int cmdInfo(const QStringList& args, Console& c);
int cmdOffset(const QStringList& args, Console& c);
int cmdTestcard(const QStringList& args, Console& c);
int cmdAlign(const QStringList& args, Console& c);

} // namespace duo::cli
