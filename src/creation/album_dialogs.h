// The Dialogs port of the album flows: besides questions and notices, it runs each settings dialog.
// A run method returns when the dialog has closed; the window (or script) behind it drives the
// dialog's own logic — its OK, Cancel or Exit — while it is open. The generation run's windows (wait
// window, layout editor) come with it.
#pragma once

#include "appearance/header_dialog.h"
#include "appearance/index_design_dialog.h"
#include "appearance/insert_text_dialog.h"
#include "appearance/picture_design_dialog.h"
#include "creation/auto_fill_dialog.h"
#include "creation/folder_dialog.h"
#include "creation/generation.h"
#include "model/dialogs.h"
#include "pagestructure/page_count_dialog.h"
#include "pagestructure/page_management.h"
#include "pagestructure/table_size_dialog.h"

#include <QDate>

namespace pictora {

class AlbumDialogs : public Dialogs, public GenerationWindows {
public:
    virtual void runFolderDialog(FolderDialog& dialog) = 0;
    virtual void runPageCountDialog(PageCountDialog& dialog) = 0;
    virtual void runAutoFillDialog(AutoFillDialog& dialog) = 0;
    virtual void runTableSizeDialog(TableSizeDialog& dialog) = 0;
    virtual void runHeaderDialog(HeaderDialog& dialog) = 0;
    virtual void runIndexDesignDialog(IndexDesignDialog& dialog) = 0;
    virtual void runPictureDesignDialog(PictureDesignDialog& dialog) = 0;
    virtual void runInsertTextDialog(InsertTextDialog& dialog) = 0;
    virtual void runMovePagesDialog(MovePagesDialog& dialog) = 0;

    // A flow asks the main window to close (after a quit or a failed check); the close prompt
    // (whether to save) belongs to the main window.
    virtual void closeMainWindow() = 0;

    // The screen's resolution, which scales the default header font.
    virtual int screenDpi() const { return 96; }
    // The clock's year, for the copyright line.
    virtual int currentYear() const { return QDate::currentDate().year(); }
};

} // namespace pictora
