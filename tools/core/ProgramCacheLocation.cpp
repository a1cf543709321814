// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/core/ProgramCacheLocation.h"

#include "common/Paths.h"
#include "platform/NetworkAccess.h"
#include "platform/web/BrowserProfile.h"

#include <QDir>

QString ProfilesRootOf(const QString &homeFolder)
{
    QString home = QDir::cleanPath(homeFolder);
    // A relative name without a slash gives -1 and, like "/root" with its slash at 0, an empty
    // root.
    const int slash = home.lastIndexOf(QLatin1Char('/'));
    // "/" is no profiles root: every folder of the system would be a home.
    if (slash <= 0)
        return QString();
    return home.left(slash + 1);
}

BrowserCacheLocation ProgramCacheLocation()
{
    const QString cachePath = BrowserProfileCachePath();
    const QString home = QDir::cleanPath(QDir::homePath());
    BrowserCacheLocation location;
    location.cacheFolder = cachePath;
    location.profilesRoot = ProfilesRootOf(home);
    for (const QString &folder : {cachePath, GetInternetCacheFolder()}) {
        const QString clean = QDir::cleanPath(folder);
        // Only folders inside the home folder are kept, as the part after it. For example,
        // "/home/kim/.cache/x" under "/home/kim" becomes "/.cache/x".
        if (clean.startsWith(home + QLatin1Char('/'))) {
            const QString below = clean.mid(home.size());
            // When both folders resolve to the same place, it is listed once.
            if (!location.cacheFoldersBelowHome.contains(below))
                location.cacheFoldersBelowHome << below;
        }
    }
    // The cookies are read each time the function is called, not when the location is built.
    location.cookies = [] { return SharedCookies().allCookies(); };
    return location;
}
