// The web build in a real browser: node test_browser.mjs <site folder> <case>. Each case serves
// the site on 127.0.0.1, starts Debian's chromium headless on a fresh profile and drives the
// game's page through the DevTools protocol, waiting for what the canvas shows (its pixels
// read back), never for a fixed time. It prints what it did and exits 0 when the case held.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { canvasRegion, clickGame, consoleLog, pointAt, pressUntil, readPage, resizeWindow, serveSite,
         startBrowser, waitUntil, watchConsole } from './browser.mjs';

// Where the menu's buttons are (their labels are 16 px high), as in the desktop's end-to-end
// tests; regions are [x, y, width, height] of the 1000 x 600 picture.
export const MENU_START = [330, 207];
export const MENU_QUIT = [330, 307];
export const MENU_TOP10 = [330, 407];
export const MENU_DIFFICULTY = [330, 507];
const BACK_BUTTON = [60, 409];
const FIRST_ROW = [120, 74];
export const START_LABEL = [330, 207, 120, 16];
const TITLE = [200, 100, 256, 37];
const DIFFICULTY_LABEL = [300, 500, 320, 16];
export const HUD = [4, 4, 300, 16];
export const DEATH_BUTTON_LABEL = [32, 200, 288, 16];
export const DEATH_BUTTON = [60, 209];
// The death screen's second line, "bent vagy a top 10be!", for a score that makes the list.
const MADE_THE_LIST = [40, 56, 360, 16];
const BACK_LABEL = [32, 400, 96, 16];
const NAME_FIELD = [400, 110, 192, 11];
// The caret under an empty name: the name entry shows it once it takes letters, half a second
// after the last ship went.
const FIRST_CARET = [403, 124, 10, 2];
const LIST_FIRST_LINE = [96, 70, 400, 16];
const LIST_SECOND_LINE = [96, 100, 400, 16];
const REPLAY_LABEL = [748, 12, 240, 16];
const DATA_FOLDER = '/home/web_user/.local/share/skarnel';
const SETTINGS_FILE = '/home/web_user/.config/skarnel/settings';
// The crossed-out speaker drawn in the bottom right corner while muted.
const MUTE_MARK = [960, 568, 28, 20];
const RECORDINGS = join(dirname(fileURLToPath(import.meta.url)), '..', 'data', 'recordings');
const NO_LEAK = '* Debugmalloc: nincs memoriaszivargas a programban.';
// The longest a game at the hardest difficulty takes to lose its last life, and its replay.
const GAME_MS = 240000;

// How many pixels of a region are the font's pale white (stars are a few, a label many).
export async function whitePixels(page, region) {
    const pixels = await canvasRegion(page, region);
    return pixels.filter(([r, g, b]) => r >= 180 && g >= 180 && b >= 180).length;
}

// The region's pixels, to see it change.
async function regionPixels(page, region) {
    return JSON.stringify(await canvasRegion(page, region));
}

// How many pixels of two readings of a region are apart by more than a rounding's worth.
function pixelsApart(pixels, others) {
    return pixels.filter((pixel, i) => pixel.some((value, c) => Math.abs(value - others[i][c]) > 8))
        .length;
}

async function waitForChange(page, region, what, ms = 10000) {
    const before = await regionPixels(page, region);
    return async () => waitUntil(what, async () => (await regionPixels(page, region)) !== before, ms);
}

// The title's orange letters: the death screen, whose highlighted button reaches into the
// START label's place, has none.
async function orangePixels(page, region) {
    const pixels = await canvasRegion(page, region);
    return pixels.filter(([r, g, b]) => r >= 180 && g < 170 && b < 100).length;
}

export async function menuShown(page) {
    return (await whitePixels(page, START_LABEL)) > 50 && (await orangePixels(page, TITLE)) > 200 &&
           (await whitePixels(page, HUD)) < 20;
}
async function playShown(page) {
    return (await whitePixels(page, HUD)) > 50;
}
export async function madeTheList(page) {
    return (await whitePixels(page, MADE_THE_LIST)) > 50;
}
async function deathScreenShown(page) {
    return (await whitePixels(page, DEATH_BUTTON_LABEL)) > 50 &&
           (await whitePixels(page, HUD)) < 20;
}
async function topListShown(page) {
    return (await whitePixels(page, BACK_LABEL)) > 30 && (await whitePixels(page, START_LABEL)) < 20;
}
async function replayShown(page) {
    return (await whitePixels(page, REPLAY_LABEL)) > 40;
}

async function muteMarkShown(page) {
    const pixels = await canvasRegion(page, MUTE_MARK);
    return pixels.filter(([r, g, b]) => r >= 245 && g >= 245 && b >= 245).length >= 100;
}

// A file in this tab's copy of the browser's storage, or null.
async function storedFile(page, path) {
    return readPage(page, (file) => {
        try {
            return FS.readFile(file, { encoding: 'utf8' });
        } catch {
            return null;
        }
    }, path);
}

async function dataFile(page, name) {
    return storedFile(page, `${DATA_FOLDER}/${name}`);
}

// The value of a setting in the settings file, or null.
async function setting(page, name) {
    const found = new RegExp(`^${name} = (.*)$`, 'm').exec((await storedFile(page, SETTINGS_FILE)) || '');
    return found ? found[1] : null;
}

// The settings file with some lines given other values, kept in the browser's storage as the
// game keeps it (under the tabs' lock, on the files read anew), for the next load to read.
async function storeSettings(page, values) {
    await readPage(page, (file, changes) => navigator.locks.request('skarnel-storage', async () => {
        const synced = (populate) => new Promise((done, failed) =>
            FS.syncfs(populate, (error) => (error ? failed(error) : done())));
        await synced(true);
        let text = FS.readFile(file, { encoding: 'utf8' });
        for (const [name, value] of Object.entries(changes))
            text = text.replace(new RegExp(`^${name} = .*$`, 'm'), `${name} = ${value}`);
        FS.writeFile(file, text);
        await synced(false);
    }), SETTINGS_FILE, values);
}

async function dataFolderNames(page, folder) {
    return readPage(page, (path) => {
        try {
            return FS.readdir(path).filter((name) => name !== '.' && name !== '..');
        } catch {
            return [];
        }
    }, `${DATA_FOLDER}/${folder}`);
}

// Every file the page puts into the browser's storage from now on, as [path, bytes] (a folder's
// bytes null), in the order put: window.skarnelStored.
async function watchStores(page) {
    await readPage(page, () => {
        window.skarnelStored = [];
        const put = IDBObjectStore.prototype.put;
        IDBObjectStore.prototype.put = function (value, key) {
            window.skarnelStored.push([key, value && value.contents ? value.contents.byteLength : null]);
            return put.call(this, value, key);
        };
    });
}

// Once every save that holds or waits for the tabs' storage lock has stored its files: a save
// says "Top lista elmentve" before it stores them, and its menu comes only after.
async function storageSettled(page) {
    await readPage(page, () => navigator.locks.request('skarnel-storage', () => true));
}

function check(condition, message) {
    if (!condition)
        throw new Error(message);
}

// -------------------------------------------------------------------------------------------

const shotsFolder = process.env.SKARNEL_WEB_SHOTS || '';
async function screenshot(page, name) {
    if (!shotsFolder)
        return;
    mkdirSync(shotsFolder, { recursive: true });
    await page.screenshot({ path: join(shotsFolder, name) });
}

export async function openGame(browser, url) {
    const page = await browser.newPage();
    const console = watchConsole(page);
    await page.goto(url);
    await waitUntil('the menu drawn', () => menuShown(page), 30000);
    return { page, console };
}

// Each click shows the next difficulty in the label, as it looks lit under the pointer.
async function chooseTheHardestDifficulty(page) {
    for (let i = 0; i < 2; ++i) {
        await pointAt(page, ...MENU_DIFFICULTY);
        const lit = await canvasRegion(page, DIFFICULTY_LABEL);
        await pressUntil(page, 'the next difficulty', async () =>
            pixelsApart(await canvasRegion(page, DIFFICULTY_LABEL), lit) >= 20);
    }
}

// From the menu: a game at the hardest difficulty, fire held until the last life is lost.
export async function playToTheEnd(page, shot) {
    await chooseTheHardestDifficulty(page);
    await clickGame(page, ...MENU_START, 'play', () => playShown(page));
    await holdKey(page, 'Space', async () => {
        if (shot) {
            // Once the first rock is shot, with its points rising.
            await (await waitForChange(page, HUD, 'a score', GAME_MS))();
            await screenshot(page, shot);
        }
        await waitUntil('the last life lost', () => deathScreenShown(page), GAME_MS);
    });
}

// A held control (Escape's quit, fire) acts for as long as its key is held: the key is held
// until its effect shows.
async function holdKey(page, key, effect) {
    await page.keyboard.down(key);
    try {
        await effect();
    } finally {
        await page.keyboard.up(key);
    }
}

async function typeName(page, name) {
    await waitUntil('the name entry\'s caret', async () => (await whitePixels(page, FIRST_CARET)) >= 10);
    for (const letter of name) {
        const echoed = await waitForChange(page, NAME_FIELD, `the letter ${letter} shown`);
        await page.keyboard.press(letter);
        await echoed();
    }
}

export async function saveName(page, name) {
    await typeName(page, name);
    await page.keyboard.press('Enter');
    await waitUntil('the menu after the save', () => menuShown(page));
}

async function quitAndReadReport(page, console) {
    await clickGame(page, ...MENU_QUIT, 'the checker\'s report', () =>
        console.lines.some((line) => /Debugmalloc|MEMORIASZIVARGAS/.test(line)));
    await waitUntil('the page saying the game ended',
                    () => readPage(page, () => !document.getElementById('ended').hidden));
    const said = await readPage(page, () => document.getElementById('ended-text').textContent);
    check(said === 'A játék véget ért.', 'the page said at the end: ' + said);
    check(console.lines.includes(NO_LEAK),
          'the checker reported a leak:\n' + console.lines.slice(-40).join('\n'));
}

// What the web build's play_recording (build-web/game/tools/play_recording.js) prints of the
// recording's bytes, run in a page of its own: { status, lines }.
async function playedInPage(browser, site, bytes) {
    const tool = readFileSync(join(site, '..', 'game', 'tools', 'play_recording.js'), 'utf8');
    const page = await browser.newPage();
    try {
        return await page.evaluate(async (source, encoded) => {
            const lines = [];
            const ended = new Promise((resolve) => {
                window.Module = { print: (line) => lines.push(line), printErr: () => {},
                                  onExit: resolve };
            });
            const ready = new Promise((resolve) => { Module.onRuntimeInitialized = resolve; });
            (0, eval)(source);
            await ready;
            FS.writeFile('/recording.skr', Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0)));
            Module.callMain(['/recording.skr']);
            return { status: await ended, lines };
        }, tool, bytes.toString('base64'));
    } finally {
        await page.close();
    }
}

// What this machine's play_recording prints of the recording's bytes: { status, lines }.
function playedHere(path) {
    const tool = process.env.SKARNEL_PLAY_RECORDING;
    check(tool, 'SKARNEL_PLAY_RECORDING names no play_recording of this machine');
    try {
        const out = execFileSync(tool, [path], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'],
                                                 maxBuffer: 1 << 28 });
        return { status: 0, lines: out.split('\n').filter((line) => line !== '') };
    } catch (error) {
        return { status: error.status, lines: String(error.stdout || '').split('\n').filter((l) => l) };
    }
}

// The rules a recording file was played by, from its header: a file of the first format was
// of the first rules, a later one says which.
const FIRST_RULES = 1;
function rulesOf(bytes) {
    const format = bytes.readUInt16LE(4);
    return format === 1 ? FIRST_RULES : bytes.readUInt32LE(6);
}

// play_recording's status for a recording its build does not play.
const NOT_PLAYED = 3;

// The first step whose world the two plays of a recording disagree on, or null.
function parting(here, there) {
    if (here.status !== there.status)
        return `exit status ${here.status} here, ${there.status} in the browser`;
    const count = Math.max(here.lines.length, there.lines.length);
    for (let i = 0; i < count; ++i)
        if (here.lines[i] !== there.lines[i])
            return `line ${i + 1}: "${here.lines[i]}" here, "${there.lines[i]}" in the browser`;
    return null;
}

// -------------------------------------------------------------------------------------------

const CASES = {
    // The menu, a game to its end, a name saved (its recording played to the same end on this
    // machine), the page loaded again, the name on the top list, its replay watched to its end,
    // QUIT and the checker's report.
    async play_save_reload_replay(browser, url, site) {
        let { page, console } = await openGame(browser, url);
        await waitUntil('the page saying that a click starts the sound',
                        () => readPage(page, () => !document.getElementById('sound-note').hidden));
        await screenshot(page, 'web_menu.png');
        await playToTheEnd(page, 'web_play.png');
        await waitUntil('the sound note gone after the first click',
                        () => readPage(page, () => document.getElementById('sound-note').hidden));
        await typeName(page, 'web1');
        await screenshot(page, 'web_death_screen.png');
        await watchStores(page);
        await page.keyboard.press('Enter');
        await waitUntil('the menu after the save', () => menuShown(page));
        const saved = await dataFile(page, 'top_lista.txt');
        check(/^[1-9][0-9]*,2,web1\n$/.test(saved || ''), 'the top list holds: ' + saved);
        // The save reaches the storage once, at its end, whole: never a temporary file, nor the
        // list made empty before its new content replaced it.
        const stored = await readPage(page, () => window.skarnelStored);
        const list = stored.filter(([path]) => path.endsWith('/top_lista.txt'));
        check(!stored.some(([path]) => path.endsWith('.tmp')) && list.length === 1 &&
              list[0][1] === Buffer.byteLength(saved), 'stored: ' + JSON.stringify(stored));
        const recordings = await dataFolderNames(page, 'replays');
        check(recordings.length === 1, 'recordings kept: ' + recordings);
        // The recording the browser made plays to the same end on this machine.
        const recorded = Buffer.from(await readPage(page, (path) => {
            const bytes = FS.readFile(path);
            let text = '';
            for (const byte of bytes)
                text += String.fromCharCode(byte);
            return btoa(text);
        }, `${DATA_FOLDER}/replays/${recordings[0]}`), 'base64');
        const copy = join(mkdtempSync(join(tmpdir(), 'skarnel-web-recording-')), recordings[0]);
        writeFileSync(copy, recorded);
        try {
            const here = playedHere(copy);
            check(here.status === 0 && here.lines.length > 1, 'not played here: ' + here.status);
            const parted = parting(here, await playedInPage(browser, site, recorded));
            check(parted === null, `the browser's recording parts: ${parted}`);
        } finally {
            rmSync(dirname(copy), { recursive: true, force: true });
        }

        await page.reload();
        await waitUntil('the menu after the reload', () => menuShown(page), 30000);
        console = watchConsole(page);
        check((await dataFile(page, 'top_lista.txt')) === saved,
              'after the reload the top list holds: ' + (await dataFile(page, 'top_lista.txt')));
        // A narrow window: the canvas is shown smaller, and a click still lands on its button.
        await resizeWindow(page, 640, 900);
        await clickGame(page, ...MENU_TOP10, 'the top list', () => topListShown(page));
        check((await whitePixels(page, LIST_FIRST_LINE)) > 100, 'no name on the top list');
        await resizeWindow(page, 1200, 760);
        await screenshot(page, 'web_top_list.png');
        await clickGame(page, ...FIRST_ROW, 'the replay', () => replayShown(page));
        await waitUntil('the replay played to its end',
                        async () => !(await replayShown(page)) && (await topListShown(page)),
                        GAME_MS);
        await clickGame(page, ...BACK_BUTTON, 'the menu', () => menuShown(page));
        await quitAndReadReport(page, console);
    },

    // The recorded games kept with the tests, made by this machine's build, played by the web
    // build in the browser: the world after every step and at the end (score, lives, every rock
    // and bullet, to the bit) as this machine plays them and as their .world files have it.
    async recorded_games_same_end(browser, url, site) {
        const names = readdirSync(RECORDINGS).filter((name) => name.endsWith('.skr')).sort();
        check(names.length > 0, 'no recorded games in ' + RECORDINGS);
        for (const name of names) {
            const path = join(RECORDINGS, name);
            const here = playedHere(path);
            const there = await playedInPage(browser, site, readFileSync(path));
            // The first rules took the C library's sine and cosine: this machine's plays them,
            // the browser's (musl) would not compute them alike, and refuses them.
            if (rulesOf(readFileSync(path)) === FIRST_RULES) {
                check(there.status === NOT_PLAYED, `${name}, of the first rules, is played in the ` +
                      `browser (status ${there.status})`);
                check(here.status === 0, `${name}, of the first rules, is not played here`);
                console.log(`${name}: of the first rules, played here and refused in the browser`);
                continue;
            }
            const parted = parting(here, there);
            check(parted === null, `${name} parts: ${parted}`);
            if (here.status === 0) {
                const world = readFileSync(path.replace(/\.skr$/, '.world'), 'utf8').split('\n')
                    .filter((line) => line !== '' && !line.startsWith('#'));
                check(parting(here, { status: 0, lines: world }) === null,
                      `${name} is not played here as its .world has it`);
            }
            console.log(`${name}: ${here.status === 0 ? here.lines.length + ' lines the same'
                                                      : 'refused by both'}`);
        }
    },

    // Two tabs of the game, both opened on an empty list: each saves a game, the second from a
    // list that has never seen the first's line, and neither line is lost.
    async two_tabs(browser, url) {
        const first = await openGame(browser, url);
        const second = await openGame(browser, url);
        await first.page.bringToFront();
        await playToTheEnd(first.page);
        await saveName(first.page, 'tab1');
        await second.page.bringToFront();
        await playToTheEnd(second.page);
        await saveName(second.page, 'tab2');
        const list = await dataFile(second.page, 'top_lista.txt');
        const lines = (list || '').split('\n').filter((line) => line !== '');
        check(lines.length === 2 && lines.some((line) => /,2,tab1$/.test(line)) &&
              lines.some((line) => /,2,tab2$/.test(line)), 'the second tab saved: ' + JSON.stringify(list));
        check((await dataFolderNames(second.page, 'replays')).length === 2,
              'recordings: ' + (await dataFolderNames(second.page, 'replays')));
        // The first tab, loaded again, reads both from the browser's storage.
        await first.page.bringToFront();
        await first.page.reload();
        await waitUntil('the menu after the reload', () => menuShown(first.page), 30000);
        check((await dataFile(first.page, 'top_lista.txt')) === list,
              'the first tab reads: ' + JSON.stringify(await dataFile(first.page, 'top_lista.txt')));
        await clickGame(first.page, ...MENU_TOP10, 'the top list', () => topListShown(first.page));
        check((await whitePixels(first.page, LIST_SECOND_LINE)) > 100, 'one line on the top list');
    },

    // Two tabs save at the same moment: the browser's lock lets one save at a time, each on
    // what the other stored, and the stored list keeps both lines.
    async two_tabs_at_once(browser, url) {
        const tabs = [await openGame(browser, url), await openGame(browser, url)];
        for (const [i, tab] of tabs.entries()) {
            await tab.page.bringToFront();
            await playToTheEnd(tab.page);
            await typeName(tab.page, `at${i}`);
        }
        await Promise.all(tabs.map((tab) => tab.page.keyboard.press('Enter')));
        await Promise.all(tabs.map((tab) => tab.console.waitFor(/^Top lista elmentve$/)));
        await storageSettled(tabs[1].page);
        const { page } = tabs[0];
        await page.bringToFront();
        await page.reload();
        await waitUntil('the menu after the reload', () => menuShown(page), 30000);
        const list = await dataFile(page, 'top_lista.txt');
        const lines = (list || '').split('\n').filter((line) => line !== '');
        check(lines.length === 2 && lines.some((line) => /,2,at0$/.test(line)) &&
              lines.some((line) => /,2,at1$/.test(line)), 'the stored list: ' + JSON.stringify(list));
        check((await dataFolderNames(page, 'replays')).length === 2,
              'recordings: ' + (await dataFolderNames(page, 'replays')));
    },

    // The browser refuses to keep the save (its storage full): the page says so, and the top
    // list still shows the score for as long as the tab is open.
    async storage_refused(browser, url) {
        const { page, console } = await openGame(browser, url);
        await readPage(page, () => {
            IDBObjectStore.prototype.put = function () {
                throw new DOMException('the storage is full', 'QuotaExceededError');
            };
        });
        await playToTheEnd(page);
        await saveName(page, 'full');
        await console.waitFor(/A böngésző nem tárolta el a top listát/);
        const note = await readPage(page, () => {
            const element = document.getElementById('storage-note');
            return element.hidden ? '' : element.textContent;
        });
        check(/nem tárolta el a top listát/.test(note), 'the page said: ' + note);
        await screenshot(page, 'web_storage_refused.png');
        await clickGame(page, ...MENU_TOP10, 'the top list', () => topListShown(page));
        check((await whitePixels(page, LIST_FIRST_LINE)) > 100, 'the score is not shown');
        await clickGame(page, ...BACK_BUTTON, 'the menu', () => menuShown(page));
        await quitAndReadReport(page, console);
    },

    // The full-screen key takes the browser's full screen and gives it back; Escape ends the
    // game as QUIT does, and the page starts it again.
    async full_screen_and_escape(browser, url) {
        const { page, console } = await openGame(browser, url);
        const fullScreen = () => readPage(page, () => document.fullscreenElement !== null);
        await page.keyboard.press('F11');
        await waitUntil('the browser\'s full screen', fullScreen);
        // The canvas fills the screen's height now; a click still lands on its button.
        await waitUntil('the menu in full screen', () => menuShown(page));
        await screenshot(page, 'web_full_screen.png');
        await clickGame(page, ...MENU_TOP10, 'the top list', () => topListShown(page));
        await clickGame(page, ...BACK_BUTTON, 'the menu', () => menuShown(page));
        await page.keyboard.press('F11');
        await waitUntil('the page again', async () => !(await fullScreen()));
        await waitUntil('the menu at its size', () => menuShown(page));
        await holdKey(page, 'Escape', () => console.waitFor(/Debugmalloc|MEMORIASZIVARGAS/));
        await waitUntil('the page saying the game ended',
                        () => readPage(page, () => !document.getElementById('ended').hidden));
        check(console.lines.includes(NO_LEAK), 'the checker reported a leak');
        await screenshot(page, 'web_ended.png');
        // The page offers to start the game again: it loads itself anew, and the canvas is
        // looked at only in the new page (in between there is none).
        await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#restart')]);
        await waitUntil('the menu of the game started again', () => menuShown(page), 30000);
    },

    // The settings in the browser's storage: the sound switched off is off after a reload, its
    // mark drawn and the file saying so; a key of the player's own set in the file switches it
    // after the next load, and the default key then does nothing.
    async settings_kept(browser, url) {
        const { page } = await openGame(browser, url);
        check(!(await muteMarkShown(page)), 'the mute mark drawn before M');
        await page.keyboard.press('m');
        await waitUntil('the mute mark', () => muteMarkShown(page));
        await page.reload();
        await waitUntil('the menu after the reload', () => menuShown(page), 30000);
        check(await muteMarkShown(page), 'the sound on after the reload');
        check((await setting(page, 'mute')) === 'on', 'the settings say mute = ' +
              (await setting(page, 'mute')));

        await storeSettings(page, { mute: 'off', key_mute: 'K' });
        await page.reload();
        await waitUntil('the menu after the reload', () => menuShown(page), 30000);
        check(!(await muteMarkShown(page)), 'muted after mute = off was stored');
        await page.keyboard.press('k');
        await waitUntil('the mute mark after K', () => muteMarkShown(page));
        // M would switch the sound on again. The click comes behind it, which the game reads
        // after it has acted on the keys pressed before.
        await page.keyboard.press('m');
        await clickGame(page, ...MENU_TOP10, 'the top list', () => topListShown(page));
        check(await muteMarkShown(page), 'M switched the sound, though the file gives K');
        const kept = [await setting(page, 'mute'), await setting(page, 'key_mute')];
        check(kept.join() === 'on,K', 'the settings say mute, key_mute = ' + kept);
    },

    // Full screen as a page allows it: the key's switch kept in the settings file; after a
    // reload the page takes it at the player's first key (a page cannot before), and leaving it
    // the browser's own way, without the game's key, is kept too.
    async full_screen_kept(browser, url) {
        const { page } = await openGame(browser, url);
        const fullScreen = () => readPage(page, () => document.fullscreenElement !== null);
        const kept = (value) => async () => (await setting(page, 'full_screen')) === value;
        await page.keyboard.press('F11');
        await waitUntil('the browser\'s full screen', fullScreen);
        await waitUntil('full_screen = on in the settings', kept('on'));
        await page.reload();
        await waitUntil('the menu after the reload', () => menuShown(page), 30000);
        check(!(await fullScreen()), 'in full screen before the player did anything');
        // X does nothing in the menu.
        await page.keyboard.press('x');
        await waitUntil('the full screen taken at the first key', fullScreen);
        // As the browser's Escape or its menu leave it.
        await readPage(page, () => document.exitFullscreen());
        await waitUntil('full_screen = off in the settings', kept('off'));
        check(await menuShown(page), 'the menu gone');
    },
};

async function main() {
    const [site, name] = process.argv.slice(2);
    const run = CASES[name];
    if (!site || !run) {
        console.error(`usage: node test_browser.mjs <site folder> <${Object.keys(CASES).join('|')}>`);
        process.exit(2);
    }
    const server = await serveSite(site);
    const { browser, close } = await startBrowser();
    const started = Date.now();
    try {
        await run(browser, server.url, site);
        console.log(`web.${name}: passed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    } finally {
        await close();
        await server.stop();
    }
}

if (process.argv[1] && process.argv[1].endsWith('test_browser.mjs'))
    main().catch((error) => {
        console.error('The pages said:\n  ' + consoleLog.join('\n  '));
        console.error(error.stack || String(error));
        process.exit(1);
    });
