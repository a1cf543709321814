// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestSetup.h"

#include "download/core/DownloadSettings.h"
#include "download/core/ListJournal.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

TestSetup::TestSetup(const QString &folder, Time time)
    : m_settingsFile(QDir(folder).filePath(QStringLiteral("settings.ini")))
{
    // Test mode points QStandardPaths at test locations, apart from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    // Removed first so nothing from an earlier run in the same folder is read back.
    QFile::remove(m_settingsFile);
    SettingsStore::useFile(m_settingsFile);
    DownloadSettings::instance().reset();
    QDir journals(QDir(folder).filePath(QStringLiteral("journals")));
    // Emptied so each setup starts with no journals.
    journals.removeRecursively();
    ListJournal::useFolder(journals.path());
    if (time == ManualTime) {
        m_clock = std::make_unique<ManualClock>();
        Clock::setInstance(m_clock.get());
    }
}

TestSetup::~TestSetup()
{
    // Only a setup that installed its clock takes it back, before m_clock is destroyed.
    if (m_clock)
        Clock::setInstance(nullptr);
    DownloadSettings::instance().reset();
    SettingsStore::useFile(QString());
    ListJournal::useFolder(QString());
}
