// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/DownloadJob.h"

#include "app/cli/CliSupport.h"
#include "app/cli/CommandLine.h"
#include "common/Paths.h"
#include "common/TextCodec.h"
#include "download/core/DownloadSettings.h"
#include "download/core/ListLine.h"
#include "download/core/SaveNames.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// Turns the arguments of the download command into a DownloadJob: its save folder, list path,
// addresses, output name, cookies file, referrer, retry count and the DownloadOptions that the
// downloads read. parseDownloadJob has CommandLine parse the arguments against the common options
// plus this command's own. It returns early for help or version, then checks each value in a fixed
// order and stops at the first bad one, leaving a message in error. Small helpers each read one
// option and write their own message. The stored maximum size is read before --max-size, so the
// option wins when given, and the folder is checked last; kDownloadHelp holds the usage text
// describing all of this.
const char kDownloadHelp[] = "usage: litharvest-cli download [--list FILE|-] [--folder DIR] [--method 1|2]\n"
                             "           [--threads 1-6] [--interval S] [--retries N]\n"
                             "           [--continue|--duplicate 跳过|覆盖|重命名] [--max-size MB]\n"
                             "           [--timeout SECONDS] [--proxy HOST:PORT]\n"
                             "           [--referrer URL] [--cookies FILE] [--user-agent TEXT]\n"
                             "           [--quiet|--verbose] [-o NAME] [ADDRESS...]\n"
                             "\n"
                             "Downloads the documents of a list, and the addresses given as arguments,\n"
                             "with the download window's scheduler and engines, without windows. The\n"
                             "list (a file, or standard input for \"-\", the default when no ADDRESS is\n"
                             "given) holds one row per line:\n"
                             "    address [TAB name [TAB type [TAB folder [TAB referrer]]]]\n"
                             "as `litharvest-cli harvest` prints them. The address may hold up to three\n"
                             "alternatives joined by \"|\" (the first is fetched). An empty name becomes\n"
                             "the last segment of the address without its extension; an empty folder is\n"
                             "--folder, a relative one lies inside it (one with a \"..\" is refused).\n"
                             "Empty lines and lines starting with \"#\" are skipped. UTF-8, or GB18030\n"
                             "when the bytes are not UTF-8; a line holds at most 64 KB. Each ADDRESS\n"
                             "argument is a row after those of the list, saved in --folder and named\n"
                             "by the server's Content-Disposition once its document has arrived, else\n"
                             "by the last segment of the address's path (no query), or by -o NAME.\n"
                             "\n"
                             "  -l, --list FILE|-  the list to download; \"-\" reads standard input\n"
                             "  -o, --output NAME  the file name of the one ADDRESS given (without\n"
                             "                     --list); its extension is the type asked for\n"
                             "  -d, -P, --folder DIR\n"
                             "                     save folder (default: the current folder)\n"
                             "  --method 1|2       1: one document at a time over one connection;\n"
                             "                     2: parallel slots (default)\n"
                             "  -j, --threads N    parallel slots of method 2, 1 to 6 (default 3)\n"
                             "  --interval S       seconds of pause between the end of one download and\n"
                             "                     the next start, 0 to 600. Default 1: a second's\n"
                             "                     pause after each end, about the download window's\n"
                             "                     pace, which a portal that shows verification pages\n"
                             "                     to hasty readers tolerates; 0 removes every pause (a\n"
                             "                     free slot takes the next row at once)\n"
                             "  --retries N        when the list has ended with rows that may arrive\n"
                             "                     another time, download them again, up to N more\n"
                             "                     rounds, 0 to 100 (default 0): failed rows, as the\n"
                             "                     window's \"自动重新下载：\" does (the next address\n"
                             "                     alternative first), and rows that got an error page\n"
                             "                     with HTTP status 408, 429 or 5xx (the page is\n"
                             "                     deleted). Each round waits first: 1, 2, 4, ...\n"
                             "                     seconds, or as long as the server's Retry-After\n"
                             "                     asks, at most 60 (\"retrying N rows in S s\" on\n"
                             "                     standard error)\n"
                             "  --duplicate MODE   when the file exists: 跳过 (skip), 覆盖 (overwrite) or\n"
                             "                     重命名 (rename, default); skip/overwrite/rename work too\n"
                             "  -c, --continue     finish an interrupted run: --duplicate skip, and a\n"
                             "                     row whose transfer was cut goes on from where it\n"
                             "                     stopped, an Unconfirmed one is fetched again (its\n"
                             "                     rest, when the server answers ranges; see \"Already\n"
                             "                     there\" below)\n"
                             "  --max-size MB      larger documents are skipped (result Skipped)\n"
                             "                     (megabytes of 1024*1024 bytes; 0: no maximum).\n"
                             "                     Default: the window's setting \"文件最大值\", else 10\n"
                             "  --timeout SECONDS  give a row up after this many seconds without an\n"
                             "                     answer, or with nothing more of the body arriving,\n"
                             "                     1 to 3600, in both methods (default: the download\n"
                             "                     window's limits: method 1 waits 30 s for an answer\n"
                             "                     and 120 s for more of the body, method 2 300 s\n"
                             "                     for either)\n"
                             "  --proxy HOST:PORT  HTTP proxy of both methods, in place of the one the\n"
                             "                     environment names (see below)\n"
                             "  --referrer URL     Referer for rows that name none (method 1)\n"
                             "  --cookies FILE     cookies of a sign-in made elsewhere, in the Netscape\n"
                             "                     cookies.txt format (as curl and wget read it); each\n"
                             "                     cookie goes only to the host and path it names, the\n"
                             "                     file is only read\n"
                             "  --user-agent TEXT  the User-Agent both methods send (default: the\n"
                             "                     network library's \"Mozilla/5.0\")\n"
                             "  -q, --quiet        say nothing on standard error but the errors\n"
                             "  -v, --verbose      also each request's status line, the address it\n"
                             "                     ended at after redirects, and why a row is tried again\n"
                             "  -h, --help         show this help and exit\n"
                             "  --version          show the program version and exit\n"
                             "\n"
                             "A long option may also be written with one dash (-folder DIR), a short\n"
                             "one with its value attached (-j4). Every option with a value may be given\n"
                             "once.\n"
                             "\n"
                             "Proxy: with --proxy both methods ask that proxy for every address, https\n"
                             "included; without it they go through the proxy that http_proxy,\n"
                             "https_proxy and no_proxy name, as `harvest` does, or connect directly.\n"
                             "\n"
                             "Progress goes to standard error: on a terminal a live line per running\n"
                             "row with its speed and time left, and an overall line; elsewhere a line\n"
                             "when a row starts, and every 5 seconds a line per running row and the\n"
                             "overall line. Every end of a row has its line (a retry's too), with the\n"
                             "row's result, progress, bytes and file. At the end every row is printed on\n"
                             "standard output: name TAB type TAB size TAB received TAB progress TAB\n"
                             "folder TAB result TAB tries, where result says what the row delivered:\n"
                             "Done (the document, or a file already there under --duplicate skip), Page\n"
                             "(a web page came instead, such as a sign-in or error page, while its list\n"
                             "line asked for no htm, html or xml), Unconfirmed (kept, but the\n"
                             "connection ended a body that named no length and its type does not show\n"
                             "its own end, so it may have been cut), Skipped (larger than the maximum\n"
                             "size), Failed, or Waiting for a row a stop left unstarted; tries counts\n"
                             "the rounds the row took part in (1, and one more per retry). No column\n"
                             "is ever empty, in either method: type is the file's extension (or the\n"
                             "one asked for) or unknown; size a number of bytes or one of unknown,\n"
                             "failed, cancelled, waiting; received a number of bytes; progress a\n"
                             "percentage or one of too-big, already-there, cannot-replace, missing,\n"
                             "end-unconfirmed (the body ended with the connection and its type does\n"
                             "not show its own end), failed, cancelled, waiting. Standard\n"
                             "error names the rows that are not Done, with the reason where one is\n"
                             "known (an HTTP status, say), and how to raise the maximum when a row was\n"
                             "skipped as too big.\n"
                             "\n"
                             "Interrupted runs: a document takes its name only once it has arrived\n"
                             "whole. A transfer that ends early (a cut connection, a stall, Ctrl-C, a\n"
                             "killed run) keeps what arrived in a hidden partial file beside it\n"
                             "(.lh-*.part, with its record .lh-*.info); the next download of the same\n"
                             "address into the same folder asks the server for the rest only, when the\n"
                             "server can say it is still the same document. Running the same command\n"
                             "again with --continue finishes an interrupted batch. Partial files\n"
                             "untouched for a week are removed.\n"
                             "\n"
                             "Already there (--duplicate skip, --continue): a row is Done without a\n"
                             "request when the record of fetched documents names its address for its\n"
                             "folder and that file is still there with the recorded size (the row\n"
                             "then shows that file's name and type), or, without such a record, when a\n"
                             "file is there under the row's name with the list's type, or with another\n"
                             "type the program recognises (pdf, caj, kdh, nh, ...) whose bytes are of\n"
                             "that type. Nothing else is compared: a short or different file under the\n"
                             "name counts as there, and is never completed or replaced, unless the\n"
                             "run that fetched it ended it Unconfirmed. A web page that came instead\n"
                             "of a document is no copy of it: the row is fetched again, and the new\n"
                             "answer takes the place of an earlier page the record names. The record\n"
                             "is kept in the per-user data folder (fetched-documents.sqlite); the\n"
                             "window's \"保存下载列表\" unticked keeps none. Under --duplicate 覆盖 the\n"
                             "file replaced is the one the record or the row's name points to.\n"
                             "\n"
                             "Exit status: 0 every row is Done (a list without rows says \"no rows\" on\n"
                             "standard error), 1 some row is neither Done nor\n"
                             "Unconfirmed, 2 bad options, a bad list line or a bad cookies line, 3 every\n"
                             "row is Done or Unconfirmed and some row is Unconfirmed (--continue fetches\n"
                             "those again), 130 (143, 129) stopped by Ctrl-C (SIGTERM, SIGHUP): running\n"
                             "downloads are stopped, their rows Failed, and what they fetched is kept in\n"
                             "their partial files for --continue.\n";

namespace {

// Reads --duplicate, accepting either the Chinese mode names or their English words. On a refused
// value the options are left as they were, and error quotes the value.
bool readDuplicateMode(const QString &mode, DownloadOptions &options, QString &error)
{
    // Matching is exact and case-sensitive, so "Skip" or " skip" is refused rather than read as
    // skip.
    if (mode == u"跳过" || mode == u"skip")
        options.duplicateMode = DuplicateMode::Skip;
    else if (mode == u"覆盖" || mode == u"overwrite")
        options.duplicateMode = DuplicateMode::Overwrite;
    else if (mode == u"重命名" || mode == u"rename")
        options.duplicateMode = DuplicateMode::Rename;
    else {
        error = QStringLiteral("--duplicate wants 跳过, 覆盖 or 重命名, not \"%1\"").arg(QuotedExcerpt(mode));
        return false;
    }
    return true;
}

// A petabyte is more than any document; beyond it a size no longer counts
// in bytes.
constexpr double kMostMB = 1e9;

// Parses --max-size as a double, so fractions such as "0.5" are accepted. Any value from 0 to
// kMostMB is taken; anything else, or text that is no number, is refused with a message naming the
// range.
bool readMaxSize(const QString &value, DownloadOptions &options, QString &error)
{
    bool ok = false;
    const double mb = value.toDouble(&ok);
    // The negated comparisons also refuse a value that parses as NaN, since every comparison with
    // NaN is false; infinity fails the upper bound.
    if (!ok || !(mb >= 0) || !(mb <= kMostMB)) {
        error = QStringLiteral("--max-size wants a number of megabytes from 0 (no maximum) to %1, not \"%2\"")
                    .arg(kMostMB, 0, 'f', 0)
                    .arg(QuotedExcerpt(value));
        return false;
    }
    // Both 0 and -0 pass the range check, but neither is greater than 0, so both become
    // kNoMaximumMB. "2.5" is kept as 2.5 megabytes.
    options.maxFileSizeMB = mb > 0 ? mb : kNoMaximumMB; // -0 as well
    return true;
}

// A host name holds no line breaks, other controls, invisible format
// characters (bidi overrides among them) or spaces: such a value would reach
// the proxy's request line or hide what it names.
bool proxyHostReadable(const QString &host)
{
    // A host that is empty once TrimSpaces has run, such as "  ", names nothing and is refused
    // before its characters are looked at.
    if (TrimSpaces(host).isEmpty())
        return false;
    // Working on UCS-4 code points judges a surrogate pair as one character, so format characters
    // outside the basic plane are caught too.
    const QList<uint> codePoints = host.toUcs4();
    // True only when no code point is a control, a format character or a space of any kind.
    return std::none_of(codePoints.begin(), codePoints.end(), [](uint u) {
        const QChar::Category category = QChar::category(char32_t(u));
        return category == QChar::Other_Control || category == QChar::Other_Format || QChar::isSpace(char32_t(u));
    });
}

// Reads --proxy as HOST:PORT, splitting at the last colon. For "myproxy:3128" the host is
// "myproxy" and the port is 3128. Nothing is written to the options unless the whole value is
// accepted.
bool readProxy(const QString &value, DownloadOptions &options, QString &error)
{
    // Splitting at the last colon keeps any earlier colons in the host part, so a bracketed IPv6
    // host keeps its colons.
    const qsizetype colon = value.lastIndexOf(u':');
    bool ok = false;
    // colon > 0 requires at least one character of host. With no colon (-1), or a colon first
    // (":3128"), port stays 0 and ok stays false, so the value is refused.
    const int port = colon > 0 ? value.mid(colon + 1).toInt(&ok) : 0;
    // When ok is false, short-circuiting skips proxyHostReadable, so value.left is never called
    // with the -1 of a missing colon.
    if (!ok || port < 1 || port > 65535 || !proxyHostReadable(value.left(colon))) {
        error = QStringLiteral("--proxy wants HOST:PORT, not \"%1\"").arg(QuotedExcerpt(value));
        return false;
    }
    options.proxyEnabled = true;
    options.proxyUrl = value.left(colon);
    // The port is stored as the number read back into text, so "03128" is kept as "3128".
    options.proxyPort = QString::number(port);
    return true;
}

// Sets job.folder from --folder, or the current folder without it. A folder that does not exist
// yet is accepted; only an existing path that is not a folder, or an empty --folder value, is
// refused.
bool readFolder(const CommandLine &line, DownloadJob &job, QString &error)
{
    const QString name = QStringLiteral("folder");
    const QString base = line.isSet(name) ? line.value(name) : QDir::currentPath();
    if (base.isEmpty()) {
        error = QStringLiteral("--folder wants a folder");
        return false;
    }
    const QString absolute = AbsoluteFilePath(base);
    const QFileInfo info(absolute);
    // Only an existing non-folder is refused here; whether a missing folder can be created is not
    // checked.
    if (info.exists() && !info.isDir()) {
        error = QStringLiteral("--folder \"%1\" is not a folder").arg(QuotedExcerpt(base));
        return false;
    }
    // The folder is kept absolute and ends with a slash.
    job.folder = WithTrailingSlash(absolute);
    return true;
}

// The stored "文件最大值", read as the download window reads it (a text
// that is no number gives the default). A maximum of 0 or less, or past
// counting, is none.
void readStoredMaxSize(DownloadJob &job)
{
    // The same settings object the download window uses; loading first makes the value read below
    // the stored one.
    DownloadSettings &settings = DownloadSettings::instance();
    settings.loadMaxFileSizeMB();
    const double mb = settings.maxFileSizeMB();
    // A stored 20 gives 20 MB; a stored 0, -5, NaN or a value past kMostMB gives no maximum.
    job.options.maxFileSizeMB = mb > 0 && mb <= kMostMB ? mb : kNoMaximumMB;
    // The origin depends only on whether the key exists. A key that holds text that is no number
    // still counts as Setting, although its value is the default.
    job.maxSizeOrigin = SettingsStore::instance().contains(QStringLiteral("设置"), QStringLiteral("文件最大值"))
        ? MaxSizeOrigin::Setting
        : MaxSizeOrigin::Default;
}

} // namespace

// Fills job and common from args. It returns false with a message in error at the first bad value,
// and by then job may already hold some fields. After help or version it returns true without
// checking the rest.
bool parseDownloadJob(const QStringList &args, DownloadJob &job, CommonOptions &common, QString &error)
{
    // The common options come first, then this command's own. Each entry gives the long name, its
    // short letters ("dP" gives both -d and -P, as the help shows) and the value's placeholder; an
    // empty placeholder marks a flag.
    QList<CliOption> known = CommonCliOptions();
    known += {
        {QStringLiteral("list"), QStringLiteral("l"), QStringLiteral("FILE")},
        {QStringLiteral("folder"), QStringLiteral("dP"), QStringLiteral("DIR")},
        {QStringLiteral("output"), QStringLiteral("o"), QStringLiteral("NAME")},
        {QStringLiteral("method"), QString(), QStringLiteral("1|2")},
        {QStringLiteral("threads"), QStringLiteral("j"), QStringLiteral("N")},
        {QStringLiteral("interval"), QString(), QStringLiteral("S")},
        {QStringLiteral("retries"), QString(), QStringLiteral("N")},
        {QStringLiteral("duplicate"), QString(), QStringLiteral("MODE")},
        {QStringLiteral("continue"), QStringLiteral("c"), QString()},
        {QStringLiteral("max-size"), QString(), QStringLiteral("MB")},
        {QStringLiteral("timeout"), QString(), QStringLiteral("SECONDS")},
        {QStringLiteral("proxy"), QString(), QStringLiteral("HOST:PORT")},
        {QStringLiteral("referrer"), QString(), QStringLiteral("URL")},
        {QStringLiteral("cookies"), QString(), QStringLiteral("FILE")},
    };
    CommandLine line(known);
    // A parse error and a bad common option both end here, before any of this command's own values
    // are looked at.
    if (!line.parse(args, error) || !readCommonOptions(line, common, error))
        return false;
    // Returning here means help or version succeeds even when the other arguments are bad, such as
    // a positional that is not an address.
    if (common.help || common.version)
        return true;

    // Each positional argument must be an http or https address. The first one that is not stops
    // the parse, and the accepted ones keep their order as rows after the list's.
    for (const QString &address : line.positional()) {
        if (!IsListAddress(address)) {
            error = QStringLiteral("an ADDRESS wants an http or https address, not \"%1\"").arg(QuotedExcerpt(address));
            return false;
        }
        job.addresses << address;
    }

    DownloadOptions &options = job.options;
    // The User-Agent comes from the common options, so both methods send the same one.
    options.userAgent = common.userAgent;
    // The interval default is written before the reads below, which start from the values already
    // in place.
    options.intervalSeconds = kDefaultIntervalSeconds;
    // The method goes through an int so it can be read like the other numbers; it becomes a
    // DownloadMethod again only after every read has succeeded.
    int method = int(options.method);
    // The reads run in this order, each with its allowed range (method 1–2, threads 1–6, interval
    // 0–600, retries 0–100, timeout 1–3600). The first out-of-range or non-numeric value stops the
    // parse with that option's message.
    if (!line.readWholeNumber(QStringLiteral("method"), 1, 2, method, error)
        || !line.readWholeNumber(QStringLiteral("threads"), 1, 6, options.threadCount, error)
        || !line.readWholeNumber(QStringLiteral("interval"), 0, 600, options.intervalSeconds, error)
        || !line.readWholeNumber(QStringLiteral("retries"), 0, 100, job.retries, error)
        || !line.readWholeNumber(QStringLiteral("timeout"), 1, 3600, options.timeLimitSeconds, error))
        return false;
    options.method = DownloadMethod(method);
    if (line.isSet(QStringLiteral("duplicate"))
        && !readDuplicateMode(line.value(QStringLiteral("duplicate")), options, error))
        return false;
    // Cut transfers always go on from where they stopped; --continue adds
    // that the documents already there are kept as they are.
    if (line.isSet(QStringLiteral("continue"))) {
        // Only an explicit --duplicate other than skip conflicts. "--continue --duplicate 跳过" and
        // "--continue --duplicate skip" both pass, because both already mean Skip.
        if (line.isSet(QStringLiteral("duplicate")) && options.duplicateMode != DuplicateMode::Skip) {
            error = QStringLiteral("--continue skips the documents already there; it excludes --duplicate %1")
                        .arg(QuotedExcerpt(line.value(QStringLiteral("duplicate"))));
            return false;
        }
        // Without --duplicate, --continue sets Skip.
        options.duplicateMode = DuplicateMode::Skip;
    }
    // Called even when --max-size is given, so the option read next overwrites both the value and
    // its origin.
    readStoredMaxSize(job);
    if (line.isSet(QStringLiteral("max-size"))) {
        if (!readMaxSize(line.value(QStringLiteral("max-size")), options, error))
            return false;
        // The origin becomes Option only after the value has been accepted.
        job.maxSizeOrigin = MaxSizeOrigin::Option;
    }
    if (line.isSet(QStringLiteral("proxy")) && !readProxy(line.value(QStringLiteral("proxy")), options, error))
        return false;
    if (line.isSet(QStringLiteral("referrer"))) {
        job.referrer = line.value(QStringLiteral("referrer"));
        // job.referrer is assigned before the check, so after a refused referrer it holds the bad
        // value; the false return tells the caller not to use the job.
        if (!IsListAddress(job.referrer)) {
            error = QStringLiteral("--referrer wants an http or https address, not \"%1\"")
                        .arg(QuotedExcerpt(job.referrer));
            return false;
        }
    }
    if (line.isSet(QStringLiteral("output"))) {
        job.outputName = line.value(QStringLiteral("output"));
        // -o needs exactly one address and no --list, since it names a single file. "-o a.pdf URL1
        // URL2" is refused, and so is "-o a.pdf --list f URL".
        if (job.addresses.size() != 1 || line.isSet(QStringLiteral("list"))) {
            error = QStringLiteral("-o names the file of a single ADDRESS, given without --list");
            return false;
        }
        // The name must have no slash and no character that SanitizeFileName would change. It also
        // may not start with a dot, which refuses ".", ".." and hidden names like those of the
        // partial files.
        if (job.outputName.contains(u'/') || SanitizeFileName(job.outputName) != job.outputName
            || job.outputName.startsWith(u'.')) {
            error = QStringLiteral("-o wants a file name (--folder names the folder), not \"%1\"")
                        .arg(QuotedExcerpt(job.outputName));
            return false;
        }
    }
    // Standard input is the list unless addresses alone were given.
    if (line.isSet(QStringLiteral("list")))
        job.listPath = line.value(QStringLiteral("list"));
    else if (job.addresses.isEmpty())
        job.listPath = QStringLiteral("-");
    if (line.isSet(QStringLiteral("cookies"))) {
        job.cookiesPath = line.value(QStringLiteral("cookies"));
        // Only an empty --cookies value is refused here; whether the file exists or can be read is
        // not checked.
        if (job.cookiesPath.isEmpty()) {
            error = QStringLiteral("--cookies wants a file");
            return false;
        }
    }
    // The folder is checked last, and its result is the result of the whole parse.
    return readFolder(line, job, error);
}
