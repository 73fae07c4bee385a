// A window with more tabs than its strip shows, used with the real pointer: the active tab, also
// one just opened with "+", stays in sight; the wheel scrolls the strip; a narrow tab names its
// title on hover; icons keep their size.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { journey } from '../lib/journey.mjs';
import { passSetup, pointOnScreen } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const pointer = (...args) => execFileSync('xdotool', args.map(String));

// Whether the active tab lies wholly inside the strip's visible box.
const activeInSight = (browser) =>
  browser.session.execute(`const strip = document.querySelector('.tabs').getBoundingClientRect();
    const tab = document.querySelector('.tabs > .tab[aria-selected="true"]')?.getBoundingClientRect();
    return !!tab && tab.left >= strip.left - 0.5 && tab.right <= strip.right + 0.5;`);
const scrolled = (browser) => browser.session.execute("return document.querySelector('.tabs').scrollLeft;");

journey('a strip with many tabs', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;

  await step('with 30 tabs the strip overflows, and the active last tab is in sight', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    for (let i = 1; i <= 30; i++) await browser.invoke('create_tab', { url: site.pageUrl(`Page number ${i} with a long title`) });
    await waitFor('30 and more tabs in the strip', () => browser.session.execute("return document.querySelectorAll('.tabs > .tab').length >= 31;"));
    assert.equal(await browser.session.execute("const s = document.querySelector('.tabs'); return s.scrollWidth > s.clientWidth;"), true);
    await waitFor('the active tab in sight', () => activeInSight(browser));
  });

  await step('the wheel over the strip scrolls it, and activating the first tab brings it into sight', async () => {
    const at = await pointOnScreen(browser, browser.label, '.tabs');
    const before = await scrolled(browser);
    pointer('mousemove', '--sync', at.x, at.y);
    // Wheel up: towards the strip's start.
    for (let i = 0; i < 5; i++) pointer('click', 4);
    await waitFor('the strip to scroll back', async () => (await scrolled(browser)) < before);
    const tabs = await browser.tabs();
    await browser.invoke('activate_tab', { tabId: tabs[0].id });
    await waitFor('the first tab in sight', () => activeInSight(browser));
    assert.equal(await scrolled(browser), 0);
  });

  await step('a tab opened with "+" is in sight at the end of the strip', async () => {
    const count = (await browser.tabs()).length;
    const plus = await pointOnScreen(browser, browser.label, '.strip-button[aria-label="New tab"]');
    pointer('mousemove', '--sync', plus.x, plus.y, 'click', 1);
    await waitFor('the new tab', async () => (await browser.tabs()).length === count + 1);
    await waitFor('the new tab to be active', async () => (await browser.tabs()).at(-1).active === true);
    await waitFor('the new tab in sight', () => activeInSight(browser));
  });

  await step('a narrow tab names its title under the pointer, and every icon keeps its size', async () => {
    const tabs = await browser.tabs();
    const index = tabs.length - 3;
    const spot = await pointOnScreen(browser, browser.label, `.tabs > .tab:nth-child(${index + 1})`, 0.3);
    pointer('mousemove', '--sync', spot.x - 3, spot.y);
    pointer('mousemove', '--sync', spot.x, spot.y);
    await waitFor('the tab to name its title', async () =>
      (await browser.session.execute('return document.querySelectorAll(".tabs > .tab")[arguments[0]].getAttribute("title");', index)) ===
        tabs[index].title,
    );
    const sizes = await browser.session.execute(`return [...document.querySelectorAll('.tabs > .tab > svg')].map((s) => {
      const r = s.getBoundingClientRect(); return Math.round(r.width) + 'x' + Math.round(r.height); });`);
    assert.ok(sizes.length >= 30);
    assert.deepEqual([...new Set(sizes)], ['13x13']);
    await browser.quit();
  });
});
