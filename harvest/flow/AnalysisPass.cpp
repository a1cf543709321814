// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/AnalysisPass.h"

#include "download/core/DownloadSettings.h"
#include "harvest/core/AnalysisListModel.h"
#include "harvest/flow/HarvestFlags.h"

#include <QPointer>

namespace {
bool promptSettingOn()
{
    // Only the value 1 counts as on.
    return DownloadSettings::instance().promptSaveFolderOnExtract() == 1;
}
} // namespace

QString AnalysisPass::caption(Command command)
{
    switch (command) {
    case Command::Unanalysed: return QStringLiteral("分析未分析项");
    case Command::Failed: return QStringLiteral("分析失败项");
    case Command::Selected: return QStringLiteral("分析选中项");
    case Command::All: return QStringLiteral("分析全部");
    }
    return QString();
}

AnalysisPass::AnalysisPass(AnalysisListModel &list, HarvestFlags &flags, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_flags(flags)
{
    m_autoTimer.setInterval(kAutoIntervalMs);
    connect(&m_autoTimer, &QTimer::timeout, this, &AnalysisPass::autoTick);
}

void AnalysisPass::run(Command command)
{
    // Commands given during a pass queue in order; each later starts as a user pass.
    if (m_running) {
        m_queued.append(command);
        return;
    }
    startPass(command, true);
}

void AnalysisPass::startPass(Command command, bool userCommand)
{
    m_running = true;
    m_userPassRunning = userCommand;
    m_command = command;
    emit progressVisibleChanged(true);
    m_flags.analysisRunning = true;
    // Deferring decide by one event-loop turn lets the progress panel paint before the work
    // starts.
    QTimer::singleShot(0, this, &AnalysisPass::decide); // the panel shows before the work starts
}

void AnalysisPass::stop()
{
    // Only the flag is cleared. The pass ends at its next yield, when the deferred step sees the
    // flag off.
    m_flags.analysisRunning = false;
}

void AnalysisPass::decide()
{
    if (m_list.count() == 0) {
        endPass();
        return;
    }
    auto startItems = [this] {
        m_row = 0;
        // The end is fixed when items start, so rows added during the pass are not visited; the
        // count check covers rows removed meanwhile.
        m_end = m_list.count();
        nextItem();
    };
    // An unanalysed pass with auto analysis on skips the save-folder question.
    if (m_command == Command::Unanalysed && autoAnalysisOn()) {
        startItems();
        return;
    }
    if (promptSettingOn() || !askSaveFolder) {
        // The items carry the folder chosen when they were harvested.
        startItems();
        return;
    }
    QPointer<AnalysisPass> self(this);
    // QPointer guards against the pass being destroyed before the asynchronous answer. Cancelling
    // ends the pass without touching an item.
    askSaveFolder([self, startItems](const SaveFolderChoice &choice) {
        if (!self)
            return;
        if (choice.cancelled)
            self->endPass();
        else
            startItems();
    });
}

bool AnalysisPass::takes(int row) const
{
    const AnalysisStatus status = m_list.at(row).status;
    switch (m_command) {
    case Command::Unanalysed: return status == AnalysisStatus::NotAnalysed;
    case Command::Failed: return status == AnalysisStatus::Failed;
    case Command::Selected: return isSelected && isSelected(row);
    case Command::All: return true;
    }
    return false;
}

void AnalysisPass::nextItem()
{
    auto yieldThenGoOn = [this] {
        QTimer::singleShot(0, this, [this] {
            if (m_flags.analysisRunning)
                nextItem();
            else
                endPass();
        });
    };
    while (m_row < m_end && m_row < m_list.count()) {
        const int row = m_row++;
        if (takes(row)) {
            // Other commands reset the row to NotAnalysed before handing it over, so failed or
            // done rows are taken again.
            if (m_command != Command::Unanalysed)
                m_list.setStatus(row, AnalysisStatus::NotAnalysed);
            const AnalysisItem item = m_list.at(row);
            if (handOver)
                handOver(item);
            // The row is marked Success right after handOver returns, without any result from it.
            m_list.setStatus(row, AnalysisStatus::Success);
            // Only one item is handed over per event-loop turn, so the window stays responsive and
            // stop() can take effect.
            yieldThenGoOn();
            return;
        }
        // Selected also yields after each unselected row, keeping a long scan from blocking.
        if (m_command == Command::Selected) {
            yieldThenGoOn();
            return;
        }
    }
    endPass();
}

void AnalysisPass::endPass()
{
    emit progressVisibleChanged(false);
    m_flags.analysisRunning = false;
    m_running = false;
    // The flag is copied first because a queued pass started below overwrites it.
    const bool userPass = m_userPassRunning;
    m_userPassRunning = false;
    if (showDownloadWindow)
        showDownloadWindow();
    emit finished();
    // When a queued command starts, commandFinished is not emitted for the pass that just ended.
    if (!m_queued.isEmpty()) {
        startPass(m_queued.takeFirst(), true);
        return;
    }
    if (userPass)
        emit commandFinished();
}

void AnalysisPass::setAutoAnalysisWanted(bool ticked)
{
    if (!ticked) {
        m_autoTimer.stop();
        emit autoAnalysisChanged(false);
        return;
    }
    // The same rule as in decide: with the prompt setting on, or no picker, the timer starts at
    // once.
    if (promptSettingOn() || !askSaveFolder) {
        m_autoTimer.start();
        emit autoAnalysisChanged(true);
        return;
    }
    QPointer<AnalysisPass> self(this);
    askSaveFolder([self](const SaveFolderChoice &choice) {
        if (!self)
            return;
        if (choice.cancelled) {
            self->m_autoTimer.stop();
            emit self->autoAnalysisChanged(false);
        } else {
            self->m_autoTimer.start();
            emit self->autoAnalysisChanged(true);
        }
    });
}

void AnalysisPass::autoTick()
{
    // Ticks are also skipped while commands wait in the queue, so a queued user command runs
    // first.
    if (m_running || !m_queued.isEmpty())
        return; // a tick during a pass starts no second one
    startPass(Command::Unanalysed, false);
}
