// Messages go through the message service the activation looked up.
#include "lite/messages.h"

#include "lite/state.h"

namespace qlite {

void showInfo(const char *text) {
    if (gLite.messages) gLite.messages->info(text, nullptr);
}

void showError(const char *text) {
    if (gLite.messages) gLite.messages->error(text, nullptr);
}

void showErrorLines(const char *text, const char *second) {
    if (gLite.messages) gLite.messages->error(text, second);
}

}  // namespace qlite
