// Words for site-permission decisions, shared by the address field, the side panel, the prompt and
// the settings page. Anything but allow and block counts as ask.

export function permissionStateLabel(state: string): string {
  return state === 'allow' ? 'Allowed' : state === 'block' ? 'Blocked' : 'Ask';
}

export function permissionChoiceLabel(state: string): string {
  return state === 'allow' ? 'Allow' : state === 'block' ? 'Block' : 'Ask';
}

interface DecisionRecord {
  label: string;
  state: string;
  defaultState: string;
}

export function hasCustomDecisions(records: readonly DecisionRecord[]): boolean {
  return records.some((r) => r.state !== r.defaultState);
}

/** "Permissions set: Camera Blocked, …" for the decisions that differ from their default. */
export function permissionsSentence(records: readonly DecisionRecord[]): string | undefined {
  const set = records.filter((r) => r.state !== r.defaultState);
  if (set.length === 0) return undefined;
  return 'Permissions set: ' + set.map((r) => `${r.label} ${permissionStateLabel(r.state)}`).join(', ');
}
