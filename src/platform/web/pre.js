// Put by emscripten before its own script in skarnel.js: the player's data folder, mounted on
// the browser's storage (IndexedDB) and read from it before the game starts. It is the folder
// the game takes by the desktop's rules from emscripten's HOME: $HOME/.local/share/skarnel.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
    var folder = '/home/web_user/.local/share/skarnel';
    FS.mkdirTree(folder);
    FS.mount(IDBFS, {}, folder);
    addRunDependency('skarnel-storage');
    FS.syncfs(true, function (failure) {
        if (failure && Module.skarnelStorageRefused)
            Module.skarnelStorageRefused(String(failure), false);
        removeRunDependency('skarnel-storage');
    });
});
