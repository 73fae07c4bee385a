import { describe, expect, it } from 'vitest';
import { keyToAction, type KeyPress } from '../../src/chrome/keys';

// "C" Control, "M" Meta, "A" Alt, "S" Shift, then the key value.
function press(spec: string, code?: string): KeyPress {
  const [mods, key] = spec.includes('+') ? [spec.slice(0, spec.lastIndexOf('+')), spec.slice(spec.lastIndexOf('+') + 1)] : ['', spec];
  return {
    key: key === '' ? '+' : key,
    ctrlKey: mods.includes('C'),
    metaKey: mods.includes('M'),
    altKey: mods.includes('A'),
    shiftKey: mods.includes('S'),
    ...(code === undefined ? {} : { code }),
  };
}

describe('keyToAction', () => {
  it.each([
    ['C+t', 'new-tab'],
    ['M+t', 'new-tab'],
    ['C+T', 'new-tab'],
    ['C+n', 'new-window'],
    ['C+w', 'close-tab'],
    ['C+r', 'reload'],
    ['C+l', 'focus-address'],
    ['C+p', 'print'],
    ['C+s', 'save-page'],
    ['C+f', 'find'],
    ['C+=', 'zoom-in'],
    ['C+', 'zoom-in'],
    ['C+-', 'zoom-out'],
    ['C+0', 'zoom-reset'],
    ['C+d', 'bookmark-page'],
    ['C+h', 'show-history'],
    ['C+j', 'show-downloads'],
    ['C+,', 'show-settings'],
    ['C+1', 'jump-tab-1'],
    ['C+8', 'jump-tab-8'],
    ['C+9', 'jump-tab-9'],
    ['CS+T', 'reopen-tab'],
    ['CS+t', 'reopen-tab'],
    ['CS+N', 'new-private-window'],
    ['MS+A', 'tab-search'],
    ['CS+B', 'toggle-bookmarks-bar'],
    ['CS+U', 'view-source'],
    ['F5', 'reload'],
    ['S+F5', 'reload'],
    ['F11', 'toggle-fullscreen'],
    ['F12', 'devtools'],
    ['Escape', 'stop'],
    ['S+Escape', 'stop'],
    ['A+ArrowLeft', 'back'],
    ['AS+ArrowRight', 'forward'],
    ['A+Home', 'home'],
    ['C+Tab', 'next-tab'],
    ['CS+Tab', 'prev-tab'],
    ['M+Tab', 'next-tab'],
    ['CM+f', 'toggle-fullscreen'],
    ['CM+F', 'toggle-fullscreen'],
    ['CS+', 'zoom-in'],
  ])('%s gives %s', (spec, action) => {
    expect(keyToAction(press(spec))).toBe(action);
  });

  it.each([
    't',
    'S+t',
    'Home',
    'ArrowLeft',
    'A+t',
    'A+F5',
    'CA+t',
    'CA+ArrowLeft',
    'C+F5',
    'C+Escape',
    'C+Home',
    'C+x',
    'CS+=',
    'CS+f',
    'CMS+f',
    'CS+1',
    'C+constructor',
    'C+toString',
  ])('%s gives nothing', (spec) => {
    expect(keyToAction(press(spec))).toBeUndefined();
  });

  // The engine names Ctrl+Shift+Tab by its physical key only (GTK reports it as ISO_Left_Tab).
  it.each([
    ['CS+Unidentified', 'Tab', 'prev-tab'],
    ['C+Unidentified', 'Tab', 'next-tab'],
    ['CS+Unidentified', 'KeyQ', undefined],
    ['S+Unidentified', 'Tab', undefined],
    ['CA+Unidentified', 'Tab', undefined],
  ])('%s with the code %s gives %s', (spec, code, action) => {
    expect(keyToAction(press(spec, code))).toBe(action);
  });
});
