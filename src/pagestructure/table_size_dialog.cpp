/*
 * Takes the table width of the current page, then its columns and rows, and derives square cells
 * from them. Ok runs the step of the current stage: WidthOk stores the width and reuses edit1 for
 * the columns, and CountsOk divides that width. Numbers out of range end in AskQuit.
 * PresetTableSize has to run before the dialog is built, since the constructor reads the width.
 */
#include "pagestructure/table_size_dialog.h"

#include "model/convert.h"
#include "model/error.h"
#include "model/texts.h"

namespace pictora {

// page_ refers straight into album.Pages, so AppendPageRecord must not run while the dialog lives.
TableSizeDialog::TableSizeDialog(Album& album, Dialogs& dialogs)
    : a_(album), d_(dialogs), page_(album.Pages[album.CurPage]) {
    edit1 = QString::number(page_.TableWidth);
}

QString TableSizeDialog::caption() const {
    return Msg(Message::PageCaption, a_.Lang) + QString::number(a_.CurPage);
}
QString TableSizeDialog::stageTitle() const {
    return Msg(WidthStage ? Message::TableWidthPrompt : Message::TableCountPrompt, a_.Lang);
}
QString TableSizeDialog::rowLabel() const {
    return Msg(Message::InRow, a_.Lang);
}
QString TableSizeDialog::columnLabel() const {
    return Msg(Message::InColumn, a_.Lang);
}
QString TableSizeDialog::helpText() const {
    return Msg(Message::TableSizeHelp, a_.Lang);
}

void PresetTableSize(Album& a) {
    if (a.HasFileName) return;
    TPg& page = a.Pages[a.CurPage];
    if (a.CurPage == 1 && !a.TemplateLoaded) {
        page.TableWidth = 600;
        page.Cols = 6;
        page.Rows = 4;
    } else if (a.CurPage > 1) {
        // Copies what the previous page holds at this moment, so its dialog must be finished first
        // for the user's choice to carry over.
        const TPg& prev = a.Pages[a.CurPage - 1];
        page.TableWidth = prev.TableWidth;
        page.Cols = prev.Cols;
        page.Rows = prev.Rows;
    }
}

bool TableSizeDialog::Ok() {
    try {
        return WidthStage ? WidthOk() : CountsOk();
    } catch (const Error& e) {
        // Text that is not a number: reported, nothing stored, the stage stays.
        d_.showError(e.text());
        return false;
    }
}

bool TableSizeDialog::AskQuit() {
    if (d_.askYesNo(Message::WrongNumberQuit, Msg(Message::WrongNumberQuit, a_.Lang))) {
        a_.Cancelled = true;
        closed_ = true;
        return true;
    }
    // The stage is unchanged, so the user can correct the number.
    return false;
}

bool TableSizeDialog::WidthOk() {
    const int32_t w = StrToInt(edit1, a_.Lang);
    if (w < MinTableWidth) edit1 = QString::number(MaxTableWidth);
    if (w < MinTableWidth || w > MaxTableWidth) return AskQuit();
    page_.TableWidth = w;
    WidthStage = false;
    edit1 = QString::number(page_.Cols);
    edit2 = QString::number(page_.Rows);
    return false;
}

bool TableSizeDialog::CountsOk() {
    const int32_t c = StrToInt(edit1, a_.Lang);
    const int32_t r = StrToInt(edit2, a_.Lang);
    if (c < 1 || c > MaxTableCells || r < 1 || r > MaxTableCells) return AskQuit();
    page_.Cols = c;
    page_.Rows = r;
    // Integer division drops the remainder: 600 over 7 columns gives 85.
    page_.CellWidth = page_.TableWidth / page_.Cols;
    page_.CellHeight = page_.CellWidth;
    // Widened to 64 bits so that the product cannot overflow before the comparison.
    if (static_cast<int64_t>(page_.CellHeight) * page_.Rows > MaxTableHeight) {
        d_.showError(Msg(Message::TableTooHigh, a_.Lang));
        return false;
    }
    closed_ = true;
    return true;
}

} // namespace pictora
