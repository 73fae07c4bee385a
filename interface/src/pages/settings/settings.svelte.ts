// The settings record as the settings page holds it: read once at mount, then replaced only by
// the answers of the page's own setters. Nothing is changed before the native side answers, so a
// refused change leaves every control on the stored value.
import { get_browser_settings, set_homepage } from '../../frame/commands';
import { logFailure } from '../../frame/failure';
import type { BrowserSettings } from '../../frame/types';
import { homepageText, homepageToSend } from './model';

export class SettingsRecord {
  value = $state<BrowserSettings | null>(null);
  /** The homepage field's text; every record the page takes resets it. */
  homepage = $state('');
  private shown = true;

  /** Reads the record once; a failure leaves the page loading. */
  async load(): Promise<void> {
    try {
      this.take(await get_browser_settings());
    } catch (error) {
      if (this.shown) logFailure('get browser settings:')(error);
    }
  }

  /** Runs a setter and shows exactly what it answers; a failure is logged and changes nothing. */
  async change(run: () => Promise<BrowserSettings>, label: string): Promise<void> {
    try {
      this.take(await run());
    } catch (error) {
      if (this.shown) logFailure(label)(error);
    }
  }

  /** Sends the homepage field's text: trimmed, and null when empty, even when unchanged. */
  commitHomepage(): Promise<void> {
    const homepage = homepageToSend(this.homepage);
    return this.change(() => set_homepage(homepage), 'set homepage:');
  }

  end(): void {
    this.shown = false;
  }

  private take(answer: BrowserSettings) {
    if (!this.shown) return;
    this.value = answer;
    this.homepage = homepageText(answer.homepage);
  }
}
