#include "creation/pageownership.h"

#include "model/error.h"
#include "model/folderrecord.h"
#include "model/names.h"
#include "model/safefile.h"
#include "model/texts.h"

#include <QDir>
#include <QFileInfo>

namespace pictora {

void ClaimPageFiles(const Album& a, Dialogs& dialogs, const QStringList& names) {
    const QString page = QStringLiteral("page");
    FolderRecord record = FolderRecord::Read(a.ImageDir);
    for (const QString& name : names) {
        const QString path = JoinPath(a.ImageDir, name);
        const QFileInfo there(path);
        // A link is replaced, never followed, so what it leads to is not lost; a folder or a device is
        // never replaced (the write refuses it and says why).
        const bool free = there.isSymLink() || !there.isFile();
        if (!free && !record.holds(page, name) && !CarriesOurFooter(path)) {
            const QString shown = QDir::toNativeSeparators(path);
            if (!dialogs.askYesNo(ForeignPage, Msg(ForeignPage, a.Lang).arg(shown)))
                throw Error(Msg(ForeignPageKept, a.Lang).arg(shown));
        }
        record.add(page, name);
    }
    record.setOption(QLatin1String(StripLocationOption), a.Options.StripLocation);
    if (const int error = record.write(a.ImageDir))
        throw Error(FileErrorText(Message::WriteFailed, JoinPath(a.ImageDir, QLatin1String(FolderRecordName)),
                                  error, a.Lang));
}

} // namespace pictora
