/*
 * Renders a configuration file or a template, already read into memory, as JSON text. Each of the
 * two entry points creates its own JsonWriter and passes it by reference to the shared helpers for
 * a page's design fields and for the album options, which append at the current position. Calls
 * therefore decide both the nesting and the order of the keys, and each object or array begun has
 * to be ended before the text is taken. The data read is not changed.
 */
#include "albumfiles/commands.h"
#include "albumfiles/configfile.h"
#include "json.h"

#include <QString>

namespace pictora::cli {
namespace {

// The design fields of a page, in file order (Cells, BorderColor, BorderSize follow separately).
void WriteDesignFields(JsonWriter& j, const TPg& p, bool withHeadText) {
    // Writes into the object the caller has open and leaves it open, so the caller can add
    // PageFile, the cells and the border to the same object.
    j.value("TableWidth", p.TableWidth)
        .value("Cols", p.Cols)
        .value("Rows", p.Rows)
        .value("CellWidth", p.CellWidth)
        .value("CellHeight", p.CellHeight)
        .value("HeadFontSize", p.HeadFontSize)
        .value("HeadFontName", p.HeadFontName)
        .value("HeadFontColor", p.HeadFontColor);
    // The chain is interrupted here so that HeadText keeps its place in the file order when it is
    // wanted. Templates leave the key out altogether.
    if (withHeadText) j.value("HeadText", p.HeadText);
    j.value("IndexFontSize", p.IndexFontSize)
        .value("IndexFontName", p.IndexFontName)
        .value("IndexFontColor", p.IndexFontColor)
        .value("IndexBackImageSet", p.IndexBackImageSet)
        .value("IndexBackColorSet", p.IndexBackColorSet)
        .value("IndexBackColor", p.IndexBackColor)
        .value("IndexBackImage", p.IndexBackImage)
        .value("TableBorder", p.TableBorder)
        .value("ImageFontSize", p.ImageFontSize)
        .value("ImageFontName", p.ImageFontName)
        .value("ImageFontColor", p.ImageFontColor)
        .value("ImageBackImageSet", p.ImageBackImageSet)
        .value("ImageBackColorSet", p.ImageBackColorSet)
        .value("ImageBackColor", p.ImageBackColor)
        .value("ImageBackImage", p.ImageBackImage)
        .value("SeparateWindow", p.SeparateWindow)
        .value("ScriptPages", p.ScriptPages);
}

// Opens and closes its own nested object, so the caller must be inside an object and is back in it
// afterwards.
void WriteOptions(JsonWriter& j, const AlbumOptions& o) {
    j.beginObject("Options")
        .value("WebSize", o.WebSize)
        .value("HiDpi", o.HiDpi)
        .value("FitPhones", o.FitPhones)
        .value("CameraCaptions", o.CameraCaptions)
        .value("StripLocation", o.StripLocation)
        .value("Viewer", o.Viewer)
        .value("SiteUrl", o.SiteUrl)
        .value("NewerFormats", o.NewerFormats)
        .value("ModernPages", o.ModernPages)
        .value("DownloadZip", o.DownloadZip)
        .value("NoOriginals", o.NoOriginals)
        .value("Videos", o.Videos)
        .endObject();
}

} // namespace

QString ShowConfiguration(const ConfigFile& f) {
    JsonWriter j;
    // PageCount is taken from the list itself and so equals the length of the Pages array below.
    j.beginObject()
        .value("FileVersion", f.version)
        .value("ImageDir", f.imageDir)
        .value("SmallFolder", f.smallFolder)
        .value("ThumbDir", f.thumbDir)
        .value("PageCount", static_cast<long long>(f.pages.size()));
    j.beginArray("Images");
    for (const ConfigPicture& pic : f.pictures)
        j.beginObject().value("name", pic.name).value("comment", pic.comment).endObject();
    j.endArray();
    j.beginArray("Pages");
    for (const ConfigPage& block : f.pages) {
        const TPg& p = block.page;
        j.beginObject();
        WriteDesignFields(j, p, true);
        j.value("PageFile", block.pageFile);
        j.beginArray("Cells");
        // A version-1 file has no cells: the reader keeps empty ones.
        for (int r = 1; r <= p.Rows; ++r) {
            // One inner array per row, with rows and columns counted from 1. Rows 2 and Cols 3
            // give two arrays of three numbers each.
            j.beginArray();
            for (int c = 1; c <= p.Cols; ++c)
                j.number(p.Cells(r, c));
            j.endArray();
        }
        j.endArray();
        j.value("BorderColor", p.BorderColor).value("BorderSize", p.BorderSize);
        j.endObject();
    }
    j.endArray();
    // Without this flag the three keys are absent rather than false, so a reader of the JSON can
    // tell "not in the file" from "switched off".
    if (f.hasLookForAll)
        j.value("HeadForAll", f.headForAll)
            .value("IndexLookForAll", f.indexLookForAll)
            .value("ImageLookForAll", f.imageLookForAll);
    j.value("PageSelectForm", f.pageSelectForm)
        .value("InsertTopBefore", f.insertTopBefore)
        .value("InsertTopAfter", f.insertTopAfter)
        .value("InsertBottom", f.insertBottom)
        .value("CopyrightHtml", f.copyrightHtml)
        .value("TopInsertText", f.topInsertText)
        .value("BottomInsertText", f.bottomInsertText);
    WriteOptions(j, f.options);
    j.endObject();
    return j.text();
}

// Differs from a configuration in having a single Page object instead of a Pages array, with no
// pictures, cells or HeadText.
QString ShowTemplate(const TemplateFile& t) {
    JsonWriter j;
    j.beginObject().value("FileVersion", t.version).beginObject("Page");
    WriteDesignFields(j, t.page, false);
    j.value("PageFile", t.pageFile)
        .value("BorderColor", t.page.BorderColor)
        .value("BorderSize", t.page.BorderSize);
    // Closes Page, so the values from here on belong to the outer object.
    j.endObject()
        .value("PageSelectForm", t.pageSelectForm)
        .value("AutoFill", t.autoFill)
        .value("NamesAsComments", t.namesAsComments);
    WriteOptions(j, t.options);
    j.endObject();
    return j.text();
}

} // namespace pictora::cli
