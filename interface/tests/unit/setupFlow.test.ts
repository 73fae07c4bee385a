import { describe, expect, it } from 'vitest';
import { hasBack, importNote, move, START, stepPosition, type FlowMove, type FlowPlace } from '../../src/setup/flow';

const at = (step: FlowPlace['step'], card = 0): FlowPlace => ({ step, card });
const forward: FlowMove = { kind: 'forward' };
const back: FlowMove = { kind: 'back' };
const pip = (card: number): FlowMove => ({ kind: 'pip', card });

describe('setup steps', () => {
  it.each([
    ['welcome → tour, first card', START, forward, at('tour', 0)],
    ['welcome has no way back', START, back, START],
    ['next card', at('tour', 0), forward, at('tour', 1)],
    ['the last card leads on', at('tour', 2), forward, at('essentials', 2)],
    ['card back', at('tour', 2), back, at('tour', 1)],
    ['no back from the first card', at('tour', 0), back, at('tour', 0)],
    ['a pip picks its card', at('tour', 0), pip(2), at('tour', 2)],
    ['a pip beyond the cards changes nothing', at('tour', 1), pip(3), at('tour', 1)],
    ['essentials back to the kept card', at('essentials', 2), back, at('tour', 2)],
    ['essentials → ready', at('essentials', 2), forward, at('ready', 2)],
    ['ready back', at('ready', 2), back, at('essentials', 2)],
    ['ready forward finishes: no move', at('ready', 2), forward, at('ready', 2)],
    ['a pip off the tour changes nothing', at('essentials', 2), pip(0), at('essentials', 2)],
  ] as const)('%s', (_, from, how, to) => {
    expect(move(from, how)).toEqual(to);
  });

  it('offers Back everywhere but on welcome and the first tour card', () => {
    expect([START, at('tour', 0), at('tour', 1), at('essentials'), at('ready')].map(hasBack)).toEqual([
      false, false, true, true, true,
    ]);
  });

  it('counts the steps 1 to 4', () => {
    expect((['welcome', 'tour', 'essentials', 'ready'] as const).map(stepPosition)).toEqual([1, 2, 3, 4]);
  });

  it.each([
    [0, '0 bookmarks added.'],
    [1, '1 bookmark added.'],
    [7, '7 bookmarks added.'],
  ])('an import of %d notes %j', (n, text) => {
    expect(importNote(n)).toBe(text);
  });
});
