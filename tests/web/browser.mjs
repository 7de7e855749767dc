// What the browser test and the browser benchmark share: the site served on 127.0.0.1 by
// tools/serve_site.mjs, Debian's chromium started headless on a profile of its own and driven
// through its DevTools protocol (puppeteer-core), and the game's page read and played.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import puppeteer from 'puppeteer-core';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const GAME_WIDTH = 1000;
export const GAME_HEIGHT = 600;

// Serves `folder` on a free port of 127.0.0.1: { url, stop() }.
export async function serveSite(folder) {
    const server = spawn(process.execPath, [join(ROOT, 'tools', 'serve_site.mjs'), folder, '0'],
                         { stdio: ['ignore', 'pipe', 'inherit'] });
    const lines = createInterface({ input: server.stdout });
    const url = await new Promise((resolve, reject) => {
        lines.once('line', (line) => {
            const found = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(line);
            if (found)
                resolve(found[1]);
            else
                reject(new Error('the server said: ' + line));
        });
        server.once('exit', (code) => reject(new Error('the server ended with ' + code)));
    });
    return {
        url,
        stop: () => new Promise((resolve) => {
            if (server.exitCode !== null)
                return resolve();
            server.once('exit', resolve);
            server.kill('SIGTERM');
        }),
    };
}

// Debian's chromium as found on PATH: never a browser of puppeteer's own.
function chromiumOnPath() {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// Chromium headless on a fresh profile, kept off the network it cannot reach; { browser,
// close() } removes the profile when closed.
export async function startBrowser() {
    const profile = mkdtempSync(join(tmpdir(), 'skarnel-chromium-'));
    mkdirSync(join(profile, 'tmp'));
    const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--disable-quic',
                  '--autoplay-policy=document-user-activation-required', `--user-data-dir=${profile}`];
    // Chromium's sandbox refuses to run as root.
    if (process.getuid && process.getuid() === 0)
        args.push('--no-sandbox');
    let browser;
    try {
        browser = await puppeteer.launch({
            executablePath: chromiumOnPath(), headless: true, args,
            defaultViewport: { width: 1200, height: 760 },
            // Whatever chromium leaves in a temporary folder goes with the profile.
            env: { ...process.env, TMPDIR: join(profile, 'tmp') },
        });
    } catch (error) {
        rmSync(profile, { recursive: true, force: true });
        throw error;
    }
    return {
        browser,
        close: async () => {
            await browser.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}

// Every console line of the pages watched, for a failure's report.
export const consoleLog = [];

// The page's console, kept: { lines, waitFor(pattern, ms) }.
export function watchConsole(page) {
    const lines = [];
    const waiters = [];
    page.on('console', (message) => {
        const line = message.text();
        lines.push(line);
        consoleLog.push(line);
        for (const waiter of waiters.slice())
            if (waiter.pattern.test(line)) {
                waiters.splice(waiters.indexOf(waiter), 1);
                waiter.resolve(line);
            }
    });
    page.on('pageerror', (error) => lines.push('pageerror: ' + error.message));
    return {
        lines,
        waitFor(pattern, ms = 30000) {
            const seen = lines.find((line) => pattern.test(line));
            if (seen)
                return Promise.resolve(seen);
            return new Promise((resolve, reject) => {
                const waiter = { pattern, resolve: (line) => {
                    clearTimeout(timer);
                    resolve(line);
                } };
                waiters.push(waiter);
                const timer = setTimeout(() => {
                    if (waiters.includes(waiter)) {
                        waiters.splice(waiters.indexOf(waiter), 1);
                        reject(new Error(`no console line like ${pattern} in ${ms} ms; it said:\n` +
                                         lines.slice(-30).join('\n')));
                    }
                }, ms);
            });
        },
    };
}

// What fn(...args) gives in the page. Not through puppeteer's evaluate, which runs as a user's
// gesture, and a gesture would let the page start its sound as the player's click does.
const sessions = new WeakMap();
export async function readPage(page, fn, ...args) {
    if (!sessions.has(page))
        sessions.set(page, await page.createCDPSession());
    const { result, exceptionDetails } = await sessions.get(page).send('Runtime.evaluate', {
        expression: `(${fn.toString()})(...${JSON.stringify(args)})`,
        returnByValue: true, awaitPromise: true, userGesture: false,
    });
    if (exceptionDetails)
        throw new Error('in the page: ' + (exceptionDetails.exception
            ? exceptionDetails.exception.description : exceptionDetails.text));
    return result.value;
}

// The canvas's pixels in a region [x, y, width, height] of the game's picture, read back from
// the page, row by row: [[r, g, b], ...].
export async function canvasRegion(page, region) {
    return readPage(page, ([x, y, width, height]) => {
        const canvas = document.getElementById('canvas');
        const copy = document.createElement('canvas');
        copy.width = 1000;
        copy.height = 600;
        const context = copy.getContext('2d');
        context.drawImage(canvas, 0, 0, 1000, 600);
        const data = context.getImageData(x, y, width, height).data;
        const pixels = [];
        for (let i = 0; i < data.length; i += 4)
            pixels.push([data[i], data[i + 1], data[i + 2]]);
        return pixels;
    }, region);
}

// Waits until test(page) is true, looking every 50 ms; fails after ms with `what`.
export async function waitUntil(what, test, ms = 20000) {
    const end = Date.now() + ms;
    for (;;) {
        if (await test())
            return;
        if (Date.now() > end)
            throw new Error('timed out waiting for ' + what);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// What the page fits the canvas to: as large as the window allows, its shape kept (page.js).
function fittedWidth(width, height) {
    return Math.floor(GAME_WIDTH * Math.min(width / GAME_WIDTH, height / GAME_HEIGHT));
}

// A window of the given size, once the page has fitted the canvas to it: the page does that
// on the window's resize event, which comes after the size is set, and a point read before
// it would land where the canvas no longer is.
export async function resizeWindow(page, width, height) {
    await page.setViewport({ width, height });
    await waitUntil(`the canvas fitted to a ${width} x ${height} window`,
                    async () => (await readPage(page, () =>
                        document.getElementById('canvas').getBoundingClientRect().width)) ===
                        fittedWidth(width, height));
}

// The page point of a game coordinate, wherever and however large the canvas is shown: read
// once the canvas is fitted to the window as it is now (a resize or a change of full screen
// still waiting for its event would move it).
export async function pagePoint(page, x, y) {
    let box;
    await waitUntil('the canvas fitted to the window', async () => {
        box = await readPage(page, () => {
            const r = document.getElementById('canvas').getBoundingClientRect();
            return { left: r.left, top: r.top, width: r.width, height: r.height,
                     windowWidth: window.innerWidth, windowHeight: window.innerHeight };
        });
        return box.width === fittedWidth(box.windowWidth, box.windowHeight);
    });
    return { x: box.left + (x + 0.5) * box.width / GAME_WIDTH,
             y: box.top + (y + 0.5) * box.height / GAME_HEIGHT };
}

// The white highlight of the button under a game point: most of a 13 x 13 box round it white,
// where the label's own letters alone make a few.
async function buttonLit(page, x, y) {
    const pixels = await canvasRegion(page, [x - 6, y - 6, 13, 13]);
    return pixels.filter(([r, g, b]) => r >= 245 && g >= 245 && b >= 245).length >= 50;
}

// Points at the button at a game coordinate and waits for the game to light it: the game takes
// a press where its pointer is when it reads the press, one event a frame, so a press sent
// before the game followed the pointer there, or still queued when the pointer moves on, lands
// elsewhere.
export async function pointAt(page, x, y) {
    const point = await pagePoint(page, x, y);
    await page.mouse.move(point.x, point.y);
    await waitUntil(`the button at ${x}, ${y} lit`, () => buttonLit(page, x, y));
}

// Presses the mouse button where the pointer is, holds it until `effect` (a test of the page)
// holds, and lets go: as a player's click, whose press the game acts on.
export async function pressUntil(page, what, effect, ms) {
    await page.mouse.down();
    try {
        await waitUntil(what, effect, ms);
    } finally {
        await page.mouse.up();
    }
}

// Clicks the button at a game coordinate and waits for what the click does.
export async function clickGame(page, x, y, what, effect, ms) {
    await pointAt(page, x, y);
    await pressUntil(page, what, effect, ms);
}
