#include "pagestructure/page_count_dialog.h"

#include "model/convert.h"
#include "model/error.h"
#include "model/texts.h"

namespace pictora {

PageCountDialog::PageCountDialog(Album& album, Dialogs& dialogs) : a_(album), d_(dialogs) {}

QString PageCountDialog::caption() const {
    return Msg(43, a_.Lang);
}
QString PageCountDialog::exitCaption() const {
    return Msg(44, a_.Lang);
}
QString PageCountDialog::helpCaption() const {
    return Msg(45, a_.Lang);
}
QString PageCountDialog::helpText() const {
    return Msg(46, a_.Lang);
}

bool PageCountDialog::Ok() {
    try {
        a_.PageCount = StrToInt(edit1, a_.Lang);
    } catch (const Error& e) {
        d_.showError(e.text());
        return false;
    }
    if (a_.PageCount > MaxPages) {
        d_.showError(Msg(47, a_.Lang));
        return false;
    }
    closed_ = true;
    return true;
}

void PageCountDialog::Exit() {
    a_.Cancelled = true;
    closed_ = true;
}

} // namespace pictora
