#include "cli.h"

#include <cstdio>

namespace pictora::cli {

void Out(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), stdout);
    std::fflush(stdout);
}

void Err(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), stderr);
    std::fflush(stderr);
}

// The screenless platform notes that it has no runtime folder; that is no concern of a command line.
void QuietToolkitNotes(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || text.startsWith(QLatin1String("QStandardPaths:"))) return;
    Err(text + QLatin1Char('\n'));
}

} // namespace pictora::cli
