// A controlled clock for tests: time moves only when the test advances it, and timers that fall
// due on the way fire in order of their due time.
import type { Clock } from '../../src/frame/clock';

export interface ManualClock extends Clock {
  /** Moves time forward, firing every timer that falls due, and answers the new time. */
  advance(ms: number): number;
  /** Sets the wall clock without firing timers (a wall-clock jump). */
  setWallTime(epochMs: number): void;
  pendingTimers(): number;
}

interface Timer {
  id: number;
  due: number;
  every: number | null;
  fn: () => void;
}

export function createManualClock(startEpochMs = Date.UTC(2025, 0, 15, 12, 0, 0)): ManualClock {
  let monotonic = 0;
  let wallOffset = startEpochMs;
  let nextId = 1;
  const timers = new Map<number, Timer>();

  const add = (fn: () => void, ms: number, every: number | null) => {
    const id = nextId++;
    timers.set(id, { id, due: monotonic + Math.max(0, ms), every, fn });
    return id;
  };

  return {
    now: () => wallOffset + monotonic,
    monotonic: () => monotonic,
    setTimeout: (fn, ms) => add(fn, ms, null),
    clearTimeout: (id) => void timers.delete(id),
    setInterval: (fn, ms) => add(fn, ms, Math.max(1, ms)),
    clearInterval: (id) => void timers.delete(id),
    advance(ms) {
      const end = monotonic + ms;
      for (;;) {
        const next = [...timers.values()]
          .filter((t) => t.due <= end)
          .sort((a, b) => a.due - b.due || a.id - b.id)[0];
        if (!next) break;
        monotonic = next.due;
        if (next.every === null) timers.delete(next.id);
        else next.due += next.every;
        next.fn();
      }
      monotonic = end;
      return wallOffset + monotonic;
    },
    setWallTime(epochMs) {
      wallOffset = epochMs - monotonic;
    },
    pendingTimers: () => timers.size,
  };
}
