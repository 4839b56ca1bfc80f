#include "appearance/design_common.h"

#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"

#include <QFileInfo>

#include <cstdlib>

namespace pictora {
namespace {

// A background picture far larger than any page would show is not copied whole into memory.
constexpr std::int64_t MaxBackgroundBytes = std::int64_t{256} << 20;

} // namespace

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
    if (QFileInfo::exists(target) &&
        !d.askYesNo(Message::OverwriteQuestion, Msg(Message::OverwriteQuestion, a.Lang)))
        return;
    // Copied through a temporary file, so a failed copy never leaves a half picture behind; a copy
    // that fails says which file and why.
    int error = 0;
    const std::optional<QByteArray> bytes = ReadRegularFile(*chosen, MaxBackgroundBytes, error);
    if (!bytes) {
        d.showError(FileErrorText(Message::FileError, *chosen, error, a.Lang));
        return;
    }
    if (const int failed = WriteFileReplacing(target, *bytes))
        d.showError(FileErrorText(Message::FileError, target, failed, a.Lang));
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
