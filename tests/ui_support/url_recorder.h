// Receives what the program hands to the desktop's open action (QDesktopServices::setUrlHandler).
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace pictora::testing {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace pictora::testing
