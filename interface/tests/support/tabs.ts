// Tab records as the native side sends them, for tests: a web tab unless told otherwise.
import type { OpenTab, Tab, TabTarget } from '../../src/frame/types';

export function tab(id: string, over: Partial<Tab> = {}): Tab {
  const url = over.url ?? `https://${id}.example/`;
  const target: TabTarget = over.target ?? { kind: 'web', url };
  return {
    id,
    label: `view-${id}`,
    title: id,
    url,
    active: false,
    loading: false,
    target,
    favicon: null,
    pdf: false,
    pinned: false,
    audio: false,
    muted: false,
    autofill: [],
    group_id: null,
    group_name: null,
    group_color: null,
    group_collapsed: false,
    ...over,
  };
}


/** One tab of `get_open_tabs`: of this window ("main") unless told otherwise. */
export function openTab(id: string, title: string, over: Partial<OpenTab> = {}): OpenTab {
  return {
    id,
    window: 'main',
    windowIsPrivate: false,
    title,
    url: `https://${id}.example/`,
    active: false,
    pinned: false,
    audio: false,
    muted: false,
    windowIndex: 0,
    ...over,
  };
}
