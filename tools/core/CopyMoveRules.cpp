// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/core/CopyMoveRules.h"

#include "common/Paths.h"
#include "tools/core/FileCopyJob.h"

#include <QDir>
#include <QFileInfo>

CollisionPolicy CollisionPolicyFromText(const QString &text)
{
    bool ok = false;
    // The text is trimmed before it is parsed, so " 3 " gives AutoRename, while "0", "6", "abc" or
    // an empty text give kDefaultCollisionPolicy.
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 1 || n > 5)
        return kDefaultCollisionPolicy;
    return static_cast<CollisionPolicy>(n);
}

QString CollisionPolicyCaption(CollisionPolicy policy)
{
    // Every enumerator has a case, so the empty caption after the switch is reached only for a
    // value cast from a number outside 1..5.
    switch (policy) {
    case CollisionPolicy::Skip: return QStringLiteral("跳过");
    case CollisionPolicy::Overwrite: return QStringLiteral("覆盖");
    case CollisionPolicy::AutoRename: return QStringLiteral("自动重命名");
    case CollisionPolicy::SameSizeAndTime: return QStringLiteral("文件大小和修改时间均相同：覆盖；否则：自动重命名");
    case CollisionPolicy::SameSize: return QStringLiteral("文件大小相同：覆盖；否则：自动重命名");
    }
    return QString();
}

FileFacts ReadFileFacts(const QString &path)
{
    FileFacts facts;
    const QFileInfo info(path);
    // A folder, a missing path or any other non-file leaves both facts unset, and DecideCollision
    // then auto-renames under policies 4 and 5.
    if (!info.isFile())
        return facts;
    facts.size = info.size();
    const QDateTime modified = info.lastModified();
    // An invalid time stays unset, so two unreadable times never count as equal.
    if (modified.isValid())
        facts.modified = modified;
    return facts;
}

CollisionAction DecideCollision(CollisionPolicy policy, const FileFacts &source, const FileFacts &target)
{
    // Both sizes must be present: two empty files (0 and 0) count as equal, but a missing size on
    // either side never does.
    const bool sizesEqual = source.size && target.size && *source.size == *target.size;
    switch (policy) {
    case CollisionPolicy::Skip: return CollisionAction::Skip;
    case CollisionPolicy::Overwrite: return CollisionAction::Overwrite;
    case CollisionPolicy::AutoRename: return CollisionAction::AutoRename;
    case CollisionPolicy::SameSizeAndTime: {
        // Full date and time down to the second, as the folder listing shows it.
        const bool timesEqual = source.modified && target.modified
            && source.modified->toSecsSinceEpoch() == target.modified->toSecsSinceEpoch();
        return sizesEqual && timesEqual ? CollisionAction::Overwrite : CollisionAction::AutoRename;
    }
    case CollisionPolicy::SameSize: return sizesEqual ? CollisionAction::Overwrite : CollisionAction::AutoRename;
    }
    // Reached only for a value outside the enum; renaming loses neither file.
    return CollisionAction::AutoRename;
}

namespace {
QString withExtension(const QString &base, const QString &extension)
{
    // For example, ("report", "pdf") gives "report.pdf" and ("README", "") gives "README".
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}
} // namespace

QString CopyTargetName(const QString &sourcePath)
{
    const PathParts parts = SplitPath(sourcePath);
    return withExtension(parts.baseName, parts.extension);
}

bool IsSameFolder(const QString &sourcePath, const QString &destinationFolder)
{
    const QString folder = SplitPath(sourcePath).folder;
    // cleanPath folds away a trailing "/", "." and ".." in the text; only when the texts still
    // differ is IsSameDiskEntry asked.
    if (QDir::cleanPath(folder) == QDir::cleanPath(destinationFolder))
        return true;
    return IsSameDiskEntry(folder, destinationFolder);
}

QString AutoRenameTarget(const QString &sourcePath, const QString &destinationFolder)
{
    const PathParts parts = SplitPath(sourcePath);
    // The counter restarts from the bare base, so "photo[002].jpg" is tried as "photo.jpg" first
    // and then "photo[001].jpg", and so on.
    const QString base = SplitBracketNumber(parts.baseName).base;
    QString candidate = destinationFolder + withExtension(base, parts.extension);
    // A folder under the candidate's name counts as taken too. The width 3 is a minimum: n = 7
    // gives "007" and n = 1234 gives "1234". There is no upper bound, so the loop runs until a
    // name is free.
    for (int n = 1; FileExists(candidate) || QFileInfo(candidate).isDir(); ++n) {
        const QString name =
            base + QLatin1Char('[') + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + QLatin1Char(']');
        candidate = destinationFolder + withExtension(name, parts.extension);
    }
    return candidate;
}

bool CopyFileSafely(const QString &source, const QString &target)
{
    FileCopyJob job(source, target);
    // The whole job runs synchronously; More never escapes runToEnd, so only Done means success.
    return job.runToEnd() == FileCopyJob::Step::Done;
}

bool 复制相同文件自动重命名(const QString &sourcePath, const QString &destinationFolder)
{
    // A missing source fails here, before AutoRenameTarget probes the folder for a free name.
    if (!FileExists(sourcePath))
        return false;
    return CopyFileSafely(sourcePath, AutoRenameTarget(sourcePath, destinationFolder));
}
