#include "screens/game_records.hpp"

PlayRecords play_records_of(GameRecords *r) {
    return PlayRecords{&r->game, &r->player, &r->bullets, &r->asteroids, &r->score_manager};
}
