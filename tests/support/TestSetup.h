// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One test's surroundings, made in one line and undone when it goes out of
// scope: the settings store over a fresh "settings.ini" in the given folder,
// the download settings read from it afresh, the lists' journals in a fresh
// folder "journals" beside it, scripted dialogs and, when
// asked, a manual clock as the program's clock. Hold it in a std::optional
// member, emplace it in init() and reset it in cleanup(), so that nothing a
// test stored, answered or advanced reaches the next one:
//
//     m_setup.emplace(m_dir.path(), TestSetup::ManualTime);
//     ...
//     m_setup.reset();
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedDialogs.h"

#include <QString>

#include <memory>

class TestSetup final {
public:
    enum Time { RealTime, ManualTime };

    explicit TestSetup(const QString &folder, Time time = RealTime);
    ~TestSetup();
    TestSetup(const TestSetup &) = delete;
    TestSetup &operator=(const TestSetup &) = delete;

    ScriptedDialogs &dialogs() { return m_dialogs; }
    // Only with ManualTime.
    ManualClock &clock() { return *m_clock; }
    QString settingsFile() const { return m_settingsFile; }

private:
    QString m_settingsFile;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<ManualClock> m_clock;
};
