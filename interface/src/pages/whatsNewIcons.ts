// The icons that release notes name for their sections; any other name shows sparkles.
import Sparkles from '@lucide/svelte/icons/sparkles';
import User from '@lucide/svelte/icons/user';
import History from '@lucide/svelte/icons/history';
import PanelsTopLeft from '@lucide/svelte/icons/panels-top-left';
import BookmarkIcon from '@lucide/svelte/icons/bookmark';
import RectangleEllipsis from '@lucide/svelte/icons/rectangle-ellipsis';
import Zap from '@lucide/svelte/icons/zap';
import LayoutGrid from '@lucide/svelte/icons/layout-grid';
import WandSparkles from '@lucide/svelte/icons/wand-sparkles';
import ShieldCheck from '@lucide/svelte/icons/shield-check';
import type { IconComponent } from './routeMeta';

const ICONS: Record<string, IconComponent> = {
  sparkles: Sparkles,
  user: User,
  history: History,
  tabs: PanelsTopLeft,
  bookmark: BookmarkIcon,
  form: RectangleEllipsis,
  zap: Zap,
  layout: LayoutGrid,
  wand: WandSparkles,
  shield: ShieldCheck,
};

export function sectionIcon(name: string): IconComponent {
  return Object.hasOwn(ICONS, name) ? ICONS[name] : Sparkles;
}
