// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/core/StartupSequence.h"

#include <QTimer>

void StartupSequence::add(const QString &name, std::function<void()> step)
{
    m_steps.push_back({name, std::move(step)});
}

QStringList StartupSequence::stepNames() const
{
    QStringList names;
    for (const Step &step : m_steps)
        names << step.name;
    return names;
}

void StartupSequence::start()
{
    if (m_started)
        return;
    m_started = true;
    // The first step is deferred through a zero-delay timer, so start() returns before any step
    // runs and the window shown just before it can paint first.
    QTimer::singleShot(0, this, &StartupSequence::runNext);
}

void StartupSequence::runNext()
{
    // finished is emitted once, on the turn after the last step; with no steps added it comes on
    // the first turn.
    if (m_next >= m_steps.size()) {
        m_done = true;
        emit finished();
        return;
    }
    // The step is copied rather than referenced, so it stays whole even if running it appends to
    // m_steps. A step with an empty function only reports stepDone.
    const Step step = m_steps[m_next++];
    if (step.run)
        step.run();
    emit stepDone(step.name);
    QTimer::singleShot(0, this, &StartupSequence::runNext);
}
