// Whether the chrome is mounted. Every part of the chrome's state drops the answers that arrive
// after the chrome went away, so a late answer never writes into a window's dead state.
export class Lifetime {
  live = false;

  /** Runs `fn` with an answer only while the chrome is mounted. */
  guard<A>(fn: (answer: A) => void): (answer: A) => void {
    return (answer) => {
      if (this.live) fn(answer);
    };
  }
}
