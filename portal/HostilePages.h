// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Result pages under /hostile/ that a harvest run in the browser engine must survive and
// name: a result list nested deeper than any result page (deep.html, nested by its script), a page whose script
// allocates memory without end once its results are on show (hungry.html), and a result
// page of N megabytes (huge.html?mb=N, generated as it is sent). Each holds one result, so
// a run that reads it takes "深层条目" / "贪婪条目" / "巨型条目 1".
namespace httplib {
class Server;
}

void RegisterHostilePages(httplib::Server &server);
