/*
 * Offers a window for planning and starting a folder tree run, and separately runs a tree job on a
 * worker thread under a wait window. In the form, each edit goes straight to the logic, whose
 * mayRun() decides whether the run button is enabled; refresh() carries the logic's state the
 * other way. In RunTreeWithWait the widgets stay with the calling thread: the worker only runs the
 * job, and a timer polls its progress and a finished flag.
 */
#include "tree_window.h"

#include "accessibility.h"
#include "file_dialogs.h"
#include "wait_window.h"

#include "model/texts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <exception>
#include <thread>

namespace pictora::ui {

TTreeForm::TTreeForm(TreeDialog& logic, const QString& startFolder, QWidget* parent)
    : DialogView(parent, true), logic_(logic), startFolder_(startFolder) {
    const int lang = logic_.lang();
    setObjectName(QStringLiteral("TreeForm"));
    setWindowTitle(Msg(TreeCommand, lang));

    auto* label1 = new QLabel(Msg(TreeRootLabel, lang), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(420);
    label1->setBuddy(Edit1);
    auto* button1 = new QPushButton(Msg(pictora::ChooseFolder, lang), this);
    button1->setObjectName(QStringLiteral("Button1"));
    button1->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));
    button1->setAutoDefault(false);

    auto* label2 = new QLabel(Msg(TreeTemplateLabel, lang), this);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    label2->setBuddy(Edit2);
    auto* button2 = new QPushButton(Msg(TreeChooseTemplate, lang), this);
    button2->setObjectName(QStringLiteral("Button2"));
    button2->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    button2->setAutoDefault(false);

    Button3 = new QPushButton(Msg(TreeShowPlan, lang), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setAutoDefault(false);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setTabChangesFocus(true);
    Memo1->setMinimumSize(560, 220);
    // The plan is read, not edited: the reader names it by the button that fills it.
    SetAccessibleName(Memo1, Msg(TreeShowPlan, lang));

    auto* buttons = new QDialogButtonBox(this);
    BitBtn1 = buttons->addButton(Msg(TreeMakeAlbums, lang), QDialogButtonBox::AcceptRole);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    QPushButton* cancel = buttons->addButton(Msg(Message::CancelButton, lang), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BitBtn2"));

    auto* grid = new QGridLayout;
    grid->addWidget(label1, 0, 0, 1, 2);
    grid->addWidget(Edit1, 1, 0);
    grid->addWidget(button1, 1, 1);
    grid->addWidget(label2, 2, 0, 1, 2);
    grid->addWidget(Edit2, 3, 0);
    grid->addWidget(button2, 3, 1);
    grid->setColumnStretch(0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Button3, 0, Qt::AlignLeft);
    layout->addWidget(Memo1, 1);
    layout->addWidget(buttons);

    connect(button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { entryChanged(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { entryChanged(); });
    refresh();
}

void TTreeForm::refresh() {
    // setText emits textChanged, which leads to entryChanged() and push(). Without the flag,
    // setting Edit1 would push both fields while Edit2 still held its old text. At first display
    // that text is empty, so a template preset in logic_.edit2 would be wiped before it was shown.
    refreshing_ = true;
    // Equal text is not set again, because setText moves the cursor to the end and clears the undo
    // history.
    if (Edit1->text() != logic_.edit1) Edit1->setText(logic_.edit1);
    if (Edit2->text() != logic_.edit2) Edit2->setText(logic_.edit2);
    refreshing_ = false;
    QStringList lines = logic_.shownPlan();
    if (!logic_.problem().isEmpty()) lines << logic_.problem();
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    BitBtn1->setEnabled(logic_.mayRun());
    // Enter shows the plan until there is one to run, then runs it.
    (logic_.mayRun() ? BitBtn1 : Button3)->setDefault(true);
    (logic_.mayRun() ? Button3 : BitBtn1)->setDefault(false);
}

void TTreeForm::push() {
    logic_.edit1 = Edit1->text();
    logic_.edit2 = Edit2->text();
}

void TTreeForm::entryChanged() {
    if (refreshing_) return;
    // A plan shown for other entries no longer offers OK.
    push();
    // mayRun() is asked after push(), so it answers for the entries as they now stand. The plan
    // text itself stays on screen until the next refresh().
    BitBtn1->setEnabled(logic_.mayRun());
}

void TTreeForm::Button1Click() {
    const QString from = Edit1->text().trimmed().isEmpty() ? startFolder_ : Edit1->text().trimmed();
    if (const auto folder = ChooseFolder(this, from)) {
        Edit1->setText(*folder);
        // The plan follows the choice of a folder at once. By now setText has passed the new path
        // to the logic through entryChanged(); a path equal to the old one emits nothing, but the
        // logic has it already.
        Button3Click();
    }
}

void TTreeForm::Button2Click() {
    // The template chooser also opens at the tree folder entered in Edit1, not at the template
    // named in Edit2. A blank or all-space entry falls back to startFolder_.
    const QString from = Edit1->text().trimmed().isEmpty() ? startFolder_ : Edit1->text().trimmed();
    if (const auto file = ChooseFile(this, FileKind::Template, false, from)) Edit2->setText(*file);
}

void TTreeForm::Button3Click() {
    // Reading a large tree takes a moment.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    forward([this] { logic_.ShowPlan(); });
    QApplication::restoreOverrideCursor();
}

void TTreeForm::BitBtn1Click() {
    push();
    if (logic_.Ok()) leave();
}

void TTreeForm::BitBtn2Click() {
    logic_.Cancel();
    done(QDialog::Rejected);
}

void ShowTreeProgress(TForm8& wait, const TreeJob::Progress& p, int lang) {
    QLabel* label = wait.label1();
    // A minimum width of 0 marks the first call for this window. Setting it below makes the
    // measuring and resizing happen once, not at each tick.
    if (label->minimumWidth() == 0) {
        // Room for the longest numbers, so the window need not grow as they do.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(
            Msg(TreeProgress, lang).arg(999999).arg(999999).arg(99999999).arg(99999999)));
        label->setText(Msg(TreeProgress, lang));
        // TForm8 fixed its size for its first label text, so the size has to be fixed again for
        // the wider label.
        wait.setFixedSize(wait.sizeHint());
    }
    label->setText(
        Msg(TreeProgress, lang).arg(p.folders).arg(p.foldersTotal).arg(p.pictures).arg(p.picturesTotal));
    QProgressBar* bar = wait.progressBar1();
    // A total of 0 becomes a range of 0 to 1, since QProgressBar shows a busy indicator for 0 to
    // 0. Totals above INT_MAX are capped, and the value is held to the same maximum: 30 of 120
    // pictures gives range 0 to 120 and value 30.
    bar->setRange(0, static_cast<int>(std::clamp<std::int64_t>(p.picturesTotal, 1, INT_MAX)));
    bar->setValue(static_cast<int>(std::min<std::int64_t>(p.pictures, bar->maximum())));
}

TreeOutcome RunTreeWithWait(TreeJob& job, const QString& root, int lang, QWidget* parent) {
    // A scan total of 1 gives the bar a range of 0 to 0, which show() replaces before the window
    // becomes visible.
    TForm8 wait(1, lang, parent);
    wait.setObjectName(QStringLiteral("TreeWait"));
    wait.setCancelHandler([&job] { job.cancel(); });
    auto show = [&] { ShowTreeProgress(wait, job.progress(), lang); };
    show();
    wait.show();

    // The worker writes outcome and failure without a lock. That works because this thread reads
    // them only after join().
    TreeOutcome outcome;
    std::exception_ptr failure;
    std::atomic<bool> finished{false};
    QEventLoop loop;
    std::thread worker([&] {
        // An exception that leaves a thread's function ends the program, so it is stored here and
        // thrown again on the calling thread.
        try {
            outcome = job.run(root, false);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });
    QTimer tick;
    tick.setInterval(50);
    // Polling cannot miss the end of the run: if the worker finishes before loop.exec() starts,
    // the next tick still sees the flag and quits the loop.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        show();
        if (finished) loop.quit();
    });
    tick.start();
    loop.exec();
    // The loop also ends when the application quits: the run is stopped and waited for all the same.
    if (!finished) job.cancel();
    // The worker uses this function's locals by reference, and destroying a thread that is still
    // joinable terminates the program. So the join comes before every way out, including the
    // rethrow below.
    worker.join();
    tick.stop();
    // Shows the final counts, which may have changed since the last tick.
    show();
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

} // namespace pictora::ui
