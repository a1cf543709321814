// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "litharvest --harvest ADDRESS": the harvesting window's add-all run
// without the window. The address opens in a browser page of the shared
// profile (its sign-in included), the run harvests it and its next pages
// with the window's own classes, and the items come out on standard output
// as the lines of "litharvest-cli harvest", for "litharvest-cli download".
// How the run ended goes to standard error. Ctrl-C, SIGTERM and SIGHUP stop
// the run as the window's stop button does, within a second or two also
// when the browser engine's processes were stopped with it, and what it
// took is printed. The caller makes the application object (offscreen) and
// runs nothing else meanwhile.
#include <QString>
#include <QUrl>

// The most result pages a run takes without --pages: a portal that always
// shows one more page (or a next-page link that never dies) cannot keep a
// script's harvest running for ever.
inline constexpr int kDefaultHarvestPages = 500;
// The most the browser engine's page may hold in JavaScript objects, in
// megabytes: a page script that allocates without end ends the page's
// process, and the run says so, before it takes the machine's memory.
inline constexpr int kHarvestScriptHeapMB = 1024;

struct HeadlessHarvestJob {
    QUrl address;
    int pages = 0;        // the most result pages to take; 0: kDefaultHarvestPages
    int delaySeconds = 0; // "限速延时" after every page
    bool details = false; // read each item's detail page for its reference ("采集题录信息")
    QString metadataFile; // where the items' CSL-JSON records go; empty: nowhere
};

// Keeps the browser engine's start-up messages (sandbox, graphics, the
// engine's own log lines) off standard error: from here on standard error
// goes nowhere, and the run's own lines go to where it went before. Call
// before the application object is made, unless --verbose was given.
void QuietEngineOutput();

// Runs the job on the application's event loop; the exit status: 0 the run
// reached the last page, the pages asked for or the portal's no-results
// notice, 1 it ended early or cannot tell that the last page was reached
// (stopped, the page did not open, no next page found, a page never filled,
// took more than 60 seconds, did not change at a click, kept changing, was
// nested too deep, the portal repeated itself, the page limit without
// --pages, the page's process ended), 3 the portal showed its verification
// page (also when a detail page did: the items are printed, the later
// details not read).
int RunHeadlessHarvest(const HeadlessHarvestJob &job);
