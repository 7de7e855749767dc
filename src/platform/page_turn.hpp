#pragma once

// Called by the input step before it reads the frame's input. In a browser the page's events
// (keys, clicks, the tab hidden) reach SDL, and a presented picture reaches the screen, only
// while the game's script lets the page run: the frame pacing's wait does, but a frame with no
// time left to wait must too, or a slow one would freeze the page. On the desktop the system's
// event queue fills by itself, and this does nothing.
void give_page_its_turn();
