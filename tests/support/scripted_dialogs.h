// A Dialogs port for tests: answers come from queues set up by the test, and everything shown is
// recorded in order.
#pragma once

#include "creation/album_dialogs.h"
#include "creation/layout_editor.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace pictora::testing {

// Settings dialogs are confirmed as they open unless the test sets a hook for them; a hook plays the
// user and must leave its dialog closed.
class ScriptedDialogs : public AlbumDialogs {
public:
    QString folder; // typed into the folder dialog when it has no hook
    std::function<void(FolderDialog&)> onFolder;
    std::function<void(PageCountDialog&)> onPageCount;
    std::function<void(AutoFillDialog&)> onAutoFill;
    std::function<void(TableSizeDialog&)> onTableSize;
    std::function<void(HeaderDialog&)> onHeader;
    std::function<void(IndexDesignDialog&)> onIndexDesign;
    std::function<void(PictureDesignDialog&)> onPictureDesign;
    std::function<void(InsertTextDialog&)> onInsertText;
    std::function<void(MovePagesDialog&)> onMovePages;
    std::function<void(LayoutEditor&)> onLayoutEditor; // before its OK
    std::deque<std::optional<FontChoice>> fonts;       // answers of the font dialog (default: cancelled)
    std::deque<std::optional<int32_t>> colors;         // answers of the colour dialog (default: cancelled)
    int year = 2026;
    int dpi = 96;

    QStringList dialogsShown; // the settings dialogs in the order they opened ("TableSize 2", ...)
    int closeRequests = 0;

    std::deque<bool> yesNo;                       // answers to askYesNo, in order (default: No)
    std::deque<Answer> yesNoCancel;               // answers to askYesNoCancel (default: Cancel)
    std::deque<std::optional<QString>> saveFiles; // answers of the save dialog (default: cancelled)
    std::deque<std::optional<QString>> openFiles; // answers of the open dialog (default: cancelled)

    QStringList questions; // every question asked, in order
    QStringList errors;    // every error and message box shown, in order
    std::vector<int> progressPositions;

    bool askYesNo(int, const QString& text) override {
        questions.append(text);
        if (yesNo.empty()) return false;
        const bool a = yesNo.front();
        yesNo.pop_front();
        return a;
    }
    Answer askYesNoCancel(int, const QString& text) override {
        questions.append(text);
        if (yesNoCancel.empty()) return Answer::Cancel;
        const Answer a = yesNoCancel.front();
        yesNoCancel.pop_front();
        return a;
    }
    void showError(const QString& text) override { errors.append(text); }
    std::optional<QString> chooseSaveFile(FileKind) override { return take(saveFiles); }
    std::optional<QString> chooseOpenFile(FileKind) override { return take(openFiles); }
    void progress(int position, int) override { progressPositions.push_back(position); }
    std::optional<FontChoice> chooseFont(const FontChoice&) override { return take(fonts); }
    std::optional<int32_t> chooseColor() override { return take(colors); }

    void runFolderDialog(FolderDialog& d) override {
        dialogsShown.append(QStringLiteral("Folder"));
        if (onFolder) return onFolder(d);
        d.edit1 = folder;
        if (!d.Ok()) d.Cancel();
    }
    void runPageCountDialog(PageCountDialog& d) override {
        dialogsShown.append(QStringLiteral("PageCount"));
        if (onPageCount) return onPageCount(d);
        if (!d.Ok()) d.Exit();
    }
    void runAutoFillDialog(AutoFillDialog& d) override {
        dialogsShown.append(QStringLiteral("AutoFill"));
        if (onAutoFill) return onAutoFill(d);
        d.Ok();
    }
    void runTableSizeDialog(TableSizeDialog& d) override {
        dialogsShown.append(QStringLiteral("TableSize ") + d.caption().section(QLatin1Char(' '), -1));
        if (onTableSize) return onTableSize(d);
        for (int i = 0; i < 2 && !d.closed(); ++i)
            d.Ok();
        EXPECT_TRUE(d.closed()) << "the table size dialog did not accept its starting values";
    }
    void runHeaderDialog(HeaderDialog& d) override {
        dialogsShown.append(QStringLiteral("Header"));
        if (onHeader) return onHeader(d);
        d.Ok();
    }
    void runIndexDesignDialog(IndexDesignDialog& d) override {
        dialogsShown.append(QStringLiteral("IndexDesign"));
        if (onIndexDesign) return onIndexDesign(d);
        d.Ok();
    }
    void runPictureDesignDialog(PictureDesignDialog& d) override {
        dialogsShown.append(QStringLiteral("PictureDesign"));
        if (onPictureDesign) return onPictureDesign(d);
        d.Ok();
    }
    void runInsertTextDialog(InsertTextDialog& d) override {
        dialogsShown.append(QStringLiteral("InsertText"));
        if (onInsertText) return onInsertText(d);
        d.Ok(year);
    }
    void runMovePagesDialog(MovePagesDialog& d) override {
        dialogsShown.append(QStringLiteral("MovePages"));
        if (onMovePages) return onMovePages(d);
        if (!d.Ok()) d.Cancel();
    }
    void closeMainWindow() override { ++closeRequests; }
    void runLayoutEditor(LayoutEditor& e) override {
        dialogsShown.append(QStringLiteral("LayoutEditor ") + QString::number(e.page()));
        if (onLayoutEditor) onLayoutEditor(e);
        if (!e.closed()) e.Button1Click();
    }
    int screenDpi() const override { return dpi; }
    int currentYear() const override { return year; }

private:
    template <class T> static std::optional<T> take(std::deque<std::optional<T>>& q) {
        std::optional<T> a;
        if (!q.empty()) {
            a.swap(q.front());
            q.pop_front();
        }
        return a;
    }
};

} // namespace pictora::testing
