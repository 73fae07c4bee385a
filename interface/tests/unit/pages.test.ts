import { describe, expect, it } from 'vitest';
import { ROUTES } from '../../src/chrome/address';
import type { TabTarget } from '../../src/frame/types';
import { faviconShown, formatCalendarDate, formatDateTime } from '../../src/pages/format';
import { routerChoice } from '../../src/pages/router';
import { lookupRoute, ROUTE_REGISTRY } from '../../src/pages/routes';

describe('router choice from a tab target', () => {
  const table: [TabTarget, string, string?][] = [
    [{ kind: 'web', url: 'https://a.b/' }, 'nothing'],
    [{ kind: 'internal', route: 'settings' }, 'page', 'settings'],
    [{ kind: 'internal', route: 'newtab' }, 'page', 'newtab'],
    [{ kind: 'internal', route: 'whatsnew' }, 'page', 'whatsnew'],
    [{ kind: 'internal', route: 'Settings' }, 'notfound', 'Settings'],
    [{ kind: 'internal', route: 'nosuchpage' }, 'notfound', 'nosuchpage'],
    [{ kind: 'notfound', route: '' }, 'notfound', ''],
    [{ kind: 'notfound', route: 'xyz' }, 'notfound', 'xyz'],
    [{ kind: 'failed', url: 'https://down.example/', reason: 'offline' }, 'failed', 'offline'],
    [{ kind: 'failed', url: 'https://down.example/', reason: 'weird' }, 'failed', 'weird'],
  ];
  it.each(table)('%j → %s %s', (target, show, detail) => {
    const choice = routerChoice(target);
    expect(choice.show).toBe(show);
    if (choice.show === 'page') expect(choice.entry.route).toBe(detail);
    if (choice.show === 'notfound') expect(choice.route).toBe(detail);
    if (choice.show === 'failed') {
      expect(choice.reason).toBe(detail);
      expect(choice.url).toBe('https://down.example/');
    }
  });
});

describe('route registry', () => {
  it('lists the routes in the address model order with their titles', () => {
    expect(ROUTE_REGISTRY.map((r) => r.route)).toEqual([...ROUTES]);
    expect(ROUTE_REGISTRY.map((r) => r.title)).toEqual([
      'New Tab', 'History', 'Bookmarks', 'Downloads', 'Settings', 'Kestrany ID', 'Page Source', "What's New",
    ]);
  });

  it('answers a row only for an allowed route', () => {
    expect(lookupRoute('account')?.description).toBe('Your Solmarch identity and organization account.');
    expect(lookupRoute('Account')).toBeUndefined();
    expect(lookupRoute('constructor')).toBeUndefined();
    expect(lookupRoute('')).toBeUndefined();
  });
});

describe('favicon rule', () => {
  it.each([
    ['https://a.b/favicon.ico', true],
    ['http://a.b/i.png', true],
    ['data:image/png;base64,AAAA', true],
    ['data:text/html,<script>alert(1)</script>', false],
    ['DATA:image/png;base64,AAAA', false],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['tovrelin://newtab', false],
    ['not a url', false],
    ['', false],
    [null, false],
  ])('%j → %j', (address, shown) => {
    expect(faviconShown(address)).toBe(shown);
  });
});

describe('date-and-time format', () => {
  it('uses the short month, numeric day and year, two-digit hour and minute', () => {
    expect(formatDateTime(Date.UTC(2025, 2, 4, 9, 5))).toBe('Mar 4, 2025, 09:05 AM');
  });
  it('gives the empty text for 0 and for nothing', () => {
    expect(formatDateTime(0)).toBe('');
    expect(formatDateTime(null)).toBe('');
    expect(formatDateTime(undefined)).toBe('');
  });
});

describe('calendar dates', () => {
  it.each([
    ['2026-11-10', 'November 10, 2026'],
    ['2024-02-29', 'February 29, 2024'],
    ['2026-02-30', ''],
    ['2026-13-01', ''],
    ['2026-1-10', ''],
    ['10 November 2026', ''],
    ['', ''],
  ])('%j → %j', (text, shown) => {
    expect(formatCalendarDate(text)).toBe(shown);
  });
});
