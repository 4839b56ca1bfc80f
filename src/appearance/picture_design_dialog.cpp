/*
 * Prepares the look of the picture pages in the album's Cur fields, first with defaults and then
 * from a source page if there is one. The buttons change font and background in the album at once.
 * The window and script options live in the check boxes until Ok, which overwrites the album's
 * values with them.
 */
#include "appearance/picture_design_dialog.h"

#include "appearance/design_common.h"
#include "model/texts.h"

namespace pictora {

PictureDesignDialog::PictureDesignDialog(Album& album, Dialogs& dialogs) : a_(album), d_(dialogs) {
    const int p = a_.CurPage;
    checkBox1.visible = a_.PageCount != 1;
    // A complete fallback for when no source page exists. The background colour itself gets no
    // default, only its flag; the picture flag is not copied from a source page either.
    a_.CurImageBackImageSet = false;
    a_.CurImageBackColorSet = false;
    a_.CurImageFontSize = 23;
    a_.CurImageFontName = QStringLiteral("Arial");
    a_.CurImageFontColor = 0x000080;

    auto takeFive = [&](const TPg& s) {
        a_.CurImageFontColor = s.ImageFontColor;
        a_.CurImageFontSize = s.ImageFontSize;
        a_.CurImageFontName = s.ImageFontName;
        a_.CurImageBackColorSet = s.ImageBackColorSet;
        a_.CurImageBackColor = s.ImageBackColor;
    };
    // The boxes must follow the two options, because Ok writes the boxes back and would otherwise
    // undo what was taken from the page.
    auto takeSeven = [&](const TPg& s) {
        takeFive(s);
        a_.CurSeparateWindow = s.SeparateWindow;
        a_.CurScriptPages = s.ScriptPages;
        checkBox2.checked = a_.CurSeparateWindow;
        checkBox3.checked = a_.CurScriptPages;
    };
    const StartingValues from = ChooseStartingValues(a_);
    if (const TPg* source = StartingPage(a_, from)) {
        // From the page before, the two options keep their initial states.
        if (from == StartingValues::PreviousPage)
            takeFive(*source);
        else
            takeSeven(*source);
    }
    // Sharing is offered on page 1 alone, where it starts checked.
    checkBox1.enabled = checkBox1.checked = p == 1;
}

QString PictureDesignDialog::caption() const {
    return Msg(Message::PictureDesignTitle, a_.Lang) + QString::number(a_.CurPage);
}

void PictureDesignDialog::chooseBackgroundPicture() {
    ChooseBackgroundPicture(a_, d_, edit2, a_.CurImageBackImageSet, a_.CurImageBackImage);
}

void PictureDesignDialog::chooseBackgroundColor() {
    ChooseStoredColor(d_, a_.CurImageBackColorSet, a_.CurImageBackColor);
}

void PictureDesignDialog::chooseFont() {
    ChooseStoredFont(d_, a_.CurImageFontSize, a_.CurImageFontName, a_.CurImageFontColor);
}

void PictureDesignDialog::Ok() {
    // Checking the page count matters: in a single-page album the box is hidden but still checked.
    a_.ImageLookForAll = checkBox1.checked && a_.PageCount > 1;
    a_.CurSeparateWindow = checkBox2.checked;
    a_.CurScriptPages = checkBox3.checked;
}

} // namespace pictora
