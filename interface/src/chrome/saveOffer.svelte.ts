// The offer to keep a password the user just typed into a page, with its save state. It lives
// until it is dismissed, saved or replaced by the next offer, and is never stored anywhere.
import * as commands from '../frame/commands';
import type { NewLogin, SaveOfferLogin, VaultSnapshot } from '../frame/types';
import type { Lifetime } from './lifetime';

export const SAVE_FAILED_TEXT = 'Could not save this password.';
export const SAVE_LOCKED_TEXT = 'Unlock your vault to save this password.';
export const UNLOCK_FAILED_TEXT = 'Could not unlock the vault.';

// The offer's question: a save that replaces a stored password says so.
export function offerQuestion(offer: SaveOfferLogin): string {
  if (!offer.update) return 'Save password?';
  return offer.username ? `Update the saved password for ${offer.username}?` : 'Update the saved password?';
}

export class SaveOffer {
  offer = $state.raw<SaveOfferLogin | null>(null);
  saving = $state(false);
  error = $state<string | null>(null);
  // The last save failed because the vault is locked: the offer unlocks it, then saves.
  locked = $state(false);

  #life: Lifetime;

  constructor(life: Lifetime) {
    this.#life = life;
  }

  receive(offer: SaveOfferLogin) {
    this.error = null;
    this.locked = false;
    this.offer = offer;
  }

  dismiss() {
    this.offer = null;
    this.error = null;
    this.locked = false;
  }

  save() {
    const offer = this.offer;
    if (!offer || this.saving) return;
    this.saving = true;
    this.error = null;
    const login: NewLogin = { title: offer.title, username: offer.username, password: offer.password, url: offer.url };
    commands.vault_add_item(login).then(
      this.#life.guard(() => {
        if (this.offer === offer) this.offer = null;
        this.saving = false;
      }),
      this.#life.guard(() => this.#failed(offer)),
    );
  }

  unlock() {
    const offer = this.offer;
    if (!offer || this.saving) return;
    this.saving = true;
    this.error = null;
    const failed = this.#life.guard(() => {
      if (this.offer === offer) this.error = UNLOCK_FAILED_TEXT;
      this.saving = false;
    });
    commands.vault_unlock().then(
      this.#life.guard((snapshot: VaultSnapshot) => {
        if (snapshot?.status !== 'unlocked') return failed(undefined);
        this.saving = false;
        if (this.offer !== offer) return;
        this.locked = false;
        this.save();
      }),
      failed,
    );
  }

  // The command's own text is not shown (it may name the vault's inner workings); whether the
  // vault is locked is asked, so that the offer can say so and unlock it.
  #failed(offer: SaveOfferLogin) {
    const settle = this.#life.guard((locked: boolean) => {
      if (this.offer === offer) {
        this.locked = locked;
        this.error = locked ? SAVE_LOCKED_TEXT : SAVE_FAILED_TEXT;
      }
      this.saving = false;
    });
    commands.vault_snapshot().then(
      (snapshot) => settle(snapshot?.status === 'locked'),
      () => settle(false),
    );
  }
}
