#include "platform/shared_storage.hpp"

#include <cstdio>
#include <emscripten.h>

// The player's data folder and settings folder are the browser's storage (IndexedDB through
// emscripten's IDBFS, mounted and read by the page before the game starts, see pre.js). Each
// tab works on a copy of them in memory: a change is made under a lock that every tab of the
// game's address asks for (the Web Locks API), on the files read anew from the storage, and
// stored again before the lock is let go. A browser without the lock API still reads and stores
// around the change. Both folders are read and stored together: storing one tab's copy of a
// folder it did not change would write over another tab's change of it.

namespace {

// The script inside EM_JS is not C++ to format.
// clang-format off

// 1 when the stored files were read into this copy.
EM_ASYNC_JS(int, lock_and_read_storage, (), {
    if (navigator.locks) {
        await new Promise((taken) => {
            navigator.locks.request('skarnel-storage', () => new Promise((release) => {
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

// 1 when the browser kept this copy's files; `settings`: the change was of the settings.
EM_ASYNC_JS(int, store_and_unlock, (int settings), {
    const failure = await new Promise((done) => FS.syncfs(false, done));
    const release = Module.skarnelReleaseStorage;
    Module.skarnelReleaseStorage = null;
    if (release)
        release();
    if (failure && Module.skarnelStorageRefused)
        Module.skarnelStorageRefused(String(failure), true, settings ? 'settings' : 'top list');
    return failure ? 0 : 1;
});

// clang-format on

// What the console says when the browser refuses a change. The settings are rewritten at every
// switch of the sound or the screen: their failures are said once a run.
struct Refusals {
    const char *unread;
    const char *unstored;
    bool said_once;
    bool unread_said;
    bool unstored_said;
};
Refusals top_list_refusals = {
    "A böngésző tárhelye nem olvasható: a top lista a lap saját másolatából mentődik.\n",
    "A böngésző nem tárolta el a top listát: a pontok csak ebben a lapban maradnak meg.\n", false,
    false, false};
Refusals settings_refusals = {
    "A böngésző tárhelye nem olvasható: a beállítások a lap saját másolatából mentődnek.\n",
    "A böngésző nem tárolta el a beállításokat: csak ebben a lapban maradnak meg.\n", true, false,
    false};

Refusals *refusals_of(StoredFiles files) {
    return files == StoredFiles::SETTINGS ? &settings_refusals : &top_list_refusals;
}

void say(const Refusals &refusals, const char *text, bool *said) {
    if (refusals.said_once && *said)
        return;
    printf("%s", text);
    *said = true;
}

} // namespace

bool begin_storage_change(StoredFiles files) {
    if (lock_and_read_storage() != 0)
        return true;
    Refusals *refusals = refusals_of(files);
    say(*refusals, refusals->unread, &refusals->unread_said);
    return false;
}

bool end_storage_change(StoredFiles files) {
    if (store_and_unlock(files == StoredFiles::SETTINGS ? 1 : 0) != 0)
        return true;
    Refusals *refusals = refusals_of(files);
    say(*refusals, refusals->unstored, &refusals->unstored_said);
    return false;
}
