// The browser build in the system's Chromium, headless with software WebGL, at a phone's
// landscape viewport with touch: the page loads and the splash shows, taps pass the consent
// panel (going full screen), open each store and start level 1, the level pauses and resumes,
// tilt steers from the device's orientation (the wheel without one), a hidden tab stops the
// level, the controls fit each screen shape, and a reload keeps what was saved. Every step leaves a screenshot in build/web/shots/; the frame rate and the
// time to the first frame go to build/web/shots/metrics.json.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {writeFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {closeGamePage, openGamePage, shots} from '../support/page.mjs';

// Held sideways: the screen is turned a quarter anticlockwise (screen.orientation.angle 90).
const kViewport = {width: 844, height: 390, isMobile: true, hasTouch: true, isLandscape: true, deviceScaleFactor: 1};
// Software WebGL draws a frame in tens of milliseconds; scene loads take seconds.
const kWait = 60000;

let opened;
let origin;
let browser;
let page;
let shot = 0;
let adsClosed = 0;
const logs = [];
const metrics = {};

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

const hudPoint = (name) => page.evaluate((n) => JSON.parse(Module.ccall('game_web_hud_point', 'string', ['string'], [n])), name);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function frames(n) {
  const start = (await state()).frames;
  return waitFor(`${n} frames`, (s) => s.frames >= start + n);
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
  opened = await openGamePage({viewport: kViewport, logs});
  ({browser, page, origin} = opened);
});

after(async () => {
  writeFileSync(resolve(shots, 'metrics.json'), JSON.stringify(metrics, null, 2) + '\n');
  writeFileSync(resolve(shots, 'console.log'), logs.join('\n') + '\n');
  await closeGamePage(opened);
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

test('the first tap puts the game in full screen', async () => {
  assert.ok(await page.evaluate(() => document.fullscreenElement === document.documentElement),
            'the page is full screen after the consent tap');
  // The canvas still fills the screen, and the game's layout follows it.
  const size = await page.evaluate(() => [Module.canvas.clientWidth, Module.canvas.clientHeight]);
  assert.deepEqual(size, [kViewport.width, kViewport.height]);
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
  // The menu's loading screen stays over the level for its minimum time and the load: the
  // picture waits it out.
  await new Promise((r) => setTimeout(r, 5000));
  await screenshot('level-1');
});

test('the level pauses and resumes', async () => {
  // A tap while the loading screen still covers the level is the loading screen's: tap again,
  // as a player would, until the pause comes.
  const until = Date.now() + kWait;
  while ((await state()).timeScale !== 0) {
    assert.ok(Date.now() < until, 'the pause button never paused the level');
    await tap('/Canvas/HUD/PauseButton');
    await new Promise((r) => setTimeout(r, 1000));
  }
  await waitShown('/Canvas/Pause/ResumeButton');
  await screenshot('paused');
  await tap('/Canvas/Pause/ResumeButton');
  await waitFor('the level running again', (s) => s.timeScale > 0);
  await screenshot('resumed');
});

test('tilt steers from the phone\'s orientation, and the wheel stands in without one', async () => {
  await tap('/Canvas/HUD/TiltButton');
  // Headless Chromium has no orientation sensor (it reports one reading without angles): a
  // finger on the on-screen wheel steers instead.
  const wheel = await hudPoint('wheel');
  await page.touchscreen.touchStart(wheel.x, wheel.y);
  await page.touchscreen.touchMove(wheel.x + 30, wheel.y);
  await frames(3);
  const dragged = await state();
  assert.ok(dragged.steer > 0.3, `dragging the wheel steers right (steer ${dragged.steer})`);
  await screenshot('tilt-without-sensor');
  await page.touchscreen.touchEnd();
  await frames(2);

  // The browser's own orientation readings, through its sensor emulation.
  const cdp = await page.createCDPSession();
  const tip = async (beta, gamma = 0) => {
    await cdp.send('DeviceOrientation.setDeviceOrientationOverride', {alpha: 0, beta, gamma});
    await frames(3);
    return (await state()).steer;
  };
  assert.equal(await page.evaluate(() => screen.orientation.angle), 90);
  // Turned anticlockwise, the top of the phone is the left-hand end: lifting it tips right.
  const cases = [
    {beta: 15, want: (s) => s > 0.4 && s < 0.7, what: 'a 15 degree tip steers right, short of full lock'},
    {beta: 40, want: (s) => s === 1, what: 'past full lock steers fully right'},
    {beta: -15, want: (s) => s < -0.4 && s > -0.7, what: 'tipped the other way steers left'},
    {beta: 0, gamma: 50, want: (s) => s === 0, what: 'leaning back alone steers straight'},
  ];
  for (const c of cases) {
    const steer = await tip(c.beta, c.gamma);
    assert.ok(c.want(steer), `${c.what} (steer ${steer})`);
    if (c.beta === 15) await screenshot('tilt-right');
  }
  await cdp.send('DeviceOrientation.clearDeviceOrientationOverride');
  await cdp.detach();
  await tap('/Canvas/HUD/SteerButton');
});

test('the level stands still while the tab is hidden and plays on when shown', async () => {
  const running = await waitFor('level 1 running', (s) => s.timeScale > 0 && typeof s.levelTime === 'number');
  assert.equal(running.hidden, false);
  // Another tab in front hides this one, as switching apps on a phone does.
  const other = await browser.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'hidden');
  const hidden = await state();
  assert.equal(hidden.hidden, true);
  await sleep(3000);
  const later = await state();
  assert.equal(later.levelTime, hidden.levelTime, 'the countdown does not run while hidden');
  assert.equal(later.frames, hidden.frames, 'no frames while hidden');
  await page.bringToFront();
  await other.close();
  await waitFor('the tab shown again', (s) => !s.hidden);
  const shownAgain = await frames(5);
  assert.ok(shownAgain.levelTime < later.levelTime, 'the countdown runs again');
  // The hidden seconds are not caught up in one step when the tab comes back.
  assert.ok(later.levelTime - shownAgain.levelTime < 2, `countdown ${later.levelTime} -> ${shownAgain.levelTime}`);
  assert.ok(shownAgain.timeScale > 0);
  await screenshot('shown-again');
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
  // WebGL 2 refuses a draw it finds wrong (a colour texture on a shadow sampler blanked the
  // minimap so) and says so only on the console.
  assert.deepEqual(logs.filter((l) => /GL_INVALID|WebGL: /.test(l)), [], 'the level draws without WebGL errors');
});

test('the driving controls stay on screen at the phone\'s and the desktop\'s shapes', async () => {
  const shapes = [
    {width: 844, height: 390}, {width: 1280, height: 720}, {width: 1560, height: 720}, {width: 960, height: 720},
  ];
  for (const shape of shapes) {
    await page.setViewport({...kViewport, ...shape});
    await page.waitForFunction((w, h) => Module.canvas.clientWidth === w && Module.canvas.clientHeight === h, {},
                               shape.width, shape.height);
    await frames(2);
    for (const name of ['wheel', 'gas', 'brake', 'boost']) {
      const p = await hudPoint(name);
      assert.ok(p.x > 0 && p.x < shape.width && p.y > 0 && p.y < shape.height,
                `${name} at ${JSON.stringify(p)} lies on the ${shape.width}x${shape.height} page`);
    }
    const pause = await tapPoint('/Canvas/HUD/PauseButton');
    assert.ok(pause && pause.x < shape.width && pause.y < shape.height, 'the pause button is on the page');
    await screenshot(`hud-${shape.width}x${shape.height}`);
  }
  await page.setViewport(kViewport);
});

test('a phone held upright is asked to turn sideways', async () => {
  await page.setViewport({...kViewport, width: kViewport.height, height: kViewport.width, isLandscape: false});
  await page.waitForFunction(() => getComputedStyle(document.getElementById('turn')).display === 'flex');
  await page.screenshot({path: resolve(shots, `${String(++shot).padStart(2, '0')}-portrait.png`)});
  await page.setViewport(kViewport);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('turn')).display === 'none');
  await screenshot('landscape-again');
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

test('where the browser asks the player before giving the orientation, the first tap asks', async () => {
  // Such a browser's permission call, stood in for on a page of its own; the answer is yes.
  const asking = await browser.newPage();
  await asking.setViewport(kViewport);
  await asking.evaluateOnNewDocument(() => {
    window.orientationAsks = 0;
    DeviceOrientationEvent.requestPermission = () => {
      window.orientationAsks += 1;
      return Promise.resolve('granted');
    };
  });
  await asking.goto(`${origin}/`);
  await asking.waitForFunction(() => window.gameEvents.some((e) => e.what === 'first-frame'), {timeout: kWait});
  assert.equal(await asking.evaluate(() => window.orientationAsks), 0, 'nothing is asked before a tap');
  for (let i = 0; i < 2; ++i) {
    await asking.touchscreen.tap(kViewport.width / 2, kViewport.height / 2);
    await sleep(300);
  }
  assert.equal(await asking.evaluate(() => window.orientationAsks), 1, 'asked once, on the first tap');
  await asking.close();
});
