// The album being edited: every page record, picture list, option, current setting and state flag.
#pragma once

#include "model/clipfacts.h"
#include "model/limits.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace pictora {

// A page's table cells: picture numbers (0 = empty), addressed [row][column] from 1 to 101.
class CellMatrix {
public:
    int32_t& operator()(int row, int col) { return v_[index(row, col)]; }
    int32_t operator()(int row, int col) const { return v_[index(row, col)]; }
    void clear() { v_.fill(0); }
    bool operator==(const CellMatrix&) const = default;

private:
    static constexpr std::size_t index(int row, int col) {
        return static_cast<std::size_t>(row - 1) * CellStorage + static_cast<std::size_t>(col - 1);
    }
    std::array<int32_t, CellStorage * CellStorage> v_{};
};

// One index page. Fields in declaration order; a new record is all zeros and empty texts.
struct TPg {
    int32_t TableWidth = 0;
    int32_t Cols = 0;
    int32_t Rows = 0;
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    int32_t HeadFontSize = 0;
    QString HeadFontName;
    int32_t HeadFontColor = 0;
    QString HeadText;
    int32_t IndexFontSize = 0;
    QString IndexFontName;
    int32_t IndexFontColor = 0;
    int32_t ImageFontSize = 0;
    QString ImageFontName;
    int32_t ImageFontColor = 0;
    bool IndexBackImageSet = false;
    QString IndexBackImage;
    bool ImageBackImageSet = false;
    QString ImageBackImage;
    bool TableBorder = false;
    bool IndexBackColorSet = false;
    int32_t IndexBackColor = 0;
    bool ImageBackColorSet = false;
    int32_t ImageBackColor = 0;
    bool SeparateWindow = false;
    bool ScriptPages = false;
    CellMatrix Cells;
    int32_t BorderSize = 0;
    int32_t BorderColor = 0;

    bool operator==(const TPg&) const = default;
};

// The main window's commands that are switched as a group (menu item and tool button together).
enum class Command {
    SaveTemplate,
    Ftp,
    Save,
    SaveAs,
    TableSize,
    DirSelect,
    MovePages,
    DeleteLastPage,
    AddPage,
    Headers,
    IndexDesign,
    PictureDesign,
    InsertText,
    View,
    AlbumOptions,
    Count_
};

// What the main window shows of the album: its caption and which commands are available.
struct WindowState {
    QString Caption;
    std::array<bool, static_cast<std::size_t>(Command::Count_)> Enabled{};

    bool enabled(Command c) const { return Enabled[static_cast<std::size_t>(c)]; }
    void setEnabled(Command c, bool on) { Enabled[static_cast<std::size_t>(c)] = on; }
    bool operator==(const WindowState&) const = default;
};

// The program's own album options, beyond what the album file's documented fields hold. All are off in
// a new album, and an album with all of them off is written exactly as before they existed.
struct AlbumOptions {
    // Picture pages show a JPEG copy at most this many pixels on its long side, linked to the original;
    // 0 shows the original.
    int32_t WebSize = 0;
    // Thumbnail files hold twice the pixels of their box; pages show them at the box's size.
    bool HiDpi = false;
    // Pages shrink their tables and pictures to the width of a phone's screen.
    bool FitPhones = false;
    // Auto-fill takes comments from the photo: its description, otherwise the date it was taken.
    bool CameraCaptions = false;
    // Publishing sends the photos without their GPS position and camera serial numbers.
    bool StripLocation = false;
    // Picture pages step with the keys and a swipe, each at its own address; index pages load lazily,
    // hold alt texts and give the first page a link preview. One script file per album does the work.
    bool Viewer = false;
    // The album's address on the web ("https://example.org/album"), for what needs an absolute address:
    // the link preview's picture. Empty: not known.
    QString SiteUrl = {};
    // HEIF (HEIC), AVIF, WebP and PNG files of the folder are pictures too.
    bool NewerFormats = false;
    // Pages for today's browsers: HTML5 in UTF-8, the design in CSS, landmarks, titles and alt texts
    // for screen readers and search engines.
    bool ModernPages = false;
    // The first index page links to one ZIP of the album's original pictures, kept in the album folder.
    bool DownloadZip = false;
    // The original pictures are left out: pages show and link their largest web copy instead, so
    // publishing sends no full-size file. Web copies are then made at DefaultWebSize when WebSize is 0.
    bool NoOriginals = false;
    // The folder's video clips are album items after its pictures: a poster thumbnail, a page that
    // plays them (through a copy in the copies' folder where browsers cannot play the clip itself).
    bool Videos = false;

    bool anyOn() const {
        return WebSize > 0 || HiDpi || FitPhones || CameraCaptions || StripLocation || Viewer ||
               !SiteUrl.isEmpty() || NewerFormats || ModernPages || DownloadZip || NoOriginals ||
               Videos;
    }
    // The long side of the web copies the pages show: the album's web size, or with the originals left
    // out the usual one when it has none; 0 for none.
    int32_t webCopySize() const { return WebSize > 0 ? WebSize : NoOriginals ? DefaultWebSize : 0; }
    bool operator==(const AlbumOptions&) const = default;

    // A copy smaller than a phone's screen or larger than any screen serves nobody.
    static constexpr int32_t MinWebSize = 200;
    static constexpr int32_t MaxWebSize = 10000;
    static constexpr int32_t DefaultWebSize = 1600;
};

// Where an album stands in a folder tree made into albums of albums: never saved, set by the tree run
// for the pages it writes. Empty outside a tree, where pages are written as before trees existed.
struct TreeLink {
    QString title; // the album's header, else its folder's name (HTML as the header holds it)
    QString href;  // relative to the album folder, "/"-separated
    bool operator==(const TreeLink&) const = default;
};
struct TreeCover {
    TreeLink album;
    QString thumb; // the cover thumbnail relative to the album folder; empty when it has none
    int32_t pictures = 0;
    bool operator==(const TreeCover&) const = default;
};
struct TreePlace {
    std::vector<TreeLink> crumbs;  // the ancestors, the root first; empty outside a tree
    QString title;                 // the album's own title, the breadcrumb's last step
    std::vector<TreeCover> covers; // the sub-albums shown on the first index page, in natural order
    bool coversOnly = false;       // a folder without pictures of its own: its page is the covers alone
    bool inTree() const { return !crumbs.empty() || !covers.empty() || coversOnly; }
    bool operator==(const TreePlace&) const = default;
};

inline constexpr const char* CaptionPrefix = "Pictora v.3.2.  ";
inline constexpr const char* ApplicationTitle = "Pictora  Builder";

class Album {
public:
    Album();

    // --- Pages ---
    std::vector<TPg> Pages;        // PageCount + 1 records; Pages[0] is the swap record
    std::vector<TPg> PagesScratch; // working storage of add/delete page and the carry-over
    int32_t PageCount = 0;
    int32_t CurPage = 0;
    std::vector<QString> PageFiles; // [1..500]
    int32_t MovePageA = 0;
    int32_t MovePageB = 0;

    // --- Pictures ---
    std::vector<QString> ImageNames; // [0..1999]
    std::vector<QString> Comments;   // [0..1999]
    std::vector<uint8_t> ImageKinds; // [1..2000]
    int32_t ImageCount = 0;
    std::vector<QString> SavedImageNames; // [0..1999]
    std::vector<QString> SavedComments;   // [0..1999]
    int32_t SavedImageCount = 0;
    int32_t CurImage = 0;
    int32_t LastPlacedImage = 0;
    int32_t ScanTotal = 0;
    int32_t ThumbWidth = 0;
    int32_t ThumbHeight = 0;
    // The alt text a photo carries for screen readers, by picture file name; read during a run for the
    // pages of an album with the viewer.
    std::map<QString, QString> PhotoAltTexts;
    // What the pages need to know of each video clip (length, size, streams), by file name; filled by
    // the thumbnail pass of an album that takes videos.
    std::map<QString, ClipFacts> Clips;

    // --- Folders and file ---
    QString ImageDir;
    QString ThumbDir;
    bool SmallFolder = false;
    QString ConfigFileName;
    int32_t FileVersion = CurrentFileVersion;

    // --- Album-wide options ---
    bool HeadForAll = false;
    bool IndexLookForAll = false;
    bool ImageLookForAll = false;
    bool PageSelectForm = false;
    bool InsertTopBefore = false;
    bool InsertTopAfter = false;
    bool InsertBottom = false;
    QStringList TopInsertText;
    QStringList BottomInsertText;
    QString CopyrightHtml;
    bool AutoFill = false;
    bool NamesAsComments = false;
    AlbumOptions Options;

    // --- Current settings: one page's appearance on its way between dialogs, records and writers ---
    int32_t CurHeadFontSize = 0;
    QString CurHeadFontName;
    int32_t CurHeadFontColor = 0;
    QString CurHeadText;
    int32_t CurIndexFontSize = 0;
    QString CurIndexFontName;
    int32_t CurIndexFontColor = 0;
    int32_t CurImageFontSize = 0;
    QString CurImageFontName;
    int32_t CurImageFontColor = 0;
    bool CurIndexBackImageSet = false;
    QString CurIndexBackImage;
    bool CurImageBackImageSet = false;
    QString CurImageBackImage;
    bool CurTableBorder = false;
    bool CurIndexBackColorSet = false;
    int32_t CurIndexBackColor = 0;
    bool CurImageBackColorSet = false;
    int32_t CurImageBackColor = 0;
    bool CurSeparateWindow = false;
    bool CurScriptPages = false;
    int32_t CurBorderSize = 0;
    int32_t CurBorderColor = 0;

    // --- State flags ---
    bool Modified = false;
    bool Generated = false;
    bool HasFileName = false;
    bool TemplateLoaded = false;
    bool Cancelled = false;
    bool AddingPage = false;
    bool NoImages = false;
    bool ReplaceMode = false;

    // --- Interface language: 0 Russian, 1 English ---
    uint8_t Lang = 0;

    // --- The layout editor's working copy of the current page's cells, read by the writers ---
    CellMatrix EditCells;

    // --- The main window as the album commands see it ---
    WindowState Window;

    // --- Its place in a folder tree (tree runs only) ---
    TreePlace Tree;

    // --- The download-all ZIP the first index page links to (a name in ImageDir), set by the
    // generation run when the album gets one; never saved ---
    QString DownloadZipName;

    // Copy the current settings into Pages[CurPage]: the header, the index page design, the picture
    // page design.
    void Header();
    void Header1();
    void Pictures();
    // Load all 23 current settings from one page record.
    void LoadCurrentSettings(const TPg& page);

    // Makes Pages count + 1 records long; existing records keep their contents, new ones are zero.
    void ResizePages(int count);

    // Enables the album commands (never disables anything, never touches View).
    void AllEnabled();
    // Resets the album commands and the flags of a fresh album (inside New configuration).
    void AllDisabled();
    // The caption for a configuration file path (empty: no file).
    void SetCaptionForFile(const QString& path);

    bool operator==(const Album&) const = default;
};

// s with its extension replaced by ext: the last full stop of the whole text, or an appended one.
QString ChangeExt(const QString& s, const QString& ext);

// Swaps the lowest and the third byte and clears the highest: toolkit colour <-> 0xRRGGBB.
int32_t ChangeColor(int32_t c);

// The file name part of a path (after the last separator of either kind).
QString FileNamePart(const QString& path);

} // namespace pictora
