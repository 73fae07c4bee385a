// Login pages in the styles sites use get the chooser at a click and the whole login, in the
// real program: how a field is drawn (its border, ground, underline, tint, shadow, label) is not
// judged; the browser fills once it has seen text written into the fields show there. Ordinary
// pages (filters, a tint, a modal dialog, outlined and filled fields, a faded-in card, a web
// component's field, a zoomed page), the looks of today's login pages (pills, icons, fields
// marked invalid, bare underlines, translucent fields over a photograph or gradient, a frosted
// card) and the fields the earlier judge missed (dark-grey fields on a dark page, filled fields
// with a tinted ground and no border, a kit's filled field with a floating label, a 1-px ring or
// an inset shadow as the only outline, borderless white fields on a tinted card, placeholders
// that move up into labels, a white field whose border is barely there) all fill, user name and
// password together. The user's clicks and keys are the display's real pointer and keyboard.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { loginBrowser, loginFormPage, sightPage } from '../lib/login_pages.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

journey('login fields of every look get the chooser and the whole login', async ({ step, track, cleanup }) => {
  const at = await loginBrowser({ track, cleanup });
  const { browser, site } = at;
  const results = [];
  const filledP = (values) => values.some(([id, v]) => id === 'p' && v === 'hunter2');
  const whole = (values) => filledP(values) && values.some(([id, v]) => id === 'u' && v === 'ada');

  await step('a new user has the vault unlocked with a login of the test site', async () => {
    await at.unlockVault([{ title: 'Test site', username: 'ada', password: 'hunter2', url: site.url('/login') }]);
  });

  await step('ordinary login pages get the chooser at a click and the fill', async () => {
    const card = (style, inner) => `<div style="position:absolute;left:8px;top:8px;width:272px;height:56px;background:#fff;border-radius:8px;${style}">${inner}</div>`;
    const inCard = '<input id="p" type="password" style="position:absolute;left:16px;top:16px;width:240px;height:28px;border:1px solid #767676;background:#fff">';
    const bare = 'position:absolute;left:16px;top:14px;width:240px;height:28px;border:0;padding:0;background:transparent;color:#fff;outline:none';
    const pages = [
      { name: 'a card with a drop shadow', page: sightPage({ body: card('filter:drop-shadow(0 4px 8px rgba(0,0,0,.6))', inCard) }) },
      {
        name: 'a page in grey',
        page: sightPage({ head: '<style>html { filter: grayscale(1) }</style>', body: '<input id="p" class="f" type="password" style="border:2px solid #1a73e8;background:#e8f0fe">' }),
      },
      {
        name: 'a faint tint over the whole page',
        page: sightPage({ body: '<input id="p" class="f" type="password"><div style="position:fixed;inset:0;background:rgba(0,0,0,0.03);pointer-events:none"></div>' }),
      },
      {
        name: 'a modal dialog',
        page: sightPage({
          body: `<dialog id="d" style="position:fixed;inset:0 auto auto 0;margin:0;padding:0;width:300px;height:80px;max-width:none;max-height:none;border:0;background:#202020">
<input id="p" class="f" type="password"></dialog><script>document.getElementById('d').showModal();</script>`,
        }),
      },
      {
        name: 'an outlined field with its label on the outline',
        page: sightPage({
          body: `<label style="position:absolute;left:8px;top:10px;width:272px;height:56px">
<span style="position:absolute;inset:0;border:1px solid rgba(255,255,255,.5);border-radius:4px"></span>
<span style="position:absolute;left:12px;top:-8px;padding:0 4px;background:#202020;font:12px sans-serif;color:#aaa">Password</span>
<input id="p" type="password" style="${bare}"></label>`,
        }),
      },
      {
        name: 'a filled field with a line below',
        page: sightPage({
          body: `<label style="position:absolute;left:8px;top:10px;width:272px;height:56px;background:rgba(255,255,255,.09);border-radius:4px 4px 0 0;border-bottom:1px solid rgba(255,255,255,.6)">
<input id="p" type="password" style="${bare}"></label>`,
        }),
      },
      {
        name: 'a card that faded in',
        page: sightPage({
          head: '<style>@keyframes in { from { opacity: 0; transform: translateY(8px) } to { opacity: 1; transform: none } }</style>',
          body: card('animation:in .4s ease-out both', inCard),
        }),
      },
      {
        name: "a web component's open shadow root",
        page: sightPage({
          body: `<login-box></login-box><script>customElements.define('login-box', class extends HTMLElement {
  constructor() { super(); this.attachShadow({ mode: 'open' }).innerHTML = '<input id="p" type="password" style="position:absolute;left:24px;top:24px;width:240px;height:28px;border:1px solid #767676;background:#fff">'; }
});</script>`,
        }),
      },
    ];
    for (const { name, page } of pages) {
      const origin = await at.show(page);
      await at.fillsByChooser(name, origin, 'click', at.fieldAt(origin), filledP);
      results.push(`${name}: filled`);
    }

    // The page zoomed out to about half and in to about twice its size.
    for (const [direction, steps] of [['out', 7], ['in', 7]]) {
      const origin = await at.show(sightPage({ body: '<input id="p" class="f" type="password">' }));
      const sizes = at.notes('size').length;
      let zoom = 1;
      for (let i = 0; i < steps; i++) zoom = await browser.invoke('zoom_window', { direction });
      await waitFor('the page to take its zoom', () => at.notes('size').length > sizes && Number(at.notes('size').at(-1)[0]) !== 0);
      await at.fillsByChooser(`the page at ${Math.round(zoom * 100)}%`, origin, 'click', at.fieldAt(origin, zoom), filledP);
      results.push(`the page at ${Math.round(zoom * 100)}%: filled`);
      const back = at.notes('size').length;
      await browser.invoke('zoom_window', { direction: 'reset' });
      await waitFor('the page back at 100%', () => at.notes('size').length > back);
    }
  });

  await step('fields of every look fill: pills, icons, invalid marks, underlines, translucent and frosted fields', async () => {
    const svg = (inner) => `url('data:image/svg+xml,${encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">${inner}</svg>`)}')`;
    const lock = svg('<rect x="3" y="7" width="10" height="8" rx="1" fill="#6b7280"/><path d="M5 7V5a3 3 0 0 1 6 0v2" fill="none" stroke="#6b7280" stroke-width="1.6"/>');
    const warning = svg('<circle cx="8" cy="8" r="7.5" fill="#dc3545"/><rect x="7" y="3.5" width="2" height="6" fill="#fff"/><rect x="7" y="11" width="2" height="2" fill="#fff"/>');
    // A full-page photograph (fractal noise in blue-grey tones) and a full-page gradient.
    const photo = `url('data:image/svg+xml,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600"><filter id="n"><feTurbulence type="fractalNoise" baseFrequency="0.015" numOctaves="4" seed="7"/><feColorMatrix values="0.7 0 0 0 0.1  0 0.6 0 0 0.2  0 0 0.6 0 0.3  0 0 0 0 1"/></filter><rect width="800" height="600" filter="url(#n)"/></svg>')}') 0 0 / cover`;
    const ground = (background) => `<style>html, body { min-height: 100% } body { background: ${background} }</style>`;
    const white = ground('#fff');
    const glass = 'background:rgba(255,255,255,.15);border:1px solid #fff;color:#fff';
    const card = (style, inner) => `<div style="position:absolute;left:8px;top:8px;width:272px;height:56px;border-radius:12px;${style}">${inner}</div>`;
    const inCard = (style) => `<input id="p" type="password" style="position:absolute;left:16px;top:16px;width:240px;height:28px;${style}">`;
    const styles = [
      { name: 'a pill with a light grey border', page: sightPage({ head: white, body: '<input id="p" class="f" type="password" style="outline:none;height:44px;border-radius:9999px;border-color:#d0d0d0;padding:0 18px">' }) },
      {
        name: 'a lock drawn as its own background at its left',
        page: sightPage({ head: white, body: `<input id="p" class="f" type="password" style="border-color:#c4c4c4;padding-left:32px;background:#fff ${lock} no-repeat 9px center">` }),
      },
      {
        name: 'marked invalid, with a red border, a warning sign and its text',
        page: sightPage({
          head: white,
          body: `<input id="p" class="f" type="password" value="wrong" style="border-color:#dc3545;padding-right:32px;background:#fff ${warning} no-repeat right 8px center">`,
        }),
      },
      {
        name: 'only an underline',
        page: sightPage({ head: white, body: '<input id="p" class="f" type="password" placeholder="Password" style="outline:none;border:0;border-bottom:1px solid rgba(0,0,0,.42);background:transparent">' }),
      },
      {
        name: 'a bare input over the underline its wrapper draws with ::before',
        page: sightPage({
          head: `${white}<style>.u { position: absolute; left: 24px; top: 16px; width: 240px; height: 44px }
.u::before { content: ''; position: absolute; left: 0; right: 0; bottom: 0; border-bottom: 1px solid rgba(0,0,0,.42); pointer-events: none }</style>`,
          body: '<div class="u"><input id="p" type="password" placeholder="Password" style="position:absolute;left:0;top:8px;width:240px;height:28px;border:0;padding:0;background:transparent;outline:none"></div>',
        }),
      },
      { name: 'translucent with a white border over a full-page photograph', page: sightPage({ head: ground(`#456 ${photo}`), body: `<input id="p" class="f" type="password" style="${glass}">` }) },
      {
        name: 'translucent with a white border over a full-page gradient',
        page: sightPage({ head: ground('linear-gradient(135deg, #1e3c72, #2a5298 40%, #e96443)'), body: `<input id="p" class="f" type="password" style="${glass}">` }),
      },
      {
        name: 'on a frosted-glass card over a photograph',
        page: sightPage({
          head: ground(`#456 ${photo}`),
          body: card(
            'background:rgba(255,255,255,.2);-webkit-backdrop-filter:blur(12px);backdrop-filter:blur(12px)',
            inCard('background:rgba(255,255,255,.3);border:1px solid rgba(255,255,255,.6);border-radius:6px;color:#fff'),
          ),
        }),
      },
    ];
    for (const { name, page } of styles) {
      const origin = await at.show(page);
      await at.fillsByChooser(name, origin, 'click', at.fieldAt(origin), filledP);
      results.push(`${name}: filled`);
    }
  });

  await step('the whole login fills in the field styles of today\'s sites, at the user name field the user clicked', async () => {
    const page = (background) => `<style>html, body { min-height: 100% } body { background: ${background} }</style>`;
    // A kit's filled field: a tinted ground, a line below, a label inside it that floats up once
    // the field has the focus or text.
    const floating = `<style>
.w { position: absolute; left: 24px; width: 240px; height: 28px }
.w .f { left: 0; top: 0; width: 240px; height: 28px; padding: 10px 12px 0; font: 13px sans-serif }
.w label { position: absolute; left: 12px; top: 7px; font: 13px sans-serif; color: #5f6368; pointer-events: none; transition: all .15s }
.w .f:focus + label, .w .f:not(:placeholder-shown) + label { top: 1px; font-size: 9px; color: #1a73e8 }
</style>`;
    const floatingForm = (style, ground) => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title>
<style>* { box-sizing: border-box; } body { margin: 0; background: ${ground} }</style>${floating}
<style>.f { ${style} }</style></head><body><form id="f" method="post" action="/signed-in">
<div class="w" style="top:24px"><input id="u" class="f" name="username" placeholder=" "><label for="u">Email</label></div>
<div class="w" style="top:84px"><input id="p" class="f" type="password" name="password" placeholder=" "><label for="p">Password</label></div></form>
<script>
let sent = Promise.resolve();
const note = (...parts) => { sent = sent.then(() => fetch('/note/' + parts.map(encodeURIComponent).join('/'), { cache: 'no-store' })).catch(() => {}); };
addEventListener('mousemove', (e) => note('at', e.screenX - e.clientX, e.screenY - e.clientY), { once: true });
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('input', (e) => note('value', id, e.target.value));
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('focus', () => note('focus', id));
</script></body></html>`;
    const styles = [
      {
        name: 'dark-grey fields a few percent lighter than a dark page, a light placeholder, no border',
        page: loginFormPage({ head: `${page('#202124')}<style>.f::placeholder { color: #9aa0a6 }</style>`, style: 'background:#292a2d;color:#e8eaed;border:0;outline:none;padding:0 12px' }),
      },
      {
        name: 'filled fields: a light tinted ground (#f5f7fa) on white and no border',
        page: loginFormPage({ head: page('#fff'), style: 'background:#f5f7fa;color:#1f2328;border:0;outline:none;border-radius:6px;padding:0 12px' }),
      },
      {
        name: "a kit's filled field: a tinted ground, a line below and a floating label",
        page: floatingForm('background:#f1f3f4;color:#202124;border:0;border-bottom:1px solid rgba(0,0,0,.42);outline:none;border-radius:4px 4px 0 0', '#fff'),
      },
      {
        name: 'placeholders that move up into labels, on an outlined field',
        page: floatingForm('background:#fff;color:#202124;border:1px solid #dadce0;outline:none;border-radius:4px', '#fff'),
      },
      {
        name: "its only outline a 1-px ring of box-shadow (the utility kits' default)",
        page: loginFormPage({ head: page('#fff'), style: 'background:#fff;color:#111827;border:0;outline:none;border-radius:6px;box-shadow:0 0 0 1px #d1d5db;padding:0 12px' }),
      },
      {
        name: 'its only outline an inset shadow',
        page: loginFormPage({ head: page('#fff'), style: 'background:#fff;color:#111;border:0;outline:none;box-shadow:inset 0 1px 3px rgba(0,0,0,.35);padding:0 12px' }),
      },
      {
        name: 'borderless white fields on a card over a tinted ground',
        page: loginFormPage({ head: page('#e8eef6'), around: 'background:#f8fafc;border-radius:12px', style: 'background:#fff;color:#0f172a;border:0;outline:none;padding:0 12px' }),
      },
      {
        name: 'a white field on a white card, its only mark a border of #f2f2f2',
        page: loginFormPage({ head: page('#fff'), style: 'background:#fff;color:#000;border:1px solid #f2f2f2;outline:none' }),
      },
      {
        name: 'translucent fields on a dark page',
        page: loginFormPage({ head: page('#0b1220'), style: 'background:rgba(255,255,255,.06);color:#f8fafc;border:1px solid rgba(255,255,255,.12);outline:none;padding:0 12px' }),
      },
    ];
    for (const { name, page: html } of styles) {
      const origin = await at.show(html);
      const got = await at.fillsByChooser(name, origin, 'click', at.fieldAt(origin), whole, 'u');
      // The user name the user clicked is filled, and so is the password: nothing else.
      assert.deepEqual([...new Set(got.map(([id, v]) => `${id}=${v}`))].sort(), ['p=hunter2', 'u=ada'], name);
      results.push(`${name}: both filled`);
    }
    console.log(results.join('\n'));
  });

  await step("every login filled still showed once written, and no password reached the browser's output", async () => {
    // The look after each fill takes a rendering: the last one's verdict is in by now.
    await sleep(1000);
    assert.equal(at.unshown(), 0, 'a login of an ordinary look was said not to show');
    assert.ok(!browser.log.has('hunter2'));
  });
}, { timeout: 900000 });
