// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/HarvestJob.h"

#include "app/cli/CliSupport.h"
#include "app/cli/CommandLine.h"
#include "common/Paths.h"
#include "common/TextCodec.h"
#include "harvest/core/PageSource.h"

#include <QUrl>

// The full --help text; the ranges it states (--timeout 1 to 3600, --delay 0 to 600) and the short
// forms -d and -P are the ones parseHarvestJob enforces below, so the two are changed together.
const char kHarvestHelp[] = "usage: litharvest-cli harvest [--base URL] [--ref URL] [--folder DIR] [--keep-spaces]\n"
                            "                              [--details [--delay SECONDS]] [--metadata FILE]\n"
                            "                              [--timeout SECONDS] [--user-agent TEXT]\n"
                            "                              [--quiet|--verbose] FILE|URL\n"
                            "\n"
                            "Extracts the results of a portal result page, a saved file or an http(s)\n"
                            "address, with the rules of the harvesting window, and prints the items the\n"
                            "analysis list would then hold (one per download address, in list order) as\n"
                            "lines for `litharvest-cli download --list -`:\n"
                            "    url TAB title TAB type TAB folder TAB referrer\n"
                            "A title loses its line breaks and other control characters as in the\n"
                            "window's hand-over (a tab becomes a space), so both name a document alike.\n"
                            "The url is percent-encoded as a browser sends it (a space, \"|\" or \"<\" in\n"
                            "a document path becomes %XX), so `download` reads it as this one address.\n"
                            "A tab, CR or LF inside another field is written as a space.\n"
                            "\n"
                            "  --base URL     the portal base address put in front of document paths.\n"
                            "                 Default: the configured portal address (the harvesting\n"
                            "                 window's \"门户网址\") when the page comes from its host,\n"
                            "                 else for an address its scheme://host:port/, for a file\n"
                            "                 the root of the address the page says it was saved from\n"
                            "                 (<base href> or a \"saved from url=\" comment), else of\n"
                            "                 --ref when that is http(s); else --base is needed.\n"
                            "  --ref URL      the address of the result page, written as each item's\n"
                            "                 referrer. Default: the address the page was finally\n"
                            "                 fetched from; for a file the http(s) address it says it\n"
                            "                 was saved from, else none (never a file:// address).\n"
                            "  -d, -P, --folder DIR\n"
                            "                 save folder of every item (made absolute, ends with \"/\");\n"
                            "                 default empty: chosen when the items are downloaded.\n"
                            "  --keep-spaces  keep the spaces inside titles (the window's\n"
                            "                 \"删除标题中的空格\" unticked); by default every ASCII and\n"
                            "                 full-width space is removed from titles.\n"
                            "  --details      also open each item's detail page (the page its title\n"
                            "                 links) and read the article's metadata from it: Highwire\n"
                            "                 citation_* tags, then JSON-LD, COinS, Dublin Core (the\n"
                            "                 window's \"采集题录信息\"). One page after another, each\n"
                            "                 after the pause --delay asks for; the portal's verification\n"
                            "                 page stops the reading (exit 3, the items already printed).\n"
                            "                 A detail page that gives its metadata only to its scripts\n"
                            "                 is told on standard error (`litharvest --harvest --details`\n"
                            "                 runs them).\n"
                            "  --delay SECONDS\n"
                            "                 the pause before each detail page (default 1, 0 to 600).\n"
                            "  --metadata FILE\n"
                            "                 write every item's reference record to FILE as CSL-JSON.\n"
                            "                 Every run also keeps the records, by address, beside the\n"
                            "                 record of fetched documents, where `litharvest-cli refs`\n"
                            "                 and the download window find them (none with the\n"
                            "                 window's \"保存下载列表\" unticked).\n"
                            "  --timeout SECONDS\n"
                            "                 an address's transfer fails after this many seconds\n"
                            "                 without data (default 60, from 1 to 3600).\n"
                            "  --user-agent TEXT\n"
                            "                 the User-Agent the fetch sends (default: the network\n"
                            "                 library's \"Mozilla/5.0\").\n"
                            "  -q, --quiet    say nothing on standard error but the errors.\n"
                            "  -v, --verbose  also the fetch's status line and the address it ended at\n"
                            "                 after redirects.\n"
                            "  -h, --help     show this help and exit.\n"
                            "  --version      show the program version and exit.\n"
                            "\n"
                            "A long option may also be written with one dash (-base URL), a short one\n"
                            "with its value attached (-d/tmp). Every option with a value may be given\n"
                            "once.\n"
                            "\n"
                            "A file is read in the charset its byte-order mark or meta tag declares\n"
                            "(UTF-8 when none; gbk/gb2312/gb18030 as GB18030); a page declared UTF-8\n"
                            "whose bytes are not UTF-8 is read as GB18030. A fetched page also honours\n"
                            "the charset of its Content-Type. A page, read or fetched, may hold at most\n"
                            "32 MB; a bigger one is refused (exit 1), and so is a page that nests its\n"
                            "elements more than 512 levels deep (a result page nests a few dozen).\n"
                            "An address is fetched through the proxy that http_proxy, https_proxy and\n"
                            "no_proxy name, if any.\n"
                            "\n"
                            "A fetched page whose result list holds no result block (empty, or only a\n"
                            "placeholder such as a loading note) and not the portal's notice that the\n"
                            "search found nothing, or whose scripts name the list, has its results\n"
                            "filled in by script, which this command does not run: it is refused\n"
                            "(exit 1), not taken for an empty page;\n"
                            "`litharvest --harvest URL` reads such pages in the browser engine.\n"
                            "\n"
                            "Exit status: 0 done (also when the page holds no results), 1 the page\n"
                            "could not be read or fetched whole (a transfer error, a time-out, a\n"
                            "redirect refused or not followed, a page over 32 MB or nested too deep,\n"
                            "an HTTP error, results left to the page's scripts), with the reason on\n"
                            "standard error, 2 bad options, 3 the page is the portal's verification\n"
                            "page (nothing is printed; with --details, a detail page that is the\n"
                            "verification page: the items are printed, the rest of their details not read).\n";

// Checks in a fixed order: parse errors, then --help, then --version, then the page argument, then
// each option's value. The first failure returns at once, so on anything but Ready `job` may be
// only partly filled and should not be used.
HarvestParse parseHarvestJob(const QStringList &args, HarvestJob &job, QString &error)
{
    // The shared options come first and the harvest ones are appended; each entry is a long name,
    // its short letters and a value placeholder, where an empty placeholder makes a plain flag.
    QList<CliOption> known = CommonCliOptions();
    known += {
        {QStringLiteral("base"), QString(), QStringLiteral("URL")},
        {QStringLiteral("ref"), QString(), QStringLiteral("URL")},
        {QStringLiteral("folder"), QStringLiteral("dP"), QStringLiteral("DIR")},
        {QStringLiteral("keep-spaces"), QString(), QString()},
        {QStringLiteral("timeout"), QString(), QStringLiteral("SECONDS")},
        {QStringLiteral("details"), QString(), QString()},
        {QStringLiteral("delay"), QString(), QStringLiteral("SECONDS")},
        {QStringLiteral("metadata"), QString(), QStringLiteral("FILE")},
    };
    CommandLine line(known);
    CommonOptions common;
    // A malformed command line or a bad shared option returns Usage before help or version are
    // looked at, so "--help --bogus" is a usage error rather than help.
    if (!line.parse(args, error) || !readCommonOptions(line, common, error))
        return HarvestParse::Usage;
    // Help wins over version when both are given, and both win over a missing or doubled page
    // argument.
    if (common.help)
        return HarvestParse::Help;
    if (common.version)
        return HarvestParse::Version;
    const QStringList pages = line.positional();
    // Exactly one FILE or URL: none is refused with a prompt, and two paths give "one page at a
    // time, got 2".
    if (pages.size() != 1) {
        error = pages.isEmpty() ? QStringLiteral("which page? give a FILE or URL")
                                : QStringLiteral("one page at a time, got %1").arg(pages.size());
        return HarvestParse::Usage;
    }

    job.page = pages.constFirst();
    job.userAgent = common.userAgent;
    // removeSpaces defaults to true and only the --keep-spaces flag turns it off.
    job.removeSpaces = !line.isSet(QStringLiteral("keep-spaces"));
    // The referrer is kept as typed, unchecked; empty leaves it to be derived from the page later.
    job.ref = line.value(QStringLiteral("ref"));
    // Only an explicit --base is checked here; without it job.base stays empty and is worked out
    // once the page is known.
    if (line.isSet(QStringLiteral("base"))) {
        const QUrl url(line.value(QStringLiteral("base")));
        if (PortalRootOf(url).isEmpty()) {
            error = QStringLiteral("--base wants an http or https address, not \"%1\"")
                        .arg(QuotedExcerpt(line.value(QStringLiteral("base"))));
            return HarvestParse::Usage;
        }
        job.base = url.toString(QUrl::FullyEncoded);
        if (!job.base.endsWith(u'/'))
            job.base += u'/';
    }
    // A value that is not a whole number from 1 to 3600 is a usage error with `error` filled in.
    if (!line.readWholeNumber(QStringLiteral("timeout"), 1, 3600, job.timeoutSeconds, error))
        return HarvestParse::Usage;
    // --delay is range-checked whether or not --details is given, so a bad delay is refused even
    // when no detail page would be read.
    job.details = line.isSet(QStringLiteral("details"));
    if (!line.readWholeNumber(QStringLiteral("delay"), 0, 600, job.delaySeconds, error))
        return HarvestParse::Usage;
    // An empty name means no CSL-JSON file is written.
    job.metadataFile = line.value(QStringLiteral("metadata"));
    const QString folder = line.value(QStringLiteral("folder"));
    // Without --folder the save folder stays empty and is chosen at download time; a relative
    // "out" becomes an absolute path ending in "/".
    if (!folder.isEmpty())
        job.folder = WithTrailingSlash(AbsoluteFilePath(folder));
    return HarvestParse::Ready;
}
