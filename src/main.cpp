// The corvane executable: runs the game folder named first on the command line.
#include <string>
#include <vector>

#include "shell/Startup.h"

int main(int argc, char** argv) {
    return corvane::RunGame(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
