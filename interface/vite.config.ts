import { defineConfig, type Plugin } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The native side embeds exactly what lands in dist/: index.html, one module script, one
// stylesheet, the two font subsets, the two product marks and the three icons from public/.
// No source maps, no extra chunks, nothing inlined as a data address.
function assetName(info: { names?: string[]; originalFileNames?: string[] }): string {
  const name = info.names?.[0] ?? '';
  const original = info.originalFileNames?.[0] ?? name;
  if (name.endsWith('.css')) return 'assets/index-[hash][extname]';
  const font = /google-sans-(latin-ext|latin)-wght-normal\.woff2$/.exec(original);
  if (font) return `assets/google-sans-${font[1]}-[hash][extname]`;
  return 'assets/[name]-[hash][extname]';
}

// The chrome's text needs its font before the window is shown: the Latin subset is asked for
// with the page itself, not only once the first layout finds text that uses it.
function preloadLatinFont(): Plugin {
  return {
    name: 'preload-latin-font',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, context) {
        return Object.keys(context.bundle ?? {})
          .filter((file) => file.endsWith('.woff2') && file.includes('google-sans-latin-') && !file.includes('latin-ext'))
          .map((file) => ({
            tag: 'link',
            attrs: { rel: 'preload', as: 'font', type: 'font/woff2', crossorigin: '', href: `/${file}` },
            injectTo: 'head' as const,
          }));
      },
    },
  };
}

export default defineConfig({
  plugins: [svelte(), preloadLatinFont()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: assetName,
      },
    },
  },
});
