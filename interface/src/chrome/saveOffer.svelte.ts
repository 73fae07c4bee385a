// The offer to keep a password the user just typed into a page, with its save state. It lives
// until it is dismissed, saved or replaced by the next offer, and is never stored anywhere.
import * as commands from '../frame/commands';
import type { NewLogin } from '../frame/types';
import type { Lifetime } from './lifetime';

export const SAVE_FAILED_TEXT = 'Could not save this password.';

export class SaveOffer {
  offer = $state.raw<NewLogin | null>(null);
  saving = $state(false);
  error = $state<string | null>(null);

  #life: Lifetime;

  constructor(life: Lifetime) {
    this.#life = life;
  }

  receive(offer: NewLogin) {
    this.error = null;
    this.offer = offer;
  }

  dismiss() {
    this.offer = null;
    this.error = null;
  }

  save() {
    const offer = this.offer;
    if (!offer || this.saving) return;
    this.saving = true;
    this.error = null;
    commands.vault_add_item({ ...offer }).then(
      this.#life.guard(() => {
        if (this.offer === offer) this.offer = null;
        this.saving = false;
      }),
      this.#life.guard(() => {
        // The command's own text is not shown: it may name the vault's inner workings.
        if (this.offer === offer) this.error = SAVE_FAILED_TEXT;
        this.saving = false;
      }),
    );
  }
}
