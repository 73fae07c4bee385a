// The texts and the icon of the permission prompt row, from the prompt the native side answers.
import type { PermissionPrompt } from '../frame/types';

export type PromptIcon = 'camera' | 'microphone' | 'location' | 'bell' | 'clipboard' | 'timer' | 'unknown';

/** The line under the sentence for embedded content; none for the page's own site. */
export function promptContext(prompt: Pick<PermissionPrompt, 'thirdParty' | 'topLevelOrigin'>): string | undefined {
  if (!prompt.thirdParty) return undefined;
  return prompt.topLevelOrigin !== '' ? `Embedded in ${prompt.topLevelOrigin}` : 'Embedded content';
}

/** The first rule that applies, in this order. */
export function promptIcon(kinds: readonly string[]): PromptIcon {
  if (kinds.includes('camera')) return 'camera';
  if (kinds.includes('microphone')) return 'microphone';
  if (kinds.includes('geolocation')) return 'location';
  if (kinds.includes('notifications')) return 'bell';
  if (kinds.includes('clipboard_read')) return 'clipboard';
  if (kinds.includes('autoplay') || kinds.includes('automatic_downloads')) return 'timer';
  return 'unknown';
}

/** What the site wants, after "wants to ": the phrases joined with " and ", without commas. */
export function promptWants(phrases: readonly string[]): string {
  return phrases.join(' and ');
}

/** How many further prompts wait behind the one shown; none when it is alone. */
export function waitingText(count: number): string | undefined {
  const more = count - 1;
  if (more <= 0) return undefined;
  return more === 1 ? '1 more request waiting' : `${more} more requests waiting`;
}
