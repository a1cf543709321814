// SPDX-License-Identifier: GPL-3.0-or-later
// Window lookup by name, the striped list rows under light and dark
// palettes, the screen size text.
#include "common/ui/WindowLayout.h"
#include "common/ui/WindowRoutines.h"

#include <QApplication>
#include <QListView>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QWidget>

#include <memory>

class TestWindowRoutines : public QObject {
    Q_OBJECT
private slots:
    void isFormLoaded();
    void stripes_data();
    void stripes();
    void stripesUnderPalettes_data();
    void stripesUnderPalettes();
    void stripesFollowThemeSwitch();
    void screenResolution();
    void windowsFitTheScreen_data();
    void windowsFitTheScreen();
};

void TestWindowRoutines::isFormLoaded()
{
    const auto before = QApplication::topLevelWidgets().size();
    QVERIFY(!IsFormLoaded(QStringLiteral("fFileDownload")));
    QCOMPARE(QApplication::topLevelWidgets().size(), before); // asking creates nothing
    {
        QWidget window; // loaded but never shown still counts
        window.setObjectName(QStringLiteral("fFileDownload"));
        QVERIFY(IsFormLoaded(QStringLiteral("FFILEDOWNLOAD")));
        QVERIFY(IsFormLoaded(QStringLiteral("ffileDownLoad")));
        QVERIFY(!IsFormLoaded(QStringLiteral("fWebSearch")));
        QWidget unnamed;
        QVERIFY(!IsFormLoaded(QString()));
    }
    QVERIFY(!IsFormLoaded(QStringLiteral("fFileDownload")));
}

void TestWindowRoutines::stripes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fontPx"); // 0: the default font
    QTest::newRow("tree, download list") << QStringLiteral("tree") << 17 << 0;
    QTest::newRow("tree, analysis list") << QStringLiteral("tree") << 13 << 0;
    QTest::newRow("table") << QStringLiteral("table") << 17 << 0;
    QTest::newRow("list") << QStringLiteral("list") << 17 << 0;
    QTest::newRow("tree, analysis list, large font") << QStringLiteral("tree") << 13 << 24;
    QTest::newRow("table, large font") << QStringLiteral("table") << 17 << 24;
}

void TestWindowRoutines::stripes()
{
    QFETCH(QString, kind);
    QFETCH(int, height);
    QFETCH(int, fontPx);
    QStandardItemModel model(6, 1);
    for (int r = 0; r < 6; ++r)
        model.setItem(r, 0, new QStandardItem(QStringLiteral("r%1").arg(r)));
    std::unique_ptr<QAbstractItemView> view;
    if (kind == QLatin1String("tree"))
        view = std::make_unique<QTreeView>();
    else if (kind == QLatin1String("table"))
        view = std::make_unique<QTableView>();
    else
        view = std::make_unique<QListView>();
    view->setModel(&model);
    if (fontPx > 0) {
        QFont font = view->font();
        font.setPixelSize(fontPx);
        view->setFont(font);
    }
    // The rows are the asked height at least, and tall enough for a line of
    // Chinese text in the list's font.
    const QFontMetrics metrics(view->font());
    const int lineHeight = metrics.boundingRect(QStringLiteral("知识图谱gy")).height();
    if (fontPx > 0)
        QVERIFY(lineHeight > height);
    StripeListRows(view.get(), height);
    // Called again on resize or rebuild: still one band per row.
    StripeListRows(view.get(), height);
    view->resize(300, 250);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->setCurrentIndex(QModelIndex()); // no current-row highlight over the bands

    const QImage image = view->viewport()->grab().toImage();
    const QColor green(231, 248, 237);
    for (int r = 0; r < 4; ++r) {
        const QRect rect = view->visualRect(model.index(r, 0));
        const int step = view->visualRect(model.index(r + 1, 0)).top() - rect.top();
        QVERIFY(step >= height);
        QVERIFY(step >= lineHeight);
        if (fontPx == 0 && std::max(lineHeight, metrics.height()) <= height)
            QCOMPARE(step, height); // the asked height when the font fits in it
        const QColor expected = r % 2 == 0 ? green : QColor(Qt::white);
        const int x = rect.right() - 3; // right of the row's short text
        for (int y : {rect.top() + 1, rect.bottom() - 1})
            QCOMPARE(image.pixelColor(x, y), expected);
    }
}

void TestWindowRoutines::stripesUnderPalettes_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << QColor(239, 239, 239) << QColor(Qt::black) << false;
    QTest::newRow("light, grey text") << QColor(Qt::white) << QColor(60, 60, 60) << false;
    QTest::newRow("dark") << QColor(53, 53, 53) << QColor(230, 230, 230) << true;
    QTest::newRow("dark, dim text") << QColor(90, 90, 90) << QColor(170, 170, 170) << true;
    QTest::newRow("black, white text") << QColor(Qt::black) << QColor(Qt::white) << true;
}

// Light palettes keep pale green and white; under dark ones the bands come
// from the palette and the text stays readable on both.
void TestWindowRoutines::stripesUnderPalettes()
{
    QFETCH(QColor, window);
    QFETCH(QColor, text);
    QFETCH(bool, dark);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, text);
    const StripeColours bands = StripeColoursFor(palette);
    if (!dark) {
        QCOMPARE(bands.first, QColor(231, 248, 237));
        QCOMPARE(bands.second, QColor(Qt::white));
    } else {
        QVERIFY(bands.first != bands.second);
        QVERIFY(RelativeLuminance(bands.first) < RelativeLuminance(text));
    }
    QVERIFY2(ContrastRatio(bands.first, text) >= 4.5, qPrintable(bands.first.name()));
    QVERIFY2(ContrastRatio(bands.second, text) >= 4.5, qPrintable(bands.second.name()));

    // The list shows them, first band on top, and keeps the palette's text.
    QStandardItemModel model(4, 1);
    QTreeView view;
    view.setPalette(palette);
    view.setModel(&model);
    StripeListRows(&view, 17);
    StripeListRows(&view, 17); // again on resize: the same bands
    view.resize(200, 150);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setCurrentIndex(QModelIndex());
    const QImage image = view.viewport()->grab().toImage();
    const QRect first = view.visualRect(model.index(0, 0));
    const QRect second = view.visualRect(model.index(1, 0));
    QCOMPARE(image.pixelColor(first.center()), bands.first);
    QCOMPARE(image.pixelColor(second.center()), bands.second);
    QCOMPARE(view.palette().color(QPalette::Text), text);
}

// A switch to a dark theme and back while the list is open.
void TestWindowRoutines::stripesFollowThemeSwitch()
{
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(235, 235, 235));
    QTreeView view;
    StripeListRows(&view, 17);
    QCOMPARE(view.palette().color(QPalette::Base), QColor(231, 248, 237));

    QApplication::setPalette(dark);
    const StripeColours bands = StripeColoursFor(dark);
    QTRY_COMPARE(view.palette().color(QPalette::Base), bands.first);
    QCOMPARE(view.palette().color(QPalette::AlternateBase), bands.second);
    QCOMPARE(view.palette().color(QPalette::Text), QColor(235, 235, 235));

    QApplication::setPalette(light);
    QTRY_COMPARE(view.palette().color(QPalette::Base), QColor(231, 248, 237));
    QCOMPARE(view.palette().color(QPalette::AlternateBase), QColor(Qt::white));
}

void TestWindowRoutines::screenResolution()
{
    const QString text = ScreenResolutionText();
    QVERIFY(QRegularExpression(QStringLiteral("^[1-9][0-9]*\\*[1-9][0-9]*$")).match(text).hasMatch());
    const QSize size = QGuiApplication::primaryScreen()->size();
    QCOMPARE(text, QStringLiteral("%1*%2").arg(size.width()).arg(size.height()));
}

void TestWindowRoutines::windowsFitTheScreen_data()
{
    QTest::addColumn<QSize>("size");   // as the window asks, in parts of the screen's free area
    QTest::addColumn<QPoint>("place"); // where it was put before; (-1, -1): never placed
    QTest::addColumn<QSize>("least");  // its least size, in the same parts
    QTest::newRow("larger than the screen, never placed") << QSize(125, 140) << QPoint(-1, -1) << QSize();
    QTest::newRow("placed past the bottom right") << QSize(50, 50) << QPoint(80, 90) << QSize();
    QTest::newRow("placed above the top") << QSize(50, 50) << QPoint(10, -30) << QSize();
    QTest::newRow("fits as it is") << QSize(50, 50) << QPoint(10, 10) << QSize();
    QTest::newRow("its least size is wider") << QSize(50, 50) << QPoint(60, 10) << QSize(110, 20);
}

// A window about to be shown keeps within the screen's free area (panels
// left out, room for its frame): cut to it, moved into it when it was
// placed, never below its least size, which then starts at the corner.
void TestWindowRoutines::windowsFitTheScreen()
{
    QFETCH(QSize, size);
    QFETCH(QPoint, place);
    QFETCH(QSize, least);
    QWidget window;
    const QRect free = window.screen()->availableGeometry();
    const auto scaled = [&free](int percentW, int percentH) {
        return QSize(free.width() * percentW / 100, free.height() * percentH / 100);
    };
    window.resize(scaled(size.width(), size.height()));
    if (!least.isEmpty())
        window.setMinimumSize(scaled(least.width(), least.height()));
    if (place.x() >= 0 || place.y() >= 0) {
        const QSize at = scaled(place.x(), place.y());
        window.move(free.left() + at.width(), free.top() + at.height());
    }
    const QRect before(window.pos(), window.size());
    FitWindowToScreen(window);
    const QRect after(window.pos(), window.size());
    if (!least.isEmpty()) {
        QCOMPARE(window.size().width(), window.minimumWidth());
        QCOMPARE(window.x(), free.left());
        return;
    }
    // The frame (a title bar's and a border's worth before the first show)
    // lies inside the free area.
    QVERIFY2(
        free.contains(after.adjusted(0, 0, 8, 34)),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(after.x()).arg(after.y()).arg(after.width()).arg(after.height())));
    if (size == QSize(50, 50) && place == QPoint(10, 10))
        QCOMPARE(after, before); // nothing to do
}

QTEST_MAIN(TestWindowRoutines)
#include "tst_windowroutines.moc"
