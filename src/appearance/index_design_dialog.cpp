/*
 * Holds the index page's design in the album's Cur fields, which the constructor fills and the
 * buttons change at once, before Ok. Ok adds what lives only in the dialog: the sharing flag, the
 * border switch and the first page's name. BorderDialog edits the same border size and colour
 * fields, so it starts from what the design dialog loaded.
 */
#include "appearance/index_design_dialog.h"

#include "appearance/design_common.h"
#include "model/convert.h"
#include "model/error.h"
#include "model/names.h"
#include "model/texts.h"

namespace pictora {

QStringList IndexDesignDialog::firstPageNames() {
    return FirstPageFileNames();
}

IndexDesignDialog::IndexDesignDialog(Album& album, Dialogs& dialogs) : a_(album), d_(dialogs) {
    const int p = a_.CurPage;
    checkBox1.visible = a_.PageCount != 1;
    // Defaults go in first, since StartingPage gives null for a new album's page 1. The background
    // picture flag stays off even when a source page is found; the picture is not taken over.
    a_.CurIndexBackImageSet = false;
    a_.CurIndexBackColorSet = false;
    a_.CurIndexFontSize = 13;
    a_.CurIndexFontName = QStringLiteral("Arial");
    a_.CurIndexFontColor = 0x000080;
    a_.CurBorderSize = 4;
    a_.CurBorderColor = 0xFFFF00;

    const StartingValues from = ChooseStartingValues(a_);
    if (from == StartingValues::Template) {
        // indexOf gives -1 for a name not in the list, and 0 is already the default, so only 1 or
        // 2 needs storing; photo.htm gives 2.
        const int named = static_cast<int>(firstPageNames().indexOf(a_.PageFiles[1]));
        if (named > 0) firstPageName = named;
    }
    if (const TPg* source = StartingPage(a_, from)) {
        a_.CurIndexFontColor = source->IndexFontColor;
        a_.CurIndexFontSize = source->IndexFontSize;
        a_.CurIndexFontName = source->IndexFontName;
        a_.CurIndexBackColorSet = source->IndexBackColorSet;
        a_.CurIndexBackColor = source->IndexBackColor;
        a_.CurBorderColor = source->BorderColor;
        a_.CurBorderSize = source->BorderSize;
    }
    checkBox1.enabled = checkBox1.checked = p == 1;
    firstPageNameEnabled = p == 1;
}

QString IndexDesignDialog::caption() const {
    return Msg(Message::IndexDesignTitle, a_.Lang) + QString::number(a_.CurPage);
}

void IndexDesignDialog::chooseBackgroundPicture() {
    ChooseBackgroundPicture(a_, d_, edit1, a_.CurIndexBackImageSet, a_.CurIndexBackImage);
}

void IndexDesignDialog::chooseBackgroundColor() {
    ChooseStoredColor(d_, a_.CurIndexBackColorSet, a_.CurIndexBackColor);
}

void IndexDesignDialog::chooseFont() {
    ChooseStoredFont(d_, a_.CurIndexFontSize, a_.CurIndexFontName, a_.CurIndexFontColor);
}

// Keeps the border button in step with the box; setting checkBox2 directly would not.
void IndexDesignDialog::setTableBorder(bool on) {
    checkBox2.checked = on;
    borderButtonEnabled = on;
}

void IndexDesignDialog::Ok() {
    // Assigned outright, so an unchecked box, as on every later page by default, clears the flag.
    a_.IndexLookForAll = checkBox1.checked && a_.PageCount > 1;
    a_.CurTableBorder = checkBox2.checked;
    // firstPageName must be a valid index into the list, 0 to 2; it is not checked here.
    if (a_.CurPage == 1) a_.PageFiles[1] = firstPageNames()[firstPageName];
}

BorderDialog::BorderDialog(Album& album, Dialogs& dialogs) : a_(album), d_(dialogs) {
    // A width below 1 is replaced in the album on opening, even if Ok never follows. A stored 0
    // thus shows as 4.
    if (a_.CurBorderSize < 1) a_.CurBorderSize = 4;
    edit1 = QString::number(a_.CurBorderSize);
}

QString BorderDialog::caption() const {
    return Msg(Message::TableBorder, a_.Lang);
}
QString BorderDialog::sizeLabel() const {
    return Msg(Message::BorderWidth, a_.Lang);
}
QString BorderDialog::colorButtonCaption() const {
    return Msg(Message::BorderColour, a_.Lang);
}

void BorderDialog::chooseColor() {
    // The border colour has no flag to say it is set, but the shared helper needs one to write to.
    bool unused = false;
    ChooseStoredColor(d_, unused, a_.CurBorderColor);
}

void BorderDialog::Ok() {
    // StrToInt throws before the assignment takes place, which is what preserves the old width.
    try {
        a_.CurBorderSize = StrToInt(edit1, a_.Lang);
    } catch (const Error& e) {
        d_.showError(e.text());
    }
}

} // namespace pictora
