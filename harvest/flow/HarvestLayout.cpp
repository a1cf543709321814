// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/HarvestLayout.h"

#include <algorithm>

// Width and height are first raised to their minimums, so a window 6000 twips wide is laid out as
// if it were 9000 wide.
HarvestLayoutResult LayoutHarvestWindow(const HarvestLayoutInput &in)
{
    const int width = std::max(in.window.width(), kHarvestMinWidthTwips);
    const int height = std::max(in.window.height(), kHarvestMinHeightTwips);

    int top = in.splitterTop;
    // Example: with height 9000, a bar at 8500 lies past 9000 − 1200 = 7800, so top becomes 9000 ×
    // 4 / 5 = 7200; a bar above browserPaneTop snaps the same way.
    if (top > height - 1200 || top < in.browserPaneTop)
        top = height * 4 / 5;

    HarvestLayoutResult out;
    out.splitter = QRect(20, top, std::max(0, width - 300), in.splitterHeight);
    out.browserPane =
        QRect(out.splitter.left(), in.browserPaneTop, out.splitter.width(), std::max(0, top - in.browserPaneTop));
    // The list pane takes what is left below the bar after the status bar and the 870-twip frame
    // allowance; a negative result clamps to zero height.
    const int listPaneHeight = height - in.statusBarHeight - top - in.splitterHeight - kHarvestFrameAllowanceTwips;
    out.listPane =
        QRect(out.splitter.left(), top + in.splitterHeight, out.splitter.width(), std::max(0, listPaneHeight));
    out.browser = QRect(20, 0, std::max(0, out.browserPane.width() - 40), std::max(0, out.browserPane.height() - 20));
    out.list = QRect(in.listOrigin,
                     QSize(std::max(0, out.listPane.width() - in.listOrigin.x() - 50),
                           std::max(0, out.listPane.height() - in.listOrigin.y() - 50)));
    // The position is relative to the list pane and centres the panel there; a panel larger than
    // the pane gets a negative offset.
    out.progressPanel = QRect(QPoint((out.listPane.width() - in.progressPanel.width()) / 2,
                                     (out.listPane.height() - in.progressPanel.height()) / 2),
                              in.progressPanel);
    return out;
}
