// Medians of the History page's work on a full history (5,000 visits, the store's cap): the
// summary, the Timeline's day groups and the journeys, once per read and once per keystroke of a
// search.
//
//   node bench/interface/history_page_bench.mjs
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const iface = join(dirname(fileURLToPath(import.meta.url)), '../../interface');
const require = createRequire(join(iface, 'package.json'));
const { createServer } = await import(pathToFileURL(require.resolve('vite')).href);

const server = await createServer({ root: iface, configFile: join(iface, 'vite.config.ts'), logLevel: 'error', server: { middlewareMode: true } });
try {
  const model = await server.ssrLoadModule('/src/pages/historyModel.ts');

  const words = ['news', 'docs', 'shop', 'mail', 'travel', 'recipes', 'weather', 'music', 'code', 'maps'];
  // Newest first, as the page works on them: about two weeks of visits, chains of five pages.
  const visits = Array.from({ length: 5000 }, (_, i) => ({
    url: `https://www.${words[i % 10]}${i % 97}.example.com/${words[(i * 7) % 10]}/page-${i}`,
    title: `${words[(i * 3) % 10]} page ${i}`,
    visited_at: 1_700_000_000_000 - i * 240_000,
    visit_id: 5000 - i,
    journey_id: 5000 - i - ((5000 - i) % 5),
    predecessor_id: i % 5 === 0 ? null : 5000 - i - 1,
  }));
  const typed = 'recipes 12';

  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const time = (fn) => {
    const start = performance.now();
    fn();
    return performance.now() - start;
  };
  // The search index is made once per read of the list, as the page makes it.
  let index = model.searchIndex(visits);
  const view = (text, grouping, read = false) => {
    if (read) index = model.searchIndex(visits);
    const passed = model.searchIndexed(index, text);
    model.historySummary(visits, passed);
    grouping(passed);
  };

  for (const [label, grouping] of [
    ['timeline', (passed) => model.timelineGroups(passed)],
    ['journeys', (passed) => model.journeyGroups(passed)],
  ]) {
    for (let i = 0; i < 3; i++) view('', grouping, true);
    const reads = Array.from({ length: 21 }, () => time(() => view('', grouping, true)));
    const keys = [];
    for (let run = 0; run < 11; run++) {
      for (let n = 1; n <= typed.length; n++) keys.push(time(() => view(typed.slice(0, n), grouping)));
    }
    console.log(`${label}, 5000 visits: whole list ${median(reads).toFixed(2)} ms, per search keystroke ${median(keys).toFixed(2)} ms (median)`);
  }
} finally {
  await server.close();
}
