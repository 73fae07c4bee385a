import { describe, expect, it } from 'vitest';
import { promptContext, promptIcon, promptWants, waitingText } from '../../src/chrome/permissionPrompt';
import { savedDecisionsHint, decisionText } from '../../src/pages/settings/sitePermissions';

describe('permission prompt texts', () => {
  it.each([
    [['camera', 'microphone'], 'camera'],
    [['microphone', 'geolocation'], 'microphone'],
    [['notifications', 'geolocation'], 'location'],
    [['clipboard_read'], 'clipboard'],
    [['autoplay'], 'timer'],
    [['automatic_downloads'], 'timer'],
    [['local_fonts'], 'unknown'],
    [['unknown'], 'unknown'],
  ])('icon of %j is %s', (kinds, icon) => {
    expect(promptIcon(kinds)).toBe(icon);
  });

  it('joins phrases with "and" and counts the prompts behind the first', () => {
    expect(promptWants(['a', 'b', 'c'])).toBe('a and b and c');
    expect([1, 2, 3].map(waitingText)).toEqual([undefined, '1 more request waiting', '2 more requests waiting']);
    expect(promptContext({ thirdParty: false, topLevelOrigin: 'https://top.example' })).toBeUndefined();
    expect(promptContext({ thirdParty: true, topLevelOrigin: '' })).toBe('Embedded content');
  });

  it('settings texts', () => {
    expect([null, [], ['a'], ['a', 'b']].map(savedDecisionsHint)).toEqual([
      'Reading the permission store…',
      'No stored site decisions.',
      '1 site with a decision that differs from the default.',
      '2 sites with a decision that differs from the default.',
    ]);
    expect(decisionText({ label: 'Camera', state: 'block' })).toBe('Camera: Blocked');
    expect(decisionText({ label: 'Camera', state: 'sideways' as 'ask' })).toBe('Camera: Ask');
  });
});
