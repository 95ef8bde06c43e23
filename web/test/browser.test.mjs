// The browser build in the system's Chromium, headless with software WebGL, at a phone's
// landscape viewport with touch: the page loads and the splash shows, taps pass the consent
// panel, open each store and start level 1, the level pauses and resumes, and a reload keeps
// what was saved. Every step leaves a screenshot in build/web/shots/; the frame rate and the
// time to the first frame go to build/web/shots/metrics.json.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {mkdirSync, writeFileSync, existsSync} from 'node:fs';
import {resolve} from 'node:path';
import puppeteer from 'puppeteer-core';

const root = resolve(import.meta.dirname, '../..');
const shots = resolve(root, 'build/web/shots');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const kViewport = {width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 1};
// Software WebGL draws a frame in tens of milliseconds; scene loads take seconds.
const kWait = 60000;

let server;
let origin;
let browser;
let page;
let shot = 0;
let adsClosed = 0;
const logs = [];
const metrics = {};

async function startServer() {
  server = spawn(process.execPath, [resolve(root, 'web/serve.mjs'), '--port', '0'], {stdio: ['ignore', 'pipe', 'inherit']});
  origin = await new Promise((ok, fail) => {
    let text = '';
    server.stdout.on('data', (d) => {
      text += d;
      const m = /serving (http:\/\/127\.0\.0\.1:\d+)\//.exec(text);
      if (m) ok(m[1]);
    });
    server.on('exit', (code) => fail(new Error(`the page's server stopped (${code})`)));
  });
}

const state = () => page.evaluate(() => JSON.parse(Module.ccall('game_web_state', 'string', [], [])));
const tapPoint = (path) => page.evaluate((p) => JSON.parse(Module.ccall('game_web_tap_point', 'string', ['string'], [p])), path);

// Waits until check(state) holds; a full-screen ad that comes up meanwhile is closed with its
// close button, as a player would.
async function waitFor(what, check, timeout = kWait) {
  const until = Date.now() + timeout;
  let last;
  while (Date.now() < until) {
    last = await state();
    if (check(last)) return last;
    if (last.adCovering) await closeAd();
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`timed out waiting for ${what}; last state ${JSON.stringify(last)}\n${logs.slice(-15).join('\n')}`);
}

// Waits for the object to show, then taps its middle with one finger, as a player would.
async function tap(path) {
  const point = await waitShown(path);
  await page.touchscreen.tap(point.x, point.y);
  // A tap is a press and a release in one go: give the game two frames to see both.
  const frames = (await state()).frames;
  await waitFor(`two frames after tapping ${path}`, (s) => s.frames >= frames + 2);
}

async function screenshot(name) {
  // A frame drawn since the last picture, so the shot shows the step.
  const frames = (await state()).frames;
  await waitFor('a fresh frame', (s) => s.frames > frames);
  const file = resolve(shots, `${String(++shot).padStart(2, '0')}-${name}.png`);
  await page.screenshot({path: file});
  return file;
}

const shown = async (path) => (await tapPoint(path)) !== null;
async function closeAd() {
  const close = JSON.parse(await page.evaluate(() => Module.ccall('game_web_ad_close', 'string', [], [])));
  adsClosed += 1;
  if (adsClosed === 1) await page.screenshot({path: resolve(shots, 'ad-covering.png')});
  await page.touchscreen.tap(close.x, close.y);
  await new Promise((r) => setTimeout(r, 300));
}

// Waits for the object to show and returns where to tap it; ads on the way are closed.
async function waitShown(path) {
  const until = Date.now() + kWait;
  while (Date.now() < until) {
    const point = await tapPoint(path);
    if (point) return point;
    if ((await state()).adCovering) await closeAd();
    await new Promise((r) => setTimeout(r, 200));
  }
  assert.fail(`${path} never showed\n${logs.slice(-15).join('\n')}`);
}

before(async () => {
  assert.ok(existsSync(resolve(root, 'build/web/game.wasm')), 'build/web is not built: run bash scripts/web.sh --no-serve');
  mkdirSync(shots, {recursive: true});
  await startServer();
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'],
  });
  page = await browser.newPage();
  page.on('console', (m) => logs.push(m.text()));
  page.on('pageerror', (e) => logs.push(`page error: ${e.message}`));
  await page.setViewport(kViewport);
});

after(async () => {
  writeFileSync(resolve(shots, 'metrics.json'), JSON.stringify(metrics, null, 2) + '\n');
  await browser?.close();
  server?.kill();
});

test('the page loads and the splash shows', async () => {
  const start = Date.now();
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.gameEvents.some((e) => e.what === 'first-frame' || e.what.startsWith('error')), {timeout: kWait});
  const events = await page.evaluate(() => window.gameEvents);
  assert.deepEqual(events.filter((e) => e.what.startsWith('error')), [], logs.join('\n'));
  metrics.firstFrameMs = Math.round(events.find((e) => e.what === 'first-frame').at);
  metrics.loadWallMs = Date.now() - start;
  const s = await state();
  assert.equal(s.scene, 'Splash');
  await screenshot('splash');
});

test('taps pass the consent panel', async () => {
  await waitFor('the main menu', (s) => s.scene === 'MainMenu');
  await waitShown('/Overlay/PrivacyPanel/AcceptButton');  // a first visit asks for consent
  await screenshot('consent');
  await tap('/Overlay/PrivacyPanel/AcceptButton');
  const s = await waitFor('the consent to be saved', (st) => st.saved.ConsentSet === 1);
  assert.equal(s.saved.Privacy, 1);
  assert.ok(!(await shown('/Overlay/PrivacyPanel')));
  await screenshot('menu');
});

test('each store opens and closes by touch', async () => {
  await tap('/Canvas/Menu/GarageButton');
  await waitShown('/Canvas/Store/BackButton');
  await screenshot('vehicle-store');
  await tap('/Canvas/Store/BackButton');
  await waitShown('/Canvas/Menu/PlayButton');

  // Play leads to the levels; the mode button there to the jets and the characters.
  await tap('/Canvas/Menu/PlayButton');
  await tap('/Canvas/LevelSelection/ModeButton');
  await tap('/Canvas/ModeSelection/Panel/JetsButton');
  await waitShown('/Canvas/JetSelection/Hud/BackButton');
  await screenshot('jet-selection');
  await tap('/Canvas/JetSelection/Hud/BackButton');

  await tap('/Canvas/ModeSelection/Panel/CharactersButton');
  await waitShown('/Canvas/CharacterStore/BackButton');
  await screenshot('character-store');
  await tap('/Canvas/CharacterStore/BackButton');
});

test('level 1 starts from the level buttons', async () => {
  // The character store's back button leads to the menu or the modes, by where it came from.
  const until = Date.now() + kWait;
  for (;;) {
    if (await shown('/Canvas/ModeSelection/Panel/CareerButton')) {
      await tap('/Canvas/ModeSelection/Panel/CareerButton');
      break;
    }
    if (await shown('/Canvas/Menu/PlayButton')) {
      await tap('/Canvas/Menu/PlayButton');
      break;
    }
    assert.ok(Date.now() < until, 'neither the modes nor the menu came back');
    await new Promise((r) => setTimeout(r, 200));
  }
  await tap('/Canvas/LevelSelection/Window/Strip/Level1');
  await screenshot('level-selection');
  await tap('/Canvas/LevelSelection/PlayButton');
  await waitFor('the gameplay scene', (s) => s.scene === 'GamePlay');
  await waitShown('/Canvas/HUD/PauseButton');
  const s = await waitFor('level 1 running', (st) => st.timeScale > 0);
  assert.equal(s.saved.Level_Number, 1);
  await new Promise((r) => setTimeout(r, 1000));
  await screenshot('level-1');
});

test('the level pauses and resumes', async () => {
  await tap('/Canvas/HUD/PauseButton');
  await waitFor('the pause', (s) => s.timeScale === 0);
  await waitShown('/Canvas/Pause/ResumeButton');
  await screenshot('paused');
  await tap('/Canvas/Pause/ResumeButton');
  await waitFor('the level running again', (s) => s.timeScale > 0);
  await screenshot('resumed');
});

// Frames a second over five seconds of level 1, and the mean time of the game's own work per
// frame (the engine step with its drawing calls; the browser's compositing comes on top).
async function measure() {
  await state();  // starts the step-time average afresh
  const s0 = await state();
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, 5000));
  const s1 = await state();
  assert.equal(s1.scene, 'GamePlay');
  assert.ok(s1.frames > s0.frames, 'the game keeps drawing');
  return {fps: Math.round((10 * (s1.frames - s0.frames) * 1000) / (Date.now() - t0)) / 10,
          gameWorkMs: Math.round(s1.stepMs * 100) / 100};
}

test('frames per second in level 1', async () => {
  metrics[`level1_${kViewport.width}x${kViewport.height}`] = await measure();
  // The desktop benchmark's size too, for a side-by-side with the native frame time.
  await page.setViewport({...kViewport, width: 1280, height: 720});
  metrics.level1_1280x720 = await measure();
  await page.setViewport(kViewport);
});

test('a reload keeps the saved progress', async () => {
  const before = await state();
  // The last write's copy to IndexedDB has finished before the page goes.
  await page.waitForFunction(() => !Module.gameSaving && (Module.gameSaves || 0) > 0, {timeout: kWait});
  await page.reload();
  await page.waitForFunction(() => window.gameEvents.some((e) => e.what === 'first-frame'), {timeout: kWait});
  const s = await waitFor('the main menu after the reload', (st) => st.scene === 'MainMenu');
  assert.equal(s.saved.ConsentSet, 1);
  assert.equal(s.saved.Level_Number, before.saved.Level_Number);
  await new Promise((r) => setTimeout(r, 1000));
  assert.ok(!(await shown('/Overlay/PrivacyPanel')), 'consent is not asked for again');
  await screenshot('after-reload');
});
