// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/commands/DownloadListCommands.h"

#include "download/core/PartialFiles.h"

#include "common/Paths.h"
#include "common/TextCodec.h"
#include "download/commands/DesktopLauncher.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSettings.h"
#include "download/core/FileTypes.h"
#include "download/core/PartialFiles.h"
#include "download/core/RedownloadRules.h"
#include "platform/DialogService.h"

#include <QClipboard>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Message that checkStopped shows when a command needs the download stopped and it is not.
const QString kNotStopped = QStringLiteral("停止下载以后，才能执行此操作！");
// An address no portal can hand over; parks a row while a replace shifts
// addresses along a chain that ends where it began.
const QString kParkedPrefix = QStringLiteral("\x01parked:");

// The number a text shows (spaces around it allowed), as the size columns and
// the input boxes read it; false for words, empty texts and infinities.
bool readNumber(const QString &text, double *value)
{
    // Spaces around the number are dropped first, so " 12 " reads as 12, while a text of spaces
    // alone becomes empty and is refused.
    const QString t = TrimSpaces(text);
    if (t.isEmpty())
        return false;
    // Thousands separators are not part of a number here: the commands that
    // accept them remove them first.
    static const QLocale c = [] {
        // Built once, on the first call; the C locale always reads '.' as the decimal point,
        // whatever the user's locale, so "1.5" gives 1.5 and "1,5" fails.
        QLocale l = QLocale::c();
        // With group separators rejected, "1,024" fails instead of reading as 1024.
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    // Any infinity or NaN the conversion yields is refused here; on every false return *value is
    // left as the caller set it.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

bool isFinished(RowState state)
{
    // Failed counts as finished as well as Done: both are rows whose transfer has ended.
    return state == RowState::Done || state == RowState::Failed;
}

QVector<bool> rowMask(int count, const QVector<int> &rows)
{
    // Indices outside 0..count-1 are skipped, and a duplicate index only sets the same flag again;
    // the predicates below then test selection by index in constant time.
    QVector<bool> mask(count, false);
    for (int i : rows)
        if (i >= 0 && i < count)
            mask[i] = true;
    return mask;
}

// A numeric column's sort key: empty cells first, then numbers by value,
// then the status words by their text. That is the order the column's texts
// take when every number is zero-filled to one width and the texts are
// compared (digits sort before the words, an empty text before both).
struct NumericKey {
    int rank = 0; // 0 empty, 1 number, 2 word
    qint64 value = 0;
    QString word;
};

NumericKey numericKey(const DownloadRow &r, int column)
{
    // Example for ColSize: size 2048 with no note gives {1, 2048}; size -1 with no note gives the
    // empty key; any size note gives a word key, whatever the size, because the note is tested
    // first.
    qint64 value = -1;
    RowNote note = RowNote::None;
    switch (column) {
    case DownloadListModel::ColSize:
        value = r.size;
        note = r.sizeNote;
        break;
    // The received column has no note, so its cells are only empty or numbers.
    case DownloadListModel::ColReceived: value = r.received; break;
    default:
        // Any other column, the progress column included, reads the percentage and the progress
        // note.
        value = r.percent;
        note = r.progressNote;
        break;
    }
    if (note != RowNote::None)
        return {2, 0, RowNoteText(note)};
    if (value >= 0)
        return {1, value, QString()};
    return {};
}

int compareKeys(const NumericKey &a, const NumericKey &b)
{
    // Rank decides first; equal ranks compare by value for numbers and by text ignoring case for
    // words; two empty keys compare as their empty words, which is equal.
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.rank == 1)
        return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    return QString::compare(a.word, b.word, Qt::CaseInsensitive);
}

} // namespace

// Only a reference to the model is kept, so the model must outlive these commands.
DownloadListCommands::DownloadListCommands(DownloadListModel &list, QObject *parent)
    : QObject(parent)
    , m_list(list)
{
}

DownloadListCommands::~DownloadListCommands() = default;

void DownloadListCommands::setRunningQueries(RunningQueries queries)
{
    m_queries = std::move(queries);
}

void DownloadListCommands::setSelectionModel(QItemSelectionModel *selection)
{
    m_selection = selection;
}

void DownloadListCommands::setLauncher(DesktopLauncher *launcher)
{
    m_launcher = launcher;
}

bool DownloadListCommands::downloadStopped() const
{
    // With no query installed the download counts as stopped, while running and transferBusy below
    // count as false, so every command is allowed.
    return !m_queries.downloadStopped || m_queries.downloadStopped();
}

bool DownloadListCommands::running() const
{
    return m_queries.running && m_queries.running();
}

bool DownloadListCommands::transferBusy() const
{
    return m_queries.transferBusy && m_queries.transferBusy();
}

bool DownloadListCommands::checkStopped() const
{
    // The refusal message is shown here; callers only return.
    if (downloadStopped())
        return true;
    ShowInformation(kNotStopped);
    return false;
}

DesktopLauncher &DownloadListCommands::launcher() const
{
    // Built on first use and used whenever no launcher is set; setLauncher(nullptr) goes back to
    // it, and a set launcher is not owned.
    static SystemDesktopLauncher system;
    return m_launcher ? *m_launcher : system;
}

QVector<int> DownloadListCommands::selectedRows() const
{
    QVector<int> rows;
    // A selection model of another model yields no rows, so every row number returned indexes
    // m_list directly.
    if (!m_selection || m_selection->model() != &m_list)
        return rows;
    for (const QItemSelectionRange &range : m_selection->selection())
        for (int i = range.top(); i <= range.bottom(); ++i)
            rows.append(i);
    // Selection ranges may overlap; sorting and removing duplicates yields each row once, in
    // ascending order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int DownloadListCommands::selectedRow() const
{
    if (!m_selection || m_selection->model() != &m_list)
        return -1;
    const QModelIndex current = m_selection->currentIndex();
    // The current row wins only while it is selected; otherwise the lowest selected row, or -1
    // with nothing selected.
    if (current.isValid() && m_selection->isRowSelected(current.row()))
        return current.row();
    const QVector<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

// ---------------------------------------------------------------- selecting

void DownloadListCommands::全选专利列表()
{
    // An empty list is left alone, since the range below would need row 0 to exist.
    if (!m_selection || m_list.count() == 0)
        return;
    const QItemSelection all(m_list.index(0, 0), m_list.index(m_list.count() - 1, DownloadListModel::ColumnCount - 1));
    // The range covers every column, and Rows widens it to whole rows.
    m_selection->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void DownloadListCommands::全不选()
{
    if (m_selection)
        m_selection->clearSelection();
}

// ---------------------------------------------------------------- re-download

void DownloadListCommands::RedownloadReset(DownloadListModel &list, int row, bool forceXxx)
{
    list.resetForRedownload(row, forceXxx);
}

template <typename Pred> int DownloadListCommands::redownloadWhere(Pred pred, bool forceXxx)
{
    // Rows are reset in list order, and the collected changes are flushed once after the loop.
    int reset = 0;
    for (int i = 0; i < m_list.count(); ++i) {
        if (pred(i, m_list.at(i))) {
            RedownloadReset(m_list, i, forceXxx);
            ++reset;
        }
    }
    m_list.flushChanges();
    return reset;
}

int DownloadListCommands::重新下载选中项()
{
    const QVector<bool> selected = rowMask(m_list.count(), selectedRows());
    // Only selected rows that are Done or Failed are reset; Waiting and Downloading rows stay as
    // they are.
    return redownloadWhere([&](int i, const DownloadRow &r) { return selected[i] && isFinished(r.state); }, false);
}

int DownloadListCommands::重新下载出错项()
{
    return RedownloadFailedRows(m_list);
}

int DownloadListCommands::重新下载文件类型为HTM和HTML项()
{
    return RedownloadPageRows(m_list);
}

int DownloadListCommands::重新下载出错项和网页项()
{
    return redownloadWhere(
        [](int, const DownloadRow &r) {
            // Failed rows of any type, plus completed rows whose type is htm or html.
            return r.state == RowState::Failed || (r.state == RowState::Done && IsHtmOrHtmlType(r.type));
        },
        false);
}

int DownloadListCommands::重新下载文件大小小于指定数字的项()
{
    const std::optional<QString> answer = AskInput(QStringLiteral("请输入数字："));
    double limit = 0;
    // A cancelled dialog or a text that is not a number returns 0 with no message.
    if (!answer || !readNumber(*answer, &limit))
        return 0;
    return redownloadWhere(
        [limit](int, const DownloadRow &r) {
            // Example with limit 1024: a finished row with size 500 and received 500 is reset; one
            // with received 300 of 500, or with size -1, is not.
            return isFinished(r.state) && r.size >= 0 && r.received == r.size && double(r.size) < limit;
        },
        false);
}

// ---------------------------------------------------------------- remove

template <typename Pred> int DownloadListCommands::removeWhere(Pred pred)
{
    // The stopped check comes before the scan; indices are gathered first and removed in one call,
    // so no removal shifts a row still to be tested.
    if (!checkStopped())
        return 0;
    QVector<int> rows;
    for (int i = 0; i < m_list.count(); ++i)
        if (pred(i, m_list.at(i)))
            rows.append(i);
    m_list.removeRowsAt(rows);
    // The row-count text is sent even when no row matched.
    emit rowCountTextChanged(QString::number(m_list.count()) + QStringLiteral("条"));
    return int(rows.size());
}

int DownloadListCommands::清除选中项()
{
    const QVector<bool> selected = rowMask(m_list.count(), selectedRows());
    return removeWhere([&](int i, const DownloadRow &) { return selected[i]; });
}

int DownloadListCommands::删除键移除选中项()
{
    // With nothing selected the command returns quietly, before the stopped check could show its
    // message.
    if (selectedRows().isEmpty() || !checkStopped())
        return 0;
    if (!AskYesNo(QStringLiteral("您确定要从列表中移除选中的项吗？")))
        return 0;
    // 清除选中项 checks the stopped state again and reads the selection anew.
    return 清除选中项();
}

int DownloadListCommands::清除完成项()
{
    return removeWhere([](int, const DownloadRow &r) { return r.state == RowState::Done; });
}

int DownloadListCommands::移除未完成项()
{
    // Everything not Done goes: Failed, Waiting and Downloading rows alike.
    return removeWhere([](int, const DownloadRow &r) { return r.state != RowState::Done; });
}

int DownloadListCommands::清除全部出错项()
{
    return removeWhere([](int, const DownloadRow &r) { return r.state == RowState::Failed; });
}

int DownloadListCommands::清空()
{
    if (!checkStopped())
        return 0;
    if (!AskYesNoPlain(QStringLiteral("您确定要清空列表的所有信息吗？")))
        return 0;
    const int removed = m_list.count();
    // Clears without a predicate scan; the count taken before is what is returned.
    m_list.clear();
    emit rowCountTextChanged(QStringLiteral("0条"));
    return removed;
}

// ---------------------------------------------------------------- delete files

// Rows that are downloading are passed over: putting one back to Waiting
// would let the scheduler start it a second time while its transfer runs.
template <typename Pred> int DownloadListCommands::deleteFilesWhere(Pred pred, bool toWaiting)
{
    int hit = 0;
    for (int i = 0; i < m_list.count(); ++i) {
        const DownloadRow &row = m_list.at(i);
        if (row.state == RowState::Downloading || !pred(i, row))
            continue;
        // Progress is always cleared; only with toWaiting does the row go back to Waiting,
        // otherwise it keeps its state (a Failed row stays Failed).
        m_list.modify(i, [toWaiting](DownloadRow &r) {
            r.clearProgress();
            if (toWaiting)
                r.state = RowState::Waiting;
        });
        // The file goes after the row has been updated, read again from the model.
        DeleteRowFile(m_list.at(i));
        // What a cut transfer of the row kept goes with its file, from any
        // of its addresses.
        for (const QString &address : m_list.at(i).address.split(QLatin1Char('|')))
            RemovePartial(PartialPathFor(m_list.at(i).folder, address));
        ++hit;
    }
    // One flush for all rows changed in the loop.
    m_list.flushChanges();
    return hit;
}

int DownloadListCommands::删除网页类型文件项()
{
    // Finished web-page rows lose their file and progress but keep their Done or Failed state.
    return deleteFilesWhere([](int, const DownloadRow &r) { return IsWebPageType(r.type) && isFinished(r.state); },
                            false);
}

int DownloadListCommands::删除出错项()
{
    return deleteFilesWhere([](int, const DownloadRow &r) { return r.state == RowState::Failed; }, false);
}

int DownloadListCommands::删除选中项文件()
{
    const QVector<bool> selected = rowMask(m_list.count(), selectedRows());
    // Selected rows lose their files and go back to Waiting, so the next run fetches them again.
    return deleteFilesWhere([&](int i, const DownloadRow &) { return selected[i]; }, true);
}

int DownloadListCommands::删除文件大小小于指定数的()
{
    const std::optional<QString> answer =
        AskInput(QStringLiteral("请输入文件大小（KB），小于这个数的文件将会被全部删除！"),
                 QStringLiteral("删除文件大小小于指定数的全部文件"));
    double limitKb = 0;
    // Unlike the re-download size command, a cancelled dialog also shows the error.
    if (!answer || !readNumber(*answer, &limitKb)) {
        ShowError(QStringLiteral("文件大小无效！"));
        return 0;
    }
    return deleteFilesWhere(
        [limitKb](int, const DownloadRow &r) { return r.size >= 0 && double(r.size) / 1024 < limitKb; }, true);
}

int DownloadListCommands::取消下载选中项()
{
    // Guarded by transferBusy rather than checkStopped, with its own message.
    if (transferBusy()) {
        ShowError(QStringLiteral("停止下载后方可设置！"));
        return 0;
    }
    int cancelled = 0;
    for (int i : selectedRows()) {
        // Only Waiting rows are cancelled, by marking them Failed; other selected rows are passed
        // over.
        if (m_list.at(i).state == RowState::Waiting) {
            m_list.setState(i, RowState::Failed);
            ++cancelled;
        }
    }
    m_list.flushChanges();
    return cancelled;
}

// ---------------------------------------------------------------- sort, shuffle

void DownloadListCommands::sortByColumn(int column)
{
    // Refused while the scheduler runs, and while a transfer that the stop
    // command let go of has not ended yet: the rows stay where the user saw
    // them start.
    if (running() || !downloadStopped()) {
        ShowInformation(QStringLiteral("停止下载后方可排序！"));
        return;
    }
    // An out-of-range column is ignored quietly, after the running check has had its say.
    if (column < 0 || column >= DownloadListModel::ColumnCount)
        return;
    m_sortColumn = column;
    // The direction flips on every call whatever the column, so a click on a new column continues
    // from the last direction.
    m_sortOrder = m_sortOrder == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    SortList(m_list, column, m_sortOrder);
}

void DownloadListCommands::SortList(DownloadListModel &list, int column, Qt::SortOrder order)
{
    // newOrder starts as 0..count-1; after sorting, position k holds the old index of the row
    // shown there.
    QVector<int> newOrder(list.count());
    std::iota(newOrder.begin(), newOrder.end(), 0);
    if (column == DownloadListModel::ColB) {
        // The identity order is still handed to the model, so it is notified the same way as after
        // a real sort.
        list.reorder(newOrder); // never written: every text empty, the order stays
        return;
    }
    const bool numeric = column == DownloadListModel::ColSize || column == DownloadListModel::ColReceived
        || column == DownloadListModel::ColProgress;
    // keys is taken by value; the comparator is true when a goes before b: c < 0 ascending, c > 0
    // descending, and equal keys are false both ways.
    const auto sortBy = [&](auto keys, auto compare) {
        // Stable, so rows with equal keys keep their order in both directions.
        std::stable_sort(newOrder.begin(), newOrder.end(), [&](int a, int b) {
            const int c = compare(keys[a], keys[b]);
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    };
    if (numeric) {
        // Each row's key is computed once, not in every comparison.
        QVector<NumericKey> keys(list.count());
        for (int i = 0; i < list.count(); ++i)
            keys[i] = numericKey(list.at(i), column);
        sortBy(keys, compareKeys);
    } else {
        QVector<QString> keys(list.count());
        for (int i = 0; i < list.count(); ++i)
            keys[i] = DownloadListModel::cellText(list.at(i), column);
        // The interface language's text order, as a Chinese reader expects
        // it (pinyin), not the order of code points.
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        // Case is ignored, so "ABC" and "abc" sort as equal and keep their list order.
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        sortBy(keys, [&collator](const QString &a, const QString &b) { return collator.compare(a, b); });
    }
    list.reorder(newOrder);
}

// Every order is equally likely, as when rows are drawn one by one from the
// part not yet moved and appended at the end; all rows take part however
// long the list is.
void DownloadListCommands::随机排序列表()
{
    // Refused with a message unless the download is stopped.
    if (!checkStopped())
        return;
    QVector<int> newOrder(m_list.count());
    std::iota(newOrder.begin(), newOrder.end(), 0);
    // std::shuffle with the process-wide Qt generator gives every permutation the same chance.
    std::shuffle(newOrder.begin(), newOrder.end(), *QRandomGenerator::global());
    m_list.reorder(newOrder);
    // Rows have moved, so the old selection would point at other rows; it is cleared.
    if (m_selection)
        m_selection->clearSelection();
    ShowInformation(QStringLiteral("随机排序完成！"));
}

// ---------------------------------------------------------------- names, addresses

void DownloadListCommands::复制名称()
{
    const int row = selectedRow();
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Without a QGuiApplication there is no clipboard, so nothing is copied.
    if (m_list.count() == 0 || row < 0 || !app)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_list.at(row).name);
}

void DownloadListCommands::导出全部名称()
{
    exportNames(false);
}

void DownloadListCommands::导出未完成项名称()
{
    exportNames(true);
}

void DownloadListCommands::exportNames(bool unfinishedOnly)
{
    // An empty list returns before any dialog is shown.
    if (m_list.count() == 0)
        return;
    FileDialogRequest request;
    request.filter = QStringLiteral("*.txt (*.txt)");
    // The file is named as chosen: no extension is added (a name typed
    // without one stays without).
    request.askOverwrite = true;
    request.initialPath = DownloadSettings::instance().fileDialogFolder();
    const std::optional<QString> path = DialogService::instance().saveFile(request);
    // A cancelled dialog or an empty path ends the command without writing.
    if (!path || path->isEmpty())
        return;
    QString text;
    for (int i = 0; i < m_list.count(); ++i) {
        const DownloadRow &row = m_list.at(i);
        // Unfinished means not Done, so Failed, Waiting and Downloading names are all written,
        // each ended by CRLF.
        if (!unfinishedOnly || row.state != RowState::Done)
            text += row.name + QStringLiteral("\r\n");
    }
    QSaveFile file(*path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was; any failure shows the file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(EncodeAnsi(text)) < 0 || !file.commit())
        ShowError(file.errorString());
}

DownloadListCommands::ReplaceResult DownloadListCommands::replaceInAddresses(const QString &find,
                                                                             const QString &replacement)
{
    ReplaceResult result;
    // A search text of spaces alone is refused, and result.replaced stays false.
    if (TrimSpaces(find).isEmpty()) {
        ShowError(QStringLiteral("请输入字符串！"));
        return result;
    }
    result.replaced = true;
    const int n = m_list.count();
    QVector<QString> target(n);
    QVector<bool> collided(n, false);
    for (int i = 0; i < n; ++i)
        target[i] = QString(m_list.at(i).address).replace(find, replacement, Qt::CaseInsensitive);

    // Rows that keep their address hold it; of the rows moving to one address
    // the first in list order gets it. A row sent back to its old address may
    // take that address from a later row, so repeat until nothing moves.
    for (bool again = true; again;) {
        // Each pass only sends rows back to their own address and never forward, and a row back
        // home stays there, so the loop ends after at most n+1 passes.
        again = false;
        QHash<QString, int> holder;
        holder.reserve(n);
        for (int i = 0; i < n; ++i)
            if (target[i] == m_list.at(i).address)
                holder.insert(target[i], i);
        for (int i = 0; i < n; ++i) {
            if (target[i] == m_list.at(i).address)
                continue;
            // Example: find "1", replace "2", rows "x1" and "x2": "x2" keeps its address and holds
            // it, so "x1" is sent back and counted as a collision.
            if (holder.contains(target[i])) {
                target[i] = m_list.at(i).address;
                collided[i] = again = true;
            } else {
                holder.insert(target[i], i);
            }
        }
    }

    QVector<int> pending;
    for (int i = 0; i < n; ++i) {
        // A collided row keeps its address and its referrer untouched.
        if (collided[i])
            continue;
        const DownloadRow &row = m_list.at(i);
        const QString referrer = QString(row.referrer).replace(find, replacement, Qt::CaseInsensitive);
        if (target[i] != row.address)
            pending.append(i);
        // A row counts as changed once, whether its address, its referrer or both change.
        if (target[i] != row.address || referrer != row.referrer)
            ++result.changed;
        // Referrers are written at once; only addresses wait for the ordered moves below.
        if (referrer != row.referrer)
            m_list.modify(i, [&referrer](DownloadRow &r) { r.referrer = referrer; });
    }
    // The model keeps addresses unique at every step, so a row whose new
    // address is still held by a row that moves on later waits for it.
    while (!pending.isEmpty()) {
        QVector<int> waiting;
        for (int i : std::as_const(pending))
            if (!m_list.modify(i, [&](DownloadRow &r) { r.address = target[i]; }))
                waiting.append(i);
        // A pass in which nothing moved means a cycle (A to take B's address while B takes A's);
        // the first waiting row is parked on an address built from its index, freeing its own, and
        // moves to its target on a later pass.
        if (waiting.size() == pending.size()) {
            const int i = waiting.first();
            m_list.modify(i, [&](DownloadRow &r) { r.address = kParkedPrefix + QString::number(i); });
        }
        pending = waiting;
    }
    // The count of collided rows feeds the warning in reportReplaceFinished.
    result.collisions = int(std::count(collided.cbegin(), collided.cend(), true));
    m_list.flushChanges();
    return result;
}

void DownloadListCommands::reportReplaceFinished(const ReplaceResult &result)
{
    // Success is always reported; the warning follows only when some rows kept their address.
    ShowInformation(QStringLiteral("全部网址替换完成！"));
    if (result.collisions > 0)
        ShowWarning(QString::number(result.collisions)
                    + QStringLiteral("项替换后的网址与列表中其他项相同，保留原网址未替换。"));
}

// ---------------------------------------------------------------- file commands

void DownloadListCommands::showInFolder(const QString &file)
{
    // The launcher may answer later; the error shows only if nothing could be shown.
    launcher().openFolderSelecting(file, [](bool shown) {
        if (!shown)
            ShowError(QStringLiteral("打开失败！"));
    });
}

bool DownloadListCommands::OpenWithAssociatedProgram(const QString &file)
{
    // A missing file is reported here, so callers that already checked show no second message.
    if (!FileExists(file)) {
        ShowError(QStringLiteral("文件不存在！"));
        return false;
    }
    if (launcher().openWithAssociatedProgram(file))
        return true;
    // Which file, and which type no program takes, by its extension (a
    // content type such as "application/octet-stream" says nothing to a
    // reader); the folder is offered, where the reader can pick a program.
    const QString suffix = QFileInfo(file).suffix();
    // Example: "a/b.pdf" gives ".pdf"; a file without a suffix gives the no-extension marker.
    const QString type = suffix.isEmpty() ? QStringLiteral("（无扩展名）") : u'.' + suffix;
    if (AskYesNo(QStringLiteral("打开失败！没有能打开这类文件的程序。\n文件：%1\n类型：%2\n\n打开所在文件夹？")
                     .arg(file, type)))
        showInFolder(file);
    // Returns false even when the folder is then shown.
    return false;
}

void DownloadListCommands::rowDoubleClicked()
{
    const int i = selectedRow();
    if (i < 0)
        return;
    const DownloadRow &row = m_list.at(i);
    // Done opens the file; Failed deletes its file and puts the row back to Waiting with progress
    // cleared; Waiting and Downloading rows do nothing.
    if (row.state == RowState::Done) {
        OpenWithAssociatedProgram(GuardedRowFilePath(row));
    } else if (row.state == RowState::Failed) {
        DeleteRowFile(row);
        m_list.modify(i, [](DownloadRow &r) {
            r.state = RowState::Waiting;
            r.clearProgress();
        });
        m_list.flushChanges();
    }
}

void DownloadListCommands::rowClicked(int clickedRow)
{
    if (clickedRow >= 0 && clickedRow < m_list.count()) {
        const QString path = GuardedRowFilePath(m_list.at(clickedRow));
        // Panel 2 gets the clicked row's file path, or an empty text when that file is missing.
        emit statusPanelChanged(2, FileExists(path) ? path : QString());
    }
    const int i = selectedRow();
    if (i < 0)
        return;
    const QString address = m_list.at(i).address;
    // The selected row's address is then sent to panel 2 and, in a GUI application, copied to the
    // clipboard.
    emit statusPanelChanged(2, address);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(address);
    }
}

void DownloadListCommands::statusPanelClicked(const QString &panelText)
{
    // Any non-empty panel text, address or local path, goes to the web browser.
    if (!panelText.isEmpty())
        launcher().openInWebBrowser(panelText);
}

void DownloadListCommands::打开下载文件()
{
    const int i = selectedRow();
    if (i < 0)
        return;
    const QString file = GuardedRowFilePath(m_list.at(i));
    if (FileExists(file))
        OpenWithAssociatedProgram(file);
    else
        ShowError(QStringLiteral("该文件不存在！"));
}

void DownloadListCommands::打开文件所在文件夹()
{
    const int i = selectedRow();
    if (i < 0)
        return;
    const DownloadRow &row = m_list.at(i);
    // A relative or missing folder is refused; an existing file is shown selected, otherwise the
    // folder alone is opened.
    if (!IsAbsoluteFilePath(row.folder) || !FolderExists(row.folder)) {
        ShowError(QStringLiteral("文件夹不存在！"));
        return;
    }
    const QString file = GuardedRowFilePath(row);
    if (FileExists(file)) {
        showInFolder(file);
    } else {
        launcher().openFolder(row.folder);
    }
}

void DownloadListCommands::用记事本打开文件()
{
    const int i = selectedRow();
    if (i < 0)
        return;
    const QString file = GuardedRowFilePath(m_list.at(i));
    if (!FileExists(file)) {
        ShowError(QStringLiteral("该文件不存在！"));
        return;
    }
    // The limit is 2048 * 1024 = 2,097,152 bytes; a file of exactly that size still opens.
    if (QFileInfo(file).size() > 2048 * 1024) {
        ShowError(QStringLiteral("该文件太大，超过了2M，不便于用记事本打开！"));
        return;
    }
    launcher().openInTextEditor(file);
}

void DownloadListCommands::检查文件是否存在()
{
    for (int i = 0; i < m_list.count(); ++i) {
        const DownloadRow &row = m_list.at(i);
        // Rows already marked Missing are skipped; a file that is found again keeps its mark,
        // since no note is cleared here.
        if (row.progressNote != RowNote::Missing && !FileExists(GuardedRowFilePath(row)))
            m_list.modify(i, [](DownloadRow &r) { r.setProgressNote(RowNote::Missing); });
    }
    m_list.flushChanges();
}

int DownloadListCommands::检查并纠正磁盘文件类型()
{
    if (!checkStopped())
        return 0;
    int corrected = 0;
    for (int i = 0; i < m_list.count(); ++i)
        corrected += CorrectRowFileType(m_list, i) ? 1 : 0;
    m_list.flushChanges();
    ShowInformation(QStringLiteral("纠正文件类型：") + QString::number(corrected) + QStringLiteral("个."));
    return corrected;
}

void DownloadListCommands::打开文件判断类型()
{
    FileDialogRequest request;
    request.filter = QStringLiteral("*.* (*)");
    request.initialPath = DownloadSettings::instance().fileDialogFolder();
    const std::optional<QString> file = DialogService::instance().openFile(request);
    if (!file || file->isEmpty())
        return;
    // An empty type means the file's type could not be told.
    const QString type = 打开文件判断文件类型(*file);
    ShowInformation(type.isEmpty() ? QStringLiteral("目前还无法判断。") : QStringLiteral("文件类型为：") + type);
}
