import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { attach, listenAny, listenWindow } from '../../src/frame/events';
import { closeWindow, minimize, onFocusChanged, startDragging, toggleMaximize } from '../../src/frame/window';
import { installMockBridge, removeMockBridge, type MockBridge } from '../support/mockBridge';

let bridge: MockBridge;
beforeEach(() => {
  bridge = installMockBridge();
});
afterEach(() => removeMockBridge());

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('listening', () => {
  it('window scope hears events to this window only; any scope hears every window', async () => {
    const win = vi.fn();
    const any = vi.fn();
    await listenWindow('bookmarks-changed', win);
    await listenAny('bookmarks-changed', any);
    bridge.emit('bookmarks-changed', null);
    bridge.emitElsewhere('bookmarks-changed', null);
    expect(win).toHaveBeenCalledTimes(1);
    expect(any).toHaveBeenCalledTimes(2);
    expect(win.mock.calls[0][0]).toMatchObject({ event: 'bookmarks-changed', payload: null });
  });

  it('the unlisten function removes the listener', async () => {
    const handler = vi.fn();
    const unlisten = await listenWindow('tabs-changed', handler);
    await unlisten();
    bridge.emit('tabs-changed', []);
    expect(handler).not.toHaveBeenCalled();
    expect(bridge.listenerCount('tabs-changed')).toBe(0);
  });

  it('attach stops delivery at teardown, even before the registration has settled', async () => {
    const handler = vi.fn();
    const stop = attach('shortcut', handler);
    stop();
    bridge.emit('shortcut', 'new-tab');
    await tick();
    expect(handler).not.toHaveBeenCalled();
    expect(bridge.listenerCount('shortcut')).toBe(0);
  });

  it('attach reports a failed registration to its error handler', async () => {
    removeMockBridge();
    const onError = vi.fn();
    const stop = attach('tabs-changed', () => {}, 'window', onError);
    stop();
    await tick();
    expect(onError).toHaveBeenCalledWith('the native bridge is not available');
  });
});

describe('window operations', () => {
  it('reach the shell in order', async () => {
    await startDragging();
    await toggleMaximize();
    await minimize();
    await closeWindow();
    expect(bridge.windowOps).toEqual(['startDragging', 'toggleMaximize', 'minimize', 'close']);
  });

  it('focus changes arrive as booleans until the listener goes', async () => {
    const seen: boolean[] = [];
    const stop = onFocusChanged((f) => seen.push(f));
    await tick();
    bridge.focus(false);
    bridge.focus(true);
    stop();
    bridge.focus(false);
    expect(seen).toEqual([false, true]);
  });
});
