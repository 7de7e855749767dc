// The main of every unit test program: the tests run as on a machine without a desktop,
// whatever the terminal they are started from has, so they pass or fail the same anywhere.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// No transport of that name exists: libdbus gives up at once, before any socket, and never
// starts a bus of its own through the X server (which, with DISPLAY naming a live one, it
// does, and leaks a block in doing so).
constexpr const char *NO_BUS = "disabled:";

void leave_the_desktop_alone() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // SDL_Init asks the session bus for its services.
    setenv("DBUS_SESSION_BUS_ADDRESS", NO_BUS, 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", NO_BUS, 1);
    // A test wanting sound files or a driver that fails sets its own.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace

int main(int argc, char **argv) {
    leave_the_desktop_alone();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
