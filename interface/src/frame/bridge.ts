// The native bridge that the shell injects into every interface view before any script runs.
export interface EventRecord<T = unknown> {
  event: string;
  payload: T;
}
export type Scope = 'window' | 'any';
export interface NativeBridge {
  label: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (e: EventRecord) => void, scope: Scope): Promise<() => Promise<void>>;
  window: {
    startDragging(): Promise<void>;
    toggleMaximize(): Promise<void>;
    minimize(): Promise<void>;
    close(): Promise<void>;
  };
}
declare global {
  interface Window {
    __TOVRELIN__?: NativeBridge;
  }
}
export function bridge(): NativeBridge {
  const b = window.__TOVRELIN__;
  if (!b) throw 'the native bridge is not available';
  return b;
}
