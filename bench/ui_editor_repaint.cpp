// Times the layout editor's grid painting on the largest table: 100 x 100 cells of 100 pixels with
// 2000 placed pictures. Prints the medians of the first paint (thumbnails read from disk, once),
// of a full repaint of the whole grid from memory, and of one screenful (what a scrolled window
// repaints). Runs on the screenless platform.
#include "creation/layout_editor.h"
#include "model/names.h"
#include "ui/layout_editor.h"
#include "ui/ui_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Paints the region of the grid in tiles into one reused image (the whole grid would need 400 MB).
void PaintRegion(QWidget* grid, const QRect& region, QImage& tile) {
    for (int y = region.top(); y <= region.bottom(); y += tile.height())
        for (int x = region.left(); x <= region.right(); x += tile.width()) {
            const QRect part = QRect(x, y, tile.width(), tile.height()) & region;
            grid->render(&tile, QPoint(), QRegion(part), QWidget::DrawWindowBackground);
        }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int Pictures = 2000, Side = 100, Cell = 100;
    QTemporaryDir dir;
    pictora::Album a;
    a.Lang = 1;
    a.ImageDir = dir.path();
    a.ThumbDir = dir.path();
    a.ResizePages(1);
    a.PageCount = 1;
    a.CurPage = 1;
    a.Generated = true;
    pictora::TPg& page = a.Pages[1];
    page.TableWidth = Side * Cell;
    page.Cols = page.Rows = Side;
    page.CellWidth = page.CellHeight = Cell;
    a.ImageCount = Pictures;
    for (int k = 1; k <= Pictures; ++k) {
        a.ImageNames[static_cast<std::size_t>(k - 1)] = QStringLiteral("p%1.jpg").arg(k);
        a.ImageKinds[static_cast<std::size_t>(k)] = 1;
        QImage thumb(Cell - 10, (Cell - 10) * 3 / 4, QImage::Format_RGB32);
        thumb.fill(QColor::fromHsv(k * 7 % 360, 180, 200));
        thumb.save(pictora::ThumbFileName(a, 1, k), "jpg", 90);
    }
    // The pictures spread over the whole table: every fifth cell.
    for (int i = 0; i < Pictures; ++i)
        page.Cells(i * 5 / Side + 1, i * 5 % Side + 1) = i + 1;

    pictora::ui::UiDialogs boxes(a, nullptr);
    QImage tile(1024, 1024, QImage::Format_RGB32);
    std::vector<double> first, full, screen;
    for (int run = 0; run < 5; ++run) {
        pictora::LayoutEditor editor(a);
        pictora::ui::TForm5 form(editor, boxes);
        QWidget* grid = form.drawGrid1();
        const QRect all(QPoint(0, 0), grid->size());
        QElapsedTimer t;
        t.start();
        PaintRegion(grid, all, tile);
        first.push_back(t.nsecsElapsed() / 1e6);
        for (int i = 0; i < 3; ++i) {
            t.restart();
            PaintRegion(grid, all, tile);
            full.push_back(t.nsecsElapsed() / 1e6);
        }
        for (int i = 0; i < 20; ++i) {
            t.restart();
            grid->render(&tile, QPoint(), QRegion(QRect(i * 300, i * 300, 1024, 1024)),
                         QWidget::DrawWindowBackground);
            screen.push_back(t.nsecsElapsed() / 1e6);
        }
        if (form.thumbnails().filesRead() != Pictures) std::fprintf(stderr, "unexpected reads\n");
    }
    std::printf("grid 100 x 100 cells of 100 px, %d pictures placed\n", Pictures);
    std::printf("first paint, thumbnails read once: median %.1f ms\n", Median(first));
    std::printf("full repaint from memory:          median %.1f ms\n", Median(full));
    std::printf("one 1024 x 1024 screenful:         median %.2f ms\n", Median(screen));
    return 0;
}
