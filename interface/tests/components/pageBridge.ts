// The mock bridge of a fixture page, driven from a test: what the page's chrome sent, and events
// and answers arranged for it.
import type { Page } from 'playwright-core';
import type { HarnessWindow } from './harness/types';

type H = HarnessWindow;

export const callsOf = (page: Page, cmd: string) =>
  page.evaluate((c) => (window as unknown as H).__harness.bridge.callsOf(c), cmd);
export const emit = (page: Page, event: string, payload?: unknown) =>
  page.evaluate(([e, p]) => (window as unknown as H).__harness.bridge.emit(e as string, p), [event, payload] as const);
export const reply = (page: Page, cmd: string, value: unknown) =>
  page.evaluate(([c, v]) => (window as unknown as H).__harness.bridge.reply(c as string, v), [cmd, value] as const);
export const fail = (page: Page, cmd: string, text: string) =>
  page.evaluate(([c, t]) => (window as unknown as H).__harness.bridge.fail(c, t), [cmd, text] as const);
