// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DialogService.h"

#include "platform/SettingsStore.h"

#include <cstdio>

namespace {
// The installed service, not owned; while null, instance() answers with the headless fallback.
DialogService *g_service = nullptr;
}

DialogService &DialogService::instance()
{
    // Created on first use, so code that runs without an installed service still gets a working
    // answer.
    static HeadlessDialogs headless;
    return g_service ? *g_service : headless;
}

void DialogService::setInstance(DialogService *service)
{
    g_service = service;
}

void ShowInformation(const QString &text)
{
    DialogService::instance().message(text, MessageIcon::Information, SettingsStore::applicationTitle());
}

void ShowError(const QString &text)
{
    DialogService::instance().message(text, MessageIcon::Error, SettingsStore::applicationTitle());
}

void ShowWarning(const QString &text)
{
    DialogService::instance().message(text, MessageIcon::Warning, SettingsStore::applicationTitle());
}

bool AskYesNo(const QString &text)
{
    // Only Yes counts, so the headless fallback, which answers No, declines every question.
    return DialogService::instance().message(text, MessageIcon::Question, SettingsStore::applicationTitle())
        == MessageAnswer::Yes;
}

bool AskYesNoPlain(const QString &text)
{
    return DialogService::instance().message(text, MessageIcon::PlainQuestion, SettingsStore::applicationTitle())
        == MessageAnswer::Yes;
}

std::optional<QString> AskInput(const QString &prompt, const QString &title, const QString &defaultText)
{
    // An empty title falls back to the application title, as the other shorthands use.
    return DialogService::instance().input(prompt, title.isEmpty() ? SettingsStore::applicationTitle() : title,
                                           defaultText);
}

MessageAnswer HeadlessDialogs::message(const QString &text, MessageIcon icon, const QString &)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // The text is printed in every case; questions answer No so callers take their cancelling
    // branch, and all other boxes answer Ok.
    return AsksYesNo(icon) ? MessageAnswer::No : MessageAnswer::Ok;
}

std::optional<QString> HeadlessDialogs::input(const QString &, const QString &, const QString &)
{
    // Input and every picker answer nothing, the same as a cancelled box.
    return std::nullopt;
}

std::optional<QString> HeadlessDialogs::saveFile(const FileDialogRequest &)
{
    return std::nullopt;
}

std::optional<QString> HeadlessDialogs::openFile(const FileDialogRequest &)
{
    return std::nullopt;
}

std::optional<QString> HeadlessDialogs::pickFolder(const QString &, const QString &)
{
    return std::nullopt;
}

std::optional<SavedFileChoice> DialogService::saveFileChoice(const FileDialogRequest &request)
{
    const std::optional<QString> path = saveFile(request);
    if (!path)
        return std::nullopt;
    // Plain saveFile does not report which file type was chosen, so filter stays empty, and the
    // option is answered as it was offered.
    return SavedFileChoice{*path, QString(), request.optionChecked};
}
