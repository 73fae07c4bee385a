import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { followFieldCaret } from '../../src/chrome/keyboard';
import { installMockBridge, removeMockBridge, type MockBridge } from '../support/mockBridge';

const settle = async () => {
  for (let i = 0; i < 3; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

let bridge: MockBridge;
let stop: () => void;

beforeEach(() => {
  bridge = installMockBridge();
  bridge.reply('set_keyboard_focus', null);
  document.body.innerHTML = `
    <div class="chrome"><input class="find" /><input class="other" /><button class="tab">Tab</button>
      <input type="checkbox" class="check" /><input class="address-input" /></div>
    <section class="content"><input class="history-search" /></section>`;
  stop = followFieldCaret();
});
afterEach(() => {
  stop();
  removeMockBridge();
  document.body.innerHTML = '';
});

const el = (css: string) => document.querySelector<HTMLElement>(css)!;

describe('the caret in the chrome fields', () => {
  it.each<[string, string[], string[]]>([
    ['a chrome field takes it', ['.find'], ['caret']],
    ['it moves from field to field', ['.find', '.other'], ['caret', 'caret']],
    ['a button of the chrome takes the focus from the field', ['.find', '.tab'], ['caret', 'no-caret']],
    ['a checkbox is no field', ['.check'], []],
    ["an internal page's own field is the page's", ['.history-search'], []],
    ["the address field's edit is the tab's", ['.address-input'], []],
    ['from the find bar to the address field', ['.find', '.address-input'], ['caret', 'no-caret']],
  ])('%s', async (_name, focused, said) => {
    for (const css of focused) el(css).focus();
    await settle();
    expect(bridge.callsOf('set_keyboard_focus').map((a) => a.target)).toEqual(said);
  });

  it('says the caret is gone when the field loses it to nothing (the page took the keyboard)', async () => {
    el('.find').focus();
    el('.find').blur();
    await settle();
    expect(bridge.callsOf('set_keyboard_focus').map((a) => a.target)).toEqual(['caret', 'no-caret']);
  });
});

describe('a Return in the chrome', () => {
  // The browser may hold what is typed after a Return for the page the address field opens; a
  // Return anything else gets says no page comes of it.
  it.each<[string, string, string[]]>([
    ['the address field takes its own Return', '.address-input', []],
    ['a field of the chrome', '.find', ['caret', 'no-page']],
    ["an internal page's field", '.history-search', ['no-page']],
    ['a button', '.tab', ['no-page']],
  ])('%s', async (_name, css, said) => {
    el(css).focus();
    el(css).dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    el(css).dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
    await settle();
    expect(bridge.callsOf('set_keyboard_focus').map((a) => a.target)).toEqual(said);
  });
});

describe('the caret when the keyboard moves between the page and the chrome', () => {
  const said = () => bridge.callsOf('set_keyboard_focus').map((a) => (a.field ? `${a.target} ${a.field}` : a.target));

  it('a field lets the caret go when a page takes the keyboard, showing no focus', async () => {
    el('.find').focus();
    await settle();
    bridge.emit('page-took-keyboard', null);
    await settle();
    expect(document.activeElement).not.toBe(el('.find'));
    expect(said()).toEqual(['caret', 'no-caret']);
  });

  it("leaves the focus alone when it is in no chrome field (an internal page's own)", async () => {
    el('.history-search').focus();
    bridge.emit('page-took-keyboard', null);
    await settle();
    expect(document.activeElement).toBe(el('.history-search'));
  });

  it.each<[string, (find: HTMLElement) => void, string, string[]]>([
    ['the field that had the keys takes them back', () => {}, '.find', ['caret', 'no-caret', 'caret', 'field returned']],
    ['a field taken away meanwhile: the page gets the keys', (find) => find.remove(), 'body', ['caret', 'no-caret', 'page returned']],
    ['a field in a closing part: the page gets the keys', (find) => find.parentElement!.setAttribute('inert', ''), 'body', ['caret', 'no-caret', 'page returned']],
  ])('a tab shown again that was left while a field had the keys: %s', async (_name, change, focused, expected) => {
    el('.find').focus();
    el('.address-input').focus();
    el('.address-input').blur();
    change(el('.find'));
    await settle();
    bridge.emit('keys-back-to-field', null);
    await settle();
    expect(document.activeElement).toBe(el(focused));
    expect(said()).toEqual(expected);
  });

  it.each<[string, { userMove: boolean; leftWithField: boolean }, string, string[]]>([
    ["the user's own move: the field the tab was left with", { userMove: true, leftWithField: true }, '.find', ['caret', 'no-caret', 'caret', 'field returned']],
    ['on its own: the address field the user types in keeps it', { userMove: false, leftWithField: true }, '.address-input', ['caret', 'no-caret', 'field returned']],
    ['on its own, left without a field: the address field keeps it', { userMove: false, leftWithField: false }, '.address-input', ['caret', 'no-caret', 'field returned']],
  ])('a tab shown again while the user types in the address field, %s', async (_name, payload, focused, expected) => {
    el('.find').focus();
    el('.address-input').focus();
    await settle();
    bridge.emit('keys-back-to-field', payload);
    await settle();
    expect(document.activeElement).toBe(el(focused));
    expect(said()).toEqual(expected);
  });

  it('a tab that came on its own gives the field it was left with the caret when nothing else has it', async () => {
    el('.find').focus();
    el('.find').blur();
    await settle();
    bridge.emit('keys-back-to-field', { userMove: false, leftWithField: true });
    await settle();
    expect(document.activeElement).toBe(el('.find'));
    expect(said()).toEqual(['caret', 'no-caret', 'caret', 'field returned']);
  });

  it.each<[string, string]>([
    ['nothing has the caret', 'body'],
    ["an internal page's own field has it", '.history-search'],
  ])('a tab that came on its own, left without a field, takes the keyboard when %s', async (_name, focused) => {
    el('.find').focus();
    el('.find').blur();
    if (focused !== 'body') el(focused).focus();
    await settle();
    bridge.emit('keys-back-to-field', { userMove: false, leftWithField: false });
    await settle();
    expect(document.activeElement).not.toBe(el('.find'));
    expect(said()).toEqual(['caret', 'no-caret', 'page returned']);
  });
});
