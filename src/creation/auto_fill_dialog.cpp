#include "creation/auto_fill_dialog.h"

#include "model/texts.h"

namespace pictora {

AutoFillDialog::AutoFillDialog(Album& album) : a_(album) {
    // An album option like the others: set by a template, the options dialog or the command line.
    checkBox3.checked = a_.Options.CameraCaptions;
    // Only a template's options are offered; otherwise both start off.
    if (a_.TemplateLoaded) {
        checkBox1.checked = a_.AutoFill;
        checkBox2.checked = a_.NamesAsComments;
    } else {
        a_.AutoFill = false;
        a_.NamesAsComments = false;
    }
}

QString AutoFillDialog::caption() const {
    return Msg(Message::AutoFillTitle, a_.Lang);
}
QString AutoFillDialog::autoFillCaption() const {
    return Msg(Message::AutoFillPages, a_.Lang);
}
QString AutoFillDialog::namesCaption() const {
    return Msg(Message::FileNamesAsComments, a_.Lang);
}
QString AutoFillDialog::cameraCaption() const {
    return Msg(CaptionsFromPhoto, a_.Lang);
}
QString AutoFillDialog::cancelCaption() const {
    return Msg(Message::CancelButton, a_.Lang);
}

void AutoFillDialog::Ok() {
    a_.AutoFill = checkBox1.checked;
    a_.NamesAsComments = checkBox2.checked;
    a_.Options.CameraCaptions = checkBox3.checked;
}

void AutoFillDialog::Cancel() {
    a_.Cancelled = true;
}

} // namespace pictora
