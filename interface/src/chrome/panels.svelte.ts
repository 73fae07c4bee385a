// The two panels at the right of the stage: the side panel (the browser's menu) and the vault
// sidebar. At most one is open. Both report the width they take through one native command; while
// one closes as the other opens their reports interleave, so the chrome keeps the last width of
// each and always sends the sum: whatever order the reports arrive in, the page ends up as wide as
// the panel that stays leaves it.
import * as commands from '../frame/commands';
import { logFailure } from '../frame/failure';

export type PanelName = 'side' | 'vault';

const log = logFailure('panel width:');

export class Panels {
  sideOpen = $state(false);
  vaultOpen = $state(false);

  #widths: Record<PanelName, number> = { side: 0, vault: 0 };
  #sent: number | null = null;

  toggleSide() {
    if (!this.sideOpen) this.vaultOpen = false;
    this.sideOpen = !this.sideOpen;
  }

  toggleVault() {
    if (!this.vaultOpen) this.sideOpen = false;
    this.vaultOpen = !this.vaultOpen;
  }

  closeSide() {
    this.sideOpen = false;
  }

  closeVault() {
    this.vaultOpen = false;
  }

  /** One panel's rendered width (0 once it left the document). */
  reportWidth(panel: PanelName, width: number) {
    this.#widths[panel] = Number.isFinite(width) && width > 0 ? width : 0;
    const total = this.#widths.side + this.#widths.vault;
    if (total === this.#sent) return;
    this.#sent = total;
    commands.set_panel_width(total).catch(log);
  }

  reportSideWidth = (width: number) => this.reportWidth('side', width);
  reportVaultWidth = (width: number) => this.reportWidth('vault', width);
}
