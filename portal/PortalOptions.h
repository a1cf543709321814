// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Command line of the sample portal. main() parses it once; every route reads the
// resulting values, so the whole server is a function of these options.
#include <cstdint>
#include <string>
#include <vector>

// How result pages come and go: as plain pages, each page filling its list by script
// after the load, or by script that swaps the list in place (with or without
// history.pushState, after the list came or at the click) when a paging link is clicked;
// or in the ways of portal/LivePaging.h: batches added when the list is scrolled to its end
// or on "加载更多", a pager of buttons, results in two bursts, a pager stuck on page 1's
// results, the list in a frame.
enum class PagingMode { Navigate, Late, Script, PushState, PushFirst, Scroll, More, Button, Bursts, Stuck, Frame };

struct PortalOptions final {
    std::string host = "127.0.0.1";
    int port = 0;
    std::uint64_t seed = 1;
    int results = 45;
    int perPage = 20;
    int throttlePages = 0; // 0: no verification page ever
    int throttleSeconds = 0;
    bool requireLogin = false;
    PagingMode paging = PagingMode::Navigate;
    int answerMs = 1500;         // the late fill's wait, or the script paging's answer time
    bool deadLastLink = false;   // the last page shows a disabled "下一页" leading nowhere
    bool otherSiteFrame = false; // --paging frame: the frame comes from the portal's other host name
    std::string versionText = "1.1.731";
    bool verbose = false;
    bool exitWithParent = false; // end when the process that started the portal ends
};

// What the command line asks for besides the options.
enum class PortalCommand { Serve, Help, Version };

// Parses argv into options. Returns false with a one-line message in error for a bad command
// line; command tells --help and --version from a server run.
bool ParsePortalOptions(const std::vector<std::string> &args, PortalOptions &options, std::string &error,
                        PortalCommand &command);

const char *PortalUsage();
