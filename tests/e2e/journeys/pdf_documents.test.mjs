// PDF documents in a tab: the tab and the PDF bar name the document by its file, and a tab that
// moves on to another document names that one.
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A one-page PDF document with a title of its own in its information dictionary.
function pdfDocument(title) {
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>',
    `<< /Title (${title}) >>`,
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
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  site.setPage('/papers/Annual%20report.pdf', pdfDocument('Annual'), 'application/pdf');
  site.setPage('/papers/budget.pdf', pdfDocument('Budget'), 'application/pdf');
  let browser;
  let doc;

  const strip = () =>
    browser.session.execute("return [...document.querySelectorAll('.tab-title')].map((e) => e.textContent.trim());");
  const barName = () => browser.session.execute("return document.querySelector('.pdf-bar-name')?.textContent.trim() ?? null;");
  const named = (name) =>
    waitFor(`the tab and the PDF bar to read ${name}`, async () => (await strip()).includes(name) && (await barName()) === name);

  await step('a PDF is named by its file in the tab strip and in the PDF bar', async () => {
    browser = track(await Tovrelin.launch(profile));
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
});
