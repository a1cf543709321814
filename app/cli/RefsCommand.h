// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

// The text of "litharvest-cli refs --help".
extern const char kRefsHelp[];

// Runs "litharvest-cli refs"; args[0] is the program, the rest its options.
// Returns the process exit status.
int runRefsCommand(const QStringList &args);
