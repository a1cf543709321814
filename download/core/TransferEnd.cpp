// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/TransferEnd.h"

#include "download/core/DownloadListModel.h"
#include "download/core/DownloadRow.h"
#include "download/core/FileTypes.h"

namespace {

// Why a failed end failed, when the engine named no reason.
TransferReason ReasonFor(const TransferResult &result)
{
    if (!result.reason.isEmpty())
        return result.reason;
    switch (result.outcome) {
    case TransferOutcome::Complete:
    case TransferOutcome::Short: return {ReasonKind::BodyShort, result.bytes, result.total};
    case TransferOutcome::TimedOut: return {ReasonKind::TimedOut};
    case TransferOutcome::Cancelled: return {ReasonKind::Cancelled};
    case TransferOutcome::CannotReplace: return {ReasonKind::CannotReplace};
    case TransferOutcome::PageKeptOut: return {ReasonKind::PageInsteadOfDocument};
    case TransferOutcome::NoAnswer: return {ReasonKind::NoAnswer};
    case TransferOutcome::NothingFetched: return {ReasonKind::NoBody};
    case TransferOutcome::TooBig:
    case TransferOutcome::Failed: break;
    }
    return {ReasonKind::DownloadFailed};
}

// Method 1's rules; true when the row ended Done.
bool WriteSingleConnectionEnd(DownloadListModel &list, int row, const TransferResult &result)
{
    const auto failWith = [&](RowNote sizeNote) {
        list.modify(row, [sizeNote](DownloadRow &r) { r.setSizeNote(sizeNote); });
        list.setState(row, RowState::Failed);
    };
    // What the whole-response fetch could not use empties the progress columns.
    const auto failEmptied = [&] {
        list.clearTexts(row);
        list.setState(row, RowState::Failed);
        CorrectRowFileType(list, row);
    };
    switch (result.outcome) {
    case TransferOutcome::Complete:
        list.modify(row, [&](DownloadRow &r) {
            if (result.wholeResponse) {
                r.setSize(result.bytes);
                r.received = result.bytes;
                r.setPercent(100);
            } else if (r.received >= 0 && result.total <= 0 && r.sizeNote == RowNote::UnknownSize) {
                r.setSize(r.received);
                r.setPercent(100);
            }
            if (result.endUnconfirmed)
                r.setProgressNote(RowNote::EndUnconfirmed);
        });
        list.setState(row, RowState::Done);
        CorrectRowFileType(list, row);
        return true;
    case TransferOutcome::TooBig:
        list.modify(row, [](DownloadRow &r) { r.setProgressNote(RowNote::TooBig); });
        list.setState(row, RowState::Done);
        return true;
    case TransferOutcome::NoAnswer: list.setState(row, RowState::Failed); return false;
    case TransferOutcome::Short:
    case TransferOutcome::Failed:
    case TransferOutcome::TimedOut: failWith(RowNote::TransferFailed); return false;
    case TransferOutcome::Cancelled: failWith(RowNote::Cancelled); return false;
    case TransferOutcome::CannotReplace:
        list.modify(row, [&](DownloadRow &r) {
            r.setSize(result.bytes);
            r.received = result.bytes;
            r.setProgressNote(RowNote::CannotReplace);
        });
        list.setState(row, RowState::Failed);
        return false;
    case TransferOutcome::PageKeptOut:
        if (result.wholeResponse)
            failEmptied();
        else
            failWith(RowNote::TransferFailed);
        return false;
    case TransferOutcome::NothingFetched: failEmptied(); return false;
    }
    return false;
}

// Method 2's rules (a slot's end); true when the row ended Done. A body
// short of its announced total shows how far it got and fails below "100%".
bool WriteSlotEnd(DownloadListModel &list, int row, const TransferResult &result)
{
    // Short of its announced total, a body is written as one that came to its
    // end, and the row fails by its percentage.
    const bool countedShort = result.outcome == TransferOutcome::Short && result.total > result.bytes;
    switch (countedShort ? TransferOutcome::Complete : result.outcome) {
    case TransferOutcome::Complete: {
        if (result.total > 0 && result.total >= result.bytes) {
            list.modify(row, [&](DownloadRow &r) {
                r.setSize(result.total);
                r.received = result.bytes;
                r.setPercent(result.bytes * 100 / result.total);
            });
        }
        const bool done = list.at(row).complete();
        if (done && result.endUnconfirmed)
            list.modify(row, [](DownloadRow &r) { r.setProgressNote(RowNote::EndUnconfirmed); });
        list.setState(row, done ? RowState::Done : RowState::Failed);
        CorrectRowFileType(list, row);
        return done;
    }
    case TransferOutcome::TooBig:
        // A body without a total that passed the maximum: its size stays
        // unknown, what arrived is only what arrived.
        list.modify(row, [&](DownloadRow &r) {
            r.state = RowState::Done;
            if (result.total <= 0) {
                r.setSizeNote(RowNote::UnknownSize);
                r.received = result.bytes;
            }
            r.setProgressNote(RowNote::TooBig);
        });
        return true;
    default:
        // Every byte may have arrived before the file could not be kept; a
        // failed row never says "100%".
        list.modify(row, [](DownloadRow &r) {
            if (r.percent >= 100)
                r.percent = -1;
        });
        list.setState(row, RowState::Failed);
        return false;
    }
}

} // namespace

TransferEnd ApplyTransferEnd(DownloadListModel &list, int row, const MethodRules &rules, const TransferResult &result)
{
    TransferEnd end;
    if (row < 0 || row >= list.count())
        return end;
    end.failed =
        !(rules.singleConnection() ? WriteSingleConnectionEnd(list, row, result) : WriteSlotEnd(list, row, result));
    if (end.failed)
        end.reason = ReasonFor(result);
    const QString &type = list.at(row).type;
    const bool pageKeptOut = result.outcome == TransferOutcome::PageKeptOut;
    end.announced = rules.announces(result);
    if (end.announced) {
        end.webPageSound = rules.countsAsPage(type);
        end.failedSound = end.failed;
    }
    // An end that is not announced (a slot skipped as too big, or failed
    // with anything but a page kept out of a document) asks for no sign-in.
    end.signIn = pageKeptOut || (end.announced && rules.countsAsPage(type));
    return end;
}
