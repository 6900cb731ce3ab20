// Reading a whole game data file by its engine name (`\` separators, script character set).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {

// Reads `name` through the game's file search into `bytes`. Returns true when it cannot be read.
bool ReadGameFile(const std::string& name, std::vector<std::uint8_t>& bytes);

}  // namespace corvane
