// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/PortalAddress.h"

#include "common/TextCodec.h"
#include "platform/DialogService.h"
#include "platform/SettingsStore.h"

#include <QUrl>

namespace {
// Section and keys shared by load() and 设置门户网址, so what the dialog stores is what the next start
// reads.
const QString kSection = QStringLiteral("fWebSearch");
const QString kKeyBase = QStringLiteral("门户网址");
const QString kKeyName = QStringLiteral("门户名称");
} // namespace

QString PortalAddress::defaultBase()
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(kDefaultPort);
}

QString PortalAddress::defaultName()
{
    return QStringLiteral("文献门户");
}

PortalAddress &PortalAddress::instance()
{
    // Built once, on the first call, so the store is read only then; later changes come through
    // overrideBase or 设置门户网址.
    static PortalAddress portal = [] {
        PortalAddress p;
        p.load();
        return p;
    }();
    return portal;
}

QString PortalAddress::normalizedBase(const QString &address)
{
    QString text = address.trimmed();
    if (text.isEmpty())
        return QString();
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("http://"));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return QString();
    // Query and fragment are dropped here, whereas checkedBase refuses an address that has them.
    QString base = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!base.endsWith(u'/'))
        base += u'/';
    return base;
}

QString PortalAddress::home() const
{
    return m_base.endsWith(u'/') ? m_base.left(m_base.size() - 1) : m_base;
}

void PortalAddress::load()
{
    SettingsStore &store = SettingsStore::instance();
    const QString base = normalizedBase(store.read(kSection, kKeyBase, defaultBase()));
    m_base = base.isEmpty() ? defaultBase() : base;
    const QString name = TrimSpaces(store.read(kSection, kKeyName, defaultName()));
    m_name = name.isEmpty() ? defaultName() : name;
}

bool PortalAddress::overrideBase(const QString &address)
{
    // An unusable address returns false before m_base is touched, so the stored or default base
    // stays in use.
    const QString base = normalizedBase(address);
    if (base.isEmpty())
        return false;
    m_base = base;
    return true;
}

QString PortalAddress::checkedBase(const QString &typed)
{
    // Unlike normalizedBase, no scheme is added here, so "example.org/" is refused and the user is
    // asked again.
    QString text = TrimSpaces(typed);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        || url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return QString();
    // A base address ends with "/"; one typed without it means the same.
    if (!text.endsWith(u'/'))
        text += u'/';
    return text;
}

bool PortalAddress::设置门户网址()
{
    const QString title = QStringLiteral("设置门户网址");
    // A refused address is asked for again, with what was typed, so it can
    // be mended instead of typed anew.
    QString shown = m_base;
    QString base;
    while (base.isEmpty()) {
        const std::optional<QString> typed =
            AskInput(QStringLiteral("请输入门户网址（以 http:// 或 https:// 开头，以“/”结尾）："), title, shown);
        if (!typed)
            return false;
        base = checkedBase(*typed);
        if (base.isEmpty()) {
            ShowError(QStringLiteral("门户网址无效：须以 http:// 或 https:// 开头、含主机名并以“/”结尾！"));
            shown = *typed;
        }
    }
    const std::optional<QString> typedName =
        AskInput(QStringLiteral("请输入门户名称（用于菜单“打开…首页”）："), title, m_name);
    if (!typedName)
        return false;
    const QString name = TrimSpaces(*typedName);
    // Nothing is assigned until both boxes are answered, so cancelling the name box after a valid
    // address keeps the old base and name and stores nothing.
    m_base = base;
    m_name = name.isEmpty() ? defaultName() : name;
    SettingsStore &store = SettingsStore::instance();
    store.write(kSection, kKeyBase, m_base);
    store.write(kSection, kKeyName, m_name);
    return true;
}
