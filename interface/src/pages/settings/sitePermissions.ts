// The site-permissions section's reading of the decision store: every site with its decisions
// that differ from their kind's default, and the texts the section shows for them.
import * as commands from '../../frame/commands';
import type { PermissionRecord } from '../../frame/types';
import { permissionStateLabel } from '../../chrome/permissionLabels';

export interface SiteDecisionList {
  /** The origins in the order the store answered them (ascending text order). */
  sites: string[];
  /** Each origin's records whose state differs from their default, in the answered order. */
  decisions: Map<string, PermissionRecord[]>;
}

/** One list of sites, then every site's records at once; all or nothing. */
export async function loadSiteDecisions(): Promise<SiteDecisionList> {
  const sites = await commands.permission_sites();
  const lists = await Promise.all(sites.map((origin) => commands.site_permissions(origin)));
  const decisions = new Map<string, PermissionRecord[]>();
  sites.forEach((origin, i) => {
    decisions.set(
      origin,
      lists[i].filter((record) => record.state !== record.defaultState),
    );
  });
  return { sites, decisions };
}

/** The help text of the "Saved decisions" row. */
export function savedDecisionsHint(sites: readonly string[] | null): string {
  if (sites === null) return 'Reading the permission store…';
  if (sites.length === 0) return 'No stored site decisions.';
  const noun = sites.length === 1 ? 'site' : 'sites';
  return `${sites.length} ${noun} with a decision that differs from the default.`;
}

/** "Camera: Blocked". */
export function decisionText(record: Pick<PermissionRecord, 'label' | 'state'>): string {
  return `${record.label}: ${permissionStateLabel(record.state)}`;
}
