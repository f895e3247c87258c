// Turns the recipes under art/ into the files the game loads, inside the
// game folder and nowhere else. The same recipes give the same bytes.
#include "music.h"
#include "particletex.h"
#include "props.h"
#include "robot.h"
#include "skybox.h"
#include "sprites.h"
#include "tiles.h"
#include "util.h"

#include <chrono>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    // Exit codes: 2 for wrong arguments, 1 for a failed build, 0 for success.
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: assetgen ART_DIR GAME_DIR\n");
        return 2;
    }
    // Keeps the decimal point a point in the C library's number functions, whatever the user's
    // locale.
    std::setlocale(LC_ALL, "C");
    auto start = std::chrono::steady_clock::now();
    ag::fs::path art = argv[1], game = argv[2];
    try
    {
        // Checked before the game folder is created, so a mistyped art path leaves no empty folder
        // behind.
        if (!ag::fs::is_directory(art))
            throw ag::Error("no art folder " + art.string());
        ag::fs::create_directories(game);
        size_t count = 0;
        // The builders run one after another, and each result adds its size to the count. An
        // exception from one skips the rest and the summary line, and ends in the handler below.
        count += ag::BuildSkyBoxes(art, game).size();
        count += ag::BuildProps(art, game).size();
        count += ag::BuildSprites(art, game).size();
        count += ag::BuildTileAtlases(art, game).size();
        count += ag::BuildParticleTextures(art, game).size();
        count += ag::BuildMusic(art, game).size();
        count += ag::BuildSoundEffects(art, game).size();
        count += ag::BuildRobot(art, game).size();
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("assetgen: %zu files in %s (%.1f s)\n", count, game.string().c_str(), secs);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
