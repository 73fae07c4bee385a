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
