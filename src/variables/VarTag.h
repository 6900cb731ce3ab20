// The `[var]` tag: with `data` it assigns a string, with `system` it runs one of a fixed table
// of functions and stores the answer under `name` (arrays as name.size and name.0 ..., records
// as name.part). Bad parameters are logged at error level and leave the variable as it was;
// nothing else fails: a missing file, layer or channel gives its fallback value or nothing.
#pragma once

namespace corvane {

class CCorvane;

// Registers `var` with a random generator of its own, seeded from the wall clock in seconds.
void RegisterVarTags(CCorvane& engine);

}  // namespace corvane
