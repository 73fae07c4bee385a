// Site icons for the test site: PNG images of any declared size, made without holding their
// pixels (a huge one is a stream of empty rows that deflate squeezes to a few hundred KiB), an
// SVG, and an ICO file.
import { createDeflate } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buffers) {
  let c = 0xffffffff;
  for (const buffer of buffers) for (const byte of buffer) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const name = Buffer.from(type, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32([name, data]));
  return Buffer.concat([length, name, data, crc]);
}

// An 8-bit PNG of `width` × `height`, every pixel `rgba` ([r, g, b, a]), or grey (one byte a
// pixel, which keeps a huge one quick to make) when `rgba` is null.
export async function png(width, height, rgba = [0x2f, 0x9e, 0x44, 0xff]) {
  const channels = rgba ? 4 : 1;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = rgba ? 6 : 0; // RGBA or grey
  const row = Buffer.alloc(1 + width * channels, 0x80);
  row[0] = 0; // no filter
  if (rgba) for (let x = 0; x < width; x++) row.set(rgba, 1 + x * 4);
  const deflate = createDeflate({ level: 9 });
  const parts = [];
  deflate.on('data', (part) => parts.push(part));
  const done = new Promise((resolve, reject) => {
    deflate.on('end', resolve);
    deflate.on('error', reject);
  });
  for (let y = 0; y < height; y++) {
    if (!deflate.write(row)) await new Promise((resolve) => deflate.once('drain', resolve));
  }
  deflate.end();
  await done;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', Buffer.concat(parts)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// An SVG icon: a filled circle.
export function svg(color = '#4263eb') {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64"><circle cx="32" cy="32" r="30" fill="${color}"/></svg>`;
}

// An ICO file holding one 32-bit bitmap of `size` pixels a side, every pixel `rgba`.
export function ico(size = 32, rgba = [0xe0, 0x31, 0x31, 0xff]) {
  const maskRow = Math.ceil(size / 32) * 4;
  const bitmap = Buffer.alloc(40 + size * size * 4 + maskRow * size);
  bitmap.writeUInt32LE(40, 0);
  bitmap.writeInt32LE(size, 4);
  bitmap.writeInt32LE(size * 2, 8); // the colours and the mask, one above the other
  bitmap.writeUInt16LE(1, 12);
  bitmap.writeUInt16LE(32, 14);
  for (let i = 0; i < size * size; i++) bitmap.set([rgba[2], rgba[1], rgba[0], rgba[3]], 40 + i * 4);
  const head = Buffer.alloc(6 + 16);
  head.writeUInt16LE(1, 2); // an icon
  head.writeUInt16LE(1, 4); // one image
  head[6] = size >= 256 ? 0 : size;
  head[7] = size >= 256 ? 0 : size;
  head.writeUInt16LE(1, 10); // planes
  head.writeUInt16LE(32, 12); // bits per pixel
  head.writeUInt32LE(bitmap.length, 14);
  head.writeUInt32LE(22, 18);
  return Buffer.concat([head, bitmap]);
}

// A page titled `title` whose head names the given icon links ([{ href, type }]).
export function pageWithIcons(title, links) {
  const tags = links.map(({ href, type }) => `<link rel="icon" href="${href}"${type ? ` type="${type}"` : ''}>`).join('');
  return `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title>${tags}</head><body><h1>${title}</h1></body></html>`;
}

// A GIF whose logical screen is `screen` pixels a side and whose one frame is `frame` pixels a
// side (a few bytes of pixel data: what a page serves to make a decoder that sizes its work by
// the frame take gigabytes).
export function gifWithFrame(screen, frame) {
  const head = Buffer.from('GIF89a', 'latin1');
  const lsd = Buffer.alloc(7);
  lsd.writeUInt16LE(screen, 0);
  lsd.writeUInt16LE(screen, 2);
  lsd[4] = 0x80; // a global colour table of two colours
  const colours = Buffer.from([0xff, 0x00, 0x00, 0x00, 0x00, 0x00]);
  const descriptor = Buffer.alloc(10);
  descriptor[0] = 0x2c;
  descriptor.writeUInt16LE(frame, 5);
  descriptor.writeUInt16LE(frame, 7);
  const data = Buffer.from([0x02, 0x02, 0x44, 0x01, 0x00, 0x3b]);
  return Buffer.concat([head, lsd, colours, descriptor, data]);
}

// An SVG drawing a circle of `color` over an image it embeds as a `data:` address.
export function svgWithImage(image, color = '#f08c00') {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64"><image href="data:image/png;base64,${image.toString('base64')}" width="64" height="64"/><circle cx="32" cy="32" r="30" fill="${color}"/></svg>`;
}
