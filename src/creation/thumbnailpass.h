// The thumbnail pass of one index page (the thumbnail maker, TForm4): numbers the pictures of the
// folder, writes this page's thumbnails, carries an opened album's comments and cells over to the new
// numbering, and finishes as the maker's window does when it closes.
#pragma once

#include "imaging/thumbnailcache.h"
#include "model/album.h"
#include "model/dialogs.h"

#include <atomic>
#include <cstddef>

namespace pictora {

struct ThumbnailPassOptions {
    // Threads that decode, scale and encode: 0 for one per core, 1 for everything on the calling
    // thread. The outcome is the same for every count.
    int threads = 0;
    // Set by another thread to stop the pass between pictures: the picture in hand is finished, the
    // pass then ends as cancelled.
    const std::atomic<bool>* cancel = nullptr;
    // Make every thumbnail again instead of keeping those of an earlier run that are still good.
    bool rebuild = false;
    // What the pictures being decoded at once may use together; 0 for the program's budget.
    std::size_t memoryBudget = 0;
};

// The pass for page CurPage followed by its finish. Pictures are decoded on all cores, but every
// result is applied in the order of the pass, so numbering, files and messages (through
// dialogs.showError) are those of a one-by-one pass; progress goes out after every entry. The cache
// keeps thumbnails for later pages of the run; unless options.rebuild, it is first filled from the
// store of an earlier run (thumbnailstore.h), and a thumbnail file that already holds the right bytes
// is left as it is. A picture whose name is not valid UTF-8, or whose thumbnail or picture page name
// would be longer than a file name may be, is skipped with a message.
void MakeThumbnails(Album& album, Dialogs& dialogs, ThumbnailCache& cache,
                    const ThumbnailPassOptions& options = {});

} // namespace pictora
