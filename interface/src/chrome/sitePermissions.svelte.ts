// Site permissions as the chrome keeps them: a counter raised by every permission event and every
// answer to a prompt, the waiting prompts, and the decisions of the active tab's site. The prompt,
// the side-panel menu and the address field's icon all read from here.
import * as commands from '../frame/commands';
import { logFailure } from '../frame/failure';
import type { PermissionAnswer, PermissionDecision, PermissionPrompt, PermissionRecord, Tab } from '../frame/types';
import type { Lifetime } from './lifetime';
import { hasCustomDecisions, permissionsSentence } from './permissionLabels';

/** The site a page address belongs to (its origin); the address itself when it has none. */
function pageOrigin(url: string): string {
  try {
    const origin = new URL(url).origin;
    return origin === 'null' ? url : origin;
  } catch {
    return url;
  }
}

export class SitePermissions {
  counter = $state(0);
  prompts = $state.raw<PermissionPrompt[]>([]);
  origin = $state<string | null>(null);
  records = $state.raw<PermissionRecord[]>([]);
  readonly sentence: string | undefined = $derived(permissionsSentence(this.records));
  readonly customised: boolean = $derived(hasCustomDecisions(this.records));

  #life: Lifetime;
  #activeTab: () => Tab | null;
  #siteRead = 0;
  #siteReadOrigin: string | null = null;

  constructor(life: Lifetime, activeTab: () => Tab | null) {
    this.#life = life;
    this.#activeTab = activeTab;
  }

  /** A permission event or an answer: everything is read again. */
  bump() {
    this.counter++;
    this.readPrompts();
    this.readSite();
  }

  answer(id: number, answer: PermissionAnswer) {
    commands
      .answer_permission(id, answer)
      .catch(logFailure('permission answer:'))
      .then(() => {
        if (this.#life.live) this.bump();
      });
  }

  readPrompts() {
    commands
      .permission_prompts()
      .then(this.#life.guard((list) => (this.prompts = list)), logFailure('permission prompts:'));
  }

  /** The active tab changed, or stayed and moved on: reads its site's decisions when its site changed. */
  activeChanged(idChanged: boolean) {
    const tab = this.#activeTab();
    if (idChanged || (tab && pageOrigin(tab.url) !== this.#siteReadOrigin)) this.readSite();
  }

  // Only the newest read is applied, so a slow answer for a tab left behind cannot overwrite the
  // records of the tab now active.
  readSite() {
    const read = ++this.#siteRead;
    const tab = this.#activeTab();
    const origin = pageOrigin(tab?.url ?? '');
    if (origin !== this.#siteReadOrigin) {
      // Nothing of the previous site is shown or set while the new one's decisions are read.
      this.origin = null;
      this.records = [];
    }
    this.#siteReadOrigin = origin;
    if (tab === null) {
      this.origin = null;
      this.records = [];
      return;
    }
    commands.tab_site_permissions(tab.id).then(
      this.#life.guard((answer) => {
        if (read !== this.#siteRead) return;
        this.origin = answer.origin;
        this.records = answer.records;
      }),
      logFailure('site permissions:'),
    );
  }

  set(kind: string, state: PermissionDecision) {
    const origin = this.origin;
    if (origin === null) return;
    this.#takeRecords(origin, commands.set_site_permission(origin, kind, state));
  }

  reset() {
    const origin = this.origin;
    if (origin === null) return;
    this.#takeRecords(origin, commands.reset_site_permissions(origin));
  }

  // The answer is the site's new list; it is dropped when the active tab moved to another site
  // meanwhile, whose records it is not.
  #takeRecords(origin: string, answer: Promise<PermissionRecord[]>) {
    const read = ++this.#siteRead;
    answer.then(
      this.#life.guard((records) => {
        if (read !== this.#siteRead || this.origin !== origin) return;
        this.records = records;
      }),
      logFailure('site permission:'),
    );
  }
}
