// The pieces a page of a tree album adds: the breadcrumb line back to each ancestor album, and the block
// of sub-album covers on the first index page. Nothing at all outside a tree.
#pragma once

#include "model/album.h"

#include <QStringList>

namespace pictora {

// Adds the breadcrumb line (Root › 2023 › Italy, each ancestor a link, the album itself plain) when the
// album has ancestors.
void AddBreadcrumb(const Album& album, QStringList& lines);

// Adds the covers of the sub-albums on the first index page: cover thumbnail, title and picture count,
// as many to a row as the page's table has columns.
void AddCoverBlock(const Album& album, QStringList& lines);

// The same pieces for pages for today's browsers: the breadcrumb as a paragraph (empty without
// ancestors), the covers as a list (empty but on a first index page with sub-albums), and the style
// rules they need (empty when the page has neither), so that a page outside a tree stays as it was.
QStringList ModernBreadcrumb(const Album& album);
QStringList ModernCoverBlock(const Album& album);
QStringList ModernTreeRules(const Album& album);

} // namespace pictora
