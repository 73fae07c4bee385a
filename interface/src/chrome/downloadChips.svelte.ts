// The downloads as the toolbar's chips show them: the list, the chips the user dismissed in this
// window, and the clock their time-left texts run on, which ticks only while a chip can show.
import * as commands from '../frame/commands';
import { clock } from '../frame/clock';
import { distinctById } from '../frame/distinct';
import { logFailure } from '../frame/failure';
import type { Download } from '../frame/types';
import type { Lifetime } from './lifetime';

const TICK_MS = 1_000;

export class DownloadChips {
  list = $state.raw<Download[]>([]);
  dismissed = $state.raw<number[]>([]);
  now = $state(clock.now());
  /** The downloads whose chips were not dismissed in this window, oldest first. */
  readonly shelf: Download[] = $derived(this.list.filter((d) => !this.dismissed.includes(d.id)));
  /** A download is still moving (dismissed chips included). */
  readonly busy: boolean = $derived(this.list.some((d) => d.state === 'running' || d.state === 'paused'));

  #life: Lifetime;
  #timer: number | null = null;

  constructor(life: Lifetime) {
    this.#life = life;
  }

  read() {
    commands.get_downloads().then(
      this.#life.guard((list) => {
        this.list = distinctById(list);
        this.#syncClock();
      }),
      logFailure('downloads:'),
    );
  }

  dismiss(id: number) {
    if (!this.dismissed.includes(id)) this.dismissed = [...this.dismissed, id];
    this.#syncClock();
  }

  stop() {
    if (this.#timer !== null) clock.clearInterval(this.#timer);
    this.#timer = null;
  }

  get clockRunning(): boolean {
    return this.#timer !== null;
  }

  #syncClock() {
    const needed = this.#life.live && this.shelf.length > 0;
    if (needed && this.#timer === null) {
      this.now = clock.now();
      this.#timer = clock.setInterval(() => (this.now = clock.now()), TICK_MS);
    } else if (!needed) {
      this.stop();
    }
  }
}
