// pictora-editor-screenshots: saves pictures of the layout editor (thumbnails placed) and of the wait
// window (bar part-way) in both languages, for the README. Run it under a display or Xvfb:
//   pictora-editor-screenshots OUTPUT_FOLDER
// With PICTORA_DARK set it draws them in the Fusion style with a dark palette (names end in "-dark");
// on a screen of twice the density (QT_SCALE_FACTOR=2) the names end in "-2x".
#include "creation/layout_editor.h"
#include "creation/thumbnailpass.h"
#include "model/names.h"
#include "ui/dark_palette.h"
#include "ui/layout_editor.h"
#include "ui/ui_dialogs.h"
#include "ui/wait_window.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// A landscape-like picture: sky, sun, hills, in colours of its own.
void SavePicture(const QString& path, int k) {
    QImage img(640, 480, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor::fromHsv((200 + k * 23) % 360, 120, 250));
    sky.setColorAt(1, QColor::fromHsv((170 + k * 23) % 360, 40, 255));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 210, 80));
    p.drawEllipse(QPoint(120 + 40 * (k % 9), 110), 50, 50);
    p.setBrush(QColor::fromHsv((90 + k * 17) % 360, 160, 150));
    p.drawEllipse(QRect(-200, 280, 700, 400));
    p.setBrush(QColor::fromHsv((110 + k * 29) % 360, 180, 110));
    p.drawEllipse(QRect(250, 320, 700, 400));
    p.end();
    img.save(path, "jpg", 90);
}

bool Save(QWidget& w, const QString& path) {
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString variant;
    if (qEnvironmentVariableIsSet("PICTORA_DARK")) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(pictora::ui::DarkPalette());
        variant += QStringLiteral("-dark");
    }
    if (app.devicePixelRatio() > 1) variant += QStringLiteral("-%1x").arg(app.devicePixelRatio());
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    QTemporaryDir dir;
    const QStringList names = {"beach",  "harbour", "lighthouse", "dunes",  "pier",   "sunset", "boats",
                               "cliffs", "village", "market",     "garden", "bridge", "castle", "forest"};
    for (int k = 0; k < names.size(); ++k)
        SavePicture(dir.filePath(names[k] + ".jpg"), k);

    bool ok = true;
    for (const int lang : {1, 0}) {
        const QString suffix = (lang == 0 ? QStringLiteral("-ru") : QStringLiteral("-en")) + variant;
        pictora::Album a;
        a.Lang = lang;
        a.ImageDir = dir.path();
        a.ThumbDir = dir.filePath("small");
        QDir().mkpath(a.ThumbDir);
        a.ResizePages(1);
        a.PageCount = 1;
        a.CurPage = 1;
        pictora::TPg& page = a.Pages[1];
        page.TableWidth = 600;
        page.Cols = 5;
        page.Rows = 3;
        page.CellWidth = page.CellHeight = 120;
        a.ScanTotal = static_cast<int>(names.size()) + 3;
        a.AutoFill = true;
        // On a 2x screen, thumbnails made for it: the picture shows whether they are drawn sharp.
        a.Options.HiDpi = app.devicePixelRatio() > 1;
        a.NamesAsComments = true;
        pictora::ui::UiDialogs boxes(a, nullptr);
        pictora::ThumbnailCache cache;
        pictora::MakeThumbnails(a, boxes, cache);

        pictora::LayoutEditor editor(a);
        editor.ComboBox1Change(static_cast<int>(editor.listItems().indexOf(QStringLiteral("dunes.jpg"))));
        editor.DrawGrid1SelectCell(3, 4); // one picture placed twice
        pictora::ui::TForm5 form(editor, boxes);
        form.show();
        form.edit1()->setText(lang == 0 ? QStringLiteral("Дюны на закате") : QStringLiteral("Dunes at dusk"));
        QApplication::processEvents();
        ok = Save(form, out + "/layout-editor" + suffix + ".png") && ok;

        pictora::ui::TForm8 wait(a.ScanTotal, lang);
        wait.show();
        wait.setPosition(a.ScanTotal * 3 / 5);
        QApplication::processEvents();
        ok = Save(wait, out + "/wait-window" + suffix + ".png") && ok;
    }
    return ok ? 0 : 1;
}
