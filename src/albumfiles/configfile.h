// The album file (.alb, versions 1 to 4) and the template file (.ptm, version 1): reading checks the
// whole file into a plain record first, so a refused file never changes the album.
#pragma once

#include "model/album.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace pictora {

struct ConfigPicture {
    QString name;
    QString comment;
    bool operator==(const ConfigPicture&) const = default;
};

struct ConfigPage {
    TPg page;         // every field of the block; Cells, BorderSize, BorderColor only where present
    QString pageFile; // PageFiles[p]
    bool hasCells = false;
    bool hasBorder = false;
};

// Everything an album file holds, as read.
struct ConfigFile {
    int32_t version = CurrentFileVersion;
    QString imageDir;
    bool smallFolder = false;
    QString thumbDir;
    std::vector<ConfigPicture> pictures;
    std::vector<ConfigPage> pages; // pages 1..P at 0..P-1
    bool hasLookForAll = true;     // fields 9-11 are absent in version 3
    bool headForAll = false;
    bool indexLookForAll = false;
    bool imageLookForAll = false;
    bool pageSelectForm = false;
    bool insertTopBefore = false;
    bool insertTopAfter = false;
    bool insertBottom = false;
    QString copyrightHtml;
    QStringList topInsertText;
    QStringList bottomInsertText;
    AlbumOptions options; // from the block after the documented fields; all off without one
};

// Everything a template holds.
struct TemplateFile {
    int32_t version = TemplateVersion;
    TPg page; // Pages[1] without HeadText and Cells
    QString pageFile;
    bool pageSelectForm = false;
    bool autoFill = false;
    bool namesAsComments = false;
    AlbumOptions options; // the design includes the program's own options
};

// The reader's verdict on a file it refuses: which interface message reports it.
class RefusedFile : public std::runtime_error {
public:
    explicit RefusedFile(int message) : std::runtime_error("refused album file"), message_(message) {}
    int message() const { return message_; } // Message::UnknownFileVersion or Message::FileError

private:
    int message_;
};

// The album as a version-4 file, with the options block when an option is on.
QByteArray WriteConfiguration(const Album& album);
// Reads and checks a whole album file; throws RefusedFile.
ConfigFile ReadConfiguration(const QByteArray& bytes);
// Puts a file that was read into the album, as Open does (folders, pictures, pages, options, texts).
// Relative folders are taken as lying beside the album file, in albumFileFolder; the thumbnail folder
// and the page file names are the album's own whatever the file says.
void ApplyConfiguration(Album& album, const ConfigFile& file, const QString& albumFileFolder);

// The design of page 1, three options and the options block (when an option is on) as a template file.
QByteArray WriteTemplate(const Album& album);
// Reads and checks a whole template; throws RefusedFile.
TemplateFile ReadTemplate(const QByteArray& bytes);

} // namespace pictora
