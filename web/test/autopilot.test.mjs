// The autopilot in the browser build: the page opened with ?autopilot=1-3 plays levels 1 to 3
// by itself, as `game autopilot --levels 1-3` does headless, at a phone's landscape viewport
// with touch. A screenshot every so often goes to build/web/shots/autopilot-*.png.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {writeFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {closeGamePage, openGamePage, shots} from '../support/page.mjs';

const kViewport = {width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 1};
// Three levels of a few minutes of game time each, played faster than real time.
const kRunLimitMs = 12 * 60 * 1000;
const kShotEveryMs = 2500;

let opened;
let origin;
let browser;
let page;
const logs = [];

before(async () => {
  opened = await openGamePage({viewport: kViewport, logs});
  ({browser, page, origin} = opened);
});

after(async () => {
  await closeGamePage(opened);
});

const events = () => page.evaluate(() => window.gameEvents);

test('a level parameter that is not one is refused', async () => {
  await page.goto(`${origin}/?autopilot=3-1`);
  await page.waitForFunction(() => window.gameEvents.some((e) => e.what.startsWith('error')), {timeout: 60000});
  const refused = (await events()).find((e) => e.what.startsWith('error'));
  assert.match(refused.what, /autopilot wants a level or a range such as 1-3, not '3-1'/);
});

test('the autopilot wins levels 1 to 3 in the browser', {timeout: kRunLimitMs + 60000}, async () => {
  await page.goto(`${origin}/?autopilot=1-3`);
  const until = Date.now() + kRunLimitMs;
  let shot = 0;
  let result;
  while (!result) {
    assert.ok(Date.now() < until, `the autopilot did not finish in ${kRunLimitMs / 60000} minutes\n${logs.slice(-20).join('\n')}`);
    const seen = await events();
    const failed = seen.find((e) => e.what.startsWith('error'));
    assert.equal(failed, undefined, logs.slice(-20).join('\n'));
    const done = seen.find((e) => e.what.startsWith('autopilot:'));
    if (done) {
      result = JSON.parse(done.what.slice('autopilot:'.length));
      break;
    }
    await page.screenshot({path: resolve(shots, `autopilot-${String(++shot).padStart(2, '0')}.png`)});
    await new Promise((r) => setTimeout(r, kShotEveryMs));
  }
  await page.screenshot({path: resolve(shots, 'autopilot-done.png')});
  const lines = logs.filter((l) => /^(autopilot:|level +\d+ )/.test(l));
  writeFileSync(resolve(shots, 'autopilot.log'), lines.join('\n') + '\n');
  assert.equal(result.error, '', lines.join('\n'));
  assert.deepEqual(result.levels.map((l) => [l.level, l.won]), [[1, true], [2, true], [3, true]], lines.join('\n'));
  assert.equal(result.allWon, true);
  // The same closing line the desktop's command prints.
  assert.ok(lines.some((l) => /^autopilot: won 3 of 3 levels/.test(l)), lines.join('\n'));
});
