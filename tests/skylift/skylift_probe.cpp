// An upload library that records how it was called: the language byte and the folder's bytes, into
// the file named by PICTORA_SKYLIFT_PROBE_LOG. It also writes into both arguments, so a test can show
// that nothing of the caller's changes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) void U1(unsigned char* lang, char* folder) {
    const char* log = std::getenv("PICTORA_SKYLIFT_PROBE_LOG");
    if (!log) return;
    if (std::FILE* f = std::fopen(log, "ab")) {
        std::fprintf(f, "lang=%u\nfolder=%s\n", static_cast<unsigned>(*lang), folder);
        std::fclose(f);
    }
    *lang = 7;
    if (folder[0] != '\0') folder[0] = '#';
}
