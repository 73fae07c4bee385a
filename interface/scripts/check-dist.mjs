// Checks that a production build holds exactly the ten files the executable embeds, and that the
// start page and the stylesheet refer to them.
//
//   node scripts/check-dist.mjs [dist-directory]
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const HASH = '[A-Za-z0-9_-]+';
export const EXPECTED = [
  { what: 'start page', pattern: /^index\.html$/ },
  { what: 'module script', pattern: new RegExp(`^assets/index-${HASH}\\.js$`) },
  { what: 'stylesheet', pattern: new RegExp(`^assets/index-${HASH}\\.css$`) },
  { what: 'Latin font subset', pattern: new RegExp(`^assets/google-sans-latin-(?!ext-)${HASH}\\.woff2$`) },
  { what: 'Latin Extended font subset', pattern: new RegExp(`^assets/google-sans-latin-ext-${HASH}\\.woff2$`) },
  { what: 'light product mark', pattern: new RegExp(`^assets/icon-64-(?!dark-)${HASH}\\.png$`) },
  { what: 'dark product mark', pattern: new RegExp(`^assets/icon-64-dark-${HASH}\\.png$`) },
  { what: 'touch icon', pattern: /^icon-180\.png$/ },
  { what: 'page icon', pattern: /^favicon-32\.png$/ },
  { what: 'icon file', pattern: /^favicon\.ico$/ },
];

function listFiles(dir, base = dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? listFiles(path, base) : [relative(base, path)];
  });
}

/** Answers the list of problems; an empty list means the build is as expected. */
export function checkDist(dir) {
  const problems = [];
  const files = listFiles(dir).sort();
  const found = new Map();
  for (const file of files) {
    const matches = EXPECTED.filter((e) => e.pattern.test(file));
    if (matches.length !== 1) problems.push(`unexpected file: ${file}`);
    else if (found.has(matches[0].what)) problems.push(`second ${matches[0].what}: ${file}`);
    else found.set(matches[0].what, file);
  }
  for (const e of EXPECTED) if (!found.has(e.what)) problems.push(`missing ${e.what}`);
  if (problems.length) return problems;

  const html = readFileSync(join(dir, 'index.html'), 'utf8');
  const script = found.get('module script');
  const style = found.get('stylesheet');
  const scriptTag = `<script type="module" crossorigin src="/${script}"></script>`;
  const styleTag = `<link rel="stylesheet" crossorigin href="/${style}">`;
  if (!html.includes(scriptTag)) problems.push(`index.html does not load /${script} as a module`);
  if (!html.includes(styleTag)) problems.push(`index.html does not load /${style}`);
  if ((html.match(/<script/g) ?? []).length !== 1) problems.push('index.html must hold one script');
  if ((html.match(/rel="stylesheet"/g) ?? []).length !== 1) problems.push('index.html must hold one stylesheet');
  const icons = [...html.matchAll(/<link rel="(?:icon|apple-touch-icon)"[^>]*href="([^"]+)"/g)].map((m) => m[1]);
  if (icons.join(' ') !== '/favicon-32.png /icon-180.png /favicon.ico') {
    problems.push(`index.html icon links are ${icons.join(' ') || 'missing'}`);
  }
  if (!html.includes('<div id="root"></div>')) problems.push('index.html has no empty #root');

  const css = readFileSync(join(dir, style), 'utf8');
  for (const font of ['Latin font subset', 'Latin Extended font subset']) {
    if (!css.includes(`/${found.get(font)}`)) problems.push(`the stylesheet does not use the ${font}`);
  }
  const js = readFileSync(join(dir, script), 'utf8');
  for (const mark of ['light product mark', 'dark product mark']) {
    if (!js.includes(`/${found.get(mark)}`)) problems.push(`the script does not use the ${mark}`);
  }
  if (/sourceMappingURL/.test(js) || /sourceMappingURL/.test(css)) problems.push('source map reference');
  return problems;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = resolve(process.argv[2] ?? join(fileURLToPath(new URL('..', import.meta.url)), 'dist'));
  const problems = checkDist(dir);
  if (problems.length) {
    for (const p of problems) console.error(`dist check: ${p}`);
    process.exit(1);
  }
  console.log(`dist check: ${dir} holds exactly the ten assets`);
}
