// TTreeForm: the folder tree window — the tree's top folder and a design template, the plan a run would
// follow, and the button that runs it. RunTreeWithWait runs a tree under the wait window.
#pragma once

#include "creation/tree.h"
#include "dialog_view.h"
#include "shell/tree_dialog.h"
#include "shell/tree_job.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pictora::ui {

class TTreeForm : public DialogView {
public:
    // startFolder: where the choosers open while nothing is entered.
    TTreeForm(TreeDialog& logic, const QString& startFolder, QWidget* parent);
    void refresh() override;

    QLineEdit* edit1() const { return Edit1; }
    QLineEdit* edit2() const { return Edit2; }
    QPlainTextEdit* planView() const { return Memo1; }
    QPushButton* planButton() const { return Button3; }
    QPushButton* okButton() const { return BitBtn1; }

private:
    void push() override;
    void Button1Click(); // choose the folder
    void Button2Click(); // choose the template
    void Button3Click(); // show the plan
    void BitBtn1Click(); // make the albums
    void BitBtn2Click(); // Cancel
    void escape() override { BitBtn2Click(); }
    void entryChanged();

    TreeDialog& logic_;
    QString startFolder_;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button3;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;
    bool refreshing_ = false;
};

class TForm8;

// The wait window of a tree run: its label and bar show the albums and pictures done of the tree's.
void ShowTreeProgress(TForm8& wait, const TreeJob::Progress& progress, int lang);

// Runs the job over root on a worker thread under the wait window (TForm8): its label and bar show the
// albums and pictures done of the tree's, its Cancel stops the run after the picture in progress. The
// window is application-modal, so no command reaches anything meanwhile. An Error from the run comes
// out here.
TreeOutcome RunTreeWithWait(TreeJob& job, const QString& root, int lang, QWidget* parent);

} // namespace pictora::ui
