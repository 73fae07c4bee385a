import type { ThemeStore } from '../../../src/design/theme';
import type { ManualClock } from '../../support/manualClock';
import type { MockBridge } from '../../support/mockBridge';

/** Set before the page loads (an init script) to answer commands from the start. */
export interface HarnessSetup {
  replies?: Record<string, unknown>;
  failures?: Record<string, string>;
}

export interface Harness {
  bridge: MockBridge;
  clock: ManualClock;
  theme: ThemeStore;
  ready: boolean;
  /** Uncaught errors and rejections of the page. */
  errors: string[];
}

export interface HarnessWindow extends Window {
  __HARNESS_SETUP__?: HarnessSetup;
  __harness: Harness;
  /** A fixture's own controls. */
  __fixture?: Record<string, (...args: never[]) => unknown>;
}
