// The web build in headless chromium (software rendering): node bench/web/bench_web.mjs
// build-web/site [seconds of play, 60]. It reports what the page downloads (bytes of each file),
// the time from the start of the load to the drawn menu (the rules wait one second before it),
// and the frames a second presented over the play with fire held, each second's and in all,
// against the goals: 50 frames a second held, the menu within 2 s beyond the rules' second, the
// whole download under 8 MB. Exit status 0 whatever the figures: they are measurements.
import { clickGame, readPage, serveSite, startBrowser, waitUntil } from '../../tests/web/browser.mjs';
import { DEATH_BUTTON, DEATH_BUTTON_LABEL, HUD, MENU_START, madeTheList, menuShown, saveName,
         whitePixels } from '../../tests/web/test_browser.mjs';

const [site, secondsArgument = '60'] = process.argv.slice(2);
if (!site) {
    console.error('usage: node bench_web.mjs <site folder> [seconds of play]');
    process.exit(2);
}
const PLAY_SECONDS = Number(secondsArgument);
const RULES_WAIT_MS = 1000;

// Each frame the game presents is one putImageData of SDL's software renderer on the canvas.
function countPresentedFrames() {
    window.skarnelFrames = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        window.skarnelFrames.push(performance.now());
        return put.apply(this, args);
    };
}

const server = await serveSite(site);
const { browser, close } = await startBrowser();
try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(countPresentedFrames);
    const downloads = new Map();
    page.on('response', async (response) => {
        try {
            downloads.set(new URL(response.url()).pathname, (await response.buffer()).length);
        } catch {
            // A response without a body (a redirect) is no download.
        }
    });
    await page.goto(server.url);
    await waitUntil('the menu', () => menuShown(page), 30000);
    const menuMs = await readPage(page, () => performance.now());

    // Play with fire held until PLAY_SECONDS of it have passed; a game that ends before is
    // followed by the next one, and only the seconds of play count.
    const perSecond = [];
    let playedFrames = 0;
    let games = 0;
    while (perSecond.length < PLAY_SECONDS) {
        await clickGame(page, ...MENU_START, 'play', async () => (await whitePixels(page, HUD)) > 50);
        ++games;
        await page.keyboard.down('Space');
        let second = await readPage(page, () => performance.now());
        while (perSecond.length < PLAY_SECONDS) {
            await new Promise((resolve) => setTimeout(resolve, 1000 - 20));
            await waitUntil('the second over', async () =>
                (await readPage(page, () => performance.now())) >= second + 1000, 2000);
            if ((await whitePixels(page, HUD)) <= 50)
                break; // the last life lost in this second: it was not all play
            const frames = await readPage(page, (from) =>
                window.skarnelFrames.filter((t) => t >= from && t < from + 1000).length, second);
            perSecond.push(frames);
            playedFrames += frames;
            second += 1000;
        }
        await page.keyboard.up('Space');
        if (perSecond.length < PLAY_SECONDS) {
            await waitUntil('the death screen', async () => (await whitePixels(page, DEATH_BUTTON_LABEL)) > 50, 10000);
            // A score for the list is saved under a name; any other leaves by the button.
            if (await madeTheList(page))
                await saveName(page, 'bench');
            else
                await clickGame(page, ...DEATH_BUTTON, 'the menu', () => menuShown(page));
        }
    }

    let total = 0;
    console.log('Downloaded:');
    for (const [path, bytes] of [...downloads].sort()) {
        console.log(`  ${path.padEnd(16)} ${String(bytes).padStart(9)} bytes`);
        total += bytes;
    }
    const megabytes = total / 1e6;
    console.log(`  all              ${String(total).padStart(9)} bytes (${megabytes.toFixed(2)} MB;` +
                ` goal under 8 MB: ${megabytes < 8 ? 'met' : 'missed'})`);
    const beyond = menuMs - RULES_WAIT_MS;
    console.log(`Load to menu: ${Math.round(menuMs)} ms, ${Math.round(beyond)} ms beyond the` +
                ` rules' second (goal within 2000 ms: ${beyond <= 2000 ? 'met' : 'missed'})`);
    const rate = playedFrames / PLAY_SECONDS;
    const slowest = Math.min(...perSecond);
    console.log(`Play with fire held, ${PLAY_SECONDS} s in ${games} game${games > 1 ? 's' : ''}:` +
                ` ${rate.toFixed(2)} frames a second, the slowest second ${slowest}` +
                ` (goal 50 held: ${slowest >= 49 ? 'met' : 'missed'})`);
    console.log(`  each second: ${perSecond.join(' ')}`);
} finally {
    await close();
    await server.stop();
}
