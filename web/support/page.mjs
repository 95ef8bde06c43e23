// What every browser test starts from: the page's own server on a free loopback port, and the
// system's Chromium (headless, software WebGL) with one page at the given viewport, its console
// lines and errors kept in `logs`.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {existsSync, mkdirSync} from 'node:fs';
import {resolve} from 'node:path';
import puppeteer from 'puppeteer-core';

export const root = resolve(import.meta.dirname, '../..');
export const shots = resolve(root, 'build/web/shots');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

function startServer() {
  const server = spawn(process.execPath, [resolve(root, 'web/serve.mjs'), '--port', '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  const origin = new Promise((ok, fail) => {
    let text = '';
    server.stdout.on('data', (d) => {
      text += d;
      const m = /serving (http:\/\/127\.0\.0\.1:\d+)\//.exec(text);
      if (m) ok(m[1]);
    });
    server.on('exit', (code) => fail(new Error(`the page's server stopped (${code})`)));
  });
  return {server, origin};
}

// `needs`: a file of build/web the test cannot run without.
export async function openGamePage({viewport, logs, needs = 'build/web/game.wasm'}) {
  assert.ok(existsSync(resolve(root, needs)), 'build/web is not built: run bash scripts/web.sh --no-serve');
  mkdirSync(shots, {recursive: true});
  const started = startServer();
  const opened = {server: started.server, origin: await started.origin};
  opened.browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'],
  });
  opened.page = await opened.browser.newPage();
  opened.page.on('console', (m) => logs.push(m.text()));
  opened.page.on('pageerror', (e) => logs.push(`page error: ${e.message}`));
  await opened.page.setViewport(viewport);
  return opened;
}

export async function closeGamePage(opened) {
  await opened?.browser?.close();
  opened?.server?.kill();
}
