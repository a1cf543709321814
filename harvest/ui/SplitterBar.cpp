// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/ui/SplitterBar.h"

#include <QMouseEvent>

SplitterBar::SplitterBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Picture3"));
    setCursor(Qt::SizeVerCursor);
    setFrameShape(QFrame::StyledPanel);
}

void SplitterBar::mousePressEvent(QMouseEvent *event)
{
    // Raising keeps the bar drawn above the panes it passes over while dragged.
    raise();
    m_grabY = event->position().toPoint().y();
    event->accept();
}

void SplitterBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The grab point stays under the pointer: grabbed at y 3, a pointer at local y 10 moves the
    // bar down 7, after which the pointer is at local y 3 again.
    const int dy = event->position().toPoint().y() - m_grabY;
    move(x(), y() + dy);
    event->accept();
}

void SplitterBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Sent on the release of any button.
    emit released();
}
