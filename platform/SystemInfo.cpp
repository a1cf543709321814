// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemInfo.h"

#include <QSysInfo>

namespace {

struct RunningSystem {
    QString bits;
    QString description;
};

const RunningSystem &runningSystem()
{
    // Filled in on the first call of SystemBits or OsDescription, then kept. C++ makes this static
    // initialisation safe across threads.
    static const RunningSystem system = [] {
        RunningSystem s;
        s.bits = SystemBitsFromMachine(QSysInfo::currentCpuArchitecture());
        // Without an os-release file Qt names the kernel instead of a
        // product; the product is then unknown.
        const bool named = QSysInfo::productType() != QLatin1String("unknown");
        s.description =
            OsDescriptionFrom(named ? QSysInfo::prettyProductName() : QString(),
                              named ? QSysInfo::productVersion() : QString(), QSysInfo::kernelVersion(), s.bits);
        return s;
    }();
    return system;
}

} // namespace

QString SystemBitsFromMachine(const QString &machine)
{
    const QString m = machine.trimmed().toLower();
    // "64" covers names such as x86_64, arm64 and riscv64. s390x holds no "64", so it is named on
    // its own. Anything else, an empty string included, gives "32".
    return m.contains(QStringLiteral("64")) || m == QStringLiteral("s390x") ? QStringLiteral("64")
                                                                            : QStringLiteral("32");
}

QString OsDescriptionFrom(const QString &productName, const QString &productVersion, const QString &kernelRelease,
                          const QString &bits)
{
    const QString product = productName.trimmed().isEmpty() ? QStringLiteral("Linux") : productName;
    // For example, ("", "unknown", "6.1.0", "64") gives "Linux 版本: (内部版本:6.1.0)[64位]".
    const QString release = productVersion == QLatin1String("unknown") ? QString() : productVersion;
    return product + QStringLiteral(" 版本:") + release + QStringLiteral(" (内部版本:") + kernelRelease
        + QStringLiteral(")[") + bits + QStringLiteral("位]");
}

const QString &SystemBits()
{
    return runningSystem().bits;
}

const QString &OsDescription()
{
    return runningSystem().description;
}
