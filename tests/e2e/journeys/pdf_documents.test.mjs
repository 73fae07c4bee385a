// PDF documents in a tab: the tab and the PDF bar name the document by its file, and a tab that
// moves on to another document names that one. Find in a PDF, with the user's own keys in the
// document, says it cannot search it rather than that the document holds nothing.
import assert from 'node:assert/strict';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A one-page PDF document with a title of its own in its information dictionary, showing the
// word given.
function pdfDocument(title, word = title) {
  const content = `BT /F1 24 Tf 20 100 Td (${word}) Tj ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> >>',
    `<< /Title (${title}) >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let out = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R /Info 4 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return out;
}

journey('reading PDF documents', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  site.setPage('/papers/Annual%20report.pdf', pdfDocument('Annual'), 'application/pdf');
  site.setPage('/papers/budget.pdf', pdfDocument('Budget'), 'application/pdf');
  site.setPage('/papers/view', pdfDocument('Figures', 'Quarterly'), 'application/pdf');
  let browser;
  let doc;

  const strip = () =>
    browser.session.execute("return [...document.querySelectorAll('.tab-title')].map((e) => e.textContent.trim());");
  const barName = () => browser.session.execute("return document.querySelector('.pdf-bar-name')?.textContent.trim() ?? null;");
  const named = (name) =>
    waitFor(`the tab and the PDF bar to read ${name}`, async () => (await strip()).includes(name) && (await barName()) === name);

  await step('a PDF is named by its file in the tab strip and in the PDF bar', async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await passSetup(browser);
    await browser.ready();
    // The tab shows a titled page first: the document does not keep that page's title either.
    doc = await browser.invoke('create_tab', { url: site.pageUrl('intro') });
    await waitFor('the page title', async () => (await browser.tabs()).find((t) => t.id === doc.id)?.title === 'intro');
    await browser.invoke('navigate_tab', { tabId: doc.id, url: site.url('/papers/Annual%20report.pdf') });
    await named('Annual report.pdf');
  });

  await step('moving the tab on to another PDF names the new document', async () => {
    await browser.invoke('navigate_tab', { tabId: doc.id, url: site.url('/papers/budget.pdf') });
    await named('budget.pdf');
    const shown = (await browser.tabs()).find((t) => t.id === doc.id);
    if (shown.title !== 'budget.pdf' || !shown.pdf) throw new Error(`tab record ${JSON.stringify(shown)}`);
  });

  await step('find in a PDF, from the keyboard in the document, says it cannot search it', async () => {
    // Served as a PDF from an address that does not say so.
    await browser.invoke('navigate_tab', { tabId: doc.id, url: site.url('/papers/view') });
    await waitFor('the document to show', async () => {
      const shown = (await browser.tabs()).find((t) => t.id === doc.id);
      return shown?.url === site.url('/papers/view') && !shown.loading;
    });
    const windowId = await waitFor('the browser window on the display', () => desktop.windowsOf(browser.pid)[0]);
    // A click of the real pointer into the document gives it the keyboard.
    const at = await browser.session.execute(
      "const r = document.querySelector('.stage').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };",
    );
    const box = desktop.geometry(windowId);
    desktop.xdotool('mousemove', box.x + Math.round(at.x) + 40, box.y + Math.round(at.y) + 40);
    desktop.xdotool('mousemove', '--sync', box.x + Math.round(at.x), box.y + Math.round(at.y), 'click', 1);
    desktop.key('ctrl+f');
    await waitFor('the find field to have the focus', () =>
      browser.session.execute("return document.activeElement === document.querySelector('.findbar-input');"),
    );
    desktop.type('Quarterly');
    // The typed word is searched a moment after the last key.
    const state = await waitFor('the typed word to be searched', async () => {
      const found = await browser.invoke('find_status');
      return found.query === 'Quarterly' ? found : null;
    });
    assert.equal(state.support, 'pdf');
    assert.equal(state.match_count, 0);
    const count = () => browser.session.execute("return document.querySelector('.findbar-count')?.textContent.trim() ?? null;");
    await waitFor('the find bar to say it cannot search a PDF', async () => (await count()) === 'The find bar can’t search a PDF.');
  });

  await step('a PDF’s address that cannot be loaded shows the failure page without the PDF bar', async () => {
    // The test site speaks no TLS: the secure address of its document fails.
    await browser.invoke('navigate_tab', { tabId: doc.id, url: site.url('/papers/budget.pdf').replace(/^http:/, 'https:') });
    await waitFor('the failure page', async () => (await strip()).includes('Could not load'));
    const shown = (await browser.tabs()).find((t) => t.id === doc.id);
    assert.equal(shown.pdf, false);
    assert.equal(await browser.session.execute("return document.querySelector('.pdf-bar') !== null;"), false);
  });
});
