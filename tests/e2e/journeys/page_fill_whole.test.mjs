// A login is filled whole wherever the engine draws its fields, in the real program: a password
// field below the fold of a tall page is filled with its user name; one covered (a cookie banner
// fixed at the bottom of the view) or not drawn (opacity 0) keeps the whole login out, and the
// window says the login was not filled; one not rendered at all (the second step of a two-step
// login) is no part of the login; a masked text field that says it is the password is filled as
// the password; a field whose style shows only the proof's old letters gets nothing; a page that
// lifts its covers only while the proof writes, or mirrors its fields into an overlay every frame,
// never has the login written without a word. The user's clicks and keys are the display's real
// pointer and keyboard.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { loginAreaPage, loginBrowser } from '../lib/login_pages.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

// The password field's markup; `style` adds to its own.
const password = (style = '', attributes = 'type="password" name="password"') => `<input id="p" ${attributes} style="${style}">`;

journey('a login is filled whole wherever its fields are drawn, or the window says why not', async ({ step, track, cleanup }) => {
  const at = await loginBrowser({ track, cleanup });
  const { site } = at;
  const filledWhole = (values) => values.some(([id, v]) => id === 'u' && v === 'ada') && values.some(([id, v]) => id === 'p' && v === 'hunter2');

  // The user clicks into the user name field and picks the login with the keys, after the chooser
  // takes clicks.
  const pick = async (origin) => {
    const field = at.fieldAt(origin);
    const opened = at.choosersOpened();
    await at.reachField(origin, 'click', field, 'u');
    await waitFor('the chooser at the field', () => at.choosersOpened() > opened && at.shownAt(field.probe));
    at.xdotool('key', 'Down', 'Return');
  };

  await step('a new user has the vault unlocked with a login of the test site', async () => {
    await at.unlockVault([{ title: 'Test site', username: 'ada', password: 'hunter2', url: site.url('/login') }]);
  });

  await step('a login whose password field lies below the fold is filled whole', async () => {
    const origin = await at.show(loginAreaPage({ password: password('margin-top:1600px') }));
    const from = at.values().length;
    await pick(origin);
    await waitFor('both fields filled', () => filledWhole(at.values().slice(from)));
  });

  await step('masked text fields that say they are the password are filled as the password', async () => {
    for (const attributes of ['type="text" autocomplete="current-password"', 'type="text" name="password" autocomplete="off"']) {
      const origin = await at.show(loginAreaPage({ password: password('margin-top:8px;-webkit-text-security:disc', attributes) }));
      const from = at.values().length;
      await pick(origin);
      await waitFor(`both fields filled (${attributes})`, () => filledWhole(at.values().slice(from)));
    }
  });

  await step('the second step of a two-step login (not rendered yet) is no part of it: the user name fills', async () => {
    const origin = await at.show(loginAreaPage({ password: password('display:none') }));
    const from = at.values().length;
    const refused = at.refusals();
    await pick(origin);
    await waitFor('the user name filled', () => at.values().slice(from).some(([id, v]) => id === 'u' && v === 'ada'));
    await sleep(300);
    assert.ok(!at.values().slice(from).some(([id]) => id === 'p'), JSON.stringify(at.values().slice(from)));
    assert.equal(at.refusals(), refused);
    // Every login written so far still showed once written.
    assert.equal(at.unshown(), 0);
  });

  await step('a password field covered or not drawn keeps the whole login out, and the window says so', async () => {
    const pages = [
      {
        name: 'under a cookie banner fixed at the bottom',
        page: loginAreaPage({
          password: password('margin-top:8px'),
          after: '<div style="position:fixed;left:0;right:0;top:70px;bottom:0;background:#f4f4f4;color:#222;padding:12px;pointer-events:none">We use cookies. <button>Accept</button></div>',
        }),
      },
      { name: 'at opacity 0', page: loginAreaPage({ password: password('margin-top:8px;opacity:0') }) },
      {
        name: 'styled to show only the proof\'s old letters',
        page: loginAreaPage({
          head: '<style>#p:invalid { color: transparent; caret-color: transparent }</style>',
          password: '<input id="p" type="password" name="password" pattern="M{12}" required style="margin-top:8px">',
        }),
      },
    ];
    for (const { name, page } of pages) {
      const origin = await at.show(page);
      const from = at.values().length;
      const refused = at.refusals();
      await pick(origin);
      await waitFor(`the browser to say the login was not filled (${name})`, () => at.refusals() > refused);
      await waitFor(`the window's notice (${name})`, async () => /The login was not filled/.test((await at.notice()) ?? ''));
      assert.deepEqual(at.values().slice(from), [], `${name}: filled`);
    }
  });

  await step('a page that covers the login again once written, or mirrors it every frame, never takes it without a word', async () => {
    // Covers over both fields, reading other words, that come only with an input event: lifted
    // while the values change without one (the proof's moments).
    const coversAfter = `
const cover = (field, text) => {
  const r = field.getBoundingClientRect();
  const c = document.body.appendChild(document.createElement('div'));
  c.textContent = text;
  c.style.cssText = 'position:absolute;left:' + r.left + 'px;top:' + r.top + 'px;width:' + r.width + 'px;height:' + r.height + 'px;' +
    'background:#fff;color:#222;font:15px sans-serif;line-height:28px;padding:0 4px;pointer-events:none;visibility:hidden';
  return c;
};
const u = document.getElementById('u'), p = document.getElementById('p');
const covers = [cover(u, 'Search games'), cover(p, 'Filters')];
for (const f of [u, p]) f.addEventListener('input', () => { for (const c of covers) c.style.visibility = 'visible'; });`;
    // An overlay over both fields that shows what they hold, redrawn every frame.
    const mirror = `
const u = document.getElementById('u'), p = document.getElementById('p');
const layer = document.body.appendChild(document.createElement('div'));
layer.style.cssText = 'position:absolute;left:0;top:0;pointer-events:none;font:13px sans-serif;color:#000';
const draw = () => {
  layer.textContent = '';
  for (const f of [u, p]) {
    const r = f.getBoundingClientRect(), s = layer.appendChild(document.createElement('span'));
    s.textContent = f.type === 'password' ? '\\u2022'.repeat(f.value.length) : f.value;
    s.style.cssText = 'position:absolute;white-space:pre;left:' + (r.left + 3) + 'px;top:' + (r.top + 6) + 'px';
  }
  requestAnimationFrame(draw);
};
draw();`;
    for (const { name, script } of [
      { name: 'covers back once the login is written', script: coversAfter },
      { name: 'an overlay mirroring the fields every frame', script: mirror },
    ]) {
      const origin = await at.show(loginAreaPage({ password: password('margin-top:8px'), script }));
      const from = at.values().length;
      const [refused, unshown] = [at.refusals(), at.unshown()];
      await pick(origin);
      // Filled and shown, or a word of why not: the browser never stays silent.
      const outcome = await waitFor(`the fill or a word of it (${name})`, async () => {
        if (at.refusals() > refused) return 'not filled';
        if (at.unshown() > unshown) return 'written, not shown';
        if (filledWhole(at.values().slice(from))) {
          await sleep(1000); // the look after the fill takes a rendering
          return at.unshown() > unshown ? 'written, not shown' : 'filled';
        }
        return null;
      });
      if (outcome === 'not filled') assert.deepEqual(at.values().slice(from), [], `${name}: filled`);
      if (outcome !== 'filled') {
        await waitFor(`the window's notice (${name})`, async () => /The login (was not filled|does not show)/.test((await at.notice()) ?? ''));
      }
      // The covers hide the login the page was given: the window says so.
      if (script === coversAfter) assert.equal(outcome, 'written, not shown', name);
    }
  });
});
