#include "appearance/design_common.h"

#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace pictora {

StartingValues ChooseStartingValues(const Album& a) {
    if ((a.HasFileName || a.Generated) && !a.AddingPage) return StartingValues::OwnPage;
    if (a.CurPage > 1) return StartingValues::PreviousPage;
    if (a.TemplateLoaded) return StartingValues::Template;
    return StartingValues::Defaults;
}

const TPg* StartingPage(const Album& a, StartingValues from) {
    switch (from) {
    case StartingValues::OwnPage:
        return &a.Pages[a.CurPage];
    case StartingValues::PreviousPage:
        return &a.Pages[a.CurPage - 1];
    case StartingValues::Template:
        return &a.Pages[1];
    case StartingValues::Defaults:
        break;
    }
    return nullptr;
}

void ChooseBackgroundPicture(Album& a, Dialogs& d, QString& edit, bool& set, QString& name) {
    const auto chosen = d.chooseOpenFile(FileKind::Picture);
    if (!chosen) return;
    edit = *chosen;
    set = true;
    name = FileNamePart(*chosen);
    const QString target = JoinPath(a.ImageDir, name);
    // The index page names its background by the bare file name, so the picture must lie in the
    // album's folder; one already there is not copied onto itself.
    if (*chosen == target || QFileInfo(*chosen) == QFileInfo(target)) return;
    if (QFileInfo::exists(target) && !d.askYesNo(88, Msg(88, a.Lang))) return;
    // Copied through a temporary file, so a failed copy never leaves a half picture behind.
    QFile source(*chosen);
    if (source.open(QIODevice::ReadOnly)) WriteFileSafely(target, source.readAll());
}

void ChooseStoredFont(Dialogs& d, int32_t& size, QString& face, int32_t& color) {
    const FontChoice preset{face, std::abs(size), ChangeColor(color)};
    if (const auto chosen = d.chooseFont(preset)) {
        size = std::abs(chosen->pixelHeight);
        face = chosen->face;
        color = ChangeColor(chosen->color);
    }
}

void ChooseStoredColor(Dialogs& d, bool& set, int32_t& color) {
    if (const auto chosen = d.chooseColor()) {
        set = true;
        color = ChangeColor(*chosen);
    }
}

} // namespace pictora
