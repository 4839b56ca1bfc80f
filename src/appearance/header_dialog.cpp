/*
 * Edits one page's header on a copy: the constructor loads the fields from the album, the window
 * changes them, and Ok alone writes them back. Fonts and background colours go through ChangeColor
 * on the way in, the font colour again on the way out. Ok relies on the box states the constructor
 * chose for the current page.
 */
#include "appearance/header_dialog.h"

#include "appearance/design_common.h"
#include "model/convert.h"
#include "model/texts.h"

#include <cmath>
#include <cstdlib>

namespace pictora {
namespace {
constexpr int32_t kToolkitMaroon = 0x000080; // red in the lowest byte
}

// The height scales linearly and is rounded: 96 dpi gives 32 pixels, 120 gives 40, 144 gives 48.
FontChoice DefaultHeaderFont(int screenDpi) {
    return {QStringLiteral("MS Sans Serif"), static_cast<int32_t>(std::lround(40.0 * screenDpi / 120.0)),
            kToolkitMaroon};
}

HeaderDialog::HeaderDialog(Album& album, Dialogs& dialogs, int screenDpi) : a_(album), d_(dialogs) {
    const int p = a_.CurPage;
    // Must come first, as the assignments below carry the visible flag over.
    if (a_.PageCount == 1) checkBox1.visible = checkBox2.visible = false;
    if (p == 1) {
        checkBox1 = {checkBox1.visible, true, true};
        checkBox2 = {checkBox2.visible, true, true};
    } else {
        checkBox1 = {checkBox1.visible, false, false};
        checkBox2 = {checkBox2.visible, false, true};
    }
    // Page 2 being added is the one later page on which Ok heeds the selector box.
    if (a_.AddingPage && p == 2) checkBox2.enabled = true;

    const StartingValues from = ChooseStartingValues(a_);
    if (const TPg* page = StartingPage(a_, from)) {
        font = {page->HeadFontName, std::abs(page->HeadFontSize), ChangeColor(page->HeadFontColor)};
        if (page->IndexBackColorSet) pageColor = ChangeColor(page->IndexBackColor);
        if (from != StartingValues::Template) edit1 = page->HeadText; // a template keeps no header text
    } else {
        font = DefaultHeaderFont(screenDpi);
    }
}

QString HeaderDialog::caption() const {
    return Msg(Message::HeaderPrompt, a_.Lang) + QString::number(a_.CurPage);
}
QString HeaderDialog::fontButtonCaption() const {
    return Msg(Message::FontButton, a_.Lang);
}
QString HeaderDialog::forAllCaption() const {
    return Msg(Message::UseForNextPages, a_.Lang);
}
QString HeaderDialog::selectorCaption() const {
    return Msg(Message::PageSelectForm, a_.Lang);
}

void HeaderDialog::typeKey(QChar key) {
    edit1.append(FilterQuoteKey(key));
}

void HeaderDialog::chooseFont() {
    if (const auto chosen = d_.chooseFont(font)) font = *chosen;
}

// The order decides HeadForAll: page 1 starts it afresh, the box turns it on, and a single-page
// album clears it again. On a later page an unchecked box leaves the earlier value. PageSelectForm
// is only ever turned on here.
void HeaderDialog::Ok() {
    a_.CurHeadFontSize = std::abs(font.pixelHeight);
    a_.CurHeadFontName = font.face;
    a_.CurHeadFontColor = ChangeColor(font.color);
    a_.CurHeadText = edit1;
    if (a_.CurPage == 1) a_.HeadForAll = false;
    if (checkBox1.checked) a_.HeadForAll = true;
    if (a_.PageCount == 1) a_.HeadForAll = false;
    if (checkBox2.checked && ((a_.CurPage == 1 && a_.PageCount > 1) || (a_.CurPage == 2 && a_.AddingPage)))
        a_.PageSelectForm = true;
}

} // namespace pictora
