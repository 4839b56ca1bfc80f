// Pictures of every settings dialog in one interface language, for looking at them: each window is
// opened over a sample album and saved as <folder>/<lang>-<dialog>.png. Run under a display (Xvfb).
// With PICTORA_DARK set the dialogs are drawn in the Fusion style with a dark palette.
#include "appearance/header_dialog.h"
#include "creation/folder_dialog.h"
#include "ui/album_options_dialog.h"
#include "ui/auto_fill_dialog.h"
#include "ui/dark_palette.h"
#include "ui/folder_dialog.h"
#include "ui/font_dialog.h"
#include "ui/header_dialog.h"
#include "ui/index_design_dialog.h"
#include "ui/insert_text_dialog.h"
#include "ui/move_pages_dialog.h"
#include "ui/page_count_dialog.h"
#include "ui/picture_design_dialog.h"
#include "ui/table_size_dialog.h"
#include "ui/tree_window.h"
#include "ui/ui_dialogs.h"
#include "ui/wait_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdio>

using namespace pictora;
using namespace pictora::ui;

namespace {

QString outFolder;
QString langName;

void Save(QWidget& w, const char* name) {
    w.show();
    w.adjustSize();
    QApplication::processEvents();
    const QString path = QDir(outFolder).filePath(langName + QLatin1Char('-') + QLatin1String(name) + ".png");
    if (!w.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    w.hide();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PICTORA_DARK")) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(pictora::ui::DarkPalette());
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: dialog_screenshots ru|en FOLDER\n");
        return 2;
    }
    langName = QString::fromLocal8Bit(argv[1]);
    outFolder = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outFolder);
    const int lang = langName == QLatin1String("ru") ? 0 : 1;
    // The toolkit's own buttons and dialogs in the same language, as the program has them.
    QTranslator qt;
    if (lang == 0 && qt.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt);

    Album a;
    a.Lang = static_cast<uint8_t>(lang);
    a.PageCount = 3;
    a.Pages.resize(4);
    a.PageFiles.resize(4);
    for (int p = 1; p <= 3; ++p) {
        TPg& page = a.Pages[static_cast<std::size_t>(p)];
        page.TableWidth = 600;
        page.Cols = 6;
        page.Rows = 4;
        page.HeadText =
            (lang == 0 ? QStringLiteral("Лето, страница %1") : QStringLiteral("Summer, page %1")).arg(p);
    }
    a.CurPage = 1;
    UiDialogs ui(a, nullptr);

    {
        FolderDialog logic(a, ui);
        logic.edit1 = QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Pictures/Summer"));
        TForm3 w(logic, nullptr);
        Save(w, "folder");
    }
    {
        PageCountDialog logic(a, ui);
        TForm6 w(logic, nullptr);
        Save(w, "page-count");
    }
    {
        AutoFillDialog logic(a);
        TAddAuto w(logic, nullptr);
        Save(w, "auto-fill");
    }
    {
        TableSizeDialog logic(a, ui);
        TForm2 w(logic, lang, nullptr);
        Save(w, "table-size-width");
        logic.Ok(); // on to the counts stage
        w.refresh();
        Save(w, "table-size-counts");
    }
    {
        HeaderDialog logic(a, ui, ui.screenDpi());
        logic.edit1 = a.Pages[1].HeadText;
        TForm9 w(logic, nullptr);
        Save(w, "header");
    }
    {
        IndexDesignDialog logic(a, ui);
        TForm10 w(logic, a, ui, nullptr);
        Save(w, "index-design");
        BorderDialog border(a, ui);
        TBorderForm b(border, nullptr);
        Save(b, "border");
    }
    {
        PictureDesignDialog logic(a, ui);
        TForm13 w(logic, lang, nullptr);
        Save(w, "picture-design");
    }
    {
        InsertTextDialog logic(a);
        TForm11 w(logic, lang, 2026, nullptr);
        Save(w, "inserted-texts");
    }
    {
        MovePagesDialog logic(a, ui);
        TForm15 w(logic, nullptr);
        Save(w, "move-pages");
    }
    {
        // As a user sets them for a phone-friendly album: copies on at the usual size, pages that fit.
        a.Options = AlbumOptions{
            .WebSize = AlbumOptions::DefaultWebSize, .FitPhones = true, .Viewer = true, .ModernPages = true};
        // A folder of a phone's photos and clips beside the JPEGs: the dialog says how many of each the
        // album leaves out.
        QTemporaryDir phone;
        for (const char* name : {"IMG_0001.HEIC", "IMG_0002.HEIC", "IMG_0003.HEIC", "screenshot.png",
                                 "IMG_0004.MOV", "IMG_0005.MP4"})
            QFile(QDir(phone.path()).filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
        const QString imageDir = a.ImageDir;
        a.ImageDir = phone.path();
        AlbumOptionsDialog logic(a, ui);
        a.ImageDir = imageDir;
        TAlbumOptions w(logic, nullptr);
        Save(w, "album-options");
        a.Options = {};
    }
    {
        PixelFontDialog w(FontChoice{QStringLiteral("DejaVu Sans"), 23, 0x000080}, nullptr);
        Save(w, "font");
    }
    {
        // A collection made once, then changed: the plan says what the next run does to each album.
        QTemporaryDir dir;
        const QString root = QDir(dir.path()).filePath(QStringLiteral("Photos"));
        const auto picture = [&](const QString& rel, QColor colour) {
            const QString path = root + QLatin1Char('/') + rel;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(colour);
            image.save(path, "JPEG");
        };
        for (int i = 1; i <= 6; ++i) {
            picture(QStringLiteral("2023/Italy/rome%1.jpg").arg(i), QColor(200, 40 * i, 60));
            picture(QStringLiteral("2023/Spain/sea%1.jpg").arg(i), QColor(30, 40 * i, 200));
        }
        picture(QStringLiteral("2024/Kids/park.jpg"), Qt::darkGreen);
        TreeJob made(DesktopTreeRecipe({}, lang), lang);
        made.run(root, false);
        picture(QStringLiteral("2023/Italy/rome7.jpg"), Qt::yellow);
        picture(QStringLiteral("2023/Italy/rome2.jpg"), Qt::cyan);
        picture(QStringLiteral("2024/Garden/rose.jpg"), Qt::red);
        TreeDialog logic(lang);
        logic.edit1 = QDir::toNativeSeparators(root);
        logic.ShowPlan();
        TTreeForm w(logic, dir.path(), nullptr);
        Save(w, "tree");

        TForm8 wait(1, lang, nullptr);
        ShowTreeProgress(wait, TreeJob::Progress{37, 120, 1480, 5210}, lang);
        Save(wait, "tree-wait");
    }
    return 0;
}
