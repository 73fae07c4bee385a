// Draws the product mark's PNG and ICO files from the SVG sources in art/, once, with Debian's
// Chromium. The outputs are committed; the production build only copies them.
//
//   node scripts/rasterise-icons.mjs
import { chromium } from 'playwright-core';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const light = await readFile(join(root, 'art/mark.svg'), 'utf8');
const dark = await readFile(join(root, 'art/mark-dark.svg'), 'utf8');

const profile = await mkdtemp(join(tmpdir(), 'tov-raster-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--no-first-run'],
});

try {
  const page = await context.newPage();
  await page.setContent('<!doctype html><body></body>');

  // Renders an SVG at size × size and answers the PNG bytes and the raw RGBA pixels.
  async function render(svg, size) {
    const out = await page.evaluate(async ({ svg, size }) => {
      const img = new Image();
      img.src = 'data:image/svg+xml;base64,' + btoa(svg);
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = size;
      canvas.height = size;
      const ctx = canvas.getContext('2d');
      ctx.imageSmoothingQuality = 'high';
      ctx.drawImage(img, 0, 0, size, size);
      const rgba = Array.from(ctx.getImageData(0, 0, size, size).data);
      return { png: canvas.toDataURL('image/png').split(',')[1], rgba };
    }, { svg, size });
    return { png: Buffer.from(out.png, 'base64'), rgba: Uint8Array.from(out.rgba) };
  }

  const write = (rel, bytes) => writeFile(join(root, rel), bytes);
  await write('src/design/assets/icon-64.png', (await render(light, 64)).png);
  await write('src/design/assets/icon-64-dark.png', (await render(dark, 64)).png);
  await write('public/icon-180.png', (await render(light, 180)).png);
  await write('public/favicon-32.png', (await render(light, 32)).png);

  const images = [];
  for (const size of [16, 32, 48]) images.push({ size, rgba: (await render(light, size)).rgba });
  await write('public/favicon.ico', ico(images));
} finally {
  await context.close();
  await rm(profile, { recursive: true, force: true });
}

// An ICO file whose images are 32-bit BMPs (the form every icon reader understands).
function ico(images) {
  const dibs = images.map(({ size, rgba }) => dib(size, rgba));
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach(({ size }, i) => {
    const at = 6 + 16 * i;
    header.writeUInt8(size % 256, at);
    header.writeUInt8(size % 256, at + 1);
    header.writeUInt8(0, at + 2);
    header.writeUInt8(0, at + 3);
    header.writeUInt16LE(1, at + 4);
    header.writeUInt16LE(32, at + 6);
    header.writeUInt32LE(dibs[i].length, at + 8);
    header.writeUInt32LE(offset, at + 12);
    offset += dibs[i].length;
  });
  return Buffer.concat([header, ...dibs]);
}

function dib(size, rgba) {
  const maskRow = Math.ceil(size / 32) * 4;
  const info = Buffer.alloc(40);
  info.writeUInt32LE(40, 0);
  info.writeInt32LE(size, 4);
  info.writeInt32LE(size * 2, 8); // colour rows plus the AND mask rows
  info.writeUInt16LE(1, 12);
  info.writeUInt16LE(32, 14);
  info.writeUInt32LE(0, 16);
  info.writeUInt32LE(size * size * 4 + maskRow * size, 20);
  const pixels = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    const src = (size - 1 - y) * size * 4; // BMP rows run bottom-up
    for (let x = 0; x < size; x++) {
      const s = src + x * 4;
      const d = (y * size + x) * 4;
      pixels[d] = rgba[s + 2];
      pixels[d + 1] = rgba[s + 1];
      pixels[d + 2] = rgba[s];
      pixels[d + 3] = rgba[s + 3];
    }
  }
  const mask = Buffer.alloc(maskRow * size); // all zero: the alpha channel decides
  return Buffer.concat([info, pixels, mask]);
}
