#include "support/cli_run.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace pictora::test {

CliRun Cli(const QStringList& args, const QString& workingDir) {
    QProcess p;
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(QStringLiteral(PICTORA_CLI), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace pictora::test
