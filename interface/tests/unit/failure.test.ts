import { describe, expect, it, vi } from 'vitest';
import {
  errorText,
  fixedSentence,
  liveness,
  logFailure,
  orFallback,
  shownText,
  withLeadIn,
} from '../../src/frame/failure';

describe('the five failure modes', () => {
  it('1. log and drop writes the text, after the label when one is given', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    logFailure('save page:')('this page cannot be saved');
    logFailure()('unknown tab id');
    expect(error.mock.calls).toEqual([['save page:', 'this page cannot be saved'], ['unknown tab id']]);
  });

  it('2. a fixed sentence replaces every command text; only an interface error shows itself', () => {
    const sentence = fixedSentence('Could not read the vault.');
    expect(sentence('the vault could not be reached')).toBe('Could not read the vault.');
    expect(sentence('')).toBe('Could not read the vault.');
    expect(sentence(new Error('interface fault'))).toBe('interface fault');
  });

  it('3. the native text is shown unchanged', () => {
    expect(shownText('that file is no longer where it was saved')).toBe(
      'that file is no longer where it was saved',
    );
    expect(errorText(new TypeError('x'))).toBe('x');
  });

  it('4. a lead-in goes before the text', () => {
    expect(withLeadIn('Could not import: ')('no bookmarks found in this file')).toBe(
      'Could not import: no bookmarks found in this file',
    );
  });

  it('5. a failed read falls back to the given value; a good one passes', async () => {
    await expect(orFallback(Promise.reject('offline'), [])).resolves.toEqual([]);
    await expect(orFallback(Promise.resolve([1]), [])).resolves.toEqual([1]);
  });
});

describe('liveness', () => {
  it('drops callbacks that come after the component has gone', () => {
    const life = liveness();
    const seen: number[] = [];
    const apply = life.guard((n: number) => seen.push(n));
    apply(1);
    life.end();
    apply(2);
    expect(seen).toEqual([1]);
    expect(life.shown).toBe(false);
  });
});
