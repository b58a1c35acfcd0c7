// The Layout plug-in shows every line through `info`, its failures too: the host knows the
// failure lines by their text, from this one table.
#pragma once

#include <string>
#include <vector>

namespace ql {

// The failure lines as the plug-in shows them; "*" stands for a file name or a reason.
const std::vector<std::string> &failureLines();

// True when `text` is one of the failure lines.
bool isFailureLine(const std::string &text);

}  // namespace ql
