// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "litharvest --harvest ADDRESS": the harvesting window's add-all run
// without the window. The address opens in a browser page of the shared
// profile (its sign-in included), the run harvests it and its next pages
// with the window's own classes, and the items come out on standard output
// as the lines of "litharvest-cli harvest", for "litharvest-cli download".
// How the run ended goes to standard error. Ctrl-C, SIGTERM and SIGHUP stop
// the run as the window's stop button does, and what it took is printed.
// The caller makes the application object (offscreen) and runs nothing else
// meanwhile.
#include <QString>
#include <QUrl>

struct HeadlessHarvestJob {
    QUrl address;
    int pages = 0;        // the most result pages to take; 0: all
    int delaySeconds = 0; // "限速延时" between pages
    bool details = false; // read each item's detail page for its reference ("采集题录信息")
    QString metadataFile; // where the items' CSL-JSON records go; empty: nowhere
};

// Runs the job on the application's event loop; the exit status: 0 the run
// reached the last page, the pages asked for or the portal's no-results
// notice, 1 it ended early (stopped, the page did not open, a page never
// filled, took more than 60 seconds or did not change at a click), 3 the
// portal showed its verification page (also when a detail page did: the
// items are printed, the later details not read).
int RunHeadlessHarvest(const HeadlessHarvestJob &job);
