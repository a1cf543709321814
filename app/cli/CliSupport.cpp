// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/CliSupport.h"

#include "LitharvestVersion.h"
#include "app/cli/CommandLine.h"
#include "common/TextCodec.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdio>

namespace {
// Process-wide and Normal until readCommonOptions sets it; printNotice and printDetail read it on
// every call, so options must be read before either one says anything.
Verbosity g_verbosity = Verbosity::Normal;
} // namespace

void printMessage(const char *command, const QString &text)
{
    // The whole line is built first and then written with a single fputs, in UTF-8 whatever the
    // locale is.
    std::fputs((QLatin1String(command) + QLatin1String(": ") + text + u'\n').toUtf8().constData(), stderr);
}

void setVerbosity(Verbosity verbosity)
{
    g_verbosity = verbosity;
}

Verbosity verbosity()
{
    return g_verbosity;
}

void printNotice(const char *command, const QString &text)
{
    if (g_verbosity != Verbosity::Quiet)
        printMessage(command, text);
}

void printDetail(const char *command, const QString &text)
{
    if (g_verbosity == Verbosity::Verbose)
        printMessage(command, text);
}

QString StatusLineText(const QNetworkReply &reply)
{
    const QUrl asked = reply.request().url();
    const QUrl ended = reply.url();
    // Each address is shortened by QuotedExcerpt to about 200 characters, so a very long query
    // string cannot flood a -v run.
    QString text = QuotedExcerpt(asked.toString(QUrl::FullyEncoded), 200) + QStringLiteral(": ");
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means no HTTP status came back (refused connection, timeout, TLS failure), so
    // the network library's error text is shown instead.
    if (status != 0) {
        text += QStringLiteral("HTTP %1 %2")
                    .arg(status)
                    .arg(QuotedExcerpt(QString::fromLatin1(
                        reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray())));
    } else {
        text += QStringLiteral("no answer (%1)").arg(QuotedExcerpt(reply.errorString(), 200));
    }
    // Only added when the reply's final address is valid and differs from the one asked for, for
    // example after an http-to-https redirect.
    if (ended.isValid() && ended != asked)
        text += QStringLiteral(", at %1 after redirects").arg(QuotedExcerpt(ended.toString(QUrl::FullyEncoded), 200));
    return text;
}

void printHelpHint(const char *command)
{
    // An empty command gives "Try 'litharvest-cli --help'"; "download" gives "Try 'litharvest-cli
    // download --help'".
    std::fprintf(stderr, "Try 'litharvest-cli%s%s --help' for more information.\n", *command ? " " : "", command);
}

void printVersion()
{
    std::puts("litharvest-cli " LITHARVEST_VERSION);
}

bool readCommonOptions(const CommandLine &line, CommonOptions &common, QString &error)
{
    common.help = line.isSet(QStringLiteral("help"));
    common.version = line.isSet(QStringLiteral("version"));
    const bool quiet = line.isSet(QStringLiteral("quiet"));
    const bool verbose = line.isSet(QStringLiteral("verbose"));
    // The conflict is refused before setVerbosity runs, so on this error the verbosity stays as it
    // was.
    if (quiet && verbose) {
        error = QStringLiteral("--quiet and --verbose exclude each other");
        return false;
    }
    setVerbosity(quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal);
    if (line.isSet(QStringLiteral("user-agent"))) {
        const QString agent = line.value(QStringLiteral("user-agent"));
        // A header value: a line break would start a header of its own.
        const bool control =
            std::any_of(agent.begin(), agent.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
        // A value of only spaces is refused, as is any character below 0x20 (tab included) or DEL.
        if (TrimSpaces(agent).isEmpty() || control) {
            error = QStringLiteral("--user-agent wants a text without control characters, not \"%1\"")
                        .arg(QuotedExcerpt(agent));
            return false;
        }
        common.userAgent = agent;
    }
    return true;
}
