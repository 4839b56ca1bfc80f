/*
 * Ties OK to a plan the user has seen. ShowPlan makes a dry run and records the folder and
 * template it was made for; mayRun compares these with the fields as they are now, so an edit
 * withdraws OK without any change event. Ok only marks the dialog accepted and closed; the run
 * itself is left to the caller.
 */
#include "shell/tree_dialog.h"

#include "albumfiles/commands.h"
#include "model/error.h"
#include "model/texts.h"
#include "shell/tree_job.h"

#include <QDir>
#include <QFileInfo>

namespace pictora {

// Cleaning makes different spellings of one folder compare equal in mayRun: "/a/b/../c/" and
// "/a/c" both give "/a/c".
QString TreeDialog::root() const {
    const QString entered = edit1.trimmed();
    return entered.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(entered).absoluteFilePath());
}

QString TreeDialog::templateFile() const {
    const QString entered = edit2.trimmed();
    return entered.isEmpty() ? QString() : QFileInfo(entered).absoluteFilePath();
}

AlbumRecipe TreeDialog::recipe() const {
    return DesktopTreeRecipe(templateFile(), lang_);
}

void TreeDialog::ShowPlan() {
    plan_.clear();
    problem_.clear();
    // Stays false until the last line, so every early return leaves OK off.
    runnable_ = false;
    plannedRoot_ = root();
    plannedTemplate_ = templateFile();
    if (plannedRoot_.isEmpty() || !QFileInfo(plannedRoot_).isDir()) {
        problem_ = Msg(Message::FolderNotFound, lang_) + QDir::toNativeSeparators(edit1.trimmed());
        return;
    }
    try {
        // A template that cannot be read would fail every album: said now, before anything is made.
        if (!plannedTemplate_.isEmpty()) LoadTemplateFile(plannedTemplate_, lang_);
        TreeJob job(recipe(), lang_);
        const TreeOutcome plan = job.run(plannedRoot_, true);
        // Both lists are filled during run(), so they are read only after it.
        plan_ = job.planLines() + job.problems();
        plan_ << Msg(TreeCounts, lang_).arg(plan.done.folders).arg(plan.done.pictures);
        if (plan.done.folders == 0) {
            problem_ = Msg(TreeNoPictures, lang_);
            return;
        }
    } catch (const Error& e) {
        problem_ = e.text();
        return;
    }
    runnable_ = true;
}

QStringList TreeDialog::shownPlan() const {
    // For the root /home/pics the prefix is "/home/", and "/home/pics/x" is shown as "pics/x".
    // Directly under "/" the parent already ends in a separator, and a second one would match no
    // line.
    const QString above = QDir::toNativeSeparators(QFileInfo(plannedRoot_).absolutePath());
    const QString prefix = above.endsWith(QDir::separator()) ? above : above + QDir::separator();
    QStringList shown;
    for (const QString& line : plan_)
        shown << (line.startsWith(prefix) ? line.mid(prefix.size()) : line);
    return shown;
}

bool TreeDialog::mayRun() const {
    return runnable_ && plannedRoot_ == root() && plannedTemplate_ == templateFile();
}

bool TreeDialog::Ok() {
    if (!mayRun()) return false;
    accepted_ = true;
    closed_ = true;
    return true;
}

} // namespace pictora
