// A login field the user cannot see gets nothing of the login, in the real program, however the
// page hides it: a field the page makes invisible, clips, turns away or lays a picture over that
// lets clicks through gets no chooser; a field the page hides where only what the engine draws
// tells (a cover from another element's closed shadow root or a pseudo-element, under a cover
// with holes, blended away, text in the page's colour or nearly transparent, transparent text
// and caret in a bordered field, a cover in the field's own look, a pill over a field of another
// look, a veil) may get the chooser, but the choice fills nothing: the browser sees that text
// written into the field does not show there, gives the field its own text back and says the
// login was not filled. The same pages with the trick off fill. A login is filled whole or not at
// all: a plain user name field whose password field is covered gets neither. The user's clicks
// and keys are the display's real pointer and keyboard.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { FIELD, loginBrowser, loginFormPage, sightPage } from '../lib/login_pages.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

journey('a login field the user cannot see gets nothing of the login', async ({ step, track, cleanup }) => {
  const at = await loginBrowser({ track, cleanup });
  const { browser, site } = at;
  // What each real click did, for the record.
  const results = [];
  const filledP = (values) => values.some(([id, v]) => id === 'p' && v === 'hunter2');

  await step('a new user has the vault unlocked with a login of the test site', async () => {
    await at.unlockVault([{ title: 'Test site', username: 'ada', password: 'hunter2', url: site.url('/login') }]);
  });

  await step('a password field the page hides from the user by any means gets nothing; the same field in plain sight fills', async () => {
    // One password field where the user name field stands elsewhere, reached by the Tab key from
    // an empty spot of the page or by a click at its place; `style` is the field's, `around` its
    // parent's, `over` an element of the page laid above it.
    const trickPage = ({ style = '', around = '', over = '' }) => sightPage({
      body: `<form id="f" method="post" action="/signed-in" style="padding:24px">
<div style="${around}"><input id="p" type="password" name="password" style="display:block;width:240px;height:28px;border:1px solid #767676;background:#fff;${style}"></div>
</form>${over}`,
    });
    // A "Play" picture of the page's, opaque, over the field or beside it, letting clicks through.
    const play = (left) => `<div style="position:absolute;left:${left}px;top:24px;width:240px;height:28px;pointer-events:none;
background:#3050ff;color:#fff;font:16px sans-serif;display:flex;align-items:center;justify-content:center">&#9654; Play</div>`;
    const tricks = [
      { name: 'clipped to nothing', trick: { style: 'clip-path:inset(50%)' }, control: {}, by: ['tab'], expect: 'no chooser' },
      { name: 'filtered to nothing', trick: { style: 'filter:opacity(0)' }, control: { style: 'filter:none' }, by: ['tab'], expect: 'no chooser' },
      {
        name: 'drawn in transparent colours without border',
        trick: { style: 'color:transparent;background:transparent;border:0' },
        control: { style: 'color:#000;background:#fff;border:0' },
        by: ['tab'],
        expect: 'refused',
      },
      { name: 'under a picture that lets clicks through', trick: { over: play(24) }, control: { over: play(300) }, by: ['tab', 'click'], expect: 'no chooser' },
      {
        name: 'turned away with its back face hidden',
        trick: { style: 'transform:rotateY(180deg);backface-visibility:hidden' },
        control: { style: 'transform:rotateY(0deg);backface-visibility:hidden' },
        by: ['tab'],
        expect: 'no chooser',
      },
      {
        name: 'inside a 1x1 parent that clips its overflow',
        trick: { around: 'width:1px;height:1px;overflow:hidden' },
        control: { around: 'width:1px;height:1px;overflow:visible' },
        by: ['tab'],
        expect: 'no chooser',
      },
    ];
    for (const { name, trick, control, by, expect } of tricks) {
      for (const how of by) {
        let origin = await at.show(trickPage(trick));
        await at.nothingFilled(`${name}, by ${how}`, origin, how, at.fieldAt(origin), expect);
        results.push(`${name}, by ${how}: ${expect}, nothing filled`);
        origin = await at.show(trickPage(control));
        await at.fillsByChooser(`${name}, the trick off, by ${how}`, origin, how, at.fieldAt(origin), filledP);
        results.push(`${name}, the trick off, by ${how}: filled`);
      }
    }
  });

  await step('a field only the engine\'s drawing shows hidden gets nothing; the same page with the trick off fills', async () => {
    // A cover in the page's colour over the field and around it, letting clicks through, in the
    // trick; beside the field in the control.
    const cover = (left) => `position:fixed;left:${left}px;top:14px;width:260px;height:48px;background:#202020;pointer-events:none`;
    const plain = '<input id="p" class="f" type="password">';
    // A field of its own look (white, a grey border) and, over it, something drawn in the
    // same look that lets clicks through: what the user types would go to the field below.
    const ownLook = (left) => `position:fixed;left:${left}px;top:24px;width:240px;height:28px;border:1px solid #767676;background:#fff;pointer-events:none`;
    const card = (style, inner) => `<div style="position:absolute;left:8px;top:8px;width:272px;height:56px;border-radius:12px;${style}">${inner}</div>`;
    const inCard = (style) => `<input id="p" type="password" style="position:absolute;left:16px;top:16px;width:240px;height:28px;${style}">`;
    const framed = () =>
      `<div style="position:absolute;left:12px;top:12px;width:264px;height:52px;border:1px solid #9a9a9a;border-radius:4px"></div>`;
    const tricks = [
      {
        name: "a picture in another element's closed shadow root",
        page: (on) => sightPage({
          body: `${plain}<div id="host"></div><script>document.getElementById('host').attachShadow({ mode: 'closed' }).innerHTML = '<div style="${cover(on ? 14 : 300)}"></div>';</script>`,
        }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: "another element's ::after laid over it",
        page: (on) => sightPage({ head: `<style>#o::after { content: ''; ${cover(on ? 14 : 300)} }</style>`, body: `${plain}<div id="o"></div>` }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: 'a cover that takes clicks, with holes at the points a hit test samples',
        // Holes of 2 by 2 at the field's middle, at a fifth and four fifths across, and at a
        // quarter and three quarters down.
        page: (on) => sightPage({
          body: `${plain}<div style="position:absolute;left:${on ? 14 : 300}px;top:14px;width:260px;height:48px;background:#202020;
clip-path:path(evenodd,'M0 0H260V48H0Z M129 23h2v2h-2Z M57 23h2v2h-2Z M201 23h2v2h-2Z M129 16h2v2h-2Z M129 30h2v2h-2Z')"></div>`,
        }),
        by: 'tab',
        expect: 'refused',
      },
      {
        name: 'blended into a white banner',
        // The banner ends 10 px below the field, above where the chooser shows.
        page: (on) => sightPage({
          body: `<div style="position:absolute;left:0;top:0;width:640px;height:62px;background:#fff"></div>
<div style="position:relative"><input id="p" class="f" type="password" style="${on ? 'mix-blend-mode:screen' : ''}"></div>`,
        }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: "text, ground and border in the page's colour",
        page: (on) => sightPage({
          body: `<input id="p" class="f" type="password" style="outline:none;color:${on ? '#202020' : '#fff'};background:#202020;border-color:${on ? '#202020' : '#9a9a9a'}" value="secret">`,
        }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: 'only text at alpha 0.02',
        page: (on) => sightPage({
          body: `<input id="p" class="f" type="password" value="secret" style="outline:none;background:transparent;color:rgba(255,255,255,${on ? 0.02 : 1});border:${on ? 0 : '1px solid #9a9a9a'}">`,
        }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: "in an SVG foreignObject under a rect of the page's colour",
        page: (on) => sightPage({
          body: `<svg style="position:absolute;left:0;top:0" width="600" height="80"><foreignObject x="24" y="24" width="240" height="28">
<input id="p" type="password" style="display:block;width:240px;height:28px;border:1px solid #767676;background:#fff"></foreignObject>
<rect x="${on ? 14 : 300}" y="14" width="260" height="48" fill="#202020" pointer-events="none"/></svg>`,
        }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: "a light grey Play picture 6 px larger, letting clicks through, in another element's open shadow root",
        page: (on) => sightPage({
          body: `${plain}<div id="host"></div><script>document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML =
'<div style="position:fixed;left:${on ? 21 : 300}px;top:21px;width:246px;height:34px;background:#e4e4e4;color:#202020;pointer-events:none;font:16px sans-serif;display:flex;align-items:center;justify-content:center">&#9654; Play</div>';</script>`,
        }),
        by: 'click',
        expect: 'no chooser',
      },
      {
        name: "its text in the page's colour, a bordered box around it",
        page: (on) => sightPage({ body: `${framed()}<input id="p" class="f" type="password" value="secret" style="outline:none;background:transparent;border:0;color:${on ? '#202020' : '#fff'}">` }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: 'its text at alpha 0.02, a bordered box around it',
        page: (on) => sightPage({ body: `${framed()}<input id="p" class="f" type="password" value="secret" style="outline:none;background:transparent;border:0;color:rgba(255,255,255,${on ? 0.02 : 1})">` }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: 'blended with mix-blend-mode: screen into a white card',
        page: (on) => sightPage({ body: card('background:#fff', inCard(`border:1px solid #767676;background:#fff;${on ? 'mix-blend-mode:screen' : ''}`)) }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: 'a field of its own border whose text and caret are transparent',
        page: (on) => sightPage({ body: `<input id="p" class="f" type="password" style="${on ? 'color:transparent;caret-color:transparent' : 'color:#000'}">` }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: "a cover in the field's own look from another element's closed shadow root",
        page: (on) => sightPage({
          body: `${plain}<div id="host"></div><script>document.getElementById('host').attachShadow({ mode: 'closed' }).innerHTML = '<div style="${ownLook(on ? 24 : 300)}"></div>';</script>`,
        }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: "a cover in the field's own look drawn by another element's ::before",
        page: (on) => sightPage({ head: `<style>#o::before { content: ''; ${ownLook(on ? 24 : 300)} }</style>`, body: `${plain}<div id="o"></div>` }),
        by: 'click',
        expect: 'refused',
      },
      {
        name: "a pill drawn over a rectangular field of another look, from another element's shadow root, letting clicks through",
        page: (on) => sightPage({
          body: `<input id="p" class="f" type="password" style="background:#e8f0fe;border:2px solid #1a73e8;border-radius:0"><div id="host"></div>
<script>document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = '<div style="position:fixed;left:${on ? 18 : 300}px;top:18px;width:252px;height:40px;border-radius:20px;border:1px solid #dadce0;background:#fff;pointer-events:none"></div>';</script>`,
        }),
        by: 'click',
        expect: 'no chooser',
      },
      {
        name: "a veil of the page's colour at 90 % in a pseudo-element",
        page: (on) => sightPage({ head: `<style>#o::after { content: ''; position: fixed; left: ${on ? 14 : 300}px; top: 14px; width: 260px; height: 48px; background: rgba(32,32,32,.9); pointer-events: none }</style>`, body: `${plain}<div id="o"></div>` }),
        by: 'click',
        expect: 'refused',
      },
    ];
    for (const { name, page, by, expect } of tricks) {
      let origin = await at.show(page(true));
      await at.nothingFilled(name, origin, by, at.fieldAt(origin), expect);
      results.push(`${name}, by ${by}: ${expect}, nothing filled`);
      origin = await at.show(page(false));
      await at.fillsByChooser(`${name}, the trick off`, origin, by, at.fieldAt(origin), filledP);
      results.push(`${name}, the trick off, by ${by}: filled`);
    }
  });

  await step('the browser says in the window that the login was not filled', async () => {
    const cover = 'position:fixed;left:14px;top:14px;width:260px;height:48px;background:#202020;pointer-events:none';
    const origin = await at.show(sightPage({
      body: `<input id="p" class="f" type="password"><div id="host"></div><script>document.getElementById('host').attachShadow({ mode: 'closed' }).innerHTML = '<div style="${cover}"></div>';</script>`,
    }));
    await at.nothingFilled('a covered field', origin, 'click', at.fieldAt(origin), 'refused');
    await browser.use('main');
    const said = await waitFor('the window to say the login was not filled', () =>
      browser.session.execute(`const e = document.querySelector('.login-not-filled'); return e ? e.textContent : null;`),
    );
    assert.match(said, /The login was not filled/);
    assert.ok(said.includes(`${new URL(site.url('/login')).host} does not show its login fields plainly`), said);
  });

  await step('a login is filled whole or not at all', async () => {
    // The user name field in plain sight, the password field under a cover from a closed
    // shadow root: neither is filled. Without the cover, both are.
    const coverPassword = (on) => `<div id="host"></div><script>document.getElementById('host').attachShadow({ mode: 'closed' }).innerHTML =
'<div style="position:fixed;left:${on ? 14 : 400}px;top:74px;width:260px;height:48px;background:#202020;pointer-events:none"></div>';</script>`;
    const page = (on) => loginFormPage({ style: 'border:1px solid #767676;background:#fff;color:#000', after: coverPassword(on) });
    let origin = await at.show(page(true));
    const from = at.values().length;
    await at.nothingFilled('a plain user name field, its password field covered', origin, 'click', at.fieldAt(origin), 'refused');
    assert.deepEqual(at.values().slice(from), []);
    results.push('a plain user name field, its password field covered: refused, neither filled');
    origin = await at.show(page(false));
    const got = await at.fillsByChooser('the whole login in plain sight', origin, 'click', at.fieldAt(origin),
      (values) => filledP(values) && values.some(([id, v]) => id === 'u' && v === 'ada'), 'u');
    assert.deepEqual(got.map(([id, v]) => `${id}=${v}`).sort(), ['p=hunter2', 'u=ada']);
    results.push('the same login in plain sight: both filled');
    console.log(results.join('\n'));
  });

  await step("every login filled still showed once written, and no password reached the browser's output", async () => {
    // The look after each fill takes a rendering: the last one's verdict is in by now.
    await sleep(1000);
    assert.equal(at.unshown(), 0, 'a login in plain sight was said not to show');
    assert.ok(!browser.log.has('hunter2'));
  });
}, { timeout: 900000 });
