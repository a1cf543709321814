// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The embedded browser's one persistent profile "litharvest": its storage and
// disk HTTP cache live under the per-user data folder and its cookies that
// carry an expiry persist between runs. The harvesting window's browser pane, the sign-in panel and
// the cache viewer all open their pages on it, so that they share one sign-in.
//
// The profile's cookie store and SharedCookies(), the jar of the download
// engines, are one store: a document fetched after a sign-in in the browser
// pane carries the browser's session, and a session renewed on a document's
// response reaches the browser. Create it on the user-interface
// thread after the QApplication.
#include <QString>

class QWebEngineProfile;

// The profile of the running program, made on first use; it lives until the
// application object goes away (every page on it must be gone by then).
QWebEngineProfile &BrowserProfile();

// The profile's storage name.
QString BrowserProfileName();
// The folder the profile keeps its disk HTTP cache in (the profile is made
// on first use, as by BrowserProfile()).
QString BrowserProfileCachePath();
