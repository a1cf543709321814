// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a benchmark with the embedded browser needs before its QApplication:
// no screen, no GPU, and, as root, Chromium's sandbox switched off (it
// refuses to start as root otherwise). Settings given from outside win.
#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

inline void PrepareHeadlessBrowser()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
