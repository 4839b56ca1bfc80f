// Runs the built pictora-cli as a user would.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pictora::test {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs pictora-cli with args; workingDir, when given, is the folder it starts in.
CliRun Cli(const QStringList& args, const QString& workingDir = QString());

// A run with its output as text (UTF-8), for tests that look for words in it.
struct CliTextRun {
    int exitCode = -1;
    QString out;
    QString err;
};
CliTextRun CliText(const QStringList& args, const QString& workingDir = QString());

// Runs pictora-cli with args and presses Ctrl+C once its error stream says marker; what it said on
// that stream (out stays empty). exitCode is -1 when it ended on its own before the marker.
CliRun CliInterruptedAt(const QStringList& args, const QByteArray& marker);

} // namespace pictora::test
