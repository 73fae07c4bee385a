// Which login the chooser fills, in the real program: it opens with no login highlighted, so the
// user's Down comes to the first login and Return fills it; Down k times and Return fill the k-th
// of five logins of the site, its user name and its own password; Up from none comes to the
// last; Return with none highlighted is the page's own key, and fills nothing; in a private
// window the first login fills with a click, Down and Return pressed at once, every time. The user's clicks and keys are the display's real pointer and keyboard.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { loginAreaPage, loginBrowser } from '../lib/login_pages.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const PASSWORD = '<input id="p" type="password" name="password">';
// The site's five logins, as the chooser lists them (by their titles).
const LOGINS = ['ada', 'zed', 'root-ada', 'www-ada', 'deep'].map((username, i) => ({
  title: `Test site ${i + 1}`,
  username,
  password: `pw-${username}`,
}));

journey('the chooser fills the login the user chose', async ({ step, track, cleanup }) => {
  const at = await loginBrowser({ track, cleanup });
  const { browser, site } = at;
  const filledWith = (login) => (values) =>
    values.some(([id, v]) => id === 'u' && v === login.username) && values.some(([id, v]) => id === 'p' && v === login.password);

  // The user clicks into the user name field, sees the chooser and presses `keys` at once. (A
  // private window's chooser wears the dark look: it is known by the browser's word alone.)
  let dark = false;
  const choose = async (keys, filled) => {
    const origin = await at.show(loginAreaPage({ password: PASSWORD }));
    const field = at.fieldAt(origin);
    const from = at.values().length;
    const opened = at.choosersOpened();
    await at.reachField(origin, 'click', field, 'u');
    await waitFor('the chooser at the field', () => at.choosersOpened() > opened && (dark ? at.chooserUp() : at.shownAt(field.probe)));
    at.xdotool('key', ...keys);
    await waitFor(`the fill after ${keys.join(' ')}`, () => filled(at.values().slice(from)));
    const written = at.values().slice(from);
    assert.equal(written.filter(([id]) => id === 'u').length, 1, JSON.stringify(written));
    assert.equal(written.filter(([id]) => id === 'p').length, 1, JSON.stringify(written));
  };

  await step('a new user has the vault unlocked with five logins of the test site', async () => {
    await at.unlockVault(LOGINS.map((l) => ({ ...l, url: site.url('/login') })));
  });

  await step('Down k times and Return fill the k-th login, whole', async () => {
    for (let k = 1; k <= LOGINS.length; k++) {
      await choose([...Array(k).fill('Down'), 'Return'], filledWith(LOGINS[k - 1]));
    }
  });

  await step('Up from none comes to the last login', async () => {
    await choose(['Up', 'Return'], filledWith(LOGINS.at(-1)));
  });

  await step('Return with no login highlighted is the page\'s own key and fills nothing', async () => {
    const origin = await at.show(loginAreaPage({ password: PASSWORD }));
    const field = at.fieldAt(origin);
    const from = at.values().length;
    const keys = at.notes('key').length;
    const opened = at.choosersOpened();
    await at.reachField(origin, 'click', field, 'u');
    await waitFor('the chooser at the field', () => at.choosersOpened() > opened && at.shownAt(field.probe));
    at.xdotool('key', 'Return');
    await waitFor('the page to hear its Return', () => at.notes('key').slice(keys).some(([key]) => key === 'Enter'));
    await waitFor('the chooser to go', () => !at.chooserUp());
    // The field still takes the user's typing, and nothing of a login came.
    at.xdotool('type', 'grace');
    await waitFor('the typed name', () => at.values().slice(from).some(([id, v]) => id === 'u' && v === 'grace'));
    assert.ok(!at.values().slice(from).some(([id]) => id === 'p'), JSON.stringify(at.values().slice(from)));
  });

  await step('in a private window the first login fills with click, Down, Return at once, each time', async () => {
    const label = await browser.invoke('create_private_window');
    await browser.use(label);
    at.label = label;
    dark = true;
    const login = LOGINS[0];
    for (let round = 0; round < 3; round++) {
      await choose(['Down', 'Return'], filledWith(login));
    }
  });
});
