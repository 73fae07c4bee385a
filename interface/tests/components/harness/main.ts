// The component harness page: installs the mock bridge (and, on request, the controlled clock),
// applies the interface's stylesheet and theme as the real start does, then mounts the fixture
// named by ?fixture=. Tests drive it through window.__harness.
import '../../../src/design/styles';
import '../../../src/pages/blocks.css';
import { mount } from 'svelte';
import { theme } from '../../../src/design/theme';
import { useClock } from '../../../src/frame/clock';
import { createManualClock } from '../../support/manualClock';
import { installMockBridge } from '../../support/mockBridge';
import type { HarnessSetup, HarnessWindow } from './types';

const params = new URLSearchParams(location.search);
const win = window as unknown as HarnessWindow;
const setup: HarnessSetup = win.__HARNESS_SETUP__ ?? {};

const bridge = installMockBridge({ label: params.get('label') ?? 'main' });
for (const [cmd, value] of Object.entries(setup.replies ?? {})) bridge.reply(cmd, value);
for (const [cmd, text] of Object.entries(setup.failures ?? {})) bridge.fail(cmd, text);
const clock = createManualClock();
if (params.has('clock')) useClock(clock);

win.__harness = { bridge, clock, theme, ready: false, errors: [] };
window.addEventListener('error', (e) => win.__harness.errors.push(String(e.message)));
window.addEventListener('unhandledrejection', (e) => win.__harness.errors.push(String(e.reason)));

const fixtures = import.meta.glob('../fixtures/*.svelte');
const name = params.get('fixture') ?? '';
const load = fixtures[`../fixtures/${name}.svelte`];
if (!load) throw new Error(`no fixture named ${name}`);
const module = (await load()) as { default: Parameters<typeof mount>[0] };
mount(module.default, { target: document.getElementById('root')! });
win.__harness.ready = true;
