// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/ui/DownloadStateIcons.h"

#include "download/core/DownloadListModel.h"

#include <QColor>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>

namespace {

constexpr int kIconSize = 16;

// Draws the icon of a state on a 16-unit square; the painter's scale makes
// it any size, so every screen scale gets its own sharp drawing.
void drawStateIcon(QPainter &p, RowState state)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (state) {
    case RowState::Waiting: { // grey clock
        p.setPen(QPen(QColor(110, 110, 110), 1.5));
        p.setBrush(QColor(235, 235, 235));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    }
    case RowState::Downloading: { // blue arrow pointing down
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 110, 220));
        const QPolygonF arrow({QPointF(5.5, 1), QPointF(10.5, 1), QPointF(10.5, 7), QPointF(14, 7), QPointF(8, 14.5),
                               QPointF(2, 7), QPointF(5.5, 7)});
        p.drawPolygon(arrow);
        break;
    }
    case RowState::Done: { // green tick
        p.setPen(QPen(QColor(20, 150, 50), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(2.5, 8.5);
        tick.lineTo(6.5, 12.5);
        tick.lineTo(13.5, 3.5);
        p.drawPath(tick);
        break;
    }
    case RowState::Failed: { // red cross on a disc
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 40, 40));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    }
    }
}

// The icon drawn afresh for each size asked, in device pixels: a list on a
// screen scaled 2x gets a 32-pixel drawing, not a 16-pixel one enlarged.
class StateIconEngine final : public QIconEngine {
public:
    explicit StateIconEngine(RowState state)
        : m_state(state)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / qreal(kIconSize), rect.height() / qreal(kIconSize));
        drawStateIcon(*painter, m_state);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paint(&p, image.rect(), mode, state);
        p.end();
        return QPixmap::fromImage(image);
    }

    QIconEngine *clone() const override { return new StateIconEngine(m_state); }
    QString key() const override { return QStringLiteral("StateIconEngine"); }

private:
    RowState m_state;
};

} // namespace

QIcon DownloadStateIcon(RowState state)
{
    const int n = int(state);
    if (n < 1 || n > 4)
        return QIcon();
    static std::array<QIcon, 5> icons;
    if (icons[n].isNull())
        icons[n] = QIcon(new StateIconEngine(state));
    return icons[n];
}

void DownloadStateIconDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != DownloadListModel::ColName)
        return;
    const QIcon icon = DownloadStateIcon(RowState(index.data(DownloadListModel::StateRole).toInt()));
    if (icon.isNull())
        return;
    option->icon = icon;
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = QSize(kIconSize, kIconSize);
}
