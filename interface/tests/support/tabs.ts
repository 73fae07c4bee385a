// Tab records as the native side sends them, for tests: a web tab unless told otherwise.
import type { Tab, TabTarget } from '../../src/frame/types';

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

