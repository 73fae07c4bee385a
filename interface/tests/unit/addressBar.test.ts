import { describe, expect, it } from 'vitest';
import { displayIcon, editIcon } from '../../src/chrome/addressIcon';
import { permissionStateLabel, permissionsSentence } from '../../src/chrome/permissionLabels';
import { dropIndexAt, tabTooltip } from '../../src/chrome/strip';
import type { TabTarget } from '../../src/frame/types';

const web = (url: string): TabTarget => ({ kind: 'web', url });

describe('leading icon while showing the address', () => {
  it.each([
    ['https://a.b/', { kind: 'failed', url: 'https://a.b/', reason: 'offline' }, undefined,
      { glyph: 'warning', tone: 'insecure', name: 'This page failed to load' }],
    ['tovrelin//history', { kind: 'internal', route: 'history' }, undefined, { glyph: 'route', route: 'history', tone: 'route' }],
    ['tovrelin//nosuch', { kind: 'notfound', route: 'nosuch' }, undefined, { glyph: 'gear', tone: 'route' }],
    ['https://a.b/', web('https://a.b/'), undefined, { glyph: 'lock', name: 'Secure connection' }],
    ['https://a.b/', web('https://a.b/'), 'Permissions set: Camera Blocked',
      { glyph: 'lock', name: 'Secure connection. Permissions set: Camera Blocked' }],
    ['http://a.b/', web('http://a.b/'), undefined, { glyph: 'shield', tone: 'insecure', name: 'Not secure' }],
    ['http://a.b/', web('http://a.b/'), 'Permissions set: Location Allowed',
      { glyph: 'shield', tone: 'insecure', name: 'Not secure. Permissions set: Location Allowed' }],
    ['', undefined, undefined, { glyph: 'search' }],
    ['not a url', web('not a url'), undefined, { glyph: 'search' }],
    ['https://www.google.com/search?q=x', web('https://www.google.com/search?q=x'), undefined, { glyph: 'search' }],
    ['http://www.google.com/search?q=x', web('http://www.google.com/search?q=x'), undefined,
      { glyph: 'shield', tone: 'insecure', name: 'Not secure' }],
  ] as const)('%j (%j)', (url, target, sentence, icon) => {
    expect(displayIcon(url, target as TabTarget | undefined, sentence)).toEqual(icon);
  });
});

describe('leading icon while editing', () => {
  it.each([
    ['tovrelin//settings', { glyph: 'route', route: 'settings', tone: 'route' }],
    ['tovrelin//nosuch', { glyph: 'warning', tone: 'insecure', name: 'No such browser page' }],
    ['example.org', { glyph: 'lock', name: 'Secure address' }],
    ['HTTP://example.org', { glyph: 'shield', tone: 'insecure', name: 'Not secure' }],
    ['cute cats', { glyph: 'search', name: 'Search for cute cats' }],
    ['  ', { glyph: 'search', name: 'Search or enter address' }],
  ])('%j', (text, icon) => {
    expect(editIcon(text)).toEqual(icon);
  });
});

describe('permission words', () => {
  it('name allow and block, and anything else ask', () => {
    expect(['allow', 'block', 'ask', 'weird'].map(permissionStateLabel)).toEqual(['Allowed', 'Blocked', 'Ask', 'Ask']);
  });

  it('list only the decisions that differ from their default', () => {
    const record = (label: string, state: string, defaultState: string) => ({ label, state, defaultState });
    expect(permissionsSentence([record('Camera', 'ask', 'ask'), record('Autoplay', 'allow', 'allow')])).toBeUndefined();
    expect(permissionsSentence([record('Camera', 'block', 'ask'), record('Autoplay', 'ask', 'allow'), record('MIDI devices', 'ask', 'ask')]))
      .toBe('Permissions set: Camera Blocked, Autoplay Ask');
  });
});

describe('tab strip rules', () => {
  // Four tabs 100 wide with 4 between them: midpoints at 50, 154, 258, 362.
  const boxes = [0, 104, 208, 312].map((left) => ({ left, width: 100 }));
  it.each([
    [10, 0],
    [50, 0],
    [51, 1],
    [259, 3],
    [310, 3],
    [363, 4],
    [900, 4],
  ])('a pointer at x=%i drops at %i', (x, index) => {
    expect(dropIndexAt(x, boxes)).toBe(index);
  });

  it.each([
    [{ title: 'Mail', pinned: false, group_name: 'Work' }, 'Work: Mail'],
    [{ title: 'Mail', pinned: true, group_name: null }, 'Mail'],
    [{ title: 'Mail', pinned: true, group_name: '' }, 'Mail'],
    [{ title: 'Mail', pinned: false, group_name: null }, undefined],
  ])('the tooltip of %j is %j', (t, tooltip) => {
    expect(tabTooltip(t)).toBe(tooltip);
  });
});
