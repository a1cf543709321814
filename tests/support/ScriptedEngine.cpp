// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ScriptedEngine.h"

// Keeps the request and its referrer for the test to inspect, forgets a save path from an earlier
// run and clears the cancel mark, so one engine can be started again; starts counts each start.
void ScriptedEngine::start(const TransferRequest &r)
{
    request = r;
    referrer = r.referrer;
    m_saveFile.clear();
    cancelled = false;
    m_running = true;
    ++starts;
}

void ScriptedEngine::progress(qint64 cur, qint64 max)
{
    // A positive max is a known total: progress is reported, and the transfer ends TooBig only
    // when that total is at least the bytes so far and the rules call it over the maximum. Without
    // a total the bytes so far are checked instead, e.g. cur 5000 with max 0 ends TooBig with
    // bytes 5000, total 0.
    if (max > 0) {
        emit DownloadEngine::progress(request.rowId, cur, max);
        if (max >= cur && request.rules.overMaximum(max))
            end(TransferOutcome::TooBig, cur, max);
    } else if (request.rules.overMaximum(cur)) {
        end(TransferOutcome::TooBig, cur);
    }
}

void ScriptedEngine::complete(qint64 cur, qint64 max)
{
    end(TransferOutcome::Complete, cur, max);
}

void ScriptedEngine::fail(const QString &code)
{
    // Only this one code string ends TimedOut; any other code, the default included, ends Failed.
    end(code == QStringLiteral("超时") ? TransferOutcome::TimedOut : TransferOutcome::Failed);
}

QString ScriptedEngine::headers(const ResponseHeaderVerdict &verdict)
{
    // Empty when the request carries no save plan; saveFile() answers this path until the next
    // start clears it.
    m_saveFile = request.planSave ? request.planSave(verdict).path : QString();
    return m_saveFile;
}

void ScriptedEngine::end(TransferOutcome outcome, qint64 bytes, qint64 total, const TransferReason &reason)
{
    TransferResult result;
    result.outcome = outcome;
    result.bytes = bytes;
    result.total = total;
    result.reason = reason;
    end(result);
}

void ScriptedEngine::end(const TransferResult &result)
{
    // Cleared before the signal, so a receiver of ended already sees isExecuting() false.
    m_running = false;
    emit ended(request.rowId, result);
}

DownloadEngineFactory ScriptedEngines::factory()
{
    return [this](const EngineProxy &, QObject *parent) -> DownloadEngine * {
        auto *engine = new ScriptedEngine(parent);
        made.append(engine);
        return engine;
    };
}

QList<ScriptedEngine *> ScriptedEngines::running() const
{
    QList<ScriptedEngine *> out;
    for (const QPointer<ScriptedEngine> &engine : made) {
        // A null entry is an engine already deleted; only the cancel mark is checked, so an
        // abandoned engine still counts.
        if (engine && !engine->cancelled)
            out.append(engine);
    }
    return out;
}
