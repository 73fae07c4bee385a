// A light sign-in card whose heading and labels take the page's default text colour looks the
// same in a private window as in an ordinary one: dark text on the white card, white fields. A
// private window tells a page that asks that the user prefers a dark look, and a page that offers
// one of its own may take it up; it does not force one on a page that offers none.
import assert from 'node:assert/strict';
import { deskWithSite } from '../lib/desk.mjs';
import { journey } from '../lib/journey.mjs';
import { Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const SCREEN = { width: 1400, height: 900 };

// Everything at fixed places of the page, in CSS pixels from its top left corner. The swatch is
// the page's own dark look, taken when the browser says the user prefers one.
const SIGN_IN = `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title>
<style>
  body { margin: 0; background: #e9edf2; font-family: sans-serif; }
  #band { position: absolute; left: 0; top: 0; width: 700px; height: 40px; background: #1d3557; }
  #card { position: absolute; left: 40px; top: 70px; width: 440px; height: 340px; background: #fff; border-radius: 10px; }
  h1 { position: absolute; left: 64px; top: 90px; margin: 0; font-size: 36px; line-height: 44px; }
  label { position: absolute; left: 64px; font-size: 24px; line-height: 30px; font-weight: 600; }
  input { position: absolute; left: 64px; width: 392px; height: 44px; box-sizing: border-box; font-size: 18px; }
  #swatch { position: absolute; left: 540px; top: 70px; width: 120px; height: 120px; }
</style></head>
<body>
<div id="band"></div>
<div id="card"></div>
<h1>Sign in to Example</h1>
<label for="email" style="top: 150px">Email address</label>
<input id="email" style="top: 186px">
<label for="password" style="top: 250px">Password</label>
<input id="password" type="password" style="top: 286px">
<div id="swatch"></div>
<script>
document.getElementById('swatch').style.background = matchMedia('(prefers-color-scheme: dark)').matches ? '#111' : '#f4f4f4';
</script>
</body></html>`;

// Parts of the page, well inside what they judge.
const PARTS = {
  band: { x: 100, y: 8, width: 400, height: 24 },
  card: { x: 300, y: 360, width: 150, height: 36 },
  heading: { x: 64, y: 90, width: 300, height: 44 },
  label: { x: 64, y: 150, width: 150, height: 30 },
  field: { x: 74, y: 194, width: 360, height: 28 },
  swatch: { x: 560, y: 90, width: 80, height: 80 },
};

journey('a light page looks the same in a private window as in an ordinary one', async ({ step, track, cleanup }) => {
  const { desktop, site, profile } = await deskWithSite(SCREEN, { cleanup });
  site.setPage('/sign-in', SIGN_IN);

  const browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
  await browser.use('main');
  await browser.ready();

  // Opens the page in a new tab of the window `label` and answers how its parts are drawn, once
  // the page is on the display: its own band and card drawn in their colours.
  const look = async (label) => {
    await browser.use(label);
    const { id } = await browser.invoke('create_tab', { url: site.url('/sign-in') });
    await waitFor('the page to have loaded', async () => {
      const tab = (await browser.tabs()).find((t) => t.id === id);
      return tab?.title === 'Sign in' && !tab.loading;
    });
    const origin = await browser.session.execute(`const r = document.querySelector('.content-frame').getBoundingClientRect();
      return { x: Math.round(window.screenX + r.left), y: Math.round(window.screenY + r.top) };`);
    const at = (part) => ({ ...part, x: origin.x + part.x, y: origin.y + part.y });
    for (const part of Object.values(PARTS)) {
      const box = at(part);
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= SCREEN.width && box.y + box.height <= SCREEN.height, `the page of ${label} is on the display`);
    }
    await waitFor(`the page of ${label} to be drawn`, () => desktop.boxLightness(at(PARTS.band)) < 0.3 && desktop.boxLightness(at(PARTS.card)) > 0.95);
    const read = () => ({
      // The darkest twentieth of a text's box: its ink.
      heading: desktop.boxLightness(at(PARTS.heading), 0.05),
      label: desktop.boxLightness(at(PARTS.label), 0.05),
      // Most of a field: its ground.
      field: desktop.boxLightness(at(PARTS.field)),
      swatch: desktop.boxLightness(at(PARTS.swatch)),
    });
    // As the page stays drawn: two readings in a row alike.
    let last = read();
    const settled = await waitFor(`the drawing of ${label} to settle`, () => {
      const now = read();
      const same = Object.keys(now).every((part) => Math.abs(now[part] - last[part]) < 0.02);
      last = now;
      return same ? now : null;
    });
    return { id, ...settled };
  };

  let ordinary;
  await step('in an ordinary window the heading and labels are dark on the white card, the fields white', async () => {
    ordinary = await look('main');
    assert.ok(ordinary.heading < 0.3, `heading ink ${ordinary.heading}`);
    assert.ok(ordinary.label < 0.3, `label ink ${ordinary.label}`);
    assert.ok(ordinary.field > 0.9, `field ground ${ordinary.field}`);
    assert.ok(ordinary.swatch > 0.9, `the page's own look is light: ${ordinary.swatch}`);
    // Gone from the ordinary window, so that what is read next can only be the private one's.
    await browser.invoke('close_tab', { tabId: ordinary.id });
  });

  await step('in a private window the same, while the page that asks is told of a dark look', async () => {
    const label = await browser.invoke('create_private_window');
    await browser.use(label);
    await browser.ready(label);
    const secret = await look(label);
    assert.ok(secret.heading < 0.3, `heading ink ${secret.heading} (ordinary ${ordinary.heading})`);
    assert.ok(secret.label < 0.3, `label ink ${secret.label} (ordinary ${ordinary.label})`);
    assert.ok(secret.field > 0.9, `field ground ${secret.field} (ordinary ${ordinary.field})`);
    assert.ok(Math.abs(secret.heading - ordinary.heading) < 0.15 && Math.abs(secret.field - ordinary.field) < 0.05,
      `drawn as in the ordinary window: ${JSON.stringify({ secret, ordinary })}`);
    assert.ok(secret.swatch < 0.2, `the page's own dark look: ${secret.swatch}`);
  });
});
