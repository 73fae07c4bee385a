import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createWindowDrag, isDragTarget, type PressEvent } from '../../src/chrome/windowDrag';
import { installMockBridge, removeMockBridge, type MockBridge } from '../support/mockBridge';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function tree(html: string): HTMLElement {
  document.body.innerHTML = `<div id="region">${html}</div>`;
  return document.getElementById('region')!;
}

describe('isDragTarget', () => {
  beforeEach(() => tree(`
    <div id="plain"><span id="deep">x</span></div>
    <div data-no-drag><span id="marked">x</span></div>
    <button><svg><path id="icon"></path></svg></button>
    <div role="tab"><span id="in-tab">t</span></div>
    <div role="tablist" id="tablist"></div>
    <div contenteditable="true"><b id="editable">e</b></div>
    <div contenteditable="false" id="not-editable"></div>
    <label><span id="in-label">l</span></label>
    <a href="#" id="link">a</a><input id="input"><select id="select"></select><textarea id="area"></textarea>
    <details><summary id="summary">s</summary></details>
    <div role="switch" id="switch"></div><div role="option" id="option"></div><div role="menuitem" id="menuitem"></div>
  `));

  it.each(['plain', 'deep', 'tablist', 'not-editable'])('#%s moves the window', (id) => {
    expect(isDragTarget(document.getElementById(id))).toBe(true);
  });

  it.each(['marked', 'icon', 'in-tab', 'editable', 'in-label', 'link', 'input', 'select', 'area', 'summary', 'switch', 'option', 'menuitem'])(
    '#%s does not',
    (id) => {
      expect(isDragTarget(document.getElementById(id))).toBe(false);
    },
  );

  it('a target that is no element does not', () => {
    expect(isDragTarget(null)).toBe(false);
    expect(isDragTarget(document.createTextNode('x'))).toBe(false);
  });
});

describe('window drag handlers', () => {
  let bridge: MockBridge;
  beforeEach(() => {
    bridge = installMockBridge();
    tree('<div id="spacer"></div><button id="button">b</button><input id="field">');
  });
  afterEach(() => removeMockBridge());

  const at = (id: string, over: Partial<PressEvent> = {}) => {
    let prevented = false;
    const event: PressEvent = {
      button: 0,
      detail: 1,
      clientX: 10,
      clientY: 5,
      target: document.getElementById(id),
      preventDefault: () => (prevented = true),
      ...over,
    };
    return { event, prevented: () => prevented };
  };

  it('a first press on a drag target moves the window, blurs the focus and prevents the default', async () => {
    const drag = createWindowDrag(() => 'linux');
    document.getElementById('field')!.focus();
    const press = at('spacer');
    drag.mousedown(press.event);
    await settle();
    expect(press.prevented()).toBe(true);
    expect(document.activeElement).toBe(document.body);
    expect(bridge.windowOps).toEqual(['startDragging']);
  });

  it('a second press maximizes at once off macOS; presses on controls or other buttons do nothing', async () => {
    const drag = createWindowDrag(() => 'linux');
    drag.mousedown(at('spacer', { detail: 2 }).event);
    const onButton = at('button', { detail: 2 });
    drag.mousedown(onButton.event);
    drag.mousedown(at('spacer', { button: 2 }).event);
    await settle();
    expect(bridge.windowOps).toEqual(['toggleMaximize']);
    expect(onButton.prevented()).toBe(false);
  });

  it('on macOS maximizes on the release of a double press at the same point only', async () => {
    const drag = createWindowDrag(() => 'macos');
    drag.mousedown(at('spacer', { detail: 2 }).event);
    await settle();
    expect(bridge.windowOps).toEqual([]);
    drag.mouseup(at('spacer', { detail: 2, clientX: 11 }).event);
    drag.mousedown(at('spacer', { detail: 2 }).event);
    drag.mouseup(at('spacer', { detail: 2 }).event);
    drag.mouseup(at('spacer', { detail: 2 }).event);
    await settle();
    expect(bridge.windowOps).toEqual(['toggleMaximize']);
  });

  it('a failed window operation is only logged', async () => {
    bridge.window.startDragging = () => Promise.reject('no pointer grab');
    const errors: unknown[][] = [];
    const original = console.error;
    console.error = (...args: unknown[]) => errors.push(args);
    try {
      createWindowDrag(() => 'linux').mousedown(at('spacer').event);
      await settle();
    } finally {
      console.error = original;
    }
    expect(errors).toEqual([['window move:', 'no pointer grab']]);
  });
});
