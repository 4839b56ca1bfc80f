/*
 * Translates between the open album and the bytes of album and template files. Reading and
 * applying are separate: ReadConfiguration checks the documented fields and fills a ConfigFile,
 * and ApplyConfiguration then copies that into the album without checking the counts again. The
 * formats carry no field names, so a writer and its reader must go through the fields in the same
 * order, and both formats share WriteDesign and ReadDesign for the page's look. The options block
 * comes last in both, where damage to it cannot refuse the file.
 */
#include "albumfiles/configfile.h"

#include "albumfiles/binaryio.h"
#include "albumfiles/optionsblock.h"
#include "model/names.h"
#include "model/texts.h"

namespace pictora {
namespace {

// The page fields that album and template files share, up to the page's file name. The album file
// has the header text after the header colour; the template leaves it out.
void WriteDesign(FieldWriter& w, const TPg& p, const QString& pageFile, bool withHeadText) {
    // Fields are found by position alone: one inserted, dropped or moved here shifts whatever
    // follows, so ReadDesign must change in step, and files already written would need a version
    // check.
    w.Int(p.TableWidth);
    w.Int(p.Cols);
    w.Int(p.Rows);
    w.Int(p.CellWidth);
    w.Int(p.CellHeight);
    w.Int(p.HeadFontSize);
    WriteText(w, p.HeadFontName);
    w.Colour(p.HeadFontColor);
    if (withHeadText) WriteText(w, p.HeadText);
    w.Int(p.IndexFontSize);
    WriteText(w, p.IndexFontName);
    w.Colour(p.IndexFontColor);
    w.Flag(p.IndexBackImageSet);
    w.Flag(p.IndexBackColorSet);
    w.Colour(p.IndexBackColor);
    WriteText(w, p.IndexBackImage);
    w.Flag(p.TableBorder);
    w.Int(p.ImageFontSize);
    WriteText(w, p.ImageFontName);
    w.Colour(p.ImageFontColor);
    w.Flag(p.ImageBackImageSet);
    w.Flag(p.ImageBackColorSet);
    w.Colour(p.ImageBackColor);
    WriteText(w, p.ImageBackImage);
    w.Flag(p.SeparateWindow);
    w.Flag(p.ScriptPages);
    WriteText(w, pageFile);
}

void ReadDesign(FieldReader& r, TPg& p, QString& pageFile, bool withHeadText) {
    // withHeadText must match the value used when writing. With true on a template, the index font
    // size would be taken for the byte count of a header text.
    p.TableWidth = r.Int();
    p.Cols = r.Int();
    p.Rows = r.Int();
    p.CellWidth = r.Int();
    p.CellHeight = r.Int();
    p.HeadFontSize = r.Int();
    p.HeadFontName = ReadText(r);
    p.HeadFontColor = r.Colour();
    if (withHeadText) p.HeadText = ReadText(r);
    p.IndexFontSize = r.Int();
    p.IndexFontName = ReadText(r);
    p.IndexFontColor = r.Colour();
    p.IndexBackImageSet = r.Flag();
    p.IndexBackColorSet = r.Flag();
    p.IndexBackColor = r.Colour();
    p.IndexBackImage = ReadText(r);
    p.TableBorder = r.Flag();
    p.ImageFontSize = r.Int();
    p.ImageFontName = ReadText(r);
    p.ImageFontColor = r.Colour();
    p.ImageBackImageSet = r.Flag();
    p.ImageBackColorSet = r.Flag();
    p.ImageBackColor = r.Colour();
    p.ImageBackImage = ReadText(r);
    p.SeparateWindow = r.Flag();
    p.ScriptPages = r.Flag();
    pageFile = ReadText(r);
}

void WriteLines(FieldWriter& w, const QStringList& lines) {
    w.Int(static_cast<int32_t>(lines.size()));
    for (const QString& line : lines)
        WriteText(w, line);
}

// With 40 bytes left at most 10 lines are believed, which bounds the loop before it starts. A
// negative count passes the test, runs no loop and gives an empty list.
QStringList ReadLines(FieldReader& r) {
    const int32_t count = r.Int();
    QStringList lines;
    // Every line takes at least its 4-byte count, so a count beyond that is a damaged file.
    if (count > r.remaining() / 4) throw TruncatedFile();
    for (int32_t i = 0; i < count; ++i)
        lines.append(ReadText(r));
    return lines;
}

// Ends the reading with the file error message; RefusedFile is no TruncatedFile, so the catch
// blocks of the readers let it through unchanged.
void Refuse(bool bad) {
    if (bad) throw RefusedFile(Message::FileError);
}

} // namespace

// Writes the newest version whatever version the album was opened from. Needs Pages and PageFiles
// filled from 1 to PageCount, while pictures are counted from 0.
QByteArray WriteConfiguration(const Album& a) {
    FieldWriter w;
    w.Int(CurrentFileVersion);
    WriteText(w, a.ImageDir);
    w.Flag(a.SmallFolder);
    WriteText(w, a.ThumbDir);
    w.Int(a.PageCount);
    w.Int(a.ImageCount);
    for (int k = 0; k < a.ImageCount; ++k) {
        WriteText(w, a.ImageNames[k]);
        WriteText(w, a.Comments[k]);
    }
    for (int p = 1; p <= a.PageCount; ++p) {
        const TPg& page = a.Pages[p];
        WriteDesign(w, page, a.PageFiles[p], true);
        // Cells go row by row without a count of their own; the reader takes it from Rows and
        // Cols. 2 rows of 3 columns make 6 numbers, 24 bytes.
        for (int r = 1; r <= page.Rows; ++r)
            for (int c = 1; c <= page.Cols; ++c)
                w.Int(page.Cells(r, c));
        w.Colour(page.BorderColor);
        w.Int(page.BorderSize);
    }
    w.Flag(a.HeadForAll);
    w.Flag(a.IndexLookForAll);
    w.Flag(a.ImageLookForAll);
    w.Flag(a.PageSelectForm);
    w.Flag(a.InsertTopBefore);
    w.Flag(a.InsertTopAfter);
    w.Flag(a.InsertBottom);
    WriteText(w, a.CopyrightHtml);
    WriteLines(w, a.TopInsertText);
    WriteLines(w, a.BottomInsertText);
    WriteOptionsBlock(w, a.Options);
    return w.bytes();
}

ConfigFile ReadConfiguration(const QByteArray& bytes) {
    FieldReader r(bytes);
    ConfigFile f;
    try {
        f.version = r.Int();
        if (f.version < 1 || f.version > CurrentFileVersion) throw RefusedFile(Message::UnknownFileVersion);
        f.imageDir = ReadText(r);
        f.smallFolder = r.Flag();
        f.thumbDir = ReadText(r);
        const int32_t pageCount = r.Int();
        // Both counts are checked before the resize calls, so a damaged number can't ask for a
        // huge allocation.
        Refuse(pageCount < 1 || pageCount > MaxPages);
        const int32_t pictureCount = r.Int();
        Refuse(pictureCount < 0 || pictureCount > MaxImages);
        f.pictures.resize(static_cast<std::size_t>(pictureCount));
        for (ConfigPicture& pic : f.pictures) {
            pic.name = ReadText(r);
            pic.comment = ReadText(r);
        }
        f.pages.resize(static_cast<std::size_t>(pageCount));
        for (ConfigPage& block : f.pages) {
            TPg& p = block.page;
            ReadDesign(r, p, block.pageFile, true);
            // Checked in every version, before the loops index Cells by these numbers.
            Refuse(p.Rows < 0 || p.Rows > MaxTableCells || p.Cols < 0 || p.Cols > MaxTableCells);
            // Version 1 has neither cells nor border, version 2 adds the cells, version 3 the
            // border.
            block.hasCells = f.version >= 2;
            if (block.hasCells)
                for (int row = 1; row <= p.Rows; ++row)
                    for (int col = 1; col <= p.Cols; ++col)
                        p.Cells(row, col) = r.Int();
            block.hasBorder = f.version >= 3;
            if (block.hasBorder) {
                p.BorderColor = r.Colour();
                p.BorderSize = r.Int();
            } else {
                // Files older than version 3 get this fixed border; ApplyConfiguration copies it
                // without looking at hasBorder.
                p.BorderColor = 0xFFFFFF;
                p.BorderSize = 4;
            }
        }
        // Not a matter of older and newer: versions 1, 2 and 4 have these three flags, and 3 alone
        // lacks them.
        f.hasLookForAll = f.version != 3;
        if (f.hasLookForAll) {
            f.headForAll = r.Flag();
            f.indexLookForAll = r.Flag();
            f.imageLookForAll = r.Flag();
        }
        f.pageSelectForm = r.Flag();
        f.insertTopBefore = r.Flag();
        f.insertTopAfter = r.Flag();
        f.insertBottom = r.Flag();
        f.copyrightHtml = ReadText(r);
        f.topInsertText = ReadLines(r);
        f.bottomInsertText = ReadLines(r);
    } catch (const TruncatedFile&) {
        throw RefusedFile(Message::FileError);
    }
    // The documented fields end here; whatever follows never refuses the file.
    f.options = ReadOptionsBlock(r);
    return f;
}

void ApplyConfiguration(Album& a, const ConfigFile& f, const QString& albumFileFolder) {
    a.FileVersion = f.version;
    a.ImageDir = AnchoredFolder(f.imageDir, albumFileFolder);
    a.SmallFolder = f.smallFolder;
    // The thumbnails lie where the album puts them, whatever folder the file names: a crafted file
    // must not make the thumbnail pass write (or DelFile delete) outside the album.
    a.ThumbDir = ThumbFolder(a.ImageDir, a.SmallFolder);
    a.PageCount = static_cast<int32_t>(f.pages.size());
    a.ResizePages(a.PageCount);
    a.SavedImageCount = a.ImageCount = static_cast<int32_t>(f.pictures.size());
    for (std::size_t k = 0; k < f.pictures.size(); ++k) {
        a.SavedImageNames[k] = a.ImageNames[k] = f.pictures[k].name;
        a.SavedComments[k] = a.Comments[k] = f.pictures[k].comment;
    }
    for (int p = 1; p <= a.PageCount; ++p) {
        // The record counts pages from 0 and the album from 1: page 2 comes from f.pages[1] and
        // gets the name photo2.htm.
        const ConfigPage& block = f.pages[static_cast<std::size_t>(p - 1)];
        TPg& page = a.Pages[p];
        // A version-1 file has no cells: the record keeps those it had.
        CellMatrix keep = page.Cells;
        page = block.page;
        if (!block.hasCells) page.Cells = keep;
        // The driver names pages 2.. itself; the first page's name is checked like a template's.
        a.PageFiles[p] = p == 1 ? CheckedFirstPageFile(block.pageFile)
                                : QStringLiteral("photo") + QString::number(p) + QStringLiteral(".htm");
    }
    // For version 3 the album keeps the three flags it had.
    if (f.hasLookForAll) {
        a.HeadForAll = f.headForAll;
        a.IndexLookForAll = f.indexLookForAll;
        a.ImageLookForAll = f.imageLookForAll;
    }
    a.PageSelectForm = f.pageSelectForm;
    a.InsertTopBefore = f.insertTopBefore;
    a.InsertTopAfter = f.insertTopAfter;
    a.InsertBottom = f.insertBottom;
    a.CopyrightHtml = f.copyrightHtml;
    a.TopInsertText = f.topInsertText;
    a.BottomInsertText = f.bottomInsertText;
    a.Options = f.options;
}

// Takes the design from page 1 alone, so Pages[1] must exist; header text, cells and pictures are
// not written.
QByteArray WriteTemplate(const Album& a) {
    FieldWriter w;
    w.Int(TemplateVersion);
    const TPg& p = a.Pages[1];
    WriteDesign(w, p, a.PageFiles[1], false);
    w.Colour(p.BorderColor);
    w.Int(p.BorderSize);
    w.Flag(a.PageSelectForm);
    w.Flag(a.AutoFill);
    w.Flag(a.NamesAsComments);
    WriteOptionsBlock(w, a.Options);
    return w.bytes();
}

TemplateFile ReadTemplate(const QByteArray& bytes) {
    FieldReader r(bytes);
    TemplateFile t;
    try {
        t.version = r.Int();
        // Album files are accepted in a range of versions, templates in exactly one.
        if (t.version != TemplateVersion) throw RefusedFile(Message::UnknownFileVersion);
        ReadDesign(r, t.page, t.pageFile, false);
        // No cells are read here, yet this page becomes the album's page 1, so its size obeys the
        // same limits as in an album file.
        Refuse(t.page.Rows < 0 || t.page.Rows > MaxTableCells || t.page.Cols < 0 ||
               t.page.Cols > MaxTableCells);
        t.page.BorderColor = r.Colour();
        t.page.BorderSize = r.Int();
        t.pageSelectForm = r.Flag();
        t.autoFill = r.Flag();
        t.namesAsComments = r.Flag();
    } catch (const TruncatedFile&) {
        throw RefusedFile(Message::FileError);
    }
    // Outside the try, as ReadOptionsBlock deals with truncation itself and returns default
    // options.
    t.options = ReadOptionsBlock(r);
    return t;
}

} // namespace pictora
