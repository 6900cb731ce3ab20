// The bounds on what scripts make of variables. Each lies far beyond what a game needs and keeps
// a runaway or hostile script within memory: passing one is logged by the engine, and the value
// in question is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane {

// The longest value a variable holds, and the longest string an expression or a var function
// builds.
constexpr std::size_t MAX_STRING_BYTES = std::size_t{64} << 20;
// All the strings one expression builds on its way (`a+b+c` builds `a+b` too) together.
constexpr std::size_t MAX_EVALUATION_BYTES = 4 * MAX_STRING_BYTES;
// The most elements `explode` makes; a source that holds more is refused.
constexpr std::size_t MAX_EXPLODE_ELEMENTS = std::size_t{1} << 20;
// The most elements `implode` joins, whatever the array's size says.
constexpr std::int32_t MAX_IMPLODE_ELEMENTS = 1 << 20;

}  // namespace corvane
