// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/WindowRoutines.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The height a row needs to show a line of the list's text uncut: the
// font's line height or, when Chinese glyphs come from a taller fallback
// font, theirs.
int lineHeightPx(const QWidget *list)
{
    const QFontMetrics metrics(list->font());
    const int sample = metrics.boundingRect(QStringLiteral("知识图谱Ågjy")).height();
    return std::max(metrics.height(), sample);
}

void setRowHeight(QAbstractItemView *list, int height)
{
    height = std::max(height, lineHeightPx(list));
    if (auto *table = qobject_cast<QTableView *>(list)) {
        table->verticalHeader()->setMinimumSectionSize(1);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(height);
        return;
    }
    // Only the view's own stock delegate is replaced: a window that draws its
    // rows itself keeps its delegate and answers the height there.
    QAbstractItemDelegate *current = list->itemDelegate();
    if (auto *fixed = dynamic_cast<FixedRowHeightDelegate *>(current)) {
        fixed->setHeight(height);
    } else if (current && current->metaObject() == &QStyledItemDelegate::staticMetaObject) {
        list->setItemDelegate(new FixedRowHeightDelegate(height, list));
        if (current->parent() == list)
            current->deleteLater();
    }
    if (auto *tree = qobject_cast<QTreeView *>(list))
        tree->setUniformRowHeights(true);
    else if (auto *plain = qobject_cast<QListView *>(list))
        plain->setUniformItemSizes(true);
}

double linearChannel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor &from, const QColor &to, double share)
{
    auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// Darkens a band step by step until the text on it reaches the contrast
// that body text needs.
QColor readableUnder(QColor band, const QColor &text)
{
    constexpr double kMinimumContrast = 4.5;
    for (int step = 0; step < 30 && ContrastRatio(band, text) < kMinimumContrast; ++step)
        band = mixed(band, Qt::black, 0.2);
    return band;
}

const char kStripeHeightProperty[] = "stripeRowHeightPx";

// Stripes a list again when the desktop's palette changes (a switch between
// a light and a dark theme while the program runs). The list takes the new
// palette after the event, so the bands follow once the event has passed.
class StripeFollower final : public QObject {
public:
    explicit StripeFollower(QAbstractItemView *list)
        : QObject(list)
        , m_list(list)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_list && event->type() == QEvent::ApplicationPaletteChange) {
            QAbstractItemView *list = m_list;
            QTimer::singleShot(0, list,
                               [list] { StripeListRows(list, list->property(kStripeHeightProperty).toInt()); });
        }
        return false;
    }

private:
    QAbstractItemView *m_list;
};

} // namespace

double RelativeLuminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF())
        + 0.0722 * linearChannel(rgb.blueF());
}

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

StripeColours StripeColoursFor(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    if (RelativeLuminance(text) <= RelativeLuminance(window))
        return {QColor(231, 248, 237), QColor(Qt::white)};
    return {readableUnder(mixed(window, text, 0.08), text), readableUnder(window, text)};
}

QSize FixedRowHeightDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(m_height);
    return size;
}

bool IsFormLoaded(const QString &name)
{
    if (name.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows) {
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void StripeListRows(QAbstractItemView *list, int rowHeightPx)
{
    if (!list)
        return;
    // The view paints the bands itself, row by row, so a band always covers
    // exactly one row, whatever the row height and scroll position.
    QPalette palette = list->palette();
    const StripeColours bands = StripeColoursFor(palette);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, bands.first);
        palette.setColor(group, QPalette::AlternateBase, bands.second);
    }
    list->setPalette(palette);
    list->setAlternatingRowColors(true);
    if (!list->property(kStripeHeightProperty).isValid())
        list->installEventFilter(new StripeFollower(list));
    list->setProperty(kStripeHeightProperty, rowHeightPx);
    if (rowHeightPx > 0)
        setRowHeight(list, rowHeightPx);
}

QString ScreenResolutionText()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(0, 0);
    return QString::number(size.width()) + u'*' + QString::number(size.height());
}

QAction *AddMenuEntry(QMenu *menu, const QString &caption, const char *controlName)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromUtf8(controlName));
    return action;
}
