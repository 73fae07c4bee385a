// Listening for the native side's events, in the window scope (events sent to this window) and
// the any-target scope (the internal pages' data sources only).
import { bridge, type EventRecord, type Scope } from './bridge';
import { logFailure } from './failure';
import type { EventName, EventPayloads } from './types';

export type Unlisten = () => Promise<void>;
export type Handler<E extends EventName> = (record: EventRecord<EventPayloads[E]>) => void;

/** Registers a handler; the promise holds the function that removes it here and natively. */
export function listen<E extends EventName>(
  event: E,
  handler: Handler<E>,
  scope: Scope = 'window',
): Promise<Unlisten> {
  try {
    return bridge().listen(event, handler as (e: EventRecord) => void, scope);
  } catch (error) {
    return Promise.reject(error);
  }
}

export const listenWindow = <E extends EventName>(event: E, handler: Handler<E>) =>
  listen(event, handler, 'window');

export const listenAny = <E extends EventName>(event: E, handler: Handler<E>) =>
  listen(event, handler, 'any');

/**
 * Listens for as long as a component is shown: the returned function (an effect's teardown)
 * stops delivery at once, so an event arriving after the component has gone reaches no handler,
 * then waits for the registration and removes it. A failure of either step goes to `onError`,
 * which logs it unless the caller ignores it.
 */
export function attach<E extends EventName>(
  event: E,
  handler: Handler<E>,
  scope: Scope = 'window',
  onError: (error: unknown) => void = logFailure(`stop listening for ${event}:`),
): () => void {
  let live = true;
  const registration = listen(event, (record) => {
    if (live) handler(record);
  }, scope);
  return () => {
    live = false;
    registration.then((unlisten) => unlisten()).catch(onError);
  };
}
