// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/core/VersionRule.h"

#include "LitharvestVersion.h"

#include <QStringList>

QString ProgramVersionText()
{
    return QStringLiteral(LITHARVEST_VERSION);
}

std::optional<qint64> VersionValue(const QString &text)
{
    const QString answer = text.trimmed();
    // The length is checked after trimming, so "1.2.3\n" counts as 5 characters. At most 10
    // characters with two dots leaves each part at most 8 digits, which keeps the arithmetic well
    // inside qint64.
    if (answer.size() >= 11)
        return std::nullopt;
    const QStringList parts = answer.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    qint64 numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts.at(i);
        if (part.isEmpty())
            return std::nullopt;
        for (const QChar c : part) {
            // Only ASCII digits pass; a sign, a space or any other character inside a part gives
            // no value.
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        numbers[i] = part.toLongLong();
    }
    // For example, "2.15.3" gives 2 × 10000000 + 15 × 10000 + 3 = 20150003.
    return numbers[0] * 10000000 + numbers[1] * 10000 + numbers[2];
}

bool IsNewerVersion(const QString &answer, const QString &running)
{
    const std::optional<qint64> offered = VersionValue(answer);
    const std::optional<qint64> current = VersionValue(running);
    // Both versions must parse. If the running version is not a.b.c, no answer counts as newer.
    return offered && current && *offered > *current;
}
