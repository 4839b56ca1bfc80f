// The Dialogs port: every question, notice, file choice and progress report that an engine flow needs
// from the user goes through this interface. The GUI answers with real windows, the tests with
// scripted answers, pictora-cli with its options.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace pictora {

enum class Answer { Yes, No, Cancel };

// The kinds of file the open and save dialogs offer (each with its filter and default extension).
enum class FileKind {
    Configuration, // "Pictora configuration files|*.alb", extension alb
    Template,      // "Pictora template files|*.ptm", extension ptm
    Picture,       // background pictures of the design dialogs
};

// A font as the font dialog shows it: face, character height in pixels, and the toolkit's colour
// value (red in the lowest byte; ChangeColor turns it into the stored 0xRRGGBB form).
struct FontChoice {
    QString face;
    int32_t pixelHeight = 0;
    int32_t color = 0;
    bool operator==(const FontChoice&) const = default;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Threads: every method is called on the thread that runs the flow (the GUI thread in the desktop
    // program). The one exception is a thumbnail pass that the generation windows run on a worker
    // thread (GenerationWindows::runThumbnailPass): it calls showError, showMessage and progress from
    // that worker, through a Dialogs object that the windows hand it. That object runs showError and
    // showMessage on the GUI thread, one at a time and in the pass's order, and returns once the box
    // is closed; progress only records the position, which the GUI thread shows at its own pace (the
    // bar shows the latest one), so the worker never waits for a repaint. The port's own object is
    // therefore only ever called on the GUI thread.

    // A confirmation with the buttons Yes and No. `message` is the number of the interface message
    // the question is (or begins with), so that an answering script need not compare texts.
    virtual bool askYesNo(int message, const QString& text) = 0;
    // A confirmation with the buttons Yes, No and Cancel; `message` as for askYesNo.
    virtual Answer askYesNoCancel(int message, const QString& text) = 0;
    // An error box with an OK button; returns when the user has closed it. Also from a pass's worker.
    virtual void showError(const QString& text) = 0;
    // A plain message box with an OK button. Also from a pass's worker.
    virtual void showMessage(const QString& text) { showError(text); }

    // The save dialog (asks before overwriting): the chosen path, or nothing when cancelled.
    virtual std::optional<QString> chooseSaveFile(FileKind kind) = 0;
    // The open dialog (the file must exist): the chosen path, or nothing when cancelled.
    virtual std::optional<QString> chooseOpenFile(FileKind kind) = 0;

    // The font dialog, preset to a font: the confirmed font, or nothing when cancelled.
    virtual std::optional<FontChoice> chooseFont(const FontChoice& preset) = 0;
    // The colour dialog: the confirmed toolkit colour value, or nothing when cancelled.
    virtual std::optional<int32_t> chooseColor() = 0;

    // The wait window's progress bar: position in 0..maximum. Also from a pass's worker.
    virtual void progress(int position, int maximum) = 0;
};

} // namespace pictora
