// Checking for updates from the settings page while the update server takes the connection and
// never answers: the card says the check failed once the time limit runs out, and the browser
// keeps running and answering its interface afterwards.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { journey } from '../lib/journey.mjs';
import { press } from '../lib/moves.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// Accepts every connection and never writes a byte.
async function silentServer() {
  const sockets = new Set();
  let accepted = 0;
  const server = createServer((socket) => {
    accepted += 1;
    sockets.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    accepted: () => accepted,
    close: () => {
      for (const socket of sockets) socket.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

journey('a check for updates against a server that never answers', async ({ step, track, cleanup }) => {
  const server = await silentServer();
  cleanup(() => server.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  // The browser's own 20-second limit stands: the check's answer then comes long after its call,
  // when the engine has let go of the script state it kept for the call while idle.
  const env = { TOVRELIN_UPDATE_BASE_URL: server.origin };
  let browser;

  const statusText = () =>
    browser.session.execute("return document.querySelector('.update-card [role=\"status\"]')?.textContent ?? null;");

  await step('the settings page shows the update card', async () => {
    browser = track(await Tovrelin.launch(profile, { env }));
    await browser.use('main');
    await browser.ready();
    const tab = (await browser.tabs()).find((t) => t.active);
    await browser.invoke('navigate_tab', { tabId: tab.id, url: 'tovrelin://settings' });
    await waitFor('the update card', async () => (await browser.session.execute(
      "return [...document.querySelectorAll('.update-card button')].some((b) => b.textContent.includes('Check for updates'));",
    )));
  });

  await step('a click on "Check for updates" waits on the silent server, then reports the failure', async () => {
    await press(browser, '.update-card button', 'Check for updates');
    await waitFor('the server to hold the request', () => server.accepted() > 0);
    await waitFor('the card to say the check failed', async () => /could not read/.test((await statusText()) ?? ''), {
      timeout: 60000,
    });
  });

  await step('the browser keeps answering its interface after the failed check', async () => {
    for (let round = 0; round < 3; round += 1) {
      const state = await browser.invoke('get_update_state');
      assert.equal(state.checking, false);
      assert.equal(state.status.kind, 'failed');
      assert.equal(state.status.problem, 'unreachable');
      assert.ok(browser.running());
    }
    // A second check, answered as late as the first, ends as the first did.
    await browser.record('update-changed');
    const before = server.accepted();
    await press(browser, '.update-card button', 'Check for updates');
    await waitFor('the second check to reach the server', () => server.accepted() > before);
    await waitFor('the second check to end', async () => (await browser.events('update-changed')).length > 0, {
      timeout: 60000,
    });
    assert.ok(browser.running());
    const state = await browser.invoke('get_update_state');
    assert.equal(state.status.kind, 'failed');
  });
}, { timeout: 180000 });
