// A settings record as get_browser_settings answers it, for tests: the defaults of a fresh
// profile unless told otherwise.
import type { BrowserSettings } from '../../src/frame/types';

export function browserSettings(over: Partial<BrowserSettings> = {}): BrowserSettings {
  return {
    searchEngine: 'google',
    startup: 'newTab',
    chromeBehaviour: 'always',
    homepage: null,
    defaultZoom: 1,
    newTabRecents: true,
    showBookmarksBar: false,
    memorySaver: false,
    energySaver: false,
    autofill: true,
    passwordSaveOffers: true,
    zoomMin: 0.25,
    zoomMax: 5,
    searchEngines: [
      { value: 'google', label: 'Google' },
      { value: 'duckDuckGo', label: 'DuckDuckGo' },
      { value: 'bing', label: 'Bing' },
      { value: 'brave', label: 'Brave' },
    ],
    startupOptions: [
      { value: 'restore', label: 'Reopen previous tabs' },
      { value: 'newTab', label: 'New Tab page' },
    ],
    chromeOptions: [
      { value: 'always', label: 'Always visible' },
      { value: 'autoHide', label: 'Hide until pointer reaches top' },
    ],
    ...over,
  };
}
