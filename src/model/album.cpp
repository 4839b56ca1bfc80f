/*
 * Carries one page's appearance between the Cur fields and the page records, and keeps the main
 * window's caption and command switches in step with the album. Header, Header1 and Pictures each
 * write their share of the Cur fields into Pages[CurPage]; LoadCurrentSettings brings all three
 * shares back from a record. None of the three checks CurPage, so ResizePages must have made that
 * record first. The free functions at the end work on plain texts and colours and touch no album.
 */
#include "model/album.h"

namespace pictora {

// The two lists with one extra slot are addressed from 1, so their highest number is still a valid
// index; the others count from 0. Pages stays empty here until ResizePages is called.
Album::Album()
    : PageFiles(MaxPages + 1), ImageNames(MaxImages), Comments(MaxImages), ImageKinds(MaxImages + 1),
      SavedImageNames(MaxImages), SavedComments(MaxImages) {
    Window.Caption = QString::fromLatin1(CaptionPrefix);
    Window.setEnabled(Command::AlbumOptions, true); // see AllDisabled
}

void Album::Header() {
    TPg& p = Pages[CurPage];
    p.HeadFontSize = CurHeadFontSize;
    p.HeadFontName = CurHeadFontName;
    p.HeadFontColor = CurHeadFontColor;
    p.HeadText = CurHeadText;
}

// The border fields travel with the index design, not with Pictures.
void Album::Header1() {
    TPg& p = Pages[CurPage];
    p.IndexFontSize = CurIndexFontSize;
    p.IndexFontName = CurIndexFontName;
    p.IndexFontColor = CurIndexFontColor;
    p.IndexBackImageSet = CurIndexBackImageSet;
    p.IndexBackImage = CurIndexBackImage;
    p.IndexBackColorSet = CurIndexBackColorSet;
    p.IndexBackColor = CurIndexBackColor;
    p.BorderColor = CurBorderColor;
    p.BorderSize = CurBorderSize;
    p.TableBorder = CurTableBorder;
}

void Album::Pictures() {
    TPg& p = Pages[CurPage];
    p.ImageFontSize = CurImageFontSize;
    p.ImageFontName = CurImageFontName;
    p.ImageFontColor = CurImageFontColor;
    p.ImageBackImageSet = CurImageBackImageSet;
    p.ImageBackImage = CurImageBackImage;
    p.ImageBackColorSet = CurImageBackColorSet;
    p.ImageBackColor = CurImageBackColor;
    p.SeparateWindow = CurSeparateWindow;
    p.ScriptPages = CurScriptPages;
}

// Table size, cell size and Cells are not settings and stay in the record. A new appearance field
// needs a line here and in one of the three writers, or it is lost on the way.
void Album::LoadCurrentSettings(const TPg& p) {
    CurHeadFontSize = p.HeadFontSize;
    CurHeadFontName = p.HeadFontName;
    CurHeadFontColor = p.HeadFontColor;
    CurHeadText = p.HeadText;
    CurIndexFontSize = p.IndexFontSize;
    CurIndexFontName = p.IndexFontName;
    CurIndexFontColor = p.IndexFontColor;
    CurIndexBackImageSet = p.IndexBackImageSet;
    CurIndexBackImage = p.IndexBackImage;
    CurIndexBackColorSet = p.IndexBackColorSet;
    CurIndexBackColor = p.IndexBackColor;
    CurTableBorder = p.TableBorder;
    CurImageFontSize = p.ImageFontSize;
    CurImageFontName = p.ImageFontName;
    CurImageFontColor = p.ImageFontColor;
    CurImageBackImageSet = p.ImageBackImageSet;
    CurImageBackImage = p.ImageBackImage;
    CurImageBackColorSet = p.ImageBackColorSet;
    CurImageBackColor = p.ImageBackColor;
    CurSeparateWindow = p.SeparateWindow;
    CurScriptPages = p.ScriptPages;
    CurBorderColor = p.BorderColor;
    CurBorderSize = p.BorderSize;
}

// The extra record is Pages[0]. A smaller count drops the records at the end; PageCount is left to
// the caller.
void Album::ResizePages(int count) {
    Pages.resize(static_cast<std::size_t>(count) + 1);
}

void Album::AllEnabled() {
    for (Command c : {Command::SaveTemplate, Command::Ftp, Command::Save, Command::SaveAs, Command::TableSize,
                      Command::DirSelect})
        Window.setEnabled(c, true);
    // Reads PageCount, so it must be up to date before the call.
    if (PageCount > 1) {
        Window.setEnabled(Command::MovePages, true);
        Window.setEnabled(Command::DeleteLastPage, true);
    }
    for (Command c : {Command::AddPage, Command::Headers, Command::IndexDesign, Command::PictureDesign,
                      Command::InsertText, Command::AlbumOptions})
        Window.setEnabled(c, true);
}

void Album::AllDisabled() {
    HasFileName = false;
    TemplateLoaded = false;
    SetCaptionForFile(QString());
    // Clears View as well, which AllEnabled does not bring back.
    Window.Enabled.fill(false);
    // The album options stay at hand: set before Start, they are what the next album is made with (a
    // folder of HEIC photos only has pictures once the newer formats are on).
    Window.setEnabled(Command::AlbumOptions, true);
    Modified = false;
    HeadForAll = false;
    IndexLookForAll = false;
    ImageLookForAll = false;
    Generated = false;
    AddingPage = false;
    PageSelectForm = false;
}

void Album::SetCaptionForFile(const QString& path) {
    Window.Caption = QString::fromLatin1(CaptionPrefix) + FileNamePart(path);
}

// ext comes without its full stop: "a.b.jpg" with "htm" gives "a.b.htm".
QString ChangeExt(const QString& s, const QString& ext) {
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return s + QLatin1Char('.') + ext;
    return s.left(dot + 1) + ext;
}

// 0x112233 becomes 0x332211, and a second call restores it.
int32_t ChangeColor(int32_t c) {
    const uint32_t u = static_cast<uint32_t>(c);
    return static_cast<int32_t>(((u & 0xFFu) << 16) | (u & 0xFF00u) | ((u >> 16) & 0xFFu));
}

QString FileNamePart(const QString& path) {
    // With no separator both searches give -1, so the cut starts at 0 and the whole text is
    // returned.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace pictora
