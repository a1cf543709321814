// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/WindowLayout.h"

#include "common/TextCodec.h"
#include "common/ui/WindowRoutines.h"
#include "platform/SettingsStore.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const QString kKeyResolution = QStringLiteral("分辨率");
const QString kKeyTop = QStringLiteral("上");
const QString kKeyLeft = QStringLiteral("左");
const QString kKeyWidth = QStringLiteral("宽");
const QString kKeyHeight = QStringLiteral("高");
const QString kMaximisedMark = QStringLiteral("0*0");

// Twips as whole numbers; a text that is not a number is 0.
double readTwips(const QString &section, const QString &key, int defaultTwips)
{
    bool ok = false;
    const double v =
        TrimSpaces(SettingsStore::instance().read(section, key, QString::number(defaultTwips))).toDouble(&ok);
    return ok && std::isfinite(v) ? std::round(v) : 0.0;
}

int twipsToPixels(double twips)
{
    return int(std::lround(twips / kTwipsPerPixel));
}

void writeTwips(const QString &section, const QString &key, int pixels)
{
    SettingsStore::instance().write(section, key, QString::number(qint64(pixels) * kTwipsPerPixel));
}

} // namespace

void SaveWindowLayout(const QWidget &window)
{
    const QString section = window.objectName();
    SettingsStore &store = SettingsStore::instance();
    if (window.isMaximized()) {
        store.write(section, kKeyResolution, kMaximisedMark);
        return;
    }
    store.write(section, kKeyResolution, ScreenResolutionText());
    writeTwips(section, kKeyTop, window.y());
    writeTwips(section, kKeyLeft, window.x());
    writeTwips(section, kKeyWidth, window.width());
    writeTwips(section, kKeyHeight, window.height());
}

void RestoreWindowLayout(QWidget &window)
{
    const QString section = window.objectName();
    if (SettingsStore::instance().read(section, kKeyResolution, QStringLiteral("000")) != ScreenResolutionText()) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
        return;
    }
    const double top = std::max(0.0, readTwips(section, kKeyTop, 100));
    const double left = std::max(0.0, readTwips(section, kKeyLeft, 100));
    // Caps far beyond any screen keep a corrupted value from overflowing.
    const double maxTwips = 1e6;
    const double width = std::clamp(readTwips(section, kKeyWidth, 15000), 4000.0, maxTwips);
    const double height = std::clamp(readTwips(section, kKeyHeight, 10000), 3000.0, maxTwips);
    window.setWindowState(window.windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    window.move(twipsToPixels(std::min(left, maxTwips)), twipsToPixels(std::min(top, maxTwips)));
    window.resize(twipsToPixels(width), twipsToPixels(height));
}

void FitWindowToScreen(QWidget &window)
{
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QScreen *screen = window.screen();
    if (!screen)
        return;
    // The frame the window manager adds, once known; before the first show
    // a title bar's and a border's worth.
    QMargins frame(4, 30, 4, 4);
    if (window.testAttribute(Qt::WA_WState_Created) && window.frameGeometry() != window.geometry())
        frame = QMargins(window.geometry().left() - window.frameGeometry().left(),
                         window.geometry().top() - window.frameGeometry().top(),
                         window.frameGeometry().right() - window.geometry().right(),
                         window.frameGeometry().bottom() - window.geometry().bottom());
    const QRect area = screen->availableGeometry().marginsRemoved(frame);
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    const QSize size = window.size().boundedTo(area.size()).expandedTo(least);
    if (size != window.size())
        window.resize(size);
    // A window never placed is placed by the window manager, on the screen;
    // one placed (a remembered layout), or one that had to stay larger than
    // the area, is moved until its frame (whose corner pos() is) lies
    // inside, or starts at the area's corner.
    const bool tooLarge = size.width() > area.width() || size.height() > area.height();
    if (!window.testAttribute(Qt::WA_Moved) && !tooLarge)
        return;
    const auto within = [](int at, int low, int high) { return high < low ? low : std::clamp(at, low, high); };
    const QPoint corner(within(window.x(), area.left() - frame.left(), area.right() + 1 - size.width() - frame.left()),
                        within(window.y(), area.top() - frame.top(), area.bottom() + 1 - size.height() - frame.top()));
    if (corner != window.pos())
        window.move(corner);
}
