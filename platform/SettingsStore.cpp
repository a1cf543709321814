// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SettingsStore.h"

#include "platform/OwnFiles.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

// A settings file larger than this was not written by the program.
constexpr qint64 kMaxSettingsBytes = 4 * 1024 * 1024;

// The settings file is one of the program's own files: a link (other than
// one OwnLinkTarget follows), a fifo, a hard link, another user's file or a
// huge file under its name is moved aside before Qt reads it, so that
// neither the read nor the next write (which Qt makes through whatever a
// link points to) reaches elsewhere.
void setAsideForeignFile(const QString &file)
{
    // Qt's lock beside the file: a fifo or a link there would hold up or
    // redirect the next save.
    const QString lock = file + QStringLiteral(".lock");
    const OwnFileFault lockFault = CheckOwnFile(lock);
    if (lockFault != OwnFileFault::None && lockFault != OwnFileFault::Missing && lockFault != OwnFileFault::Failed)
        QFile::remove(lock);

    OwnFileFault fault = CheckOwnFile(file);
    if (fault == OwnFileFault::None) {
        const OwnFile opened = OwnFile::open(file, OwnFile::Read);
        fault = opened.isOpen() && opened.size() > kMaxSettingsBytes ? OwnFileFault::TooLarge : opened.fault();
    }
    if (fault == OwnFileFault::None || fault == OwnFileFault::Missing || fault == OwnFileFault::Failed)
        return;
    const QString aside = file + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (!QFile::rename(file, aside))
        QFile::remove(file);
    qWarning("litharvest: the settings file %s was %s; it was moved aside", qPrintable(file), OwnFileFaultName(fault));
}

std::unique_ptr<SettingsStore> &globalStore()
{
    static std::unique_ptr<SettingsStore> store;
    return store;
}

// Sections and keys are Chinese words; QSettings would percent-escape them in
// INI files, which is harmless, but a "/" inside a key would open a group.
QString path(const QString &section, const QString &key)
{
    QString s = section;
    QString k = key;
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    k.replace(QLatin1Char('/'), QLatin1Char('_'));
    return s + QLatin1Char('/') + k;
}
} // namespace

QString SettingsStore::applicationTitle()
{
    return QStringLiteral("文献采集下载器");
}

SettingsStore &SettingsStore::instance()
{
    auto &store = globalStore();
    if (!store)
        store = std::make_unique<SettingsStore>();
    return *store;
}

void SettingsStore::useFile(const QString &iniPath)
{
    globalStore() = std::make_unique<SettingsStore>(iniPath);
}

SettingsStore::SettingsStore(const QString &iniPath)
{
    // Where Qt keeps the native settings, looked at before Qt opens it.
    const QString file = iniPath.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/litharvest/") + applicationTitle() + QStringLiteral(".conf")
                                           : iniPath;
    // A link of the user's own to a settings file of the user's own (a
    // dotfile manager's) is followed: the file it leads to is read and
    // written, and the link stays. Any other link is set aside below.
    const QString linked = OwnLinkTarget(file);
    if (!linked.isEmpty()) {
        setAsideForeignFile(linked);
        m_settings = std::make_unique<QSettings>(linked, QSettings::IniFormat);
        return;
    }
    setAsideForeignFile(file);
    if (iniPath.isEmpty())
        m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QStringLiteral("litharvest"), applicationTitle());
    else
        m_settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

SettingsStore::~SettingsStore()
{
    // The last save happens as the settings go.
    if (m_settings)
        setAsideForeignFile(m_settings->fileName());
}

QString SettingsStore::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QVariant v = m_settings->value(path(section, key));
    if (!v.isValid())
        return defaultValue;
    return v.toString();
}

void SettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    // Looked at again before each change: Qt saves soon after, through
    // whatever stands under the name by then.
    setAsideForeignFile(m_settings->fileName());
    m_settings->setValue(path(section, key), value);
}

bool SettingsStore::contains(const QString &section, const QString &key) const
{
    return m_settings->contains(path(section, key));
}

void SettingsStore::remove(const QString &section, const QString &key)
{
    setAsideForeignFile(m_settings->fileName());
    m_settings->remove(path(section, key));
}

void SettingsStore::sync()
{
    setAsideForeignFile(m_settings->fileName());
    m_settings->sync();
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}
