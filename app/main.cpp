// The game executable: command line and wiring.
#include <cstdio>

int main(int argc, char** argv) {
    std::puts("game: runtime under construction");
    return 0;
}
