// The main window's texts: which message each control shows, in the order ReForm assigns them, and
// the keyboard mnemonics that go with the captions in either language.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace pictora::ui {

enum class TextProperty { Caption, Hint, CaptionAndHint };

struct ControlText {
    const char* control; // the control's object name
    TextProperty property;
    int message; // the interface message, or -1 for a fixed text
    const char* fixedText = nullptr;
};

// ReForm's assignments, in order; the fixed captions ("?", "FTP", "Skylift") come last.
const std::vector<ControlText>& MainWindowTexts();

// The text of one assignment in language lang.
QString ControlTextIn(const ControlText& entry, int lang);

// The captions with an '&' before one letter each, no letter used twice where possible (word
// starts first); ampersands already in a caption are doubled so they show as themselves.
QStringList WithMnemonics(const QStringList& captions);

// A caption as shown, without its mnemonic marker.
QString WithoutMnemonic(const QString& caption);

} // namespace pictora::ui
