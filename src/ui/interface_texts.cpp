/*
 * Holds the table that ties the main window's controls to their texts, and the functions that turn
 * its entries into captions with keyboard mnemonics. ControlTextIn resolves one entry for a
 * language. WithMnemonics takes a whole group of captions at once, because a letter is free only
 * in relation to the others in that group. WithoutMnemonic undoes the marking and gives back the
 * plain caption.
 */
#include "interface_texts.h"

#include "model/texts.h"

#include <QSet>

namespace pictora::ui {

// A control may have several rows: BitBtn1 takes its caption from one message and its hint from
// another. The rows refer to controls by object name, so renaming a control means changing its
// rows too.
const std::vector<ControlText>& MainWindowTexts() {
    using P = TextProperty;
    // Built once, on the first call; the returned reference stays valid until the program ends.
    static const std::vector<ControlText> table = {
        {"BitBtn2", P::CaptionAndHint, Message::OtherLanguageButton},
        {"N1", P::Caption, Message::FileMenu},
        {"N3", P::Caption, Message::BeginCommand},
        {"N4", P::Caption, Message::ExitCommand},
        {"N5", P::Caption, Message::AboutMenu},
        {"N6", P::Caption, Message::LicenceMenu},
        {"N7", P::Caption, Message::AuthorMenu},
        {"N8", P::Caption, Message::SaveCommand},
        {"N9", P::Caption, Message::OpenCommand},
        {"N10", P::Caption, Message::OptionsMenu},
        {"N11", P::Caption, Message::TableSizeCommand},
        {"N12", P::Caption, Message::MovePagesCommand},
        {"N13", P::Caption, Message::AddPageCommand},
        {"N14", P::Caption, Message::DeleteLastPageCommand},
        {"N15", P::Caption, Message::SaveAsCommand},
        {"N16", P::Caption, Message::NewConfigurationCommand},
        {"N17", P::Caption, Message::HeadersCommand},
        {"N18", P::Caption, Message::IndexDesignCommand},
        {"N19", P::Caption, Message::PictureDesignCommand},
        {"N20", P::Caption, Message::LanguageMenu},
        {"N21", P::Caption, Message::RussianCommand},
        {"N22", P::Caption, Message::EnglishCommand},
        {"N23", P::Caption, Message::InsertTextsCommand},
        {"N24", P::Caption, Message::ViewCommand},
        {"N25", P::Caption, Message::ViewCommand},
        {"Template1", P::Caption, Message::SaveTemplateCommand},
        {"Template2", P::Caption, Message::OpenTemplateCommand},
        {"TreeAlbums1", P::Caption, TreeCommand},
        {"DirSelect1", P::Caption, Message::FolderDialogTitle},
        {"AlbumOptions1", P::Caption, AlbumOptionsMenu},
        {"BitBtn1", P::Caption, Message::BeginCommand},
        {"BitBtn1", P::Hint, Message::GenerateCommand},
        {"BitBtn3", P::CaptionAndHint, Message::ExitCommand},
        {"BeginButton", P::Hint, Message::GenerateCommand},
        {"NewButton", P::Hint, Message::NewConfigurationCommand},
        {"OpenButton", P::Hint, Message::OpenCommand},
        {"SaveButton", P::Hint, Message::SaveCommand},
        {"TableSizeButton", P::Hint, Message::TableSizeCommand},
        {"ReplaceButton", P::Hint, Message::MovePagesCommand},
        {"InsertButton", P::Hint, Message::AddPageCommand},
        {"DeleteButton", P::Hint, Message::DeleteLastPageCommand},
        {"HeaderButton", P::Hint, Message::HeadersCommand},
        {"IconButton", P::Hint, Message::IndexDesignCommand},
        {"PictButton", P::Hint, Message::PictureDesignCommand},
        {"AboutButton", P::Hint, Message::AboutMenu},
        {"ExitButton", P::Hint, Message::ExitCommand},
        {"OtherButton", P::Hint, Message::InsertTextsCommand},
        {"Form1", P::Hint, Message::StartHint},
        {"FTPButton", P::Hint, -1, "Skylift"},
        {"N2", P::Caption, -1, "?"},
        {"FTP1", P::Caption, -1, "FTP"},
        {"Skylifter1", P::Caption, -1, "Skylift"},
    };
    return table;
}

// Zero counts as a message number; only a negative one selects the fixed text, which is the same
// in every language.
QString ControlTextIn(const ControlText& e, int lang) {
    return e.message >= 0 ? Msg(e.message, lang) : QString::fromUtf8(e.fixedText);
}

// Returns one caption for each given, in the same order. Earlier captions choose first, so
// reordering the list can move the keys. For "Exit", "Edit" and "?" the result is "&Exit", "E&dit"
// and "?": the second finds its E taken and no other word start, and the third has no letter to
// mark.
QStringList WithMnemonics(const QStringList& captions) {
    QSet<QChar> used;
    QStringList out;
    out.reserve(captions.size());
    // Gives the index of the first free letter or digit, or -1. Letters are compared in lower
    // case, as a mnemonic does not tell "S" from "s". A word start is a character at the beginning
    // or after something that is neither letter nor digit.
    auto pick = [&](const QString& text, bool wordStartsOnly) -> qsizetype {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (!c.isLetterOrNumber() || used.contains(c.toLower())) continue;
            if (wordStartsOnly && i > 0 && text[i - 1].isLetterOrNumber()) continue;
            return i;
        }
        return -1;
    };
    for (const QString& caption : captions) {
        qsizetype at = pick(caption, true);
        if (at < 0) at = pick(caption, false);
        QString marked;
        // The index refers to the unmarked caption, so the marked text is built separately. An
        // ampersand is never picked as the mnemonic, so marker and doubling cannot meet on one
        // character: "A & B" becomes "&A && B".
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (i == at) marked += QLatin1Char('&');
            marked += caption[i];
            if (caption[i] == QLatin1Char('&')) marked += QLatin1Char('&');
        }
        if (at >= 0) used.insert(caption[at].toLower());
        out.append(marked);
    }
    return out;
}

// Each ampersand is dropped and the character after it is taken as it stands, so "&A && B" gives
// "A & B". A single ampersand at the very end has nothing to mark and is kept.
QString WithoutMnemonic(const QString& caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        plain += caption[i];
    }
    return plain;
}

} // namespace pictora::ui
