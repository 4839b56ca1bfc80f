// The logic of the folder tree window: the top folder and the design template entered, the plan shown
// for them, and OK offered only once the plan shown is that of what is entered.
#pragma once

#include "shell/album_recipe.h"

#include <QString>
#include <QStringList>

namespace pictora {

class TreeDialog {
public:
    explicit TreeDialog(int lang) : lang_(lang) {}

    QString edit1; // the top folder
    QString edit2; // the design template, may be left empty

    // The plan of a run for what is entered now, as pictora-cli tree --dry-run prints it, ending with
    // the totals; or, in problem, why there is nothing to run (no such folder or template, no
    // picture). Reads the tree, writes nothing.
    void ShowPlan();
    const QStringList& plan() const { return plan_; }
    // The plan as the window shows it: each folder named from the tree's top folder on, which is all
    // that tells the lines apart.
    QStringList shownPlan() const;
    const QString& problem() const { return problem_; }

    // Whether OK may run: a plan with albums is shown for what is entered now.
    bool mayRun() const;
    // OK: closes the window to run when mayRun.
    bool Ok();
    void Cancel() { closed_ = true; }
    bool closed() const { return closed_; }
    bool accepted() const { return accepted_; }

    // What the run makes, and where.
    QString root() const;
    QString templateFile() const;
    AlbumRecipe recipe() const;
    int lang() const { return lang_; }

private:
    int lang_;
    QStringList plan_;
    QString problem_;
    QString plannedRoot_, plannedTemplate_;
    bool runnable_ = false;
    bool closed_ = false;
    bool accepted_ = false;
};

} // namespace pictora
