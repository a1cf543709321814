// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ScriptedDialogs.h"

// Each call uses up one scripted entry; an empty queue, or an entry without given, answers nullopt
// as a cancelled dialog would.
std::optional<QString> ScriptedDialogs::take(std::deque<Scripted> &queue)
{
    if (queue.empty())
        return std::nullopt;
    const Scripted v = queue.front();
    queue.pop_front();
    if (!v.given)
        return std::nullopt;
    return v.text;
}

// The service found here is put back on destruction, so nested instances restore in reverse order.
ScriptedDialogs::ScriptedDialogs()
    : m_previous(&DialogService::instance())
{
    DialogService::setInstance(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    DialogService::setInstance(m_previous);
}

// Input and file dialogs are recorded too but left out here.
QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        if (s.kind == Kind::Message)
            out << s.text;
    return out;
}

QString ScriptedDialogs::lastMessage() const
{
    const QStringList all = messages();
    return all.isEmpty() ? QString() : all.last();
}

void ScriptedDialogs::clear()
{
    m_shown.clear();
}

// Every message is recorded; one without yes/no answers Ok without using a scripted answer, and a
// yes/no one with none scripted answers No.
MessageAnswer ScriptedDialogs::message(const QString &text, MessageIcon icon, const QString &title)
{
    m_shown.append({Kind::Message, text, icon, title, QString()});
    if (!AsksYesNo(icon))
        return MessageAnswer::Ok;
    if (m_answers.empty())
        return MessageAnswer::No;
    const MessageAnswer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

std::optional<QString> ScriptedDialogs::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    m_shown.append({Kind::Input, prompt, MessageIcon::Question, title, defaultText});
    return take(m_inputs);
}

std::optional<QString> ScriptedDialogs::saveFile(const FileDialogRequest &request)
{
    m_shown.append({Kind::SaveFile, request.title, MessageIcon::Question, request.title, request.filter});
    return take(m_saves);
}

std::optional<QString> ScriptedDialogs::openFile(const FileDialogRequest &request)
{
    m_shown.append({Kind::OpenFile, request.title, MessageIcon::Question, request.title, request.filter});
    return take(m_opens);
}

std::optional<QString> ScriptedDialogs::pickFolder(const QString &title, const QString &startFolder)
{
    m_shown.append({Kind::Folder, title, MessageIcon::Question, title, startFolder});
    return take(m_folders);
}

std::optional<SavedFileChoice> ScriptedDialogs::saveFileChoice(const FileDialogRequest &request)
{
    // Goes through saveFile, so it is recorded and uses up a scripted path.
    const std::optional<QString> path = saveFile(request);
    bool checked = request.optionChecked;
    // The option queue is used up even when the path is cancelled, keeping it in step with the
    // paths; without a scripted option the request's own checked state stands.
    if (!m_saveOptions.empty()) {
        checked = m_saveOptions.front();
        m_saveOptions.pop_front();
    }
    if (!path)
        return std::nullopt;
    return SavedFileChoice{*path, QString(), checked};
}
