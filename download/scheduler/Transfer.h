// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One transfer of one row, from its start until its end has been written:
// the request its engine was given, the name the row asked for, the bytes
// its partial file held when it started, where it is (its phase), the bytes
// received of the total, and the one end its engine reported. The scheduler
// owns one for each running row, in the slot or on the single connection
// that fetches it; what the engine reports reaches the row only through it
// (DownloadScheduler), and the engine itself never sees more of the row
// than the request.
#include "download/core/TransferResult.h"
#include "download/engines/DownloadEngine.h"

#include <QString>

#include <optional>

class Transfer final {
public:
    // Live from its start; Stopped once the stop command has ended its row
    // while its engine winds down (its engine's own end, when it arrives,
    // is written without reporting the row failed again). A transfer that
    // ended, or that the scheduler let go of, is no longer held at all.
    enum class Phase { Live, Stopped };

    // title: the row's name as it stood at the start, before any numbering;
    // resumedFrom: the bytes its partial file held then (see PartialFiles),
    // 0 when there was none.
    Transfer(TransferRequest request, QString title, qint64 resumedFrom);

    quint64 rowId() const { return m_request.rowId; }
    const TransferRequest &request() const { return m_request; }
    const MethodRules &rules() const { return m_request.rules; }
    const QString &title() const { return m_title; }
    qint64 resumedFrom() const { return m_resumedFrom; }

    Phase phase() const { return m_phase; }
    // The one place the phase changes; TransferBusy is whether any transfer
    // the scheduler holds is Live (DownloadScheduler::transferBusy).
    void setPhase(Phase phase) { m_phase = phase; }
    bool live() const { return m_phase == Phase::Live; }

    // Bytes received so far (-1 before the engine said any) and the total
    // the engine named with them (0: none).
    qint64 received() const { return m_received; }
    qint64 total() const { return m_total; }

    // DownloadEngine::receiving: the body starts, total announced or 0;
    // counted: the engine counts the bytes as they come, from none.
    void receiving(qint64 total, bool counted);
    // DownloadEngine::progress: received bytes of total (0: none named).
    void progressed(qint64 received, qint64 total);
    // DownloadEngine::ended: the engine's one end. False, and nothing kept,
    // when an end came already.
    bool end(const TransferResult &result);
    // The end, once it came.
    const std::optional<TransferResult> &result() const { return m_result; }

private:
    TransferRequest m_request;
    QString m_title;
    qint64 m_resumedFrom = 0;
    Phase m_phase = Phase::Live;
    qint64 m_received = -1;
    qint64 m_total = 0;
    std::optional<TransferResult> m_result;
};
