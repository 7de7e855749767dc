#include "platform/shared_storage.hpp"

#include <cstdio>
#include <emscripten.h>

// The player's data folder is the browser's storage (IndexedDB through emscripten's IDBFS,
// mounted and read by the page before the game starts, see pre.js). Each tab works on a copy
// of it in memory: a change is made under a lock that every tab of the game's address asks for
// (the Web Locks API), on the files read anew from the storage, and stored again before the
// lock is let go. A browser without the lock API still reads and stores around the change.

namespace {

// The script inside EM_JS is not C++ to format.
// clang-format off

// 1 when the stored files were read into this copy.
EM_ASYNC_JS(int, lock_and_read_storage, (), {
    if (navigator.locks) {
        await new Promise((taken) => {
            navigator.locks.request('skarnel-top-list', () => new Promise((release) => {
                Module.skarnelReleaseStorage = release;
                taken();
            }));
        });
    }
    const failure = await new Promise((done) => FS.syncfs(true, done));
    if (failure && Module.skarnelStorageRefused)
        Module.skarnelStorageRefused(String(failure), false);
    return failure ? 0 : 1;
});

// 1 when the browser kept this copy's files.
EM_ASYNC_JS(int, store_and_unlock, (), {
    const failure = await new Promise((done) => FS.syncfs(false, done));
    const release = Module.skarnelReleaseStorage;
    Module.skarnelReleaseStorage = null;
    if (release)
        release();
    if (failure && Module.skarnelStorageRefused)
        Module.skarnelStorageRefused(String(failure), true);
    return failure ? 0 : 1;
});

// clang-format on

} // namespace

bool begin_storage_change() {
    if (lock_and_read_storage() != 0)
        return true;
    printf("A böngésző tárhelye nem olvasható: a top lista a lap saját másolatából mentődik.\n");
    return false;
}

bool end_storage_change() {
    if (store_and_unlock() != 0)
        return true;
    printf("A böngésző nem tárolta el a top listát: a pontok csak ebben a lapban maradnak meg.\n");
    return false;
}
