// The desktop program's "Albums for a folder tree": its window (the plan of what is entered, OK only
// for that plan), the run under the wait window with the tree's progress and Cancel part-way, and the
// whole command from the File menu to the root page opened in the browser.
#include "model/texts.h"
#include "shell/tree_dialog.h"
#include "shell/tree_job.h"
#include "support/picturefixtures.h"
#include "support/scripted_dialogs.h"
#include "support/tree_fixtures.h"
#include "ui/main_window.h"
#include "ui/tree_window.h"
#include "ui/wait_window.h"
#include "ui_support/url_recorder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace pictora;
using namespace pictora::ui;
using pictora::test::BrokenLinks;
using pictora::test::Picture;

namespace {

// Photos/1 one small picture; Photos/2 (natural order: after 1) `more` + 1; Photos itself none: a page
// of covers.
QString SmallTree(const QTemporaryDir& dir, int more = 0) {
    const QString root = dir.filePath(QStringLiteral("Photos"));
    Picture(root + QStringLiteral("/1/a.jpg"), Qt::red);
    Picture(root + QStringLiteral("/2/b.jpg"), Qt::blue);
    for (int i = 0; i < more; ++i)
        Picture(root + QStringLiteral("/2/c%1.jpg").arg(i), QColor(20 * i % 255, 90, 160));
    return root;
}

// A job that holds the given folder's album, once readied, until the wait window's Cancel has been
// pressed: so the Cancel comes while that folder's thumbnails are to be made, whatever the machine's
// speed. (At most a minute, so that a broken Cancel cannot hang the test.)
class HeldAt : public TreeJob {
public:
    explicit HeldAt(const QString& folder) : TreeJob(DesktopTreeRecipe({}, 1), 1), folder_(folder) {}
    std::atomic<bool> held{false}, pressed{false};
    AlbumDialogs& ready(Album& album, const QString& folder, const QString& albumFile) override {
        AlbumDialogs& d = TreeJob::ready(album, folder, albumFile);
        if (QFileInfo(folder).fileName() != folder_) return d;
        held = true;
        for (int i = 0; i < 60000 && !pressed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return d;
    }

private:
    QString folder_;
};

// Calls step every few milliseconds until it returns true.
void Poll(QObject* owner, const std::function<bool()>& step) {
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (step()) timer->deleteLater();
    });
    timer->start();
}

TForm8* TreeWaitWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TreeWait") && w->isVisible()) return dynamic_cast<TForm8*>(w);
    return nullptr;
}

TEST(TreeWindow, OkComesWithThePlanOfWhatIsEnteredInBothLanguages) {
    QTemporaryDir dir;
    const QString root = SmallTree(dir);
    for (const int lang : {0, 1}) {
        TreeDialog logic(lang);
        TTreeForm form(logic, dir.path(), nullptr);
        form.show();
        EXPECT_EQ(form.windowTitle(), Msg(TreeCommand, lang));
        EXPECT_EQ(form.okButton()->text(), Msg(TreeMakeAlbums, lang));
        EXPECT_EQ(form.planButton()->text(), Msg(TreeShowPlan, lang));
        EXPECT_FALSE(form.okButton()->isEnabled());

        QTest::keyClicks(form.edit1(), root);
        QTest::mouseClick(form.planButton(), Qt::LeftButton);
        // The driver's plan, each folder named from the top folder on.
        QStringList shown = logic.plan();
        for (QString& line : shown)
            line.remove(QDir::toNativeSeparators(dir.path() + QLatin1Char('/')));
        EXPECT_EQ(form.planView()->toPlainText(), shown.join(QLatin1Char('\n')));
        EXPECT_TRUE(form.planView()->toPlainText().contains(
            Msg(TreePlanNew, lang).arg(QDir::toNativeSeparators(QStringLiteral("Photos/2"))).arg(1)));
        EXPECT_TRUE(form.planView()->toPlainText().endsWith(Msg(TreeCounts, lang).arg(2).arg(2)));
        EXPECT_TRUE(form.okButton()->isEnabled());
        EXPECT_TRUE(form.okButton()->isDefault()) << "Enter now makes the albums";

        // Another folder typed: the plan shown is not its plan.
        QTest::keyClicks(form.edit1(), QStringLiteral("/1"));
        EXPECT_FALSE(form.okButton()->isEnabled());
        QTest::keyClick(form.edit1(), Qt::Key_Backspace);
        QTest::keyClick(form.edit1(), Qt::Key_Backspace);
        EXPECT_TRUE(form.okButton()->isEnabled());

        QTest::mouseClick(form.okButton(), Qt::LeftButton);
        EXPECT_TRUE(logic.accepted());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/index.htm")))
            << "the window itself writes nothing";
    }
}

TEST(TreeWindow, AProblemIsShownInsteadOfAPlan) {
    QTemporaryDir dir;
    TreeDialog logic(1);
    TTreeForm form(logic, dir.path(), nullptr);
    form.show();
    QTest::keyClicks(form.edit1(), dir.filePath(QStringLiteral("none")));
    QTest::keyClick(form.edit1(), Qt::Key_Return); // Enter shows the plan while there is none to run
    EXPECT_EQ(form.planView()->toPlainText(), logic.problem());
    EXPECT_TRUE(logic.problem().startsWith(Msg(Message::FolderNotFound, 1)));
    EXPECT_FALSE(form.okButton()->isEnabled());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(logic.closed());
    EXPECT_FALSE(logic.accepted());
}

TEST(TreeWindow, WaitWindowShowsTheTreeAndCancelStopsPartWayThenARerunCompletes) {
    QTemporaryDir dir;
    const QString root = SmallTree(dir, 7);
    QWidget owner;
    QString seenLabel;
    int seenMaximum = 0;
    HeldAt job(QStringLiteral("2"));
    // Cancel once the window shows the first album done and the second is about to be made.
    Poll(&owner, [&] {
        TForm8* wait = TreeWaitWindow();
        if (!wait || !job.held || !wait->label1()->text().startsWith(QLatin1String("Albums: 1 of 2")))
            return false;
        seenLabel = wait->label1()->text();
        seenMaximum = wait->progressBar1()->maximum();
        QTest::mouseClick(wait->cancelButton(), Qt::LeftButton);
        job.pressed = true;
        return true;
    });
    const TreeOutcome stopped = RunTreeWithWait(job, root, 1, &owner);
    EXPECT_TRUE(job.pressed);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(seenLabel, QStringLiteral("Albums: 1 of 2, pictures: 1 of 9"));
    EXPECT_EQ(seenMaximum, 9);
    EXPECT_EQ(TreeWaitWindow(), nullptr) << "the wait window closes with the run";
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/1/album.alb")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/2/album.alb")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/index.htm")));
    EXPECT_LT(QDir(root + QStringLiteral("/2/small")).entryList({QStringLiteral("s_*")}, QDir::Files).size(),
              8);

    TreeJob rerun(DesktopTreeRecipe({}, 1), 1);
    const TreeOutcome done = RunTreeWithWait(rerun, root, 1, &owner);
    EXPECT_FALSE(done.stopped);
    EXPECT_EQ(done.done.pictures, 9);
    EXPECT_EQ(rerun.problems(), QStringList());
    EXPECT_EQ(QDir(root + QStringLiteral("/2/small")).entryList({QStringLiteral("s_*")}, QDir::Files).size(),
              8);
    EXPECT_EQ(BrokenLinks(root), QStringList());
}

TEST(TreeCommand, FromTheFileMenuToTheRootPageInTheBrowserWithTheProblemsShown) {
    QTemporaryDir dir;
    const QString root = SmallTree(dir);
    Picture(root + QStringLiteral("/3/c.jpg"), Qt::green);
    test::WriteBytes(root + QStringLiteral("/3/album.alb"), "not ours");
    pictora::testing::UrlRecorder opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    Album album;
    pictora::testing::ScriptedDialogs d;
    TForm1 w(album, d);
    w.show();
    bool planned = false;
    Poll(&w, [&] {
        auto* form = dynamic_cast<TTreeForm*>(QApplication::activeModalWidget());
        if (!form) return false;
        form->edit1()->setText(root);
        QTest::mouseClick(form->planButton(), Qt::LeftButton);
        planned = form->okButton()->isEnabled();
        QTest::mouseClick(form->okButton(), Qt::LeftButton);
        return true;
    });
    QAction* command = w.findChild<QAction*>(QStringLiteral("TreeAlbums1"));
    ASSERT_TRUE(command && command->isEnabled());
    command->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(planned);
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(QFileInfo(opened.urls[0].toLocalFile()).canonicalFilePath(),
              QFileInfo(root + QStringLiteral("/index.htm")).canonicalFilePath());
    EXPECT_EQ(BrokenLinks(root), QStringList());
    // The folder whose album file is not ours is named in one box, and left as it was.
    ASSERT_EQ(d.errors.size(), 1);
    const QString albumFile = QDir::toNativeSeparators(root + QStringLiteral("/3/album.alb"));
    EXPECT_TRUE(d.errors[0].contains(Msg(TreeAlbumFileNotOurs, album.Lang).arg(albumFile)))
        << d.errors[0].toStdString();
    EXPECT_TRUE(d.errors[0].contains(
        Msg(TreeFolderFailed, album.Lang).arg(QDir::toNativeSeparators(root + QStringLiteral("/3")))));
    EXPECT_EQ(test::ReadBytes(root + QStringLiteral("/3/album.alb")), QByteArray("not ours"));
    // The album open in the window is not touched.
    EXPECT_FALSE(album.Generated);
}

} // namespace
