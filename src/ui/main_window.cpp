/*
 * Builds the launcher window, labels it in the album's language and passes menu items, tool
 * buttons and push buttons on to the album's commands. Commands start as actions stored by name in
 * actions_; the tool bar, the shortcuts and the enabling table look them up there, so the menus
 * have to be built first. Album commands go through run, which shows an Error and then refreshes
 * the title and enabled state from album_.Window. The language commands go through setLanguage
 * instead, which relabels the controls, and the three help commands just open a box of text.
 */
#include "main_window.h"

#include "album_options_dialog.h"
#include "icons.h"
#include "information_box.h"
#include "interface_texts.h"
#include "tree_window.h"

#include "albumfiles/commands.h"
#include "creation/page_steps.h"
#include "creation/start_sequence.h"
#include "model/error.h"
#include "model/texts.h"
#include "shell/language.h"
#include "shell/main_window_logic.h"
#include "shell/page_commands.h"
#include "shell/tree_dialog.h"
#include "shell/tree_job.h"
#include "shell/view_and_upload.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace pictora::ui {

namespace {

// One tool button: name becomes the widget's object name, by which ReForm finds it, and action is
// the key of an existing entry in actions_. The button owns no command of its own; it shares the
// menu item's action.
struct ToolButton {
    const char* name;
    const char* action;
    IconKind icon;
};

// The tool bar, left to right.
const ToolButton kToolButtons[] = {
    {"BeginButton", "N3", IconKind::Begin},
    {"NewButton", "N16", IconKind::New},
    {"OpenButton", "N9", IconKind::Open},
    {"SaveButton", "N8", IconKind::Save},
    {"TableSizeButton", "N11", IconKind::TableSize},
    {"ReplaceButton", "N12", IconKind::Replace},
    {"InsertButton", "N13", IconKind::Insert},
    {"DeleteButton", "N14", IconKind::Delete},
    {"HeaderButton", "N17", IconKind::Header},
    {"IconButton", "N18", IconKind::IndexDesign},
    {"PictButton", "N19", IconKind::PictureDesign},
    {"OtherButton", "N23", IconKind::Other},
    {"FTPButton", "Skylifter1", IconKind::Upload},
    {"AboutButton", "N5", IconKind::About},
    {"ExitButton", "N4", IconKind::Exit},
};

// The album commands, each with the menu items (and so tool buttons) it switches.
const std::pair<Command, std::vector<const char*>> kCommandItems[] = {
    {Command::SaveTemplate, {"Template1"}},
    {Command::Ftp, {"FTP1", "Skylifter1"}},
    {Command::Save, {"N8"}},
    {Command::SaveAs, {"N15"}},
    {Command::TableSize, {"N11"}},
    {Command::DirSelect, {"DirSelect1"}},
    {Command::MovePages, {"N12"}},
    {Command::DeleteLastPage, {"N14"}},
    {Command::AddPage, {"N13"}},
    {Command::Headers, {"N17"}},
    {Command::IndexDesign, {"N18"}},
    {Command::PictureDesign, {"N19"}},
    {Command::InsertText, {"N23"}},
    {Command::View, {"N25"}},
    {Command::AlbumOptions, {"AlbumOptions1"}},
};

// Finds a control by object name. findChild searches only below the window, so the window's own
// name is compared first; otherwise an entry for Form1 would come back null.
QObject* FindControl(QMainWindow* window, const QString& name) {
    if (window->objectName() == name) return window;
    return window->findChild<QObject*>(name);
}

} // namespace

TForm1::TForm1(Album& album, AlbumDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      album_(album), dialogs_(dialogs), uploadLibrary_(QString::fromLatin1(UploadLibraryName)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(PictoraIcon(IconKind::Application));
    // The tool bar is part of the launcher, not something to hide.
    setContextMenuPolicy(Qt::NoContextMenu);
    buildMenus();
    buildToolBar();
    buildButtons();
    // Resolves the names once, so that refresh can switch actions directly. A name is tried as an
    // action, then as a menu: FTP1 is a menu, so its menuAction is stored, and Command::Ftp
    // switches both that menu and its item Skylifter1. This needs the menus to exist already.
    for (const auto& [command, items] : kCommandItems)
        for (const char* item : items) {
            if (auto it = actions_.find(QString::fromLatin1(item)); it != actions_.end())
                commandActions_[command].push_back(it->second);
            else if (auto* menu = findChild<QMenu*>(QString::fromLatin1(item)))
                commandActions_[command].push_back(menu->menuAction());
        }

    // A failed start is shown but does not stop construction; the window is still labelled and
    // refreshed from whatever state album_ then holds.
    try {
        FormCreate(album_, dialogs_, InstalledLanguageNames());
    } catch (const Error& e) {
        dialogs_.showError(e.text());
    }
    // The controls were built without texts. They must be labelled before sizeHint is read below,
    // or the fixed size would be worked out for empty captions.
    ReForm();
    refresh();
    // A launcher of fixed size: the buttons are wide enough for either language's captions.
    setFixedSize(sizeHint());
    centreOnScreen();
    startButton_->setFocus();
}

// Makes an action owned by the window and files it under its object name, which ReForm also uses
// to find it. Names must be unique: a second action of the same name would take over the entry in
// actions_, leaving the first in its menu but out of reach of the lookups there.
QAction* TForm1::addCommand(const char* name, void (TForm1::*slot)()) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    actions_[action->objectName()] = action;
    return action;
}

void TForm1::buildMenus() {
    // Adds an empty menu to the bar; its title comes later from ReForm. The order of calls is the
    // order in menus_, which applyMnemonics relies on when it puts the marked titles back.
    auto menu = [this](const char* name) {
        QMenu* m = menuBar()->addMenu(QString());
        m->setObjectName(QString::fromLatin1(name));
        menus_.push_back(m);
        return m;
    };
    QMenu* file = menu("N1");
    file->addAction(addCommand("N3", &TForm1::Button1Click));
    file->addAction(addCommand("N16", &TForm1::N16Click));
    file->addAction(addCommand("N9", &TForm1::N9Click));
    file->addAction(addCommand("N8", &TForm1::N8Click));
    file->addAction(addCommand("N15", &TForm1::N15Click));
    file->addSeparator();
    file->addAction(addCommand("Template2", &TForm1::Template2Click));
    file->addAction(addCommand("Template1", &TForm1::Template1Click));
    file->addSeparator();
    file->addAction(addCommand("TreeAlbums1", &TForm1::TreeAlbums1Click));
    file->addSeparator();
    file->addAction(addCommand("N4", &TForm1::Button2Click));

    // The usual keys of a desktop program for the file commands.
    actions_.at(QStringLiteral("N16"))->setShortcut(QKeySequence::New);
    actions_.at(QStringLiteral("N9"))->setShortcut(QKeySequence::Open);
    actions_.at(QStringLiteral("N8"))->setShortcut(QKeySequence::Save);
    actions_.at(QStringLiteral("N15"))->setShortcut(QKeySequence::SaveAs);
    actions_.at(QStringLiteral("N4"))->setShortcut(QKeySequence::Quit);

    QMenu* options = menu("N10");
    options->addAction(addCommand("DirSelect1", &TForm1::DirSelect1Click));
    options->addAction(addCommand("N11", &TForm1::N11Click));
    options->addAction(addCommand("N12", &TForm1::N12Click));
    options->addAction(addCommand("N13", &TForm1::N13Click));
    options->addAction(addCommand("N14", &TForm1::N14Click));
    options->addSeparator();
    options->addAction(addCommand("N17", &TForm1::N17Click));
    options->addAction(addCommand("N18", &TForm1::N18Click));
    options->addAction(addCommand("N19", &TForm1::N19Click));
    options->addAction(addCommand("N23", &TForm1::N23Click));
    options->addSeparator();
    options->addAction(addCommand("AlbumOptions1", &TForm1::AlbumOptions1Click));

    QMenu* language = menu("N20");
    language->addAction(addCommand("N21", &TForm1::N21Click));
    language->addAction(addCommand("N22", &TForm1::N22Click));

    menu("N24")->addAction(addCommand("N25", &TForm1::N25Click));
    menu("FTP1")->addAction(addCommand("Skylifter1", &TForm1::Skylifter1Click));

    QMenu* help = menu("N2");
    help->addAction(addCommand("N7", &TForm1::N7Click));
    help->addAction(addCommand("N5", &TForm1::N5Click));
    help->addAction(addCommand("N6", &TForm1::N6Click));
}

void TForm1::buildToolBar() {
    toolBar_ = addToolBar(QString());
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(24, 24));
    for (const ToolButton& b : kToolButtons) {
        // at() throws if the name has no action, so each entry of kToolButtons must match an
        // addCommand call in buildMenus.
        QAction* action = actions_.at(QString::fromLatin1(b.action));
        // The icon belongs to the shared action, so the menu item gets it as well, and disabling
        // the action disables both.
        action->setIcon(PictoraIcon(b.icon));
        toolBar_->addAction(action);
        // The tool bar makes the button widget itself when the action is added, so it can only be
        // named afterwards.
        toolBar_->widgetForAction(action)->setObjectName(QString::fromLatin1(b.name));
    }
}

void TForm1::buildButtons() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(10);
    auto button = [&](const char* name, IconKind icon, void (TForm1::*slot)()) {
        auto* b = new QPushButton(central);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(PictoraIcon(icon));
        b->setIconSize(QSize(22, 22));
        b->setMinimumSize(220, 36);
        // A focused button answers Enter itself; elsewhere Enter means Start.
        b->setAutoDefault(true);
        connect(b, &QPushButton::clicked, this, slot);
        column->addWidget(b, 0, Qt::AlignHCenter);
        return b;
    };
    // The order of these three calls is the order from top to bottom and also the Tab order.
    languageButton_ = button("BitBtn2", IconKind::Language, &TForm1::BitBtn2Click);
    startButton_ = button("BitBtn1", IconKind::Begin, &TForm1::Button1Click);
    exitButton_ = button("BitBtn3", IconKind::Exit, &TForm1::Button2Click);
    // Qt sends Enter to a default button by itself only in a QDialog; in this main window
    // keyPressEvent does that work.
    startButton_->setDefault(true);
    setCentralWidget(central);
}

// Each table entry names a control and says whether its text is a caption, a hint or both: the two
// flags below are true together for any property other than Caption and Hint. The casts go from
// the special to the general, because menus, tool buttons and push buttons are all QWidgets and
// would otherwise end in the last branch, which sets only a tooltip.
void TForm1::ReForm() {
    for (const ControlText& entry : MainWindowTexts()) {
        const QString text = ControlTextIn(entry, album_.Lang);
        QObject* control = FindControl(this, QString::fromLatin1(entry.control));
        Q_ASSERT(control);
        const bool caption = entry.property != TextProperty::Hint;
        const bool hint = entry.property != TextProperty::Caption;
        if (auto* action = qobject_cast<QAction*>(control)) {
            if (caption) action->setText(text);
            if (hint) action->setToolTip(text);
        } else if (auto* menu = qobject_cast<QMenu*>(control)) {
            if (caption) menu->setTitle(text);
        } else if (auto* tool = qobject_cast<QToolButton*>(control)) {
            // A tool button shows its action's hint; showing only an icon, it is named by it too.
            if (hint) {
                // The hint is set on the action because a QToolButton copies its texts from its
                // default action again whenever that action changes; a hint set on the button
                // alone would be lost.
                tool->defaultAction()->setToolTip(text);
                tool->setAccessibleName(text);
            }
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            if (caption) button->setText(text);
            if (hint) button->setToolTip(text);
        } else if (auto* widget = qobject_cast<QWidget*>(control)) {
            // A caption for any other widget, the window included, is not applied here; the
            // window's title comes from album_.Window.Caption in refresh.
            if (hint) widget->setToolTip(text);
        }
    }
    // Has to come last: it reads the captions set by the loop and writes them back with their
    // markers.
    applyMnemonics();
}

void TForm1::applyMnemonics() {
    // Alt+letter opens a menu or presses one of the three buttons: one set of letters for them all;
    // each menu's items have their own.
    QStringList top;
    for (QMenu* m : menus_)
        top.append(m->title());
    for (QPushButton* b : {startButton_, exitButton_, languageButton_})
        top.append(b->text());
    // The result is read back by position, so the loops below must visit menus and buttons in the
    // same order as the loops above. With the six menus built here, marked[0] to marked[5] are
    // menu titles and marked[6] to marked[8] are Start, Exit and language.
    const QStringList marked = WithMnemonics(top);
    qsizetype i = 0;
    for (QMenu* m : menus_)
        m->setTitle(marked[i++]);
    for (QPushButton* b : {startButton_, exitButton_, languageButton_})
        b->setText(marked[i++]);
    for (QMenu* m : menus_) {
        QList<QAction*> items;
        QStringList texts;
        // Separators are left out of both lists together, so items[k] and texts[k] stay a pair
        // although the menu has more entries than the lists.
        for (QAction* a : m->actions())
            if (!a->isSeparator()) {
                items.append(a);
                texts.append(a->text());
            }
        const QStringList itemTexts = WithMnemonics(texts);
        for (qsizetype k = 0; k < items.size(); ++k) {
            // The explicit hint stays the plain text, whatever the caption's marker.
            const QString tip = items[k]->toolTip();
            items[k]->setText(itemTexts[k]);
            items[k]->setToolTip(tip);
        }
    }
}

// Only actions listed in kCommandItems are switched. Others, such as N16 (new) and N9 (open), are
// not touched here and stay enabled whatever the album's state.
void TForm1::refresh() {
    setWindowTitle(album_.Window.Caption);
    for (const auto& [command, actions] : commandActions_)
        for (QAction* a : actions)
            a->setEnabled(album_.Window.enabled(command));
}

void TForm1::centreOnScreen() {
    // Uses the available area, which leaves out task bars and docks. Without a screen the window
    // stays where it is.
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

// The command is finished before this returns, so callers may capture locals by reference, as
// closeEvent does. Only Error is caught; another exception type passes through and skips the
// refresh.
void TForm1::run(const std::function<void()>& command) {
    try {
        command();
    } catch (const Error& e) {
        dialogs_.showError(e.text());
    }
    refresh();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Starts as false so that an Error thrown by FormClose, which run catches, leaves the window
    // open instead of closing it.
    bool mayClose = false;
    run([&] { mayClose = FormClose(album_, dialogs_); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // A key press arrives here only if the focused widget left it unhandled, so a focused Exit
        // or language button keeps its own Enter. click() takes the same path as the mouse,
        // through Button1Click and run.
        startButton_->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// The command changes album_.Lang first, since both ReForm and the signal read it afterwards. The
// signal is sent even if the chosen language was already the current one.
void TForm1::setLanguage(void (*command)(Album&)) {
    command(album_);
    ReForm();
    emit languageChanged(album_.Lang);
}

void TForm1::Button1Click() {
    // The pictora:: prefix is needed wherever a command has the same name as its slot: inside the
    // class the member hides the namespace's function.
    run([this] { pictora::Button1Click(album_, dialogs_); });
}
void TForm1::N16Click() {
    run([this] { NewConfiguration(album_, dialogs_); });
}
void TForm1::N9Click() {
    run([this] { pictora::N9Click(album_, dialogs_); });
}
void TForm1::N8Click() {
    run([this] { Save(album_, dialogs_); });
}
void TForm1::N15Click() {
    run([this] { SaveAs(album_, dialogs_); });
}
void TForm1::Template2Click() {
    run([this] { OpenTemplate(album_, dialogs_); });
}
void TForm1::Template1Click() {
    run([this] { pictora::Template1Click(album_, dialogs_); });
}
void TForm1::TreeAlbums1Click() {
    run([this] {
        TreeDialog logic(album_.Lang);
        // The folder choice starts at the open album's image folder, or at the home folder when
        // the album has none.
        TTreeForm form(logic, album_.ImageDir.isEmpty() ? QDir::homePath() : album_.ImageDir, this);
        form.run();
        // Leaves only the lambda; run still refreshes the window afterwards.
        if (!logic.accepted()) return;
        // The tree's albums are made apart from the album open here, which stays as it is.
        TreeJob job(logic.recipe(), album_.Lang);
        // The whole job runs inside run, so an Error from making the albums is shown like that of
        // any other command. The outcome is then handed on together with its job.
        const TreeOutcome outcome = RunTreeWithWait(job, logic.root(), album_.Lang, this);
        FinishTreeRun(job, outcome, dialogs_, album_.Lang);
    });
}
void TForm1::Button2Click() {
    run([this] { pictora::Button2Click(album_, dialogs_); });
}
void TForm1::DirSelect1Click() {
    run([this] { pictora::DirSelect1Click(album_, dialogs_); });
}
void TForm1::N11Click() {
    run([this] { pictora::N11Click(album_, dialogs_); });
}
void TForm1::N12Click() {
    run([this] { pictora::N12Click(album_, dialogs_); });
}
void TForm1::N13Click() {
    run([this] { pictora::N13Click(album_, dialogs_); });
}
void TForm1::N14Click() {
    run([this] { pictora::N14Click(album_, dialogs_); });
}
void TForm1::N17Click() {
    run([this] { pictora::N17Click(album_, dialogs_); });
}
void TForm1::N18Click() {
    run([this] { pictora::N18Click(album_, dialogs_); });
}
void TForm1::N19Click() {
    run([this] { pictora::N19Click(album_, dialogs_); });
}
void TForm1::N23Click() {
    run([this] { OtherText(album_, dialogs_); });
}
void TForm1::AlbumOptions1Click() {
    run([this] {
        AlbumOptionsDialog logic(album_, dialogs_);
        // The view is a temporary that ends with this statement, while logic is a named local
        // declared before it and so outlives it.
        TAlbumOptions(logic, this).run();
    });
}
void TForm1::N21Click() {
    setLanguage(&pictora::N21Click);
}
void TForm1::N22Click() {
    setLanguage(&pictora::N22Click);
}
void TForm1::BitBtn2Click() {
    setLanguage(&pictora::BitBtn2Click);
}
void TForm1::N25Click() {
    // This command takes no dialogs, so an Error it throws reaches the user through run.
    run([this] { pictora::N25Click(album_); });
}
void TForm1::Skylifter1Click() {
    // uploadLibrary_ is read at the moment of the click, so a later setUploadLibrary applies from
    // the next upload on.
    run([this] { pictora::Skylifter1Click(album_, dialogs_, uploadLibrary_); });
}
void TForm1::N7Click() {
    // The text is fetched on each click, so it follows the current language without help from
    // ReForm.
    ShowInformationBox(this, Msg(Message::AuthorCredit, album_.Lang));
}
void TForm1::N5Click() {
    ShowInformationBox(this, Msg(Message::AboutText, album_.Lang));
}
void TForm1::N6Click() {
    ShowInformationBox(this, Msg(Message::LicenceText, album_.Lang));
}

} // namespace pictora::ui
