// Navigation in the browser build: level 1 loads its baked nav mesh into the page's Detour
// module, and path queries on it answer as the desktop's do (both ends on the mesh, corners
// that walk round what stands between). Screenshots go to build/web/shots/navigation-*.png.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {resolve} from 'node:path';
import {closeGamePage, openGamePage, shots} from '../support/page.mjs';

const kViewport = {width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 1};
const kWait = 60000;

let opened;
let origin;
let browser;
let page;
const logs = [];

const call = (name, ...args) => page.evaluate((n, a) => JSON.parse(Module.ccall(n, 'string', a.map(() => 'string'), a)), name, args);
const state = () => call('game_web_state');
const navPath = (from, to) => call('game_web_nav_path', JSON.stringify({from, to}));

async function waitFor(what, check) {
  const until = Date.now() + kWait;
  let last;
  while (Date.now() < until) {
    last = await state();
    if (check(last)) return last;
    if (last.adCovering) {
      const close = await call('game_web_ad_close');
      await page.touchscreen.tap(close.x, close.y);
    }
    await new Promise((r) => setTimeout(r, 150));
  }
  assert.fail(`timed out waiting for ${what}; last state ${JSON.stringify(last)}\n${logs.slice(-15).join('\n')}`);
}

async function tap(path) {
  let point = null;
  const until = Date.now() + kWait;
  while (!(point = await call('game_web_tap_point', path))) {
    assert.ok(Date.now() < until, `${path} never showed\n${logs.slice(-15).join('\n')}`);
    const s = await state();
    if (s.adCovering) {
      const close = await call('game_web_ad_close');
      await page.touchscreen.tap(close.x, close.y);
    }
    await new Promise((r) => setTimeout(r, 150));
  }
  await page.touchscreen.tap(point.x, point.y);
  const frames = (await state()).frames;
  await waitFor(`two frames after tapping ${path}`, (s) => s.frames >= frames + 2);
}

before(async () => {
  opened = await openGamePage({viewport: kViewport, logs, needs: 'build/web/recast-navigation.wasm.wasm'});
  ({browser, page, origin} = opened);
});

after(async () => {
  await closeGamePage(opened);
});

test('level 1 loads its baked nav mesh in the browser and paths are found on it', {timeout: 180000}, async () => {
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => window.gameEvents.some((e) => e.what === 'first-frame' || e.what.startsWith('error')), {timeout: kWait});
  assert.deepEqual((await page.evaluate(() => window.gameEvents)).filter((e) => e.what.startsWith('error')), []);
  await waitFor('the main menu', (s) => s.scene === 'MainMenu');
  assert.equal(logs.filter((l) => l.startsWith('navigation:')).join('\n'), '', 'Detour loaded without complaint');
  await tap('/Overlay/PrivacyPanel/AcceptButton');
  await tap('/Canvas/Menu/PlayButton');
  await tap('/Canvas/LevelSelection/Window/Strip/Level1');
  await tap('/Canvas/LevelSelection/PlayButton');
  await waitFor('level 1 running', (s) => s.scene === 'GamePlay' && s.timeScale > 0);
  const complaints = logs.filter((l) => /navigation: .*(no mesh|has none|cannot|not loaded|does not fit)/.test(l));
  assert.deepEqual(complaints, []);

  // A table of walks across the level: each must start where its start snaps onto the mesh, end
  // where its goal does (a goal inside a building snaps to the nearest walkable polygon the
  // query box touches), and be no shorter than the straight line between its ends.
  const walks = [
    {from: [0, 0, 0], to: [30, 0, 30]},
    {from: [30, 0, 30], to: [0, 0, 0]},
    {from: [-10, 0, 40], to: [40, 0, -10]},
  ];
  for (const walk of walks) {
    const answer = await navPath(walk.from, walk.to);
    assert.equal(answer.hasMesh, true);
    assert.ok(answer.corners.length >= 2, `a path for ${JSON.stringify(walk)}: ${JSON.stringify(answer)}`);
    const [first, last] = [answer.corners[0], answer.corners.at(-1)];
    const flat = (a, b) => Math.hypot(a[0] - b[0], a[2] - b[2]);
    const same = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 1e-3;
    assert.ok(same(first, answer.fromOnMesh), `starts at ${answer.fromOnMesh}: ${first}`);
    if (!answer.partial) assert.ok(same(last, answer.toOnMesh), `ends at ${answer.toOnMesh}: ${last}`);
    let length = 0;
    for (let i = 1; i < answer.corners.length; ++i) length += flat(answer.corners[i - 1], answer.corners[i]);
    assert.ok(length + 1e-3 >= flat(first, last), `the corners walk at least the straight line: ${length}`);
  }
  // Beside the mesh entirely (no tile under it) there is no path, and no crash.
  const none = await navPath([-500, 0, -500], [30, 0, 30]);
  assert.deepEqual(none.corners, []);
  assert.equal(none.fromOnMesh, null);
  // The loading screen stays over the level for its minimum time: the picture waits it out.
  await new Promise((r) => setTimeout(r, 6000));
  await page.screenshot({path: resolve(shots, 'navigation-level-1.png')});
});
