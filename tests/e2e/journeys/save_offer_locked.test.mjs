// The save offer with the vault locked: "Save" says so, and the offer unlocks the vault and
// saves. The user submits with the display's real pointer; the vault is the loopback backend's
// (lib/save_offer.mjs).
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { press } from '../lib/moves.mjs';
import { formPage, noPasswordInOutput, startWithVault } from '../lib/save_offer.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('the save offer unlocks a locked vault to save', async ({ step, track, cleanup }) => {
  const { site, browser, offers, open, clickSubmit, offerOnScreen, offerGone, items } =
    await startWithVault({ step, track, cleanup });

  await step('with the vault locked "Save" says so, and the offer unlocks the vault and saves', async () => {
    await browser.invoke('vault_lock');
    const before = items().length;
    site.setPage('/locked', formPage('hopper', 'cobol'));
    await open('/locked');
    await clickSubmit('hopper');
    await waitFor('the offer for hopper', async () => (await offers()).at(-1)?.username === 'hopper');
    await offerOnScreen();
    await press(browser, '.password-save-offer button', 'Save');
    await waitFor('the offer to say why', () =>
      browser.session.execute(
        "return document.querySelector('.password-save-offer-error')?.textContent === 'Unlock your vault to save this password.';",
      ),
    );
    await press(browser, '.password-save-offer button', 'Unlock and save');
    await waitFor('the login in the backend', () => items().length === before + 1);
    await offerGone();
    assert.equal((await browser.invoke('vault_snapshot')).status, 'unlocked');
  });

  await noPasswordInOutput(step, browser, ['cobol']);
}, { timeout: 600000 });
