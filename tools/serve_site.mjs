// Serves a folder of static files on 127.0.0.1, as any static web server would serve the web
// build's site/: node serve_site.mjs <folder> [port]. Port 0 takes a free one. It prints the
// address once it listens ("Skarnel: http://127.0.0.1:PORT/"), and exits with 1 and a clear
// message when the port is taken.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.png': 'image/png',
};

const [folderArgument, portArgument = '8034'] = process.argv.slice(2);
if (!folderArgument || !/^\d+$/.test(portArgument) || Number(portArgument) > 65535) {
    console.error('usage: node serve_site.mjs <folder> [port]');
    process.exit(2);
}
const root = resolve(folderArgument);

// The file a request names within the folder, or null.
function fileOf(url) {
    let path;
    try {
        path = decodeURIComponent(new URL(url, 'http://127.0.0.1').pathname);
    } catch {
        return null;
    }
    if (path.endsWith('/'))
        path += 'index.html';
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep))
        return null;
    try {
        return statSync(file).isFile() ? file : null;
    } catch {
        return null;
    }
}

const server = createServer((request, response) => {
    const file = request.method === 'GET' || request.method === 'HEAD' ? fileOf(request.url) : null;
    if (file === null) {
        response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
        response.end('not found\n');
        return;
    }
    response.writeHead(200, {
        'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
        'Content-Length': statSync(file).size,
        // A new build is seen at the next load.
        'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD')
        response.end();
    else
        createReadStream(file).pipe(response);
});

server.on('error', (error) => {
    if (error.code === 'EADDRINUSE')
        console.error(`Port ${portArgument} on 127.0.0.1 is taken: give another one.`);
    else
        console.error(`Cannot serve on 127.0.0.1:${portArgument}: ${error.message}`);
    process.exit(1);
});
server.listen(Number(portArgument), '127.0.0.1', () => {
    console.log(`Skarnel: http://127.0.0.1:${server.address().port}/`);
});
for (const signal of ['SIGINT', 'SIGTERM'])
    process.on(signal, () => process.exit(0));
