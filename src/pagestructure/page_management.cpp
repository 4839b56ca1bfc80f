/*
 * Resizes and swaps an album's page records, and lets the user choose the two pages to swap. Pages
 * are numbered from 1 and slot 0 is spare, so the list holds PageCount + 1 records. The dialog
 * only leaves its choice in MovePageA and MovePageB; it does not call ReplacePages itself.
 */
#include "pagestructure/page_management.h"

#include "model/convert.h"
#include "model/error.h"
#include "model/texts.h"

namespace pictora {

void ReplacePages(Album& a, int x, int y) {
    // Slot 0 is overwritten and keeps the former Pages[x] afterwards; equal x and y change nothing
    // else.
    a.Pages[0] = a.Pages[x];
    a.Pages[x] = a.Pages[y];
    a.Pages[y] = a.Pages[0];
}

void AppendPageRecord(Album& a) {
    a.PagesScratch.assign(a.Pages.begin(), a.Pages.end());
    // With PageCount raised from 4 to 5 this makes six records, slots 0 to 5.
    a.PagesScratch.resize(static_cast<std::size_t>(a.PageCount) + 1);
    a.Pages.swap(a.PagesScratch);
    a.PagesScratch.clear();
}

void DropPagesBeyondCount(Album& a) {
    a.Pages.resize(static_cast<std::size_t>(a.PageCount) + 1);
}

MovePagesDialog::MovePagesDialog(Album& album, Dialogs& dialogs) : a_(album), d_(dialogs) {
    // Run for the default texts too, so that both previews are filled from the start.
    setComboText(0, combo_[0]);
    setComboText(1, combo_[1]);
}

QString MovePagesDialog::caption() const {
    return Msg(Message::MovePagesCommand, a_.Lang);
}
QString MovePagesDialog::label() const {
    return Msg(Message::MovePagesPrompt, a_.Lang);
}
QString MovePagesDialog::cancelCaption() const {
    return Msg(Message::CancelButton, a_.Lang);
}
QString MovePagesDialog::previewCaption() const {
    return Msg(PageHeaderShown, a_.Lang);
}

QStringList MovePagesDialog::items() const {
    QStringList list;
    for (int p = 1; p <= a_.PageCount; ++p)
        list.append(QString::number(p));
    return list;
}

void MovePagesDialog::setComboText(int box, const QString& text) {
    combo_[box] = text;
    // Cleared before parsing, so a bad text leaves no stale header.
    preview_[box].clear();
    try {
        const int32_t p = StrToInt(text, a_.Lang);
        if (p >= 1 && p <= a_.PageCount) preview_[box] = a_.Pages[p].HeadText;
    } catch (const Error& e) {
        d_.showError(e.text());
    }
}

bool MovePagesDialog::Ok() {
    int32_t chosen[2];
    try {
        for (int box = 0; box < 2; ++box) {
            chosen[box] = StrToInt(combo_[box], a_.Lang);
            if (chosen[box] > a_.PageCount)
                throw Error(Msg(NotAPageOfAlbum, a_.Lang).arg(combo_[box]).arg(a_.PageCount));
        }
    } catch (const Error& e) {
        d_.showError(e.text());
        return false;
    }
    // Stored only once both boxes have passed, so a refusal leaves the earlier pair untouched.
    a_.MovePageA = chosen[0];
    a_.MovePageB = chosen[1];
    return true;
}

void MovePagesDialog::Cancel() {
    a_.MovePageA = 0;
    a_.MovePageB = 0;
}

} // namespace pictora
