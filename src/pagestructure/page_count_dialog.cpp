/*
 * Checks a typed page count and writes it to the album, or marks the album cancelled when the user
 * quits.
 */
#include "pagestructure/page_count_dialog.h"

#include "model/convert.h"
#include "model/error.h"
#include "model/texts.h"

namespace pictora {

PageCountDialog::PageCountDialog(Album& album, Dialogs& dialogs) : a_(album), d_(dialogs) {}

QString PageCountDialog::caption() const {
    return Msg(Message::PageCountPrompt, a_.Lang);
}
QString PageCountDialog::exitCaption() const {
    return Msg(Message::PageCountExit, a_.Lang);
}
QString PageCountDialog::helpCaption() const {
    return Msg(Message::HelpButton, a_.Lang);
}
QString PageCountDialog::helpText() const {
    return Msg(Message::PageCountHelp, a_.Lang);
}

bool PageCountDialog::Ok() {
    try {
        // StrToInt throws on text that is no number, so the assignment is skipped and PageCount
        // keeps its value.
        a_.PageCount = StrToInt(edit1, a_.Lang);
    } catch (const Error& e) {
        d_.showError(e.text());
        return false;
    }
    if (a_.PageCount > MaxPages) {
        d_.showError(Msg(Message::TooManyPages, a_.Lang));
        return false;
    }
    closed_ = true;
    return true;
}

void PageCountDialog::Exit() {
    // An accepted count sets closed_ too, so Cancelled is what tells quitting apart.
    a_.Cancelled = true;
    closed_ = true;
}

} // namespace pictora
