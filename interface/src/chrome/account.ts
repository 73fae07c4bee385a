// The account status source: the one holder of the Kestrany ID sign-in state in this web view.
// The first subscriber starts it; from then on it listens for sign-in results for the life of
// the document and keeps the last status the native side answered.
import { account_status } from '../frame/commands';
import { errorText } from '../frame/failure';
import { listen } from '../frame/events';
import type { AccountStatus } from '../frame/types';

export interface AccountSource {
  /** Store contract: `run` gets the current value now and every later one. */
  subscribe(run: (value: AccountStatus | null) => void): () => void;
  readonly value: AccountStatus | null;
  /** Whether the last read failed (until a later read succeeds). */
  readonly failed: boolean;
  /** `run` gets the failed flag now and whenever it changes. */
  subscribeFailed(run: (failed: boolean) => void): () => void;
  /** Reads the status again; a failure is logged and the value kept. */
  refresh(): Promise<void>;
  /** The same read for a caller that reports the failure itself: the user's own request, which
   * may raise a keyring unlock prompt the user declined before. */
  reportingRefresh(): Promise<AccountStatus>;
}

export function createAccountSource(): AccountSource {
  let value: AccountStatus | null = null;
  let failed = false;
  let started = false;
  const subscribers = new Set<(value: AccountStatus | null) => void>();
  const failedSubscribers = new Set<(failed: boolean) => void>();

  function setFailed(now: boolean) {
    if (now === failed) return;
    failed = now;
    for (const run of [...failedSubscribers]) run(failed);
  }

  async function read(retry = false): Promise<AccountStatus> {
    let answer: AccountStatus;
    try {
      answer = await account_status(retry);
    } catch (error) {
      // Readers must not go on showing "checking" or an older answer as if it were current.
      setFailed(true);
      throw error;
    }
    value = answer;
    for (const run of [...subscribers]) run(value);
    setFailed(false);
    return answer;
  }

  async function refresh(): Promise<AccountStatus | undefined> {
    try {
      return await read();
    } catch (error) {
      console.error('Could not refresh Kestrany ID account status:', errorText(error));
      return undefined;
    }
  }

  function start() {
    started = true;
    // Never removed: the source lives as long as the document.
    listen('kestrany-id-auth-result', () => {
      void refresh().then((answer) => {
        // A fresh sign-in may still be settling its profile: read once more.
        if (answer?.signedIn) void refresh();
      });
    }).catch((error) => console.error('Could not listen for Kestrany ID sign-in results:', errorText(error)));
    void refresh();
  }

  return {
    subscribe(run) {
      subscribers.add(run);
      if (!started) start();
      run(value);
      return () => {
        subscribers.delete(run);
      };
    },
    get value() {
      return value;
    },
    get failed() {
      return failed;
    },
    subscribeFailed(run) {
      failedSubscribers.add(run);
      if (!started) start();
      run(failed);
      return () => {
        failedSubscribers.delete(run);
      };
    },
    refresh: async () => {
      await refresh();
    },
    reportingRefresh: () => read(true),
  };
}

/** The source of this web view. */
export const accountStatus = createAccountSource();
