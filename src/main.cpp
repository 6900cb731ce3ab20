// The corvane executable: runs a game folder.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s GAME_DIR [-headless] [options]\n", argv[0]);
        return 2;
    }
    std::fprintf(stderr, "corvane: the engine cannot run games yet\n");
    return 1;
}
