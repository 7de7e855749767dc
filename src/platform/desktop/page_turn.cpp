/*
 * Does nothing here: the page's turn returns to its caller immediately.
 */
#include "platform/page_turn.hpp"

void give_page_its_turn() {}
