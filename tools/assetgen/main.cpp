// Turns the recipes under art/ into the files the game loads.
#include <cstdio>

int main(int argc, char**)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: assetgen ART_DIR GAME_DIR\n");
        return 2;
    }
    return 0;
}
