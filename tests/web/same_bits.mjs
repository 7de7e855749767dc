// node same_bits.mjs <this machine's trig_digest> <the web build's trig_digest.js>: the rules'
// sine and cosine give the same bits in both builds, over the headings near the start and at the
// farthest a recording can hold (10^10 degrees). Prints each range's digests; exit 1 on a
// difference, naming the range.
import { execFileSync } from 'node:child_process';

const [native, web] = process.argv.slice(2);
if (!native || !web) {
    console.error('usage: node same_bits.mjs <trig_digest> <trig_digest.js>');
    process.exit(2);
}
// Turn steps of 6 degrees.
const RANGES = [[-1000000, 1000000], [1666566667, 1666666667], [-1666666667, -1666566667]];
let differ = false;
for (const [first, end] of RANGES) {
    const range = [String(first), String(end)];
    const mine = execFileSync(native, range, { encoding: 'utf8' }).trim();
    const theirs = execFileSync(process.execPath, [web, ...range], { encoding: 'utf8' }).trim();
    console.log(`this machine: ${mine}\nthe web:      ${theirs}`);
    if (mine !== theirs) {
        console.error(`the builds part between ${6 * first} and ${6 * end} degrees`);
        differ = true;
    }
}
process.exit(differ ? 1 : 0);
