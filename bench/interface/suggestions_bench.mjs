// Medians of the address field's per-keystroke work: building the suggestion rows from a full
// history (5,000 visits), 500 bookmarks and 50 open tabs, as typing goes on letter by letter.
//
//   node bench/interface/suggestions_bench.mjs
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const iface = join(dirname(fileURLToPath(import.meta.url)), '../../interface');
const require = createRequire(join(iface, 'package.json'));
const { createServer } = await import(pathToFileURL(require.resolve('vite')).href);

const server = await createServer({ root: iface, configFile: join(iface, 'vite.config.ts'), logLevel: 'error', server: { middlewareMode: true } });
try {
  const { buildSuggestions } = await server.ssrLoadModule('/src/chrome/suggestions.ts');

  const words = ['news', 'docs', 'shop', 'mail', 'travel', 'recipes', 'weather', 'music', 'code', 'maps'];
  const history = Array.from({ length: 5000 }, (_, i) => ({
    url: `https://www.${words[i % 10]}${i % 97}.example.com/${words[(i * 7) % 10]}/page-${i}?ref=${i % 13}`,
    title: `${words[(i * 3) % 10]} page ${i} – ${words[(i * 7) % 10]} and more`,
    visited_at: 1_700_000_000_000 + i * 60_000,
  }));
  const bookmarks = Array.from({ length: 500 }, (_, i) => ({
    id: i,
    url: `https://${words[i % 10]}.example.org/saved/${i}`,
    title: `Saved ${words[(i * 3) % 10]} ${i}`,
    added_at: 1_690_000_000_000 + i,
  }));
  const tabs = Array.from({ length: 50 }, (_, i) => ({ id: `tab-${i}`, url: `https://tab${i}.example.net/`, title: `Tab ${i}` }));
  const typed = 'recipes chicken';

  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };

  function measure(label, sources, runs) {
    const perKey = [];
    for (let run = 0; run < runs; run++) {
      // A fresh history list each run, as after a re-read, so its first keystroke pays the set-up.
      const fresh = { ...sources, history: sources.history.slice() };
      for (let n = 1; n <= typed.length; n++) {
        const start = performance.now();
        buildSuggestions(typed.slice(0, n), fresh);
        perKey.push({ n, ms: performance.now() - start });
      }
    }
    const first = median(perKey.filter((k) => k.n === 1).map((k) => k.ms));
    const later = median(perKey.filter((k) => k.n > 1).map((k) => k.ms));
    console.log(`${label}: first keystroke after a history read ${first.toFixed(2)} ms, later keystrokes ${later.toFixed(2)} ms (median)`);
  }

  measure('warm-up', { history, bookmarks, tabs, engineLabel: 'Google' }, 3);
  measure('5000 visits, 500 bookmarks, 50 tabs', { history, bookmarks, tabs, engineLabel: 'Google' }, 21);
  measure('500 visits, 50 bookmarks, 10 tabs', { history: history.slice(0, 500), bookmarks: bookmarks.slice(0, 50), tabs: tabs.slice(0, 10), engineLabel: 'Google' }, 21);
} finally {
  await server.close();
}
