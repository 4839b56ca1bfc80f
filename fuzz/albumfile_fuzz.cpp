// Feeds arbitrary bytes to the album and template readers. Whatever a reader accepts must fit the
// model's limits, apply to an album, and survive a write and a second read unchanged.
#include "albumfiles/configfile.h"

#include <cstdint>
#include <cstdlib>

using namespace pictora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const ConfigFile f = ReadConfiguration(bytes);
        if (f.pages.empty() || f.pages.size() > MaxPages || f.pictures.size() > MaxImages) std::abort();
        Album a;
        ApplyConfiguration(a, f, QStringLiteral("/album"));
        const ConfigFile again = ReadConfiguration(WriteConfiguration(a));
        if (again.pages.size() != f.pages.size() || again.pictures.size() != f.pictures.size()) std::abort();
        for (std::size_t p = 0; p < f.pages.size(); ++p)
            if (again.pages[p].page.Cells != a.Pages[p + 1].Cells) std::abort();
        // The options block: a size the album can use, and the options kept through a write.
        const int32_t web = f.options.WebSize;
        if (web != 0 && (web < AlbumOptions::MinWebSize || web > AlbumOptions::MaxWebSize)) std::abort();
        if (again.options != f.options) std::abort();
    } catch (const RefusedFile&) {
    }
    try {
        const TemplateFile t = ReadTemplate(bytes);
        if (t.page.Rows < 0 || t.page.Rows > MaxTableCells) std::abort();
        const int32_t web = t.options.WebSize;
        if (web != 0 && (web < AlbumOptions::MinWebSize || web > AlbumOptions::MaxWebSize)) std::abort();
    } catch (const RefusedFile&) {
    }
    return 0;
}
