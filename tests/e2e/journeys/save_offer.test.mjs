// The save offer in the real program, driven by what a page can do on its own and by the user's
// own clicks (the display's real pointer): a submit the page dispatches itself or asks for from a
// timer raises no offer, the user's click on the form's button does; a login saved from the offer
// is not offered again. The vault is the loopback backend's (lib/save_offer.mjs).
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { press } from '../lib/moves.mjs';
import { formPage, noPasswordInOutput, startWithVault } from '../lib/save_offer.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

journey('the save offer follows the user, not the page', async ({ step, track, cleanup }) => {
  const { site, browser, notes, submitted, offers, open, clickSubmit, offerOnScreen, offerGone, items } =
    await startWithVault({ step, track, cleanup });

  await step('a submit the page makes on its own raises no offer; the user\'s click does', async () => {
    site.setPage(
      '/login',
      formPage('robot', 'pw-robot', `
// A submit event of the page's own, and a requested submit from a timer with nobody there;
// then the values the user sends.
form.dispatchEvent(new Event('submit', { cancelable: true }));
setTimeout(() => { form.requestSubmit(); fill('grace', 'correct horse'); note('ready'); }, 300);
// Right behind the user's click, from a timer: the values are the page's, the click handled.
addEventListener('click', () => setTimeout(() => { fill('late', 'pw-late'); form.requestSubmit(); }, 0), true);`),
    );
    await open('/login');
    await waitFor('the page\'s own submits', () => submitted().filter((u) => u === 'robot').length >= 2 && notes('ready').length > 0);
    await clickSubmit('grace');
    await waitFor('the timer\'s submit after the click', () => submitted().includes('late'));
    const offer = await waitFor('the offer', async () => (await offers()).at(-1));
    assert.deepEqual(offer, { title: 'Sign in', username: 'grace', password: 'correct horse', url: site.url('/login'), update: false });
    await sleep(800); // what the page alone sent has had its time to arrive
    assert.deepEqual((await offers()).map((o) => o.username), ['grace']);
  });

  await step('"Save" stores the login, and the same login is not offered again', async () => {
    await offerOnScreen();
    const before = items().length;
    await press(browser, '.password-save-offer button', 'Save');
    await waitFor('the login in the backend', () => items().length === before + 1);
    await offerGone();
    site.setPage('/again', formPage('grace', 'correct horse'));
    await open('/again');
    await clickSubmit('grace');
    await sleep(800);
    assert.equal((await offers()).length, 1, 'the saved login was offered again');
  });

  await noPasswordInOutput(step, browser, ['correct horse', 'correct+horse', 'pw-robot', 'pw-late']);
}, { timeout: 600000 });
