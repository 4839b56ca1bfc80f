/*
 * Builds the upload dialog, restores its fields from QSettings and the desktop's password store,
 * and runs the publishing engine on a worker thread. Check and Send turn the fields into a
 * Publisher, save the settings and start the worker, which plans when no valid plan exists and
 * then uploads if asked. The worker touches widgets only through queued calls to the dialog's
 * thread; its results stay in members that finishStep reads once the thread has ended. The
 * planned_ flag says whether publisher_ may be sent as it stands, and cancel_ is the one flag both
 * threads use while a step runs.
 */
#include "skylift_dialog.h"

#include "model/error.h"
#include "model/folderrecord.h"
#include "publish/plan_report.h"
#include "publish/publish_texts.h"
#include "skylift_texts.h"
#include "ui/accessibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

#include <qt6keychain/keychain.h>

namespace skylift {
namespace {

using namespace pictora::publish;

// Stored passwords are found by this name together with their key, so changing it leaves those
// already kept out of reach.
const char* kKeychainService = "Pictora Skylift";

QSettings Settings() {
    // Only the server, folder and user name: never the password.
    return QSettings(QStringLiteral("Pictora"), QStringLiteral("Skylift"));
}

// A server address as it may be kept: without its login, so no password typed into it ever reaches
// a file.
QString KeptAddress(const QString& typed) {
    return typed.trimmed().isEmpty() ? QString() : AddressWithoutLogin(typed);
}

// The user name an address typed with user[:password]@ carries; empty for any other.
QString UserOf(const QString& typed) {
    // An address that loses nothing but outer spaces in KeptAddress has no login, so it becomes
    // empty here and the function returns no user.
    const QString address = KeptAddress(typed) == typed.trimmed() ? QString() : typed.trimmed();
    if (address.isEmpty()) return {};
    const std::optional<Target> t =
        ParseTarget(address.contains(QLatin1String("://")) ? address : QStringLiteral("ftp://") + address);
    return t ? t->user : QString();
}

// Settings an earlier version wrote with the address as typed, password and all: rewritten without it
// (its user name goes to the user field when that is empty).
void CleanRememberedAddress(QSettings& s) {
    const QString server = s.value(QStringLiteral("server")).toString();
    const QString kept = KeptAddress(server);
    // An address already without a login needs no writing, so the rewrite happens once and later
    // starts leave the settings alone.
    if (kept == server) return;
    if (s.value(QStringLiteral("user")).toString().isEmpty())
        s.setValue(QStringLiteral("user"), UserOf(server));
    s.setValue(QStringLiteral("server"), kept);
    // Writes the change out now rather than at some later moment, so the password does not linger
    // in the settings file.
    s.sync();
}

// The desktop's password store, or nothing: a password never goes to a file of ours.
void KeepPassword(QObject* owner, const QString& key, const QString& password,
                  const std::function<void(const QString&)>& failed) {
    // The job works asynchronously and deletes itself when finished, so nobody keeps the pointer.
    // The owner is both its parent and the context of the connection: once the dialog is gone, the
    // callback can no longer run on it.
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(kKeychainService), owner);
    // Without this refusal QKeychain could fall back to plain text settings where the desktop has
    // no password store; with it the job fails and the caller hears of it through failed.
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, owner, [failed](QKeychain::Job* j) {
        if (j->error() != QKeychain::NoError) failed(j->errorString());
    });
    job->start();
}

// No result is connected: a key that was never stored ends in an error too, and that is no news
// for the user.
void ForgetPassword(QObject* owner, const QString& key) {
    auto* job = new QKeychain::DeletePasswordJob(QLatin1String(kKeychainService), owner);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
}

// Hands what the store holds under key to found, when it holds anything.
void ReadKeptPassword(QObject* owner, const QString& key, const std::function<void(const QString&)>& found) {
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(kKeychainService), owner);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, owner, [found](QKeychain::Job* j) {
        // The cast holds because this lambda is connected only to the ReadPasswordJob made above.
        // A missing entry, a locked store and an empty password all end the same way, with found
        // not called.
        const auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        if (read->error() == QKeychain::NoError && !read->textData().isEmpty()) found(read->textData());
    });
    job->start();
}

// Reports the engine's progress to the dialog through its event queue, a few times a second at most.
class DialogObserver : public PublishObserver {
public:
    // The observer lives on the worker's stack and keeps bare references to the dialog and its
    // flag. That holds because the dialog's destructor waits for the worker before its members go.
    DialogObserver(SkyliftDialog* dialog, std::atomic<bool>& cancel) : dialog_(dialog), cancel_(cancel) {}
    void fileStarted(const AlbumFile& file, int index, int count) override {
        // The text is made here and captured by value, because the lambda runs later on the
        // dialog's thread, when the file reference may no longer hold.
        const QString text = QStringLiteral("%1/%2  %3").arg(index).arg(count).arg(file.name);
        QMetaObject::invokeMethod(
            dialog_, [d = dialog_, text] { d->fileLabel->setText(text); }, Qt::QueuedConnection);
    }
    void progress(qint64 fileSent, qint64 fileSize, qint64 allSent, qint64 allSize) override {
        // Progress is counted in thousandths to match the bars' range: 3,000,000 of 8,000,000
        // bytes give 375. The product is computed in 64 bits, so large files do not overflow an
        // int, and an empty file counts as done instead of dividing by zero.
        const int file = fileSize > 0 ? static_cast<int>(1000 * fileSent / fileSize) : 1000;
        const int all = allSize > 0 ? static_cast<int>(1000 * allSent / allSize) : 1000;
        // Only a step of at least one thousandth in either bar posts an event; otherwise a fast
        // upload could flood the dialog's queue. The remembered values start at -1, outside the
        // range, so the first call gets through.
        if (file == lastFile_ && all == lastAll_) return;
        lastFile_ = file;
        lastAll_ = all;
        QMetaObject::invokeMethod(
            dialog_,
            [d = dialog_, file, all] {
                d->fileBar->setValue(file);
                d->totalBar->setValue(all);
            },
            Qt::QueuedConnection);
    }
    void fileFailed(const AlbumFile& file, const QString& reason) override {
        const QString text = file.name + QStringLiteral(": ") + reason;
        QMetaObject::invokeMethod(
            dialog_, [d = dialog_, text] { d->reportView->appendPlainText(text); }, Qt::QueuedConnection);
    }
    // Asked on the worker's thread while reject sets the flag on the dialog's, which is why it is
    // atomic.
    bool cancelRequested() override { return cancel_; }

private:
    SkyliftDialog* dialog_;
    std::atomic<bool>& cancel_;
    int lastFile_ = -1;
    int lastAll_ = -1;
};

} // namespace

// The order matters here: widgets first, then the saved values, and most signal connections last,
// so that restoring a value does not set off the handlers meant for the user's changes. For the
// same reason showKindFields and showPrivateFields are called by hand once their boxes are set.
// Any lang other than 0 becomes 1.
SkyliftDialog::SkyliftDialog(const QString& albumFolder, int lang, QWidget* parent)
    : QDialog(parent), folder_(albumFolder), lang_(lang == 0 ? 0 : 1) {
    setWindowTitle(Tr(T::Title, lang_));
    setModal(true);
    kindBox = new QComboBox(this);
    // The scheme kept as each item's data is what targetAddress puts before a bare host, what the
    // settings save as the kind, and what isS3 compares, so it must stay a scheme that ParseTarget
    // knows.
    for (const auto& [name, scheme] : {std::pair{"FTP", "ftp"},
                                       {"FTPS", "ftps"},
                                       {"SFTP", "sftp"},
                                       {"WebDAV", "dav"},
                                       {"WebDAV (HTTPS)", "davs"},
                                       {"S3", "s3"},
                                       {"Folder / Папка", "file"}})
        kindBox->addItem(QLatin1String(name), QLatin1String(scheme));
    serverEdit = new QLineEdit(this);
    serverEdit->setPlaceholderText(Tr(T::ServerHint, lang_));
    endpointEdit = new QLineEdit(this);
    endpointEdit->setPlaceholderText(Tr(T::EndpointHint, lang_));
    regionEdit = new QLineEdit(this);
    regionEdit->setPlaceholderText(QStringLiteral("us-east-1"));
    pathStyleBox = new QCheckBox(Tr(T::PathStyle, lang_), this);
    folderEdit = new QLineEdit(this);
    userEdit = new QLineEdit(this);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setEchoMode(QLineEdit::Password);
    rememberBox = new QCheckBox(Tr(T::Remember, lang_), this);
    deleteBox = new QCheckBox(Tr(T::DeleteOld, lang_), this);
    stripBox = new QCheckBox(Tr(T::StripLocation, lang_), this);
    privateBox = new QCheckBox(Tr(T::PrivateAlbum, lang_), this);
    albumPasswordEdit = new QLineEdit(this);
    albumPasswordAgainEdit = new QLineEdit(this);
    for (QLineEdit* e : {albumPasswordEdit, albumPasswordAgainEdit})
        e->setEchoMode(QLineEdit::Password);
    albumStripsLabel = new QLabel(this);
    // One line, so the form gives it its whole height when it appears.
    albumStripsLabel->hide();
    planLabel = new QLabel(this);
    planLabel->setWordWrap(true);
    fileLabel = new QLabel(this);
    fileBar = new QProgressBar(this);
    totalBar = new QProgressBar(this);
    for (QProgressBar* bar : {fileBar, totalBar}) {
        bar->setRange(0, 1000);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    reportView = new QPlainTextEdit(this);
    reportView->setReadOnly(true);
    reportView->setTabChangesFocus(true);
    pictora::ui::SetAccessibleName(reportView, Tr(T::Report, lang_));
    checkButton = new QPushButton(Tr(T::Check, lang_), this);
    sendButton = new QPushButton(Tr(T::Send, lang_), this);
    cancelButton = new QPushButton(Tr(T::Cancel, lang_), this);
    sendButton->setDefault(true);
    pictora::ui::AcceptWithKeys(this);

    auto* albumLabel = new QLabel(QDir::toNativeSeparators(folder_), this);
    albumLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* form = new QFormLayout;
    // Kept because whole rows, label and field together, are shown and hidden later through the
    // form layout.
    form_ = form;
    serverLabel_ = new QLabel(this);
    folderLabel_ = new QLabel(this);
    folderLabel_->setBuddy(folderEdit);
    userLabel_ = new QLabel(this);
    passwordLabel_ = new QLabel(this);
    serverLabel_->setBuddy(serverEdit);
    userLabel_->setBuddy(userEdit);
    passwordLabel_->setBuddy(passwordEdit);
    form->addRow(Tr(T::Album, lang_), albumLabel);
    form->addRow(Tr(T::Kind, lang_), kindBox);
    form->addRow(serverLabel_, serverEdit);
    form->addRow(Tr(T::Endpoint, lang_), endpointEdit);
    form->addRow(Tr(T::Region, lang_), regionEdit);
    form->addRow(QString(), pathStyleBox);
    form->addRow(folderLabel_, folderEdit);
    form->addRow(userLabel_, userEdit);
    form->addRow(passwordLabel_, passwordEdit);
    form->addRow(QString(), rememberBox);
    form->addRow(QString(), deleteBox);
    form->addRow(QString(), stripBox);
    form->addRow(QString(), albumStripsLabel);
    form->addRow(QString(), privateBox);
    auto* albumPasswordLabel = new QLabel(Tr(T::AlbumPassword, lang_), this);
    auto* againLabel = new QLabel(Tr(T::AlbumPasswordAgain, lang_), this);
    albumPasswordLabel->setBuddy(albumPasswordEdit);
    againLabel->setBuddy(albumPasswordAgainEdit);
    form->addRow(albumPasswordLabel, albumPasswordEdit);
    form->addRow(againLabel, albumPasswordAgainEdit);
    form->addRow(QString(), planLabel);
    form->addRow(Tr(T::FileProgress, lang_), fileBar);
    form->addRow(QString(), fileLabel);
    form->addRow(Tr(T::TotalProgress, lang_), totalBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(checkButton);
    buttons->addWidget(sendButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(reportView);
    layout->addLayout(buttons);
    resize(560, 480);

    QSettings s = Settings();
    CleanRememberedAddress(s);
    serverEdit->setText(s.value(QStringLiteral("server")).toString());
    const QString server = serverEdit->text();
    const qsizetype scheme = server.indexOf(QLatin1String("://"));
    // A scheme inside the saved address wins over the saved kind, so the box and the address
    // cannot disagree at the start.
    const QString kind =
        scheme > 0 ? server.left(scheme).toLower() : s.value(QStringLiteral("kind")).toString();
    // An unknown or missing kind gives -1 from findData, which becomes 0, the first item.
    kindBox->setCurrentIndex(std::max(0, kindBox->findData(kind)));
    endpointEdit->setText(s.value(QStringLiteral("endpoint")).toString());
    regionEdit->setText(s.value(QStringLiteral("region")).toString());
    pathStyleBox->setChecked(s.value(QStringLiteral("pathStyle"), false).toBool());
    showKindFields();
    folderEdit->setText(s.value(QStringLiteral("folder")).toString());
    userEdit->setText(s.value(QStringLiteral("user")).toString());
    rememberBox->setChecked(s.value(QStringLiteral("remember"), false).toBool());
    stripBox->setChecked(s.value(QStringLiteral("stripLocation"), false).toBool());
    // The album's own option, recorded in its folder, starts the box ticked and says why.
    if (pictora::FolderRecord::Read(folder_).option(QLatin1String(pictora::StripLocationOption))) {
        stripBox->setChecked(true);
        albumStripsLabel->setText(Tr(T::AlbumStrips, lang_));
        albumStripsLabel->show();
    }
    // Must come after the server and user fields are filled, since the key to the store is made
    // from both.
    if (rememberBox->isChecked()) loadRememberedPassword();
    // A private album's password, kept in the desktop's store alone, says that the album is private.
    showPrivateFields();
    // The answer comes later through the event loop. If the user has ticked the box by then, the
    // passwords being typed are left alone; otherwise ticking it here also shows the two fields
    // through the toggled handler.
    ReadKeptPassword(this, albumKeychainKey(), [this](const QString& password) {
        if (privateBox->isChecked()) return;
        privateBox->setChecked(true);
        albumPasswordEdit->setText(password);
        albumPasswordAgainEdit->setText(password);
    });
    connect(privateBox, &QCheckBox::toggled, this, [this] {
        planned_ = false;
        showPrivateFields();
    });

    connect(checkButton, &QPushButton::clicked, this, &SkyliftDialog::check);
    connect(sendButton, &QPushButton::clicked, this, &SkyliftDialog::send);
    connect(cancelButton, &QPushButton::clicked, this, &SkyliftDialog::reject);
    connect(kindBox, &QComboBox::currentIndexChanged, this, [this] {
        planned_ = false;
        // An address typed with another scheme gives way to the chosen kind's.
        QString server = serverEdit->text().trimmed();
        const qsizetype scheme = server.indexOf(QLatin1String("://"));
        if (scheme > 0) serverEdit->setText(kindBox->currentData().toString() + server.mid(scheme));
        showKindFields();
    });
    // An address typed whole names its kind.
    connect(serverEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        const qsizetype scheme = text.indexOf(QLatin1String("://"));
        const int kind = scheme > 0 ? kindBox->findData(text.left(scheme).trimmed().toLower()) : -1;
        if (kind < 0 || kind == kindBox->currentIndex()) return;
        // With its signal let through, the box's handler would rewrite the address while the user
        // is typing in it. The blocked handler's other work is done elsewhere: the rows are
        // refreshed here, and textEdited clears planned_.
        const QSignalBlocker quiet(kindBox);
        kindBox->setCurrentIndex(kind);
        showKindFields();
    });
    // A plan made for other fields no longer holds.
    for (QLineEdit* e : {serverEdit, folderEdit, userEdit, passwordEdit, endpointEdit, regionEdit,
                         albumPasswordEdit, albumPasswordAgainEdit})
        connect(e, &QLineEdit::textEdited, this, [this] { planned_ = false; });
    for (QCheckBox* box : {deleteBox, stripBox, pathStyleBox})
        connect(box, &QCheckBox::toggled, this, [this] { planned_ = false; });
}

// The worker uses the dialog's members and publisher_, so it has to end before they are destroyed.
// Setting cancel_ first keeps the wait from lasting the whole upload.
SkyliftDialog::~SkyliftDialog() {
    cancel_ = true;
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
}

void SkyliftDialog::showPrivateFields() {
    for (QWidget* w : std::initializer_list<QWidget*>{albumPasswordEdit, albumPasswordAgainEdit})
        form_->setRowVisible(w, privateBox->isChecked());
}

bool SkyliftDialog::isS3() const {
    return kindBox->currentData().toString() == QLatin1String("s3");
}

// Only labels and rows change; text in the hidden S3 fields survives a change of kind, and
// preparePublisher reads it only when the target is S3.
void SkyliftDialog::showKindFields() {
    const bool s3 = isS3();
    serverLabel_->setText(Tr(s3 ? T::Bucket : T::Server, lang_));
    folderLabel_->setText(Tr(s3 ? T::Prefix : T::Folder, lang_));
    rememberBox->setText(Tr(s3 ? T::RememberSecret : T::Remember, lang_));
    userLabel_->setText(Tr(s3 ? T::AccessKey : T::User, lang_));
    passwordLabel_->setText(Tr(s3 ? T::SecretKey : T::Password, lang_));
    for (QWidget* w : std::initializer_list<QWidget*>{endpointEdit, regionEdit, pathStyleBox})
        form_->setRowVisible(w, s3);
}

QString SkyliftDialog::targetAddress() const {
    QString address = serverEdit->text().trimmed();
    if (!address.isEmpty() && !address.contains(QLatin1String("://")))
        address = kindBox->currentData().toString() + QStringLiteral("://") + address;
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    for (const QString& part :
         folderEdit->text().split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts))
        address += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(part, "~"));
    return address;
}

// Replaces publisher_, which a running worker holds as a bare pointer, so callers must check busy
// first. On a refusal the earlier publisher_ stays in place and no step is started.
bool SkyliftDialog::preparePublisher() {
    std::optional<Target> target = ParseTarget(targetAddress());
    if (!target) {
        // The typed address is shown without its login, so a password in it does not appear in the
        // report.
        reportView->setPlainText(Text(Say::BadAddress, lang_) + AddressWithoutLogin(serverEdit->text()));
        return false;
    }
    // The user and password fields win over a login in the address; when they are empty, what the
    // address carries stands.
    if (!userEdit->text().isEmpty()) target->user = userEdit->text();
    if (!passwordEdit->text().isEmpty()) target->password = passwordEdit->text();
    PublishOptions options;
    options.target = *target;
    options.connection = connection_;
    if (target->protocol == Protocol::S3) {
        options.connection.endpoint = endpointEdit->text().trimmed();
        // A blank region keeps the one that came with connection_.
        if (!regionEdit->text().trimmed().isEmpty()) options.connection.region = regionEdit->text().trimmed();
        options.connection.pathStyle = pathStyleBox->isChecked();
    }
    options.deleteOld = deleteBox->isChecked();
    options.stripLocation = stripBox->isChecked();
    options.lang = lang_;
    if (privateBox->isChecked()) {
        if (albumPasswordEdit->text() != albumPasswordAgainEdit->text()) {
            reportView->setPlainText(Tr(T::PasswordsDiffer, lang_));
            return false;
        }
        if (albumPasswordEdit->text().isEmpty()) {
            reportView->setPlainText(Text(Say::AlbumPasswordEmpty, lang_));
            return false;
        }
        options.privateAlbum = true;
        options.albumPassword = albumPasswordEdit->text();
    }
    try {
        // Collecting the files may throw, and then nothing has been assigned yet; the error's text
        // becomes the reason shown.
        publisher_ = std::make_unique<Publisher>(CollectAlbumFiles(folder_, false, lang_), options);
    } catch (const pictora::Error& e) {
        reportView->setPlainText(e.text());
        return false;
    }
    return true;
}

void SkyliftDialog::check() {
    if (busy() || !preparePublisher()) return;
    rememberSettings();
    runInWorker(false);
}

void SkyliftDialog::send() {
    if (busy()) return;
    // While planned_ holds, publisher_ is sent without reading the fields again. A new field that
    // feeds PublishOptions therefore has to clear planned_ when it changes, or its new value would
    // be ignored.
    if (!planned_ && !preparePublisher()) return;
    rememberSettings();
    runInWorker(true);
}

void SkyliftDialog::runInWorker(bool sendToo) {
    // Read once on the dialog's thread and copied into the worker, because showPlan sets planned_
    // while the worker may already be uploading.
    const bool needPlan = !planned_;
    failure_.clear();
    sent_ = false;
    // Cleared before the thread starts, or the cancel of an earlier step would stop this one at
    // once.
    cancel_ = false;
    reportView->clear();
    if (needPlan) planLabel->setText(Tr(T::Checking, lang_));
    fileBar->setValue(0);
    totalBar->setValue(0);
    setBusy(true);
    Publisher* publisher = publisher_.get();
    // The worker writes failure_, summary_ and sent_ without a lock. This works because the dialog
    // reads them only in finishStep, after waiting for the thread.
    worker_ = QThread::create([this, publisher, needPlan, sendToo] {
        try {
            if (needPlan) {
                publisher->prepare([this] { return cancel_.load(); });
                QMetaObject::invokeMethod(
                    this, [this] { showPlan(); }, Qt::QueuedConnection);
            }
            if (sendToo) { // a cancel that came first still gets its report
                DialogObserver observer(this, cancel_);
                summary_ = publisher->send(observer);
                sent_ = true;
            }
        } catch (const pictora::Error& e) {
            // During an upload, an Error that arrives with cancel_ set is taken for the cancel
            // itself and ends in a summary; in a check it is shown as a failure.
            if (sendToo && cancel_) {
                // Cancelled before anything went: the report of the upload says so.
                summary_ = publisher->cancelledSummary();
                sent_ = true;
            } else {
                failure_ = e.text();
            }
        } catch (const std::bad_alloc&) {
            failure_ = Text(Say::OutOfMemory, lang_);
        } catch (const std::exception& e) {
            // Nothing may leave this thread: the desktop program would end with it.
            failure_ = Text(Say::Unexpected, lang_) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure_ = Text(Say::Unexpected, lang_);
        }
    });
    // The signal comes from the worker's thread and is queued to the dialog's, behind the plan and
    // progress calls the worker posted earlier. So showPlan has already run when finishStep looks
    // at planned_.
    connect(worker_, &QThread::finished, this, &SkyliftDialog::finishStep);
    worker_->start();
}

// Runs only after prepare has returned without an exception, so planned_ is never set for a plan
// that failed or was cancelled.
void SkyliftDialog::showPlan() {
    planned_ = true;
    const PlanReport report = ReportPlan(*publisher_);
    planLabel->setText(report.summary.join(QLatin1Char('\n')));
    for (const QString& picture : report.pictures)
        reportView->appendPlainText(picture);
    for (const QString& w : publisher_->warnings())
        reportView->appendPlainText(w);
    for (const QString& m : publisher_->album().missing)
        reportView->appendPlainText(Text(Say::MissingFile, lang_) + m);
}

void SkyliftDialog::finishStep() {
    // The finished signal is sent shortly before the thread has really ended, and deleting a
    // QThread that still runs is fatal, so this waits first. Clearing the pointer makes busy()
    // false before stepFinished tells others.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    setBusy(false);
    // A failure replaces the whole report and drops the plan. After a check that went well neither
    // branch runs, so planned_ stays set and the next upload can use the plan.
    if (!failure_.isEmpty()) {
        planned_ = false;
        planLabel->clear();
        reportView->setPlainText(failure_);
    } else if (sent_) {
        if (!planned_) planLabel->clear(); // stopped before the plan was made
        // A second upload must look at the server again.
        planned_ = false;
        reportView->appendPlainText(summary_.report(lang_).join(QLatin1Char('\n')));
        // The bars are filled only for a complete upload; otherwise they stay where the last
        // progress call left them.
        if (summary_.complete()) {
            fileBar->setValue(1000);
            totalBar->setValue(1000);
        }
        // Has to follow setBusy(false), which sets the button back to Cancel.
        cancelButton->setText(Tr(T::Close, lang_));
    }
    emit stepFinished();
}

// The cancel button is left out of the list because it must stay usable while a step runs.
void SkyliftDialog::setBusy(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{kindBox, serverEdit, endpointEdit, regionEdit,
                                                      pathStyleBox, folderEdit, userEdit, passwordEdit,
                                                      rememberBox, deleteBox, privateBox, albumPasswordEdit,
                                                      albumPasswordAgainEdit, checkButton, sendButton})
        w->setEnabled(!on);
    cancelButton->setText(Tr(T::Cancel, lang_));
}

// Escape and the window's close button come here too, so none of them can close the dialog under a
// running worker.
void SkyliftDialog::reject() {
    if (busy()) {
        // The upload ends at the next progress step; the dialog stays until the report is shown.
        cancel_ = true;
        return;
    }
    QDialog::reject();
}

QString SkyliftDialog::albumKeychainKey() const {
    // The path is cleaned so that /a//b and /a/b lead to the same stored password.
    return QStringLiteral("private album ") + QDir::cleanPath(folder_);
}

QString SkyliftDialog::keychainKey() const {
    return userEdit->text() + QLatin1Char('@') + KeptAddress(serverEdit->text());
}

void SkyliftDialog::rememberSettings() {
    QSettings s = Settings();
    s.setValue(QStringLiteral("server"), KeptAddress(serverEdit->text()));
    s.setValue(QStringLiteral("kind"), kindBox->currentData());
    s.setValue(QStringLiteral("endpoint"), endpointEdit->text().trimmed());
    s.setValue(QStringLiteral("region"), regionEdit->text().trimmed());
    s.setValue(QStringLiteral("pathStyle"), pathStyleBox->isChecked());
    s.setValue(QStringLiteral("folder"), folderEdit->text());
    // The server is saved without its login, so a user name typed only there is saved in its own
    // setting instead of being lost.
    s.setValue(QStringLiteral("user"),
               userEdit->text().isEmpty() ? UserOf(serverEdit->text()) : userEdit->text());
    s.setValue(QStringLiteral("remember"), rememberBox->isChecked());
    s.setValue(QStringLiteral("stripLocation"), stripBox->isChecked());
    // The album's password goes to the desktop's store alone, and only while the album is private.
    const auto notStored = [this](const QString& why) {
        reportView->appendPlainText(Tr(T::NotStored, lang_) + why);
    };
    // A ticked box with an empty password changes nothing in the store; only an unticked box
    // removes the entry. The server's password below follows the same rule, so an empty field does
    // not erase what was kept.
    if (privateBox->isChecked() && !albumPasswordEdit->text().isEmpty())
        KeepPassword(this, albumKeychainKey(), albumPasswordEdit->text(), notStored);
    else if (!privateBox->isChecked())
        ForgetPassword(this, albumKeychainKey());
    if (rememberBox->isChecked() && !passwordEdit->text().isEmpty())
        KeepPassword(this, keychainKey(), passwordEdit->text(), notStored);
    else if (!rememberBox->isChecked())
        ForgetPassword(this, keychainKey());
}

void SkyliftDialog::loadRememberedPassword() {
    ReadKeptPassword(this, keychainKey(), [this](const QString& password) {
        // The store may answer after the user has begun typing, and what was typed wins.
        if (passwordEdit->text().isEmpty()) passwordEdit->setText(password);
    });
}

} // namespace skylift
