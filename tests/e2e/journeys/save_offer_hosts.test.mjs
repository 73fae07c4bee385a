// The save offer across the hosts of one site: a login of another host, chosen in the login
// chooser and signed in with, is not offered again, nor is the same login typed on a third host;
// a new password there is saved as a new login beside it. The user picks and submits with the
// display's real pointer and keys; the vault is the loopback backend's and the other hosts are
// served through a proxy of the test site's (lib/save_offer.mjs).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { journey } from '../lib/journey.mjs';
import { pointOnScreen, press } from '../lib/moves.mjs';
import { formPage, noPasswordInOutput, pointer, startWithVault } from '../lib/save_offer.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';
import { searchWindows } from '../lib/window_search.mjs';

// How long the login chooser takes no choice after it opens.
const CHOOSER_ARMING_MS = 500;

// The program's visible windows on the display, its open menus among them (a menu's window is
// the program's own too).
function programWindows(pid) {
  return searchWindows(['--onlyvisible', '--pid', pid]);
}

// Where the window `id` stands on the display; null once it has gone.
function geometry(id) {
  try {
    const shell = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const value = (key) => Number(new RegExp(`${key}=(-?\\d+)`).exec(shell)[1]);
    return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
  } catch {
    return null;
  }
}

journey('a login of another host of the site is not offered again', async ({ step, track, cleanup }) => {
  const { site, browser, notes, offers, active, clickSubmit, offerOnScreen, offerGone, items } =
    await startWithVault({ step, track, cleanup });

  await step('a login of another host of the site, chosen and signed in with, is not offered again; a new password there is a new login', async () => {
    // The login of mail.example.test is offered on every host of example.test.
    const rows = items().length;
    await browser.invoke('vault_add_item', { title: 'Mail', username: 'lin', password: 'mail-pw', url: 'http://mail.example.test/login' });
    await browser.invoke('vault_sync');
    assert.equal(items().length, rows + 1);
    const mail = items().at(-1);
    const seenOffers = (await offers()).length;
    const script = `
addEventListener('mousemove', (e) => note('at', e.screenX - e.clientX, e.screenY - e.clientY), { once: true });
document.getElementById('p').addEventListener('input', (e) => note('filled', e.target.value));`;
    const openAt = async (url) => {
      await browser.invoke('create_tab', { url });
      await waitFor(`${url} to show`, async () => {
        const tab = await active();
        return tab?.url === url && !tab.loading && tab.title === 'Sign in';
      });
    };
    // The user picks the login in the chooser at the user name field, and signs in.
    site.setPage('/login', formPage('', '', script));
    await openAt('http://example.test/login');
    const frame = await pointOnScreen(browser, 'main', '.content-frame');
    const before = notes('at').length;
    let attempt = 0;
    const origin = await waitFor('the page to tell where it stands', async () => {
      pointer('mousemove', frame.x + (attempt++ % 2) * 9, frame.y);
      await sleep(100);
      const at = notes('at');
      return at.length > before ? { x: Number(at.at(-1)[0]), y: Number(at.at(-1)[1]) } : null;
    });
    const filled = notes('filled').length;
    // The chooser is a window of the browser's own on the display, below the field; it takes no
    // choice for a moment after it opens (a click or key made as it appears was not meant for
    // it), so the user picks the login once it has been up past that time.
    const shown = programWindows(browser.pid);
    pointer('mousemove', '--sync', origin.x + 60, origin.y + 12, 'click', 1);
    const seen = await waitFor('the chooser at the user name field', () => {
      const chooser = programWindows(browser.pid)
        .filter((id) => !shown.includes(id))
        .map(geometry)
        .find((box) => box && box.width > 40 && box.x >= origin.x - 8 && box.y >= origin.y + 10);
      return chooser ? performance.now() : null;
    });
    await sleep(seen + CHOOSER_ARMING_MS + 100 - performance.now());
    pointer('key', 'Down', 'Return');
    await waitFor('the chooser\'s login in the field', () => notes('filled').slice(filled).some(([v]) => v === 'mail-pw'));
    await clickSubmit('lin');
    await sleep(800);
    assert.equal((await offers()).length, seenOffers, 'the login the chooser offered was offered for saving');
    // The same login typed on a third host of the site: saved already.
    site.setPage('/login', formPage('lin', 'mail-pw'));
    await openAt('http://accounts.example.test/login');
    await clickSubmit('lin');
    await sleep(800);
    assert.equal((await offers()).length, seenOffers, 'the login of another host was offered for saving');
    assert.equal(items().length, rows + 1);

    // Another password there changes no login of another host: it is offered as a new login.
    site.setPage('/login', formPage('lin', 'shop-pw'));
    await openAt('http://example.test/login');
    await clickSubmit('lin');
    const offer = await waitFor('the offer of the new password', async () =>
      (await offers()).length > seenOffers ? (await offers()).at(-1) : null,
    );
    assert.equal(offer.update, false);
    assert.equal(offer.url, 'http://example.test/login');
    assert.match(await offerOnScreen(), /Save password\?/);
    await press(browser, '.password-save-offer button', 'Save');
    await offerGone();
    assert.equal(items().length, rows + 2);
    assert.equal(items().find((r) => r.id === mail.id).revision, mail.revision);
    assert.equal(await browser.invoke('vault_reveal', { itemId: mail.id, field: 'password' }), 'mail-pw');
  });

  await noPasswordInOutput(step, browser, ['mail-pw', 'shop-pw']);
}, { timeout: 600000 });
