// A plain-text listing of how the parser read a script, for authors and for tests: the blocks
// ("INDEX (LINE) NAME key="value" ..."), the labels ("*NAME INDEX") and the compile messages,
// each section headed by its count. Bytes stay in the script's character set; backslashes,
// quotes and control bytes are escaped so that every entry takes exactly one line.
#pragma once

#include <string>

#include "script/CorvaneParser.h"

namespace corvane {

// `charset` is the script's, so that multi-byte characters are never escaped byte by byte.
std::string DumpScript(const CParsedScript& script, int charset);

}  // namespace corvane
