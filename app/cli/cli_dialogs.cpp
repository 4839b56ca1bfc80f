/*
 * Prints messages, answered questions and a progress bar to standard error while an album is made.
 * The bar redraws one line without ending it, so barShown_ remembers that a line break is due
 * before other text. Errors and the end of the wait both settle that.
 */
#include "cli_dialogs.h"

#include "cli.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace pictora::cli {

const std::atomic<bool>* CliDialogs::cancelToken() const {
    return &InterruptFlag();
}

CliDialogs::CliDialogs(const Album& album, AlbumAnswers answers)
    : AnsweredDialogs(album, std::move(answers)), terminal_(isatty(STDERR_FILENO) != 0) {}

void CliDialogs::answered(const QString& question, bool yes) {
    Err(question + (yes ? QStringLiteral(" -> yes\n") : QStringLiteral(" -> no\n")));
}

void CliDialogs::showError(const QString& text) {
    if (barShown_) Err(QStringLiteral("\n"));
    barShown_ = false;
    Err(text + QLatin1Char('\n'));
}

void CliDialogs::progress(int position, int maximum) {
    if (!terminal_ || !answers().pageProgress || maximum <= 0) return;
    constexpr int width = 40;
    // At 5 of 20, 5 * 40 / 20 fills 10 cells. The clamp keeps both string lengths from going
    // negative.
    const int filled = std::clamp(position * width / maximum, 0, width);
    Err(QStringLiteral("\rPage %1 thumbnails [%2%3] %4/%5")
            .arg(album().CurPage)
            .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
            .arg(position)
            .arg(maximum));
    barShown_ = true;
}

void CliDialogs::openWait() {}

void CliDialogs::closeWait() {
    if (barShown_) Err(QStringLiteral("\n"));
    barShown_ = false;
}

void CliDialogs::runLayoutEditor(LayoutEditor& editor) {
    if (terminal_ && answers().pageProgress) Err(QStringLiteral("Writing page %1\n").arg(album().CurPage));
    AnsweredDialogs::runLayoutEditor(editor);
}

} // namespace pictora::cli
