// SPDX-License-Identifier: GPL-3.0-or-later
#include "portal/PortalOptions.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Accepts only text that strtoll consumes completely as a base-10 number within [min, max], and
// leaves value untouched on failure; for example "70000" for --port fails on the 65535 limit, and
// "12x" fails on the leftover x.
bool ParseNumber(const std::string &text, long long min, long long max, long long &value)
{
    // This is checked first because strtoll on an empty string returns 0 with end at the
    // terminator, which the later test would pass as zero.
    if (text.empty())
        return false;
    char *end = nullptr;
    // errno is cleared so that a value left from an earlier call does not fail a good number;
    // strtoll sets ERANGE when the text overflows long long.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // strtoll skips leading whitespace and accepts a sign, so " 5" and "+5" pass; -1 parses but
    // fails min for every option here, since all of them use min 0 or 1.
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max)
        return false;
    value = parsed;
    return true;
}

} // namespace

// The ranges it states for --results, --per-page and --answer-ms match the limits that
// ParsePortalOptions passes to numberOption.
const char *PortalUsage()
{
    return "usage: litharvest-portal [--host 127.0.0.1] [--port N] [--seed S] [--results N]\n"
           "                         [--per-page N] [--throttle PAGES/SECONDS] [--require-login]\n"
           "                         [--paging MODE] [--answer-ms MS] [--dead-last-link]\n"
           "                         [--other-site-frame]\n"
           "                         [--version-text X.Y.Z] [--verbose] [--exit-with-parent]\n"
           "       litharvest-portal --help | --version\n"
           "\n"
           "A loopback stand-in for the literature portal, serving search result pages,\n"
           "documents and sign-in pages generated from the seed.\n"
           "\n"
           "  --host ADDRESS       address to listen on (default 127.0.0.1)\n"
           "  --port N             port, 0 picks a free one (default 0)\n"
           "  --seed S             seed of every title, kind and document (default 1)\n"
           "  --results N          results of every search, 0 to 100000 (default 45)\n"
           "  --per-page N         results per result page, 1 to 1000 (default 20)\n"
           "  --throttle P/S       at most P result pages per S seconds, then the\n"
           "                       verification notice (default off)\n"
           "  --require-login      every document needs the session cookie\n"
           "  --paging MODE        how result pages come (default navigate):\n"
           "                         navigate   every page is a plain page with its results\n"
           "                         late       every page fills its empty result list by\n"
           "                                    script --answer-ms after it has loaded\n"
           "                         script     paging links swap the result list in place\n"
           "                                    (no navigation); the list part is answered\n"
           "                                    after --answer-ms\n"
           "                         pushstate  as script, and the address follows the page\n"
           "                                    through history.pushState\n"
           "                         pushfirst  as pushstate, but the address is pushed at\n"
           "                                    the click, before the list part is answered\n"
           "                         scroll     one page and no pager: the next page's results\n"
           "                                    are added below when the list is scrolled to\n"
           "                                    its end, answered after --answer-ms\n"
           "                         more       as scroll, on a \"加载更多\" link after the list\n"
           "                         button     \"下一页\" is a <button> or an element with a\n"
           "                                    click handler, not a link (navigation)\n"
           "                         bursts     half of each page's results come with it, the\n"
           "                                    rest on a request answered after --answer-ms\n"
           "                         stuck      every page repeats page 1's results, and\n"
           "                                    \"下一页\" never ends (navigation)\n"
           "                         frame      the result list and pager are in an <iframe>\n"
           "  --answer-ms MS       the wait of late and script paging, 0 to 120000\n"
           "                       (default 1500)\n"
           "  --dead-last-link     the last page shows a disabled \"下一页\" leading nowhere\n"
           "                       (<a class=\"disabled\" href=\"javascript:void(0)\">)\n"
           "  --other-site-frame   with --paging frame: the frame comes from the portal's\n"
           "                       other host name (localhost or 127.0.0.1), another site\n"
           "  --version-text TEXT  answer of version.txt and newver.txt (default 1.1.731)\n"
           "  --verbose            one log line per request on standard error\n"
           "  --exit-with-parent   end when the process that started the portal ends\n"
           "  -h, --help           show this help and exit\n"
           "  --version            show the program version and exit\n"
           "\n"
           "Prints its base address on the first line of standard output once it listens;\n"
           "SIGINT or SIGTERM stop it. Exit status: 0 stopped, 1 cannot listen (port in\n"
           "use), 2 bad command line.\n";
}

// Walks args once, left to right, and writes each recognised option into options; a repeated
// option overwrites the earlier value, and the first error stops the walk with options partly
// filled. command is set to Serve up front, so a true return without --help or --version means
// serve.
bool ParsePortalOptions(const std::vector<std::string> &args, PortalOptions &options, std::string &error,
                        PortalCommand &command)
{
    command = PortalCommand::Serve;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Takes the next argument as this option's value and advances i past it, so the loop does
        // not read it as an option; a value that begins with '-' is still taken, so "--host
        // --port" sets host to "--port".
        auto needValue = [&](std::string &value) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        // Combines needValue with ParseNumber; the error quotes both the option and the text, e.g.
        // "bad value for --per-page: 0".
        auto numberOption = [&](long long min, long long max, long long &value) {
            std::string text;
            if (!needValue(text))
                return false;
            if (!ParseNumber(text, min, max, value)) {
                error = "bad value for " + arg + ": " + text;
                return false;
            }
            return true;
        };

        long long number = 0;
        // Help and version return at once, so arguments after them are not checked: "--help
        // --bogus" succeeds, while "--bogus --help" fails on --bogus first.
        if (arg == "--help" || arg == "-h") {
            command = PortalCommand::Help;
            return true;
        } else if (arg == "--version") {
            command = PortalCommand::Version;
            return true;
        } else if (arg == "--host") {
            if (!needValue(options.host))
                return false;
        } else if (arg == "--port") {
            if (!numberOption(0, 65535, number))
                return false;
            // The narrowing casts here and below keep the value unchanged because each value has
            // already passed its range check.
            options.port = int(number);
        } else if (arg == "--seed") {
            // Seeds run from 0 to 2^62, which fits in long long, before they are stored unsigned.
            if (!numberOption(0, (1LL << 62), number))
                return false;
            options.seed = std::uint64_t(number);
        } else if (arg == "--results") {
            if (!numberOption(0, 100000, number))
                return false;
            options.results = int(number);
        } else if (arg == "--per-page") {
            if (!numberOption(1, 1000, number))
                return false;
            options.perPage = int(number);
        } else if (arg == "--throttle") {
            std::string text;
            if (!needValue(text))
                return false;
            // PAGES/SECONDS splits at the first slash: "20/60" gives 20 pages per 60 seconds; "20"
            // has no slash, "/60" has an empty count that ParseNumber rejects, and "20/60/5" fails
            // because "60/5" has text after the number.
            const auto slash = text.find('/');
            long long pages = 0;
            long long seconds = 0;
            if (slash == std::string::npos || !ParseNumber(text.substr(0, slash), 1, 1000000, pages)
                || !ParseNumber(text.substr(slash + 1), 1, 86400, seconds)) {
                error = "bad value for --throttle (want PAGES/SECONDS): " + text;
                return false;
            }
            // Both values are at least 1 here, so a parsed --throttle always enables the limit;
            // the 0 pages that admit() treats as no limit comes only from leaving the option out.
            options.throttlePages = int(pages);
            options.throttleSeconds = int(seconds);
        } else if (arg == "--paging") {
            std::string mode;
            if (!needValue(mode))
                return false;
            // Mode names are matched exactly, case and all; each maps to the PagingMode enumerator
            // of the same name.
            if (mode == "navigate")
                options.paging = PagingMode::Navigate;
            else if (mode == "late")
                options.paging = PagingMode::Late;
            else if (mode == "script")
                options.paging = PagingMode::Script;
            else if (mode == "pushstate")
                options.paging = PagingMode::PushState;
            else if (mode == "pushfirst")
                options.paging = PagingMode::PushFirst;
            else if (mode == "scroll")
                options.paging = PagingMode::Scroll;
            else if (mode == "more")
                options.paging = PagingMode::More;
            else if (mode == "button")
                options.paging = PagingMode::Button;
            else if (mode == "bursts")
                options.paging = PagingMode::Bursts;
            else if (mode == "stuck")
                options.paging = PagingMode::Stuck;
            else if (mode == "frame")
                options.paging = PagingMode::Frame;
            else {
                error = "bad value for --paging (want navigate, late, script, pushstate, pushfirst, scroll, more, "
                        "button, bursts, stuck or frame): "
                    + mode;
                return false;
            }
        } else if (arg == "--answer-ms") {
            if (!numberOption(0, 120000, number))
                return false;
            options.answerMs = int(number);
        } else if (arg == "--dead-last-link") {
            options.deadLastLink = true;
        } else if (arg == "--other-site-frame") {
            options.otherSiteFrame = true;
        } else if (arg == "--require-login") {
            options.requireLogin = true;
        } else if (arg == "--version-text") {
            if (!needValue(options.versionText))
                return false;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--exit-with-parent") {
            options.exitWithParent = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option '" + arg + "'";
            return false;
        } else {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    // An empty args list ends here and serves with the defaults.
    return true;
}
