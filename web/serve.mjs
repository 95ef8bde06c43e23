// The loopback server of the browser build: the page, its program and data from build/web, and
// the cross-promotion list and icons under /promo/ from assets/promo, all on one origin.
//   node web/serve.mjs [--port N] [--root DIR] [--promo DIR]   (port 0: any free port)
// Prints "serving http://127.0.0.1:PORT/" once it listens.
import {createServer} from 'node:http';
import {readFile, realpath, stat} from 'node:fs/promises';
import {extname, join, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const options = {port: 8080, root: resolve(here, '../build/web'), promo: resolve(here, '../assets/promo')};
for (let i = 2; i < process.argv.length; i += 2) {
  const [name, value] = [process.argv[i], process.argv[i + 1]];
  if (value === undefined) throw new Error(`${name} wants a value`);
  if (name === '--port') options.port = Number(value);
  else if (name === '--root') options.root = resolve(value);
  else if (name === '--promo') options.promo = resolve(value);
  else throw new Error(`unknown option ${name}`);
}
if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535)
  throw new Error('--port wants a number from 0 to 65535');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.json': 'application/json',
  '.png': 'image/png', '.ico': 'image/x-icon',
};
const kMaxBytes = 256 * 1024 * 1024;

// A regular file inside root, by a path that names no parent folder: links that lead out of
// root, folders and anything else answer 404.
async function servedFile(root, relative) {
  if (relative.split('/').some((part) => part === '..' || part.startsWith('.') && part.length > 1)) return null;
  try {
    const realRoot = await realpath(root);
    const real = await realpath(join(realRoot, relative));
    if (real !== realRoot && !real.startsWith(realRoot + sep)) return null;
    const info = await stat(real);
    if (!info.isFile() || info.size > kMaxBytes) return null;
    return real;
  } catch {
    return null;
  }
}

const server = createServer(async (req, res) => {
  const send = (status, body, type = 'text/plain; charset=utf-8') => {
    res.writeHead(status, {'Content-Type': type, 'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff'});
    res.end(body);
  };
  if (req.method !== 'GET' && req.method !== 'HEAD') return send(405, 'only GET\n');
  let path;
  try {
    path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  } catch {
    return send(400, 'bad address\n');
  }
  if (path.includes('\0') || path.includes('\\')) return send(400, 'bad address\n');
  const promo = path.startsWith('/promo/');
  const relative = promo ? path.slice('/promo/'.length) : (path === '/' ? 'index.html' : path.slice(1));
  const file = await servedFile(promo ? options.promo : options.root, relative);
  if (!file) return send(404, 'not found\n');
  let body = await readFile(file);
  // The list names its icons by this server's address, as the game's own promo server does:
  // by the loopback name the page was opened with, so the icons stay on the page's origin.
  if (promo && relative === 'apps.json') {
    const port = server.address().port;
    const host = [`127.0.0.1:${port}`, `localhost:${port}`].includes(req.headers.host) ? req.headers.host
                                                                                         : `127.0.0.1:${port}`;
    body = Buffer.from(body.toString('utf8').replaceAll('{{SERVER}}', `http://${host}`));
  }
  send(200, req.method === 'HEAD' ? undefined : body, kTypes[extname(file)] || 'application/octet-stream');
});
server.listen(options.port, '127.0.0.1', () => {
  console.log(`serving http://127.0.0.1:${server.address().port}/`);
});
