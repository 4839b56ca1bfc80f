#include "interface_texts.h"

#include "model/texts.h"

#include <QSet>

namespace pictora::ui {

const std::vector<ControlText>& MainWindowTexts() {
    using P = TextProperty;
    static const std::vector<ControlText> table = {
        {"BitBtn2", P::CaptionAndHint, 26},
        {"N1", P::Caption, 4},
        {"N3", P::Caption, 5},
        {"N4", P::Caption, 6},
        {"N5", P::Caption, 29},
        {"N6", P::Caption, 31},
        {"N7", P::Caption, 28},
        {"N8", P::Caption, 8},
        {"N9", P::Caption, 7},
        {"N10", P::Caption, 9},
        {"N11", P::Caption, 10},
        {"N12", P::Caption, 11},
        {"N13", P::Caption, 12},
        {"N14", P::Caption, 13},
        {"N15", P::Caption, 14},
        {"N16", P::Caption, 15},
        {"N17", P::Caption, 16},
        {"N18", P::Caption, 17},
        {"N19", P::Caption, 18},
        {"N20", P::Caption, 0},
        {"N21", P::Caption, 2},
        {"N22", P::Caption, 1},
        {"N23", P::Caption, 21},
        {"N24", P::Caption, 108},
        {"N25", P::Caption, 108},
        {"Template1", P::Caption, 19},
        {"Template2", P::Caption, 20},
        {"DirSelect1", P::Caption, 33},
        {"AlbumOptions1", P::Caption, AlbumOptionsMenu},
        {"BitBtn1", P::Caption, 5},
        {"BitBtn1", P::Hint, 22},
        {"BitBtn3", P::CaptionAndHint, 6},
        {"BeginButton", P::Hint, 22},
        {"NewButton", P::Hint, 15},
        {"OpenButton", P::Hint, 7},
        {"SaveButton", P::Hint, 8},
        {"TableSizeButton", P::Hint, 10},
        {"ReplaceButton", P::Hint, 11},
        {"InsertButton", P::Hint, 12},
        {"DeleteButton", P::Hint, 13},
        {"HeaderButton", P::Hint, 16},
        {"IconButton", P::Hint, 17},
        {"PictButton", P::Hint, 18},
        {"AboutButton", P::Hint, 29},
        {"ExitButton", P::Hint, 6},
        {"OtherButton", P::Hint, 21},
        {"Form1", P::Hint, 3},
        {"FTPButton", P::Hint, -1, "Skylift"},
        {"N2", P::Caption, -1, "?"},
        {"FTP1", P::Caption, -1, "FTP"},
        {"Skylifter1", P::Caption, -1, "Skylift"},
    };
    return table;
}

QString ControlTextIn(const ControlText& e, int lang) {
    return e.message >= 0 ? Msg(e.message, lang) : QString::fromUtf8(e.fixedText);
}

QStringList WithMnemonics(const QStringList& captions) {
    QSet<QChar> used;
    QStringList out;
    out.reserve(captions.size());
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

QString WithoutMnemonic(const QString& caption) {
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        plain += caption[i];
    }
    return plain;
}

} // namespace pictora::ui
