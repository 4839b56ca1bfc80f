/*
 * Starts the program named by PICTORA_CLI as a child process and collects its exit code and
 * output. Cli waits for the end, CliText decodes what Cli returns, and CliInterruptedAt sends
 * SIGINT midway.
 */
#include "support/cli_run.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace pictora::test {

CliRun Cli(const QStringList& args, const QString& workingDir) {
    QProcess p;
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(QStringLiteral(PICTORA_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

CliTextRun CliText(const QStringList& args, const QString& workingDir) {
    const CliRun r = Cli(args, workingDir);
    return {r.exitCode, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

CliRun CliInterruptedAt(const QStringList& args, const QByteArray& marker) {
    QProcess p;
    p.start(QStringLiteral(PICTORA_CLI), args);
    EXPECT_TRUE(p.waitForStarted());
    CliRun r;
    // Waits in steps of 100 ms. The text gathers in r.err, so a marker split over two reads is
    // still found.
    while (!r.err.contains(marker) && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        r.err += p.readAllStandardError();
    }
    if (!r.err.contains(marker)) return r;
    EXPECT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    EXPECT_TRUE(p.waitForFinished(60000));
    r.err += p.readAllStandardError();
    // A child ended by the signal itself has no exit code of its own, hence -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace pictora::test
