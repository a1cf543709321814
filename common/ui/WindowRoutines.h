// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small user-interface routines shared by the download window, the harvesting
// window, the options dialog and the start-up code.
#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QAction;
class QMenu;
class QPalette;

// True while a top-level window whose objectName equals name (letter case
// ignored) exists; shown or hidden does not matter. Never creates a window.
bool IsFormLoaded(const QString &name);

// Relative luminance of a colour (0 black to 1 white, sRGB weighted as the
// WCAG contrast rules do) and the contrast ratio of two colours (1 to 21).
double RelativeLuminance(const QColor &colour);
double ContrastRatio(const QColor &a, const QColor &b);

// The two row bands of a striped list under a palette. Under a light palette
// (text darker than the window) pale green (231, 248, 237) and white; under
// a dark one both are taken from the palette's window colour, the first
// tinted towards the text, each dark enough that the text keeps a contrast
// ratio of 4.5 at least.
struct StripeColours {
    QColor first;
    QColor second;
};
StripeColours StripeColoursFor(const QPalette &palette);

// The bands of StripeColoursFor(the list's palette) behind the rows, the
// first behind the first row, the second behind the second, and so on, one
// band per row; sets the rows to rowHeightPx pixels where the
// view allows it (table views, and views that use the stock delegate or a
// FixedRowHeightDelegate), or taller when the list's font needs more to show a
// line of text uncut. When the desktop's palette changes the bands follow it.
void StripeListRows(QAbstractItemView *list, int rowHeightPx);

// The stock delegate with every row made the same height; StripeListRows
// sets the height. A list that decorates its cells derives from it.
class FixedRowHeightDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FixedRowHeightDelegate(int height, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_height(height)
    {
    }
    void setHeight(int height) { m_height = height; }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_height;
};

// The primary screen's size as "width*height", e.g. "1920*1080".
QString ScreenResolutionText();

// Adds a menu entry whose objectName is its control name (menus are found
// and tested by those names).
QAction *AddMenuEntry(QMenu *menu, const QString &caption, const char *controlName);
