// The kept computer players of a local match: the stored text read back, and what is refused.
#include <gtest/gtest.h>

#include "match/partida_guardada.h"

namespace {

using quindal::ai::Nivel;

TEST(OrdenadoresGuardados, stored_players_read_back_and_bad_text_gives_none) {
    const std::map<std::string, Nivel> two = {{"blue", Nivel::Dificil}, {"green", Nivel::Facil}};
    EXPECT_EQ(escribirOrdenadores(two), "blue:Difícil,green:Fácil");
    EXPECT_EQ(leerOrdenadores(escribirOrdenadores(two)), two);
    EXPECT_EQ(leerOrdenadores(""), (std::map<std::string, Nivel>{}));
    for (const char* bad : {"blue", "blue:", "blue:hard", "pink:Normal", "red:Normal,red:Fácil",
                            "red:Normal,", ",red:Normal", "red:Normal:x"}) {
        EXPECT_FALSE(leerOrdenadores(bad).has_value()) << bad;
    }
}

}  // namespace
