// The save offer for a login the vault holds: a new password for its user name is offered as an
// update, changes that login and is kept exactly as typed; the same user name on another port of
// the host is another login, offered as new and saved beside it. The user submits with the
// display's real pointer; the vault is the loopback backend's (lib/save_offer.mjs).
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { press } from '../lib/moves.mjs';
import { clickUntilSubmitted, formPage, noPasswordInOutput, startWithVault } from '../lib/save_offer.mjs';
import { TestSite } from '../lib/site.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('a new password updates the saved login; another port is another login', async ({ step, track, cleanup }) => {
  const { site, browser, offers, active, open, clickSubmit, offerOnScreen, offerGone, items } =
    await startWithVault({ step, track, cleanup });


  await step('a login for grace is saved', async () => {
    const before = items().length;
    await browser.invoke('vault_add_item', { title: 'Sign in', username: 'grace', password: 'correct horse', url: site.url('/login') });
    await browser.invoke('vault_sync');
    assert.equal(items().length, before + 1);
  });

  await step('a new password for that user changes that login, kept exactly as typed', async () => {
    const before = items().length;
    const row = items().at(-1);
    const seen = (await offers()).length;
    site.setPage('/changed', formPage('grace', ' new horse '));
    await open('/changed');
    await clickSubmit('grace');
    const offer = await waitFor('the offer of the new password', async () => ((await offers()).length === seen + 1 ? (await offers()).at(-1) : null));
    assert.equal(offer.password, ' new horse ');
    assert.equal(offer.update, true);
    // The offer says it replaces the saved password.
    assert.match(await offerOnScreen(), /Update the saved password for grace\?/);
    await press(browser, '.password-save-offer button', 'Save');
    await offerGone();
    assert.equal(items().length, before, 'a second login was added');
    assert.equal(items().at(-1).id, row.id);
    assert.equal(items().at(-1).revision, 2);
    const logins = (await browser.invoke('vault_matches', { host: site.host })).filter((i) => i.username === 'grace');
    assert.equal(logins.length, 1, JSON.stringify(logins));
    assert.equal(await browser.invoke('vault_reveal', { itemId: row.id, field: 'password' }), ' new horse ');
  });

  await step('a submit on another port of the host is another login: offered as new, saved beside it', async () => {
    const other = await TestSite.start();
    cleanup(() => other.close());
    const row = items().find((r) => r.revision === 2);
    const before = items().length;
    const seen = (await offers()).length;
    other.setPage('/login', formPage('grace', 'port horse'));
    await browser.invoke('create_tab', { url: other.url('/login') });
    await waitFor('the other port\'s page', async () => {
      const tab = await active();
      return tab?.url === other.url('/login') && !tab.loading;
    });
    const sent = () => other.requests.filter((path) => path === '/note/submit/grace').length;
    await clickUntilSubmitted(browser, 'the user\'s click to submit there', () => sent() > 0);
    const offer = await waitFor('the offer there', async () => ((await offers()).length === seen + 1 ? (await offers()).at(-1) : null));
    assert.equal(offer.update, false);
    assert.equal(offer.url, other.url('/login'));
    assert.match(await offerOnScreen(), /Save password\?/);
    await press(browser, '.password-save-offer button', 'Save');
    await offerGone();
    assert.equal(items().length, before + 1);
    const kept = items().find((r) => r.id === row.id);
    assert.equal(kept.revision, 2);
    assert.equal(await browser.invoke('vault_reveal', { itemId: row.id, field: 'password' }), ' new horse ');
  });

  await noPasswordInOutput(step, browser, ['correct horse', 'correct+horse', 'new horse', 'port horse']);
}, { timeout: 600000 });
