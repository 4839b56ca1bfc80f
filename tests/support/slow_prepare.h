// An album whose upload takes minutes to prepare at no cost in disk: one picture is a sparse file of
// a quarter terabyte that the server's manifest and listing show as already there, so preparing
// must read all of it to hash it. For tests that stop the preparing half-way.
#pragma once

#include "publish/manifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace pictora::test {

inline constexpr qint64 SlowPictureSize = qint64{256} << 30;

// albumFolder/name becomes a sparse file of SlowPictureSize bytes; serverFolder gets one of the same
// size under that name, and a manifest that records it.
inline void MakeSlowToPrepare(const QString& albumFolder, const QString& serverFolder, const QString& name) {
    ASSERT_TRUE(QDir().mkpath(serverFolder));
    for (const QString& path :
         {albumFolder + QLatin1Char('/') + name, serverFolder + QLatin1Char('/') + name}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_TRUE(f.resize(SlowPictureSize)) << f.errorString().toStdString();
    }
    publish::Manifest manifest;
    manifest.insert(name, publish::FileStamp{SlowPictureSize, QByteArray(64, '0')});
    QFile m(serverFolder + QLatin1Char('/') + QLatin1String(publish::ManifestName));
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write(publish::WriteManifest(manifest));
}

// The bytes a process has read so far (/proc/PID/io); -1 when that cannot be told.
inline qint64 BytesReadBy(qint64 pid) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Waits, handling events, until the process has read more than bytes since the call; false when it
// has not within timeoutMs.
inline bool WaitUntilRead(qint64 pid, qint64 bytes, int timeoutMs) {
    const qint64 start = BytesReadBy(pid);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const qint64 now = BytesReadBy(pid);
        if (start >= 0 && now - start > bytes) return true;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return false;
}

} // namespace pictora::test
