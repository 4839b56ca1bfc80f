// The Dialogs port: every question, notice, file choice and progress report that an engine flow needs
// from the user goes through this interface. The GUI answers with real windows, the tests with
// scripted answers, pictora-cli with its options.
#pragma once

#include <QString>

#include <optional>

namespace pictora {

enum class Answer { Yes, No, Cancel };

// The kinds of file the open and save dialogs offer (each with its filter and default extension).
enum class FileKind {
    Configuration, // "Pictora configuration files|*.alb", extension alb
    Template,      // "Pictora template files|*.ptm", extension ptm
    Picture,       // background pictures of the design dialogs
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A confirmation with the buttons Yes and No.
    virtual bool askYesNo(const QString& text) = 0;
    // A confirmation with the buttons Yes, No and Cancel.
    virtual Answer askYesNoCancel(const QString& text) = 0;
    // An error box with an OK button; returns when the user has closed it.
    virtual void showError(const QString& text) = 0;
    // A plain message box with an OK button.
    virtual void showMessage(const QString& text) { showError(text); }

    // The save dialog (asks before overwriting): the chosen path, or nothing when cancelled.
    virtual std::optional<QString> chooseSaveFile(FileKind kind) = 0;
    // The open dialog (the file must exist): the chosen path, or nothing when cancelled.
    virtual std::optional<QString> chooseOpenFile(FileKind kind) = 0;

    // The wait window's progress bar: position in 0..maximum.
    virtual void progress(int position, int maximum) {
        (void)position;
        (void)maximum;
    }
};

} // namespace pictora
