// TForm1: the main window, a small launcher of menus, flat tool buttons and the language, Start and
// Exit buttons over the album's commands.
#pragma once

#include "creation/album_dialogs.h"
#include "model/album.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QPushButton;
class QToolBar;

namespace pictora::ui {

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // Creating the window chooses the interface language from the system's and empties the album.
    TForm1(Album& album, AlbumDialogs& dialogs, QWidget* parent = nullptr);

    // Relabels every control in the current language.
    void ReForm();
    // Shows the album's caption and enables its commands; runs after every command.
    void refresh();

    // The upload library to load: a base name for the platform's library search, or a path.
    void setUploadLibrary(const QString& library) { uploadLibrary_ = library; }

signals:
    // The interface language changed (0 Russian, 1 English); Qt's own texts follow it.
    void languageChanged(int lang);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* addCommand(const char* name, void (TForm1::*slot)());
    void buildMenus();
    void buildToolBar();
    void buildButtons();
    void applyMnemonics();
    void centreOnScreen();
    // Runs a command, shows the engine's error if it fails, and refreshes the window either way.
    void run(const std::function<void()>& command);
    void setLanguage(void (*command)(Album&));

    // Commands (named after the menu items they belong to).
    void Button1Click(); // Start
    void N16Click();     // New configuration
    void N9Click();      // Open
    void N8Click();      // Save
    void N15Click();     // Save as
    void Template2Click();
    void Template1Click();
    void TreeAlbums1Click(); // Albums for a folder tree
    void Button2Click();     // Exit
    void DirSelect1Click();
    void N11Click();
    void N12Click();
    void N13Click();
    void N14Click();
    void N17Click();
    void N18Click();
    void N19Click();
    void N23Click();
    void AlbumOptions1Click(); // the album's own options
    void N21Click();
    void N22Click();
    void BitBtn2Click();
    void N25Click(); // View
    void Skylifter1Click();
    void N7Click(); // Author
    void N5Click(); // About
    void N6Click(); // Licence text

    Album& album_;
    AlbumDialogs& dialogs_;
    QString uploadLibrary_;
    std::map<QString, QAction*> actions_;
    std::map<Command, std::vector<QAction*>> commandActions_;
    QToolBar* toolBar_ = nullptr;
    QPushButton* languageButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    std::vector<QMenu*> menus_;
};

} // namespace pictora::ui
