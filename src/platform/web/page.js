// The page around the game: the canvas scaled to fit the window, what the page says (loading,
// the sound waiting for a click, the browser's storage refusing a save, the game's end), and
// the game's output in the browser's console.
'use strict';

(function () {
    const GAME_WIDTH = 1000;
    const GAME_HEIGHT = 600;
    const canvas = document.getElementById('canvas');
    const loading = document.getElementById('loading');
    const soundNote = document.getElementById('sound-note');
    const storageNote = document.getElementById('storage-note');
    const ended = document.getElementById('ended');

    // As large as the window, or the screen in full screen, allows; its shape kept.
    function fitCanvas() {
        const scale = Math.min(window.innerWidth / GAME_WIDTH, window.innerHeight / GAME_HEIGHT);
        canvas.style.width = Math.floor(GAME_WIDTH * scale) + 'px';
        canvas.style.height = Math.floor(GAME_HEIGHT * scale) + 'px';
    }
    window.addEventListener('resize', fitCanvas);
    document.addEventListener('fullscreenchange', fitCanvas);
    fitCanvas();

    // Browsers start a page's sound only after the player's first click or key.
    function audioContext() {
        return window.Module && Module.SDL2 ? Module.SDL2.audioContext : undefined;
    }
    function resumeSound() {
        const context = audioContext();
        if (context && context.state !== 'running')
            context.resume();
    }
    document.addEventListener('keydown', resumeSound, true);
    document.addEventListener('mousedown', resumeSound, true);
    document.addEventListener('touchstart', resumeSound, true);
    const soundWatch = setInterval(() => {
        const context = audioContext();
        soundNote.hidden = !context || context.state === 'running';
    }, 200);

    function say(element, text) {
        element.textContent = text;
        element.hidden = false;
    }

    window.Module = {
        canvas: canvas,
        print: (text) => console.log(text),
        printErr: (text) => console.error(text),
        // emscripten reports the download's progress; an empty text when it is over.
        setStatus: (text) => {
            if (text)
                say(loading, 'Betöltés… ' + text.replace(/^Downloading data\.\.\. /, ''));
            else
                loading.hidden = true;
        },
        onRuntimeInitialized: () => {
            loading.hidden = true;
            canvas.focus();
        },
        // storing: the files of a change (`what`: 'top list' or 'settings') were not kept;
        // otherwise the stored ones could not be read.
        skarnelStorageRefused: (why, storing, what) => {
            if (!storing)
                say(storageNote, 'A böngésző tárhelye nem olvasható (' + why + '): a top lista ' +
                    'nem tartalmazza a korábbi eredményeket.');
            else if (what === 'settings')
                say(storageNote, 'A böngésző nem tárolta el a beállításokat (' + why + '): a ' +
                    'hang, a teljes képernyő és a billentyűk csak ebben a lapban érvényesek.');
            else
                say(storageNote, 'A böngésző nem tárolta el a top listát (' + why + '): az ' +
                    'eredmények csak ebben a lapban látszanak, amíg nyitva van.');
        },
        onExit: (status) => {
            clearInterval(soundWatch);
            soundNote.hidden = true;
            if (document.fullscreenElement)
                document.exitFullscreen();
            say(document.getElementById('ended-text'),
                status === 0 ? 'A játék véget ért.' : 'A játék hibával ért véget (' + status + ').');
            ended.hidden = false;
            document.getElementById('restart').focus();
        },
        onAbort: (what) => {
            clearInterval(soundWatch);
            say(document.getElementById('ended-text'), 'A játék hibával leállt: ' + what);
            ended.hidden = false;
        },
    };
    document.getElementById('restart').addEventListener('click', () => location.reload());
})();
