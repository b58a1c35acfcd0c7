// The scene page's template: the page with the viewer's script inlined, in two halves, before
// and after the place where the Layout host writes the scene.  The build makes its definition
// (web/build_page.js); a build without node and the tree's node packages defines it unavailable,
// with the reason.
#pragma once

#include <cstddef>

namespace ql {

struct PageTemplate {
    bool available;
    const char *head;
    size_t headSize;
    const char *tail;
    size_t tailSize;
    const char *missing;  // why there is no page, when not available
};

extern const PageTemplate kPageTemplate;

}  // namespace ql
