import { describe, expect, it } from 'vitest';
import {
  classifyInput,
  displayAddress,
  displayText,
  bookmarkTarget,
  isRoute,
  navigationTarget,
  routeOfAddress,
} from '../../src/chrome/address';

describe('routeOfAddress', () => {
  it.each([
    ['tovrelin//history', 'history'],
    ['tovrelin://history', 'history'],
    ['tovrelin:history', 'history'],
    ['Tovrelin//HISTORY?x', 'history'],
    ['  TOVRELIN://Settings#top  ', 'settings'],
    ['tovrelin//', ''],
    ['tovrelin:///history', ''],
    ['tovrelin//a/b', 'a'],
    ['tovrelinhistory', undefined],
    ['tovrelin.com', undefined],
    ['tovreli', undefined],
    ['http://tovrelin//history', undefined],
  ])('%j → %j', (text, route) => {
    expect(routeOfAddress(text)).toBe(route);
  });
});

describe('isRoute', () => {
  it('accepts exactly the eight lower-case routes', () => {
    for (const r of ['newtab', 'history', 'bookmarks', 'downloads', 'settings', 'account', 'viewsource', 'whatsnew']) {
      expect(isRoute(r)).toBe(true);
    }
    for (const r of ['Settings', 'nosuchpage', '', 'new-tab']) expect(isRoute(r)).toBe(false);
  });
});

describe('classifyInput and navigationTarget', () => {
  it.each([
    ['', { kind: 'empty' }, ''],
    ['   ', { kind: 'empty' }, ''],
    ['tovrelin//', { kind: 'notfound', route: '' }, 'tovrelin//'],
    ['tovrelin:///history', { kind: 'notfound', route: '' }, 'tovrelin//'],
    ['tovrelin//Settings/extra?x#y', { kind: 'internal', route: 'settings' }, 'tovrelin//settings'],
    ['tovrelin:history', { kind: 'internal', route: 'history' }, 'tovrelin//history'],
    ['tovrelin//nosuchpage', { kind: 'notfound', route: 'nosuchpage' }, 'tovrelin//nosuchpage'],
    ['tovrelinabout', { kind: 'search', query: 'tovrelinabout' }, 'tovrelinabout'],
    ['tovrelin.com', { kind: 'external', url: 'https://tovrelin.com/' }, 'https://tovrelin.com/'],
    ['a b.c', { kind: 'search', query: 'a b.c' }, 'a b.c'],
    ['a.b', { kind: 'external', url: 'https://a.b/' }, 'https://a.b/'],
    ['a\tb.c', { kind: 'external', url: 'https://ab.c/' }, 'https://ab.c/'],
    ['localhost:8080', { kind: 'search', query: 'localhost:8080' }, 'localhost:8080'],
    ['3.14', { kind: 'external', url: 'https://3.0.0.14/' }, 'https://3.0.0.14/'],
    ['http://', { kind: 'search', query: 'http://' }, 'http://'],
    ['HTTPS://Example.COM', { kind: 'external', url: 'https://example.com/' }, 'https://example.com/'],
    ['http://example.com:8080/a?b#c', { kind: 'external', url: 'http://example.com:8080/a?b#c' }, 'http://example.com:8080/a?b#c'],
    ['  hello world  ', { kind: 'search', query: 'hello world' }, 'hello world'],
    ['http://exa mple.com', { kind: 'search', query: 'http://exa mple.com' }, 'http://exa mple.com'],
    ['example.com/path with space', { kind: 'search', query: 'example.com/path with space' }, 'example.com/path with space'],
    ['what is 3.5?', { kind: 'search', query: 'what is 3.5?' }, 'what is 3.5?'],
  ])('%j', (text, expected, target) => {
    expect(classifyInput(text)).toEqual(expected);
    expect(navigationTarget(text)).toBe(target);
  });
});

describe('bookmarkTarget', () => {
  // A bookmark is followed as an address: what the browser will not load is refused (undefined),
  // never turned into a search of its text.
  it.each([
    ['https://example.com/a?b#c', 'https://example.com/a?b#c'],
    ['  HTTP://Example.COM  ', 'http://example.com/'],
    ['http://example.com:8080/a b', 'http://example.com:8080/a%20b'],
    ['example.com/docs', 'https://example.com/docs'],
    ['tovrelin://history', 'tovrelin//history'],
    ['tovrelin//nosuchpage', 'tovrelin//nosuchpage'],
    ['javascript:alert(document.cookie)', undefined],
    ['JavaScript:void(0)', undefined],
    ['javascript:location.href="https://a.example/"+document.cookie', undefined],
    ['data:text/html,<script>alert(1)</script>', undefined],
    ['file:///etc/passwd', undefined],
    ['mailto:someone@example.com', undefined],
    ['ftp://files.example.com/a.txt', undefined],
    ['about:blank', undefined],
    ['http://exa mple.com', undefined],
    ['just some words', undefined],
    ['', undefined],
    ['   ', undefined],
  ])('%j → %j', (address, target) => {
    expect(bookmarkTarget(address)).toBe(target);
  });
});

describe('displayAddress and displayText', () => {
  it.each([
    ['tovrelin://history', { mode: 'internal', label: 'tovrelin//', host: 'history', rest: '', secure: true }, 'tovrelin//history'],
    ['tovrelin//nosuchpage', { mode: 'internal', label: 'tovrelin//', host: 'nosuchpage', rest: '', secure: true }, 'tovrelin//nosuchpage'],
    ['', { mode: 'empty', host: '', rest: '', secure: true }, ''],
    ['not a url', { mode: 'search', label: 'Search', host: '', rest: '', secure: true }, 'Search '],
    ['https://www.example.com/', { mode: 'url', host: 'example.com', rest: '', secure: true }, 'example.com'],
    ['http://www.www.example.com/a', { mode: 'url', host: 'www.example.com', rest: '/a', secure: false }, 'www.example.com/a'],
    ['https://WWW.Example.com:8443/p?q=1#f', { mode: 'url', host: 'example.com:8443', rest: '/p?q=1#f', secure: true }, 'example.com:8443/p?q=1#f'],
    ['https://example.com:443/x', { mode: 'url', host: 'example.com', rest: '/x', secure: true }, 'example.com/x'],
    ['https://www.google.com/search?q=svelte%20runes&hl=en', { mode: 'search', label: 'Search', host: 'svelte runes', rest: '', secure: true }, 'Search svelte runes'],
    ['https://google.co.uk/search?q=a+b', { mode: 'search', label: 'Search', host: 'a b', rest: '', secure: true }, 'Search a b'],
    ['http://GOOGLE.de/search', { mode: 'search', label: 'Search', host: '', rest: '', secure: false }, 'Search '],
    ['https://www.google.com/maps', { mode: 'url', host: 'google.com', rest: '/maps', secure: true }, 'google.com/maps'],
    ['https://notgoogle.com/search?q=x', { mode: 'url', host: 'notgoogle.com', rest: '/search?q=x', secure: true }, 'notgoogle.com/search?q=x'],
    ['https://google.com1/search?q=x', { mode: 'url', host: 'google.com1', rest: '/search?q=x', secure: true }, 'google.com1/search?q=x'],
    ['https://google.com.au/search?q=x', { mode: 'search', label: 'Search', host: 'x', rest: '', secure: true }, 'Search x'],
    ['https://www.google.co.jp/search?q=x', { mode: 'search', label: 'Search', host: 'x', rest: '', secure: true }, 'Search x'],
    // Only Google's own hosts: a site whose host merely holds "google." shows its host.
    ['https://google.attacker.example/search?q=mybank.com', { mode: 'url', host: 'google.attacker.example', rest: '/search?q=mybank.com', secure: true }, 'google.attacker.example/search?q=mybank.com'],
    ['https://mail.google.com/search?q=x', { mode: 'url', host: 'mail.google.com', rest: '/search?q=x', secure: true }, 'mail.google.com/search?q=x'],
    ['https://evil.google.com.example/search?q=x', { mode: 'url', host: 'evil.google.com.example', rest: '/search?q=x', secure: true }, 'evil.google.com.example/search?q=x'],
    ['https://google.com.evil/search?q=x', { mode: 'url', host: 'google.com.evil', rest: '/search?q=x', secure: true }, 'google.com.evil/search?q=x'],
    ['https://www.www.google.com/search?q=x', { mode: 'url', host: 'www.google.com', rest: '/search?q=x', secure: true }, 'www.google.com/search?q=x'],
  ])('%j', (address, form, text) => {
    expect(displayAddress(address)).toEqual(form);
    expect(displayText(address)).toBe(text);
  });
});
