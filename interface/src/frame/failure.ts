// The five ways a call site handles a failed command. A command rejects with a text; an Error
// object can only come from the interface's own code.

/** The failure as text: a command's text unchanged, an interface error's message. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** 1. Log and drop: write the failure to the console, after a short label when given. */
export function logFailure(label?: string): (error: unknown) => void {
  return (error) => {
    if (label) console.error(label, errorText(error));
    else console.error(errorText(error));
  };
}

/** 2. Fixed sentence: the component's own sentence; only an interface error shows its message. */
export function fixedSentence(sentence: string): (error: unknown) => string {
  return (error) => (error instanceof Error ? error.message : sentence);
}

/** 3. Show the text: the command's text unchanged. */
export function shownText(error: unknown): string {
  return errorText(error);
}

/** 4. A sentence around the text: the component's lead-in, then the command's text. */
export function withLeadIn(lead: string): (error: unknown) => string {
  return (error) => lead + errorText(error);
}

/** 5. Ignore: a failed read answers the fallback (the previous or an empty value). */
export function orFallback<T, F = T>(pending: Promise<T>, fallback: F): Promise<T | F> {
  return pending.catch(() => fallback);
}

/**
 * A component's "still shown" flag: answers that arrive after `end()` are dropped. `guard`
 * wraps a callback so it runs only while the component is shown.
 */
export function liveness() {
  let shown = true;
  return {
    get shown() {
      return shown;
    },
    end() {
      shown = false;
    },
    guard<A extends unknown[]>(fn: (...args: A) => void): (...args: A) => void {
      return (...args) => {
        if (shown) fn(...args);
      };
    },
  };
}
