// The upload dialog of libSkylift: where to, who, what will go, and the upload itself with its
// progress and report. The upload runs on a thread of its own so that the dialog stays alive.
#pragma once

#include "publish/publisher.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace skylift {

class SkyliftDialog : public QDialog {
    Q_OBJECT
public:
    SkyliftDialog(const QString& albumFolder, int lang, QWidget* parent = nullptr);
    ~SkyliftDialog() override;

    // What the engine needs beyond the dialog's fields (certificates, known hosts, a key).
    void setConnection(const pictora::publish::Connection& connection) { connection_ = connection; }
    bool busy() const { return worker_ != nullptr; }
    // The address the fields make: the server (with the kind's scheme when it has none of its own),
    // then the folder's parts, each percent-encoded.
    QString targetAddress() const;

    // FTP, FTPS, SFTP, WebDAV, WebDAV over HTTPS, S3: the scheme of each is its item's data.
    QComboBox* kindBox;
    QLineEdit* serverEdit; // host[:port] or a whole address; S3: the bucket
    QLineEdit* folderEdit;
    QLineEdit* userEdit;
    QLineEdit* passwordEdit; // S3: the secret access key, kept like a password
    QLineEdit* endpointEdit; // S3 only, like the two below
    QLineEdit* regionEdit;
    QCheckBox* pathStyleBox;
    QCheckBox* rememberBox;
    QCheckBox* deleteBox;
    QCheckBox* stripBox;               // photos go without position and serial numbers
    QLabel* albumStripsLabel;          // shown when the album's own option ticked stripBox
    QCheckBox* privateBox;             // the album goes encrypted, opened with its password in the browser
    QLineEdit* albumPasswordEdit;      // both shown only for a private album; the password is kept only
    QLineEdit* albumPasswordAgainEdit; // in the desktop's password store
    QLabel* planLabel;
    QLabel* fileLabel;
    QProgressBar* fileBar;
    QProgressBar* totalBar;
    QPlainTextEdit* reportView;
    QPushButton* checkButton;
    QPushButton* sendButton;
    QPushButton* cancelButton;

signals:
    // A check or an upload has ended (the plan or the report is shown).
    void stepFinished();

public slots:
    void reject() override; // Cancel: stops a running upload first

private:
    void check();
    void send();
    bool preparePublisher(); // from the fields; false (with the reason shown) when they will not do
    void runInWorker(bool sendToo);
    void finishStep();
    void showPlan();
    void setBusy(bool busy);
    void rememberSettings();
    void loadRememberedPassword();
    QString keychainKey() const;
    QString albumKeychainKey() const; // the album's password: one per album folder
    void showPrivateFields();
    void showKindFields(); // the fields and labels of the chosen kind of target
    bool isS3() const;

    QString folder_;
    int lang_;
    QFormLayout* form_ = nullptr;
    QLabel* serverLabel_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QLabel* userLabel_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    pictora::publish::Connection connection_;
    std::unique_ptr<pictora::publish::Publisher> publisher_;
    bool planned_ = false;
    std::atomic<bool> cancel_{false};
    QThread* worker_ = nullptr;
    QString failure_; // what the worker could not do
    pictora::publish::PublishSummary summary_;
    bool sent_ = false;
};

} // namespace skylift
