// UiDialogs: the album flows' questions, file choices and settings dialogs answered with real windows.
#pragma once

#include "creation/album_dialogs.h"
#include "creation/generation.h"
#include "model/album.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace pictora::ui {

class UiDialogs : public AlbumDialogs {
public:
    // parent: the main window (dialogs are centred on it; closeMainWindow closes it). The album file
    // dialogs start in the folder that is current now, when the program starts.
    UiDialogs(Album& album, QWidget* parent);
    ~UiDialogs() override;

    void setParentWindow(QWidget* parent) { parent_ = parent; }

    // The generation run's windows (wait window, layout editor). Until one is set, each layout
    // editor is confirmed at once.
    void setGenerationWindows(GenerationWindows* windows) { generation_ = windows; }

    bool askYesNo(int message, const QString& text) override;
    Answer askYesNoCancel(int message, const QString& text) override;
    void showError(const QString& text) override;
    void showMessage(const QString& text) override;
    std::optional<QString> chooseSaveFile(FileKind kind) override;
    std::optional<QString> chooseOpenFile(FileKind kind) override;
    std::optional<FontChoice> chooseFont(const FontChoice& preset) override;
    std::optional<int32_t> chooseColor() override;
    void progress(int position, int maximum) override;

    void runFolderDialog(FolderDialog& dialog) override;
    void runPageCountDialog(PageCountDialog& dialog) override;
    void runAutoFillDialog(AutoFillDialog& dialog) override;
    void runTableSizeDialog(TableSizeDialog& dialog) override;
    void runHeaderDialog(HeaderDialog& dialog) override;
    void runIndexDesignDialog(IndexDesignDialog& dialog) override;
    void runPictureDesignDialog(PictureDesignDialog& dialog) override;
    void runInsertTextDialog(InsertTextDialog& dialog) override;
    void runMovePagesDialog(MovePagesDialog& dialog) override;
    void closeMainWindow() override;
    int screenDpi() const override;

    void openWait() override;
    void closeWait() override;
    void runThumbnailPass(const ThumbnailPass& pass, Album& album, Dialogs& dialogs) override;
    const std::atomic<bool>* cancelToken() const override;
    void runLayoutEditor(LayoutEditor& editor) override;

    // Where the album file dialogs start.
    QString startFolder() const { return startFolder_; }

private:
    // A question or notice about the dialog that is open shows that dialog's current values behind it.
    void showOpenDialog();

    Album& album_;
    QString startFolder_;
    QPointer<QWidget> parent_;
    ConfirmAtOnce confirm_;
    GenerationWindows* generation_ = nullptr;
};

} // namespace pictora::ui
