// Put by emscripten before its own script in skarnel.js: the player's data folder and settings
// folder, mounted on the browser's storage (IndexedDB) and read from it before the game starts.
// They are the folders the game takes by the desktop's rules from emscripten's HOME:
// $HOME/.local/share/skarnel and $HOME/.config/skarnel.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
    ['/home/web_user/.local/share/skarnel', '/home/web_user/.config/skarnel'].forEach(
        function (folder) {
            FS.mkdirTree(folder);
            FS.mount(IDBFS, {}, folder);
        });
    addRunDependency('skarnel-storage');
    // Every mount of the browser's storage at once.
    FS.syncfs(true, function (failure) {
        if (failure && Module.skarnelStorageRefused)
            Module.skarnelStorageRefused(String(failure), false);
        removeRunDependency('skarnel-storage');
    });
});
