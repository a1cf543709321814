// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/commands/DesktopLauncher.h"

#include "common/HttpAddress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Reports whether Qt's desktop services accepted the folder's file URL.
bool openLocalFolder(const QString &folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Undoes the escapes a desktop-entry value may carry (\s \n \t \r \\).
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape, so it is copied as it stands.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar e = value.at(++i);
        switch (e.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        // An unknown escape keeps both characters. Inside quotes, splitExec then reads a kept
        // backslash as "take the next character literally", so \" becomes a plain quote mark.
        default:
            out += c;
            out += e;
            break; // kept for the Exec quoting rules
        }
    }
    return out;
}

// Splits an Exec value into words: blanks separate, double quotes group, and
// inside quotes a backslash takes the next character literally.
QStringList splitExec(const QString &line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // A backslash that ends the line, even inside quotes, is kept as a literal backslash.
            if (c == QLatin1Char('\\') && i + 1 < line.size())
                word += line.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            // A quote starts a word even when nothing precedes it, so "" yields an empty word. A
            // quote in the middle of a word continues that word: a"b c" is the single word ab c.
            quoted = inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote simply runs to the end of the line, and its text still becomes the last
    // word.
    if (inWord)
        words.append(word);
    return words;
}

struct DesktopEntry {
    QString exec;
    bool terminal = false;
};

// The Exec and Terminal keys of the [Desktop Entry] group of an application
// id ("org.gnome.TextEditor.desktop"), looked up in the application folders.
DesktopEntry readDesktopEntry(const QString &id)
{
    QStringList candidates{id};
    const qsizetype dash = id.indexOf(QLatin1Char('-'));
    if (dash > 0) // "kde-foo.desktop" may live at "kde/foo.desktop"
        candidates.append(id.left(dash) + QLatin1Char('/') + id.mid(dash + 1));
    // Within each folder the exact id is tried before its dash variant. The first file whose group
    // has an Exec value is answered.
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        for (const QString &name : std::as_const(candidates)) {
            QFile file(dir + QLatin1Char('/') + name);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            DesktopEntry entry;
            bool inMain = false;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                // Every group header switches the reading state, so the Exec keys of other groups
                // (application actions, for example) are never read.
                if (line.startsWith(QLatin1Char('['))) {
                    inMain = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                if (!inMain)
                    continue;
                // A later key overrides an earlier one. Localised keys such as Exec[..]= do not
                // match, because "=" must follow the key name directly.
                if (line.startsWith(QLatin1String("Exec=")))
                    entry.exec = line.mid(5);
                else if (line.startsWith(QLatin1String("Terminal=")))
                    entry.terminal = line.mid(9).trimmed() == QLatin1String("true");
            }
            // A file without an Exec value does not stop the search; the next candidate or folder
            // is tried.
            if (!entry.exec.isEmpty())
                return entry;
        }
    }
    // With an empty entry, ExecArguments yields no words, so the caller runs its fallback.
    return {};
}

// Starts the desktop's default application for a content type on the target;
// runs `fallback` when there is none or it cannot be started. The query runs
// asynchronously so that the window never waits for it.
void launchDefaultApplication(const QString &mimeType, const QString &target, const std::function<void()> &fallback)
{
    // The process has no parent. finish frees it with deleteLater, and every connection and the
    // timer use it as context, so they go away with it.
    auto *query = new QProcess;
    // The shared flag makes finish act once at most, whichever signal arrives first.
    auto settled = std::make_shared<bool>(false);
    auto finish = [query, settled, target, fallback](const QString &appId) {
        if (*settled)
            return;
        *settled = true;
        query->deleteLater();
        const DesktopEntry entry = appId.isEmpty() ? DesktopEntry() : readDesktopEntry(appId);
        QStringList args = SystemDesktopLauncher::ExecArguments(entry.exec, target);
        // Entries marked Terminal=true are run inside x-terminal-emulator -e. If that start fails,
        // the fallback runs as well.
        if (!args.isEmpty() && entry.terminal)
            args = QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")} + args;
        if (args.isEmpty() || !QProcess::startDetached(args.first(), args.mid(1)))
            fallback();
    };
    QObject::connect(query, &QProcess::errorOccurred, query, [finish](QProcess::ProcessError error) {
        // Only a failed start is handled here. A crash or a kill still ends in finished, which
        // then settles the query with an empty id.
        if (error == QProcess::FailedToStart)
            finish(QString());
    });
    QObject::connect(query, &QProcess::finished, query, [query, finish](int code, QProcess::ExitStatus status) {
        const QString id = QString::fromUtf8(query->readAllStandardOutput()).trimmed();
        // Of a ';'-separated answer only the first id counts: "a.desktop;b.desktop" gives
        // "a.desktop". A non-zero exit or a crash gives an empty id, and so the fallback.
        finish(status == QProcess::NormalExit && code == 0 ? id.section(QLatin1Char(';'), 0, 0) : QString());
    });
    // After ten seconds a hung query is killed. finished then reports a crash, which leads to the
    // fallback. If the query was already deleted, the timer goes with it.
    QTimer::singleShot(10000, query, [query] { query->kill(); });
    // The query starts only after every connection is made, so no signal can be missed.
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
}

// False only when the desktop is sure no program takes the file: xdg-mime
// names no default application for its type nor for any type it derives
// from (a CSV file opens in the text editor). The openers start whatever
// file they are given and report success, the failure then only on their
// standard error.
bool hasDefaultApplication(const QString &file)
{
    // The type is looked up from the file's name and, where needed, its contents.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(file);
    // Every file is a stream of bytes too; that says nothing of its program.
    QStringList types{mime.name()};
    // Ancestors widen the search. A CSV file's type derives from plain text, so a text editor
    // counts as its program.
    for (const QString &ancestor : mime.allAncestors()) {
        if (ancestor != u"application/octet-stream")
            types << ancestor;
    }
    for (const QString &type : std::as_const(types)) {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
        // Each query blocks the caller for up to three seconds, and several ancestors can add up
        // to several such waits.
        if (!query.waitForFinished(3000)) {
            query.kill();
            query.waitForFinished();
            return true; // no answer: the openers decide
        }
        // A failing xdg-mime proves nothing about the file's program, so the openers are allowed
        // to try.
        if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
            return true;
        if (!QString::fromUtf8(query.readAllStandardOutput()).trimmed().isEmpty())
            return true;
    }
    // This is reached only when every type got an empty answer.
    return false;
}

} // namespace

bool SystemDesktopLauncher::openWithAssociatedProgram(const QString &file)
{
    // A true result means only that some opener accepted the file. It does not mean a program
    // actually showed it.
    if (!hasDefaultApplication(file))
        return false;
    // Qt's opener is tried first. When it reports failure, xdg-open and then gio open are tried in
    // that order.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        return true;
    // The generic opener, for desktops that Qt does not recognise.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {file})
        || QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("open"), file});
}

bool SystemDesktopLauncher::openFolder(const QString &folder)
{
    return openLocalFolder(folder);
}

// done receives true when the file manager answered ShowItems without an error, or when opening
// the plain folder succeeded after an error. Without a session bus, done runs before this function
// returns.
void SystemDesktopLauncher::openFolderSelecting(const QString &file, std::function<void(bool shown)> done)
{
    const QString folder = QFileInfo(file).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(openLocalFolder(folder));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URLs and a startup id; the id is left empty here.
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // After five seconds without an answer the call fails, and the plain folder is opened instead.
    // The watcher deletes itself after its single finished signal.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder, done = std::move(done)](QDBusPendingCallWatcher *w) {
                         const bool shown = !w->isError() || openLocalFolder(folder);
                         w->deleteLater();
                         done(shown);
                     });
}

void SystemDesktopLauncher::openInTextEditor(const QString &file)
{
    // The order is: text/plain's default application, then an editor from VISUAL or EDITOR, then
    // one from the known list. When none is found, nothing starts and nothing is reported.
    launchDefaultApplication(QStringLiteral("text/plain"), file, [file] {
        const QStringList args = FallbackEditorArguments(
            qEnvironmentVariable("VISUAL"), qEnvironmentVariable("EDITOR"),
            [](const QString &program) { return QStandardPaths::findExecutable(program); }, file);
        if (!args.isEmpty())
            QProcess::startDetached(args.first(), args.mid(1));
    });
}

// VISUAL is tried before EDITOR. The first variable whose program can be found decides the result.
// The list of graphical editors is used only when neither variable names a program that can be
// found.
QStringList SystemDesktopLauncher::FallbackEditorArguments(const QString &visual, const QString &editor,
                                                           const std::function<QString(const QString &)> &findProgram,
                                                           const QString &file)
{
    static const QStringList graphical{QStringLiteral("gnome-text-editor"),
                                       QStringLiteral("gedit"),
                                       QStringLiteral("kwrite"),
                                       QStringLiteral("kate"),
                                       QStringLiteral("mousepad"),
                                       QStringLiteral("xed"),
                                       QStringLiteral("pluma"),
                                       QStringLiteral("featherpad"),
                                       QStringLiteral("leafpad")};
    for (const QString &variable : {visual, editor}) {
        // The variable is split by the Exec rules. For example, EDITOR="vim -n" finds vim, and the
        // result is {x-terminal-emulator's path, -e, vim's path, -n, file}.
        const QStringList words = splitExec(variable.trimmed());
        if (words.isEmpty())
            continue;
        const QString program = findProgram(words.first());
        if (program.isEmpty())
            continue;
        const QStringList command = QStringList{program} + words.mid(1) + QStringList{file};
        // The match is on the file name alone, so any path to gedit counts. Any editor not in the
        // list is assumed to need a terminal.
        if (graphical.contains(QFileInfo(program).fileName()))
            return command;
        const QString terminal = findProgram(QStringLiteral("x-terminal-emulator"));
        // Without a terminal emulator, the terminal editor's command is still answered as it is.
        return terminal.isEmpty() ? command : QStringList{terminal, QStringLiteral("-e")} + command;
    }
    // The list is tried in its order, and the first editor found is started with the file as its
    // only argument.
    for (const QString &name : graphical) {
        const QString program = findProgram(name);
        if (!program.isEmpty())
            return {program, file};
    }
    // With an empty result, openInTextEditor starts nothing.
    return {};
}

// Text with an http scheme goes straight to Qt. Any other text is passed to the http handler's
// program as its argument. Only when no handler can be found or started does QUrl::fromUserInput
// take it, with AssumeLocalFile, so text that looks like a path is read as a local file.
void SystemDesktopLauncher::openInWebBrowser(const QString &text)
{
    if (HasHttpScheme(text)) {
        QDesktopServices::openUrl(QUrl(text, QUrl::TolerantMode));
        return;
    }
    launchDefaultApplication(QStringLiteral("x-scheme-handler/http"), text, [text] {
        QDesktopServices::openUrl(QUrl::fromUserInput(text, QString(), QUrl::AssumeLocalFile));
    });
}

// %f, %F, %u and %U each place the target, "%%" gives "%", and every other code is dropped. For
// example, "editor --new %U %i" gives {editor, --new, target}, while "viewer" gives {viewer,
// target}.
QStringList SystemDesktopLauncher::ExecArguments(const QString &execLine, const QString &target)
{
    QStringList out;
    bool targetPlaced = false;
    for (const QString &word : splitExec(unescapeValue(execLine))) {
        QString arg;
        bool hadCode = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            const QChar c = word.at(i);
            // A "%" at the end of a word has no code after it, so it is kept as a literal
            // character.
            if (c != QLatin1Char('%') || i + 1 >= word.size()) {
                arg += c;
                continue;
            }
            const QChar code = word.at(++i);
            if (code == QLatin1Char('%')) {
                arg += QLatin1Char('%');
            } else if (QStringLiteral("fFuU").contains(code)) {
                arg += target;
                targetPlaced = true;
                hadCode = true;
            } else {
                hadCode = true; // icon, caption, location and deprecated codes: dropped
            }
        }
        // "--file=%f" keeps its text with the target inside. A word made only of a dropped code,
        // such as "%i", disappears, and so does "%f" when the target is empty.
        if (!(hadCode && arg.isEmpty()))
            out.append(arg);
    }
    // The target is appended only when the Exec value gave words, so an empty Exec still answers
    // an empty list.
    if (!out.isEmpty() && !targetPlaced && !target.isEmpty())
        out.append(target);
    return out;
}
