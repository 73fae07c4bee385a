import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  announceWhatsNewSeen,
  BookmarksSource,
  DownloadsSource,
  HistorySource,
  WhatsNewSource,
} from '../../src/pages/sources.svelte';
import { installMockBridge, removeMockBridge, type MockBridge } from '../support/mockBridge';

let bridge: MockBridge;
const stops: (() => void)[] = [];
beforeEach(() => {
  bridge = installMockBridge();
});
afterEach(() => {
  stops.splice(0).forEach((stop) => stop());
  removeMockBridge();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const started = <T extends { start(): () => void }>(source: T): T => {
  stops.push(source.start());
  return source;
};

describe('list sources', () => {
  it('start loading, then hold the answer', async () => {
    bridge.reply('get_history', [{ url: 'https://a.b/', visited_at: 1 }]);
    const source = started(new HistorySource());
    expect(source.loading).toBe(true);
    await settle();
    expect(source.loading).toBe(false);
    expect(source.items).toHaveLength(1);
    expect(source.error).toBeNull();
  });

  it('a failed read keeps the earlier items and publishes the text; the next good read clears it', async () => {
    bridge.reply('get_downloads', [{ id: 1 }]);
    const source = started(new DownloadsSource());
    await settle();
    bridge.fail('get_downloads', 'the store is unavailable');
    await source.reload();
    expect(source.items).toEqual([{ id: 1 }]);
    expect(source.error).toBe('the store is unavailable');
    bridge.reply('get_downloads', []);
    await source.reload();
    expect(source.error).toBeNull();
    expect(source.items).toEqual([]);
  });

  it('take only the latest read when reads answer out of order, and drop repeated ids', async () => {
    const reads = bridge.hold('get_bookmarks');
    bridge.reply('get_bookmark_folders', [{ id: 1 }, { id: 1, name: 'twin' }]);
    const source = started(new BookmarksSource());
    bridge.emit('bookmarks-changed');
    await settle();
    expect(reads).toHaveLength(2);
    reads[1].resolve([{ id: 7, title: 'newer' }, { id: 7, title: 'twin' }]);
    await settle();
    reads[0].resolve([{ id: 5, title: 'older' }]);
    await settle();
    expect(source.items).toEqual([{ id: 7, title: 'newer' }]);
    expect(source.folders).toEqual([{ id: 1 }]);
    expect(source.loading).toBe(false);
  });

  it('re-read on their change event from any window, and only while shown', async () => {
    bridge.reply('get_downloads', []);
    const source = new DownloadsSource();
    const stop = source.start();
    await settle();
    bridge.emitElsewhere('downloads-changed');
    bridge.emit('downloads-changed');
    await settle();
    expect(bridge.callsOf('get_downloads')).toHaveLength(3);
    stop();
    await settle();
    bridge.emit('downloads-changed');
    await settle();
    expect(bridge.callsOf('get_downloads')).toHaveLength(3);
    expect(bridge.listenerCount('downloads-changed')).toBe(0);
  });

  it('history has no change event: nothing re-reads it', async () => {
    bridge.reply('get_history', []);
    started(new HistorySource());
    await settle();
    bridge.emit('bookmarks-changed');
    bridge.emit('downloads-changed');
    await settle();
    expect(bridge.callsOf('get_history')).toHaveLength(1);
  });

  it('overlapping reads: the latest read wins even when an older one answers after it', async () => {
    const held = bridge.hold('get_history');
    const source = started(new HistorySource());
    void source.reload();
    held[1].resolve([{ url: 'second' }]);
    await settle();
    expect(source.loading).toBe(false);
    held[0].resolve([{ url: 'first' }]);
    await settle();
    expect(source.items).toEqual([{ url: 'second' }]);
  });

  it('drops answers that arrive after the page has gone', async () => {
    const held = bridge.hold('get_history');
    const source = new HistorySource();
    const stop = source.start();
    stop();
    held[0].resolve([{ url: 'late' }]);
    await settle();
    expect(source.items).toEqual([]);
  });

  it('operations re-read after success and pass failures on without a re-read', async () => {
    bridge.reply('get_history', []);
    const source = started(new HistorySource());
    await settle();
    bridge.reply('clear_history_since', 3);
    await expect(source.clearSince(1000)).resolves.toBe(3);
    expect(bridge.callsOf('clear_history_since')).toEqual([{ since: 1000 }]);
    expect(bridge.callsOf('get_history')).toHaveLength(2);
    bridge.fail('remove_visit', 'the history could not be saved');
    await expect(source.remove('https://a.b/', 5)).rejects.toBe('the history could not be saved');
    expect(bridge.callsOf('get_history')).toHaveLength(2);
  });

  it('control of a download does not re-read by itself', async () => {
    bridge.reply('get_downloads', []);
    const source = started(new DownloadsSource());
    await settle();
    bridge.reply('control_download', null);
    await source.control(3, 'cancel');
    expect(bridge.callsOf('get_downloads')).toHaveLength(1);
  });
});

describe('bookmarks source', () => {
  it('reads bookmarks and folders, and both again on bookmarks-changed', async () => {
    bridge.reply('get_bookmarks', [{ id: 1 }]);
    bridge.reply('get_bookmark_folders', [{ id: 9, name: 'F', parent: null }]);
    const source = started(new BookmarksSource());
    await settle();
    expect(source.folders).toHaveLength(1);
    bridge.emitElsewhere('bookmarks-changed');
    await settle();
    expect(bridge.callsOf('get_bookmarks')).toHaveLength(2);
    expect(bridge.callsOf('get_bookmark_folders')).toHaveLength(2);
  });

  it('a failed folder read empties the folders and sets no error', async () => {
    bridge.reply('get_bookmarks', [{ id: 1 }]);
    bridge.reply('get_bookmark_folders', [{ id: 9 }]);
    const source = started(new BookmarksSource());
    await settle();
    bridge.fail('get_bookmark_folders', 'broken');
    await source.reload();
    expect(source.folders).toEqual([]);
    expect(source.items).toEqual([{ id: 1 }]);
    expect(source.error).toBeNull();
  });

  it('import reloads after any answer, a cancelled dialog included; export passes on with no reload', async () => {
    bridge.reply('get_bookmarks', []);
    bridge.reply('get_bookmark_folders', []);
    const source = started(new BookmarksSource());
    await settle();
    bridge.reply('pick_bookmarks_file', null);
    await expect(source.importFile()).resolves.toBeNull();
    expect(bridge.callsOf('get_bookmarks')).toHaveLength(2);
    bridge.fail('pick_bookmarks_file', 'no bookmarks found in this file');
    await expect(source.importFile()).rejects.toBe('no bookmarks found in this file');
    expect(bridge.callsOf('get_bookmarks')).toHaveLength(2);
    bridge.reply('pick_bookmarks_export_path', 4);
    await expect(source.exportFile()).resolves.toBe(4);
    expect(bridge.callsOf('get_bookmarks')).toHaveLength(2);
  });

  it('creates a top-level folder with parent null', async () => {
    bridge.reply('get_bookmarks', []);
    bridge.reply('get_bookmark_folders', []);
    bridge.reply('create_bookmark_folder', { id: 2 });
    const source = started(new BookmarksSource());
    await source.createFolder('Reading');
    expect(bridge.callsOf('create_bookmark_folder')).toEqual([{ name: 'Reading', parent: null }]);
  });
});

describe("what's-new source", () => {
  it('reads at start and on the seen announcement; a failed read clears it', async () => {
    bridge.reply('whats_new_state', { unseen: true, notesVersion: '1' });
    const source = started(new WhatsNewSource());
    await settle();
    expect(source.unseen).toBe(true);
    bridge.reply('whats_new_state', { unseen: false, notesVersion: '1' });
    announceWhatsNewSeen();
    await settle();
    expect(source.unseen).toBe(false);
    expect(bridge.callsOf('whats_new_state')).toHaveLength(2);
    bridge.fail('whats_new_state', 'x');
    announceWhatsNewSeen();
    await settle();
    expect(source.state).toBeNull();
    expect(source.unseen).toBe(false);
  });

  it('stops hearing the announcement when it goes', async () => {
    bridge.reply('whats_new_state', { unseen: true });
    const source = new WhatsNewSource();
    const stop = source.start();
    await settle();
    stop();
    announceWhatsNewSeen();
    await settle();
    expect(bridge.callsOf('whats_new_state')).toHaveLength(1);
    vi.restoreAllMocks();
  });
});
