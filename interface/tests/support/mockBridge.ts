// A stand-in for the native bridge, for unit tests (vitest) and component tests (Chromium).
// Commands are answered from a table of handlers; events can be sent in both scopes; window
// operations are recorded. It behaves as the real bridge does on the wire: arguments and answers
// travel as JSON (undefined keys vanish), and every failure rejects with a plain string.
import type { EventRecord, NativeBridge, Scope } from '../../src/frame/bridge';

/** A handler answers with a value (or a promise of one); throwing a string is a command failure. */
export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface HeldCall {
  args: Record<string, unknown>;
  resolve(value?: unknown): void;
  reject(text: string): void;
}

export interface MockBridgeOptions {
  label?: string;
  handlers?: Record<string, CommandHandler>;
}

export interface MockBridge extends NativeBridge {
  /** Every command call in order, with its arguments as they crossed the wire. */
  readonly calls: RecordedCall[];
  /** Window operations in order: startDragging, toggleMaximize, minimize, close. */
  readonly windowOps: string[];
  callsOf(cmd: string): Record<string, unknown>[];
  handle(cmd: string, handler: CommandHandler): void;
  reply(cmd: string, value: unknown): void;
  fail(cmd: string, text: string): void;
  /** Keeps the next calls of a command pending until the test settles them. */
  hold(cmd: string): HeldCall[];
  /** An event sent to this window: window-scope and any-scope listeners receive it. */
  emit(event: string, payload?: unknown): void;
  /** An event sent to another window: only any-scope listeners here receive it. */
  emitElsewhere(event: string, payload?: unknown): void;
  /** The window gaining (true) or losing (false) focus. */
  focus(focused: boolean): void;
  listenerCount(event: string, scope?: Scope): number;
}

const wire = <T>(value: T): T => (value === undefined ? value : JSON.parse(JSON.stringify(value)));

const asText = (error: unknown): string =>
  error !== null && typeof error === 'object' && 'message' in error
    ? String((error as { message: unknown }).message)
    : String(error);

export function createMockBridge(options: MockBridgeOptions = {}): MockBridge {
  const handlers = new Map<string, CommandHandler>(Object.entries(options.handlers ?? {}));
  const held = new Map<string, HeldCall[]>();
  const calls: RecordedCall[] = [];
  const windowOps: string[] = [];
  let nextId = 1;
  const listeners = new Map<number, { event: string; scope: Scope; handler: (e: EventRecord) => void }>();

  function invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    let sent: Record<string, unknown>;
    try {
      sent = wire(args ?? {});
    } catch (error) {
      return Promise.reject(asText(error));
    }
    calls.push({ cmd, args: sent });
    const queue = held.get(cmd);
    if (queue) {
      return new Promise((resolve, reject) => {
        queue.push({
          args: sent,
          resolve: (value) => resolve(wire(value)),
          reject: (text) => reject(text),
        });
      });
    }
    const handler = handlers.get(cmd);
    if (!handler) return Promise.reject(`Command ${cmd} not allowed by ACL`);
    return new Promise((resolve, reject) => {
      try {
        Promise.resolve(handler(sent)).then(
          (value) => resolve(wire(value)),
          (error) => reject(asText(error)),
        );
      } catch (error) {
        reject(asText(error));
      }
    });
  }

  function deliver(event: string, payload: unknown, scopes: Scope[]) {
    for (const [id, entry] of [...listeners]) {
      if (entry.event !== event || !scopes.includes(entry.scope)) continue;
      try {
        entry.handler({ event, id, payload: wire(payload ?? null) } as EventRecord);
      } catch (error) {
        console.error(error);
      }
    }
  }

  const op = (name: string) => () => {
    windowOps.push(name);
    return Promise.resolve();
  };

  return {
    label: options.label ?? 'main',
    invoke,
    listen(event, handler, scope) {
      const id = nextId++;
      listeners.set(id, { event, scope, handler });
      return Promise.resolve(async () => {
        listeners.delete(id);
      });
    },
    window: {
      startDragging: op('startDragging'),
      toggleMaximize: op('toggleMaximize'),
      minimize: op('minimize'),
      close: op('close'),
    },
    calls,
    windowOps,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    handle: (cmd, handler) => {
      held.delete(cmd);
      handlers.set(cmd, handler);
    },
    reply: (cmd, value) => {
      held.delete(cmd);
      handlers.set(cmd, () => value);
    },
    fail: (cmd, text) => {
      held.delete(cmd);
      handlers.set(cmd, () => {
        throw text;
      });
    },
    hold: (cmd) => {
      const queue: HeldCall[] = [];
      held.set(cmd, queue);
      return queue;
    },
    emit: (event, payload) => deliver(event, payload, ['window', 'any']),
    emitElsewhere: (event, payload) => deliver(event, payload, ['any']),
    focus: (focused) => deliver('window-focus-changed', focused, ['window']),
    listenerCount: (event, scope) =>
      [...listeners.values()].filter((l) => l.event === event && (!scope || l.scope === scope)).length,
  };
}

/** Installs a mock bridge as the window's native bridge; answers it and a function to remove it. */
export function installMockBridge(options: MockBridgeOptions = {}): MockBridge {
  const bridge = createMockBridge(options);
  Object.defineProperty(host(), '__TOVRELIN__', { value: bridge, configurable: true, writable: true });
  return bridge;
}

export function removeMockBridge(): void {
  delete (host() as { __TOVRELIN__?: unknown }).__TOVRELIN__;
}

const host = (): object => (typeof window !== 'undefined' ? window : globalThis);
