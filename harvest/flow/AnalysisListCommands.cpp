// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/AnalysisListCommands.h"

#include "common/TextCodec.h"
#include "download/core/DownloadSettings.h"
#include "harvest/core/AnalysisListModel.h"
#include "harvest/flow/HarvestFlags.h"
#include "platform/DialogService.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace {
// Folds what a text comparison treats as equal: the full-width forms of
// U+0021..U+007E and the ideographic space, then letter case.
QString foldForMatch(const QString &text)
{
    // Works on a copy, so the caller's text is left as it is.
    QString folded = text;
    for (QChar &c : folded) {
        const char16_t u = c.unicode();
        // Each full-width form U+FF01..U+FF5E maps to its ASCII counterpart by subtracting 0xFEE0;
        // for example U+FF21 (full-width A) becomes U+0041 'A'.
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = QChar(u' ');
    }
    // Case folding comes after the width fold, so a full-width capital ends up as the same
    // lowercase letter as its half-width form.
    return folded.toCaseFolded();
}
} // namespace

bool TitleContains(const QString &title, const QString &needle)
{
    // Both sides go through the same fold. An empty needle can't reach here from the clearing
    // commands, because askCharacters turns an empty answer into nothing.
    return foldForMatch(title).contains(foldForMatch(needle));
}

QString FormatKilobytes(qint64 bytes)
{
    // A fixed en_US locale gives comma grouping and a decimal point whatever the system locale is.
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    // One decimal after dividing by 1024; for example 1264128 / 1024 = 1234.5 gives "1,234.5".
    return grouped.toString(double(bytes) / 1024.0, 'f', 1);
}

QString AnalysisExportText(const AnalysisListModel &list)
{
    QString text;
    for (int i = 0; i < list.count(); ++i) {
        const AnalysisItem &item = list.at(i);
        // For example, title "A", type "pdf" and the status text S give "A-【pdf】S" followed by CR
        // LF.
        text += item.title + QStringLiteral("-【") + item.type + u'】' + AnalysisStatusText(item.status)
            + QStringLiteral("\r\n");
    }
    return text;
}

bool WriteAnsiTextFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = EncodeAnsi(text);
    // A short write counts as a failure. The file stays truncated and partly written in that case.
    return file.write(bytes) == bytes.size();
}

AnalysisListCommands::AnalysisListCommands(AnalysisListModel &list, const HarvestFlags &flags)
    : m_list(list)
    , m_flags(flags)
{
}

bool AnalysisListCommands::refusedWhileAnalysing() const
{
    // Only the running flag is checked; the error box tells the user why nothing happened.
    if (!m_flags.analysisRunning)
        return false;
    ShowError(QStringLiteral("正在分析，不能清除！"));
    return true;
}

std::optional<QString> AnalysisListCommands::askCharacters() const
{
    const std::optional<QString> typed = AskInput(QStringLiteral("请输入指定字符："));
    // A cancelled box and an empty answer both give nothing, so the calling command removes no
    // rows.
    if (!typed || typed->isEmpty())
        return std::nullopt;
    return typed;
}

void AnalysisListCommands::removeWhere(const std::function<bool(int row)> &pick)
{
    if (m_list.count() == 0)
        return;
    // The rows to remove are collected first and then removed in one call. Removing them during
    // the scan would shift later rows under their indices.
    if (hideList)
        hideList(true);
    QVector<int> doomed;
    for (int row = 0; row < m_list.count(); ++row) {
        if (pick(row))
            doomed.push_back(row);
    }
    // The view is shown again and the count refreshed even when no row was picked.
    m_list.removeRowsAt(doomed);
    if (hideList)
        hideList(false);
    if (refreshCount)
        refreshCount();
}

void AnalysisListCommands::清除选中项(const QVector<int> &selectedRows)
{
    if (refusedWhileAnalysing())
        return;
    // Duplicate selected rows collapse in the set, and each lookup is a hash test.
    const QSet<int> selected(selectedRows.cbegin(), selectedRows.cend());
    removeWhere([&selected](int row) { return selected.contains(row); });
}

void AnalysisListCommands::清除分析成功项()
{
    if (refusedWhileAnalysing())
        return;
    removeWhere([this](int row) { return m_list.at(row).status == AnalysisStatus::Success; });
}

void AnalysisListCommands::清除标题含指定字符项()
{
    if (refusedWhileAnalysing())
        return;
    const std::optional<QString> needle = askCharacters();
    if (!needle)
        return;
    // The lambda captures needle by reference; this is fine because removeWhere runs
    // synchronously.
    removeWhere([this, &needle](int row) { return TitleContains(m_list.at(row).title, *needle); });
}

void AnalysisListCommands::清除标题不含指定字符项()
{
    if (refusedWhileAnalysing())
        return;
    const std::optional<QString> needle = askCharacters();
    if (!needle)
        return;
    removeWhere([this, &needle](int row) { return !TitleContains(m_list.at(row).title, *needle); });
}

void AnalysisListCommands::清空全部()
{
    if (refusedWhileAnalysing())
        return;
    // Only emptying the whole list asks for confirmation. It bypasses removeWhere, so the view is
    // not hidden.
    if (!AskYesNo(QStringLiteral("您确定要清空辛辛苦苦搜索的列表数据吗？")))
        return;
    m_list.clear();
    if (refreshCount)
        refreshCount();
}

void AnalysisListCommands::导出数据()
{
    // An empty list opens no save picker at all.
    if (m_list.count() == 0)
        return;
    FileDialogRequest request;
    request.filter = QStringLiteral("*.txt (*.txt)");
    request.defaultExt = QStringLiteral("txt");
    request.askOverwrite = false; // an existing file is replaced without asking
    request.initialPath = DownloadSettings::instance().fileDialogFolder();
    const std::optional<QString> path = DialogService::instance().saveFile(request);
    if (!path || path->isEmpty())
        return;
    // A failed write ends the command silently.
    if (!WriteAnsiTextFile(*path, AnalysisExportText(m_list)))
        return;
    // The size shown is read back from the written file, so it is the encoded GB18030 size.
    ShowInformation(QStringLiteral("保存文件完毕：") + FormatKilobytes(QFileInfo(*path).size()) + QStringLiteral("KB"));
}
