// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What both commands of litharvest-cli share: how they report to the user,
// and the options every command reads alike.
#include <QString>

class CommandLine;
class QNetworkReply;

// "command: text" and a line end on standard error, in UTF-8.
void printMessage(const char *command, const QString &text);

// How much a command says on standard error: -q only its errors, -v also
// each request's status line, the address it ended at after redirects and
// why a row is tried again.
enum class Verbosity { Quiet, Normal, Verbose };
void setVerbosity(Verbosity verbosity);
Verbosity verbosity();
// printMessage unless -q: what a run tells beside its errors.
void printNotice(const char *command, const QString &text);
// printMessage with -v only.
void printDetail(const char *command, const QString &text);

// What -v says of a finished request: "ADDRESS: HTTP 200 OK", the address
// it ended at when redirects led elsewhere, or why no answer came.
QString StatusLineText(const QNetworkReply &reply);

// The line after a wrong command line: where its options are explained.
// command is "download", "harvest", or empty for litharvest-cli itself.
void printHelpHint(const char *command);

// "litharvest-cli VERSION" on standard output (--version).
void printVersion();

// What the options every command knows ask for.
struct CommonOptions {
    bool help = false;
    bool version = false;
    QString userAgent; // empty: the network library's own
};

// Reads -h, --version, -q, -v and --user-agent (setting the verbosity);
// false with the message when they do not fit together.
bool readCommonOptions(const CommandLine &line, CommonOptions &common, QString &error);
