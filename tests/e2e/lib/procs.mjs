// Process trees from /proc: the program a driver started, the WebKit processes under it, and
// their proportional memory (PSS).
//
// A process is named by its pid together with the moment it started. A pid alone names whoever
// holds the number now: once a process has gone and been reaped, the kernel hands its number to
// a later one, within minutes on a busy test machine (pid_max is often 32768). A check or a
// signal meant for a browser that ended long ago would then reach a stranger: another test's
// X server or window manager. So every check and every signal here verifies both.
import { readFileSync, readdirSync } from 'node:fs';

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name sits in parentheses and may itself hold spaces and parentheses.
    const close = text.lastIndexOf(')');
    const fields = text.slice(close + 2).split(' ');
    // After the name: state (field 3), parent (4), ... start time in clock ticks since boot (22).
    return { pid, comm: text.slice(text.indexOf('(') + 1, close), state: fields[0], ppid: Number(fields[1]), start: fields[19] };
  } catch {
    return null;
  }
}

function allProcesses() {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map((name) => stat(Number(name)))
    .filter((entry) => entry !== null);
}

// A process, or null for none (a child that has already gone).
function checked(proc) {
  if (proc === null) return null;
  if (typeof proc !== 'object' || proc.start === undefined) {
    throw new TypeError(`a process from identify(), not ${JSON.stringify(proc)}: a bare pid may name another process by now`);
  }
  return proc;
}

// The process that holds `pid` now, or null when none does. Take it while the process is known
// to be the one meant: a child not yet reaped, or one just found under its parent.
export function identify(pid) {
  const entry = stat(pid);
  return entry && { pid: entry.pid, comm: entry.comm, start: entry.start };
}

// The process of `child`, a ChildProcess of this test, or null once node has reaped it (then its
// pid may be another's).
export function childProcess(child) {
  return child.exitCode === null && child.signalCode === null ? identify(child.pid) : null;
}

// Whether `proc` still runs: its pid is held by the process that started at its moment.
export function alive(proc) {
  if (checked(proc) === null) return false;
  const { pid, start } = proc;
  const entry = stat(pid);
  return entry !== null && entry.start === start && entry.state !== 'Z';
}

// Sends `name` to `proc` if it still runs; answers whether it was sent.
export function signal(proc, name) {
  if (!alive(proc)) return false;
  try {
    process.kill(proc.pid, name);
    return true;
  } catch {
    return false;
  }
}

// The processes whose parent is `pid`, each as identify() gives it. Only for a parent of this
// test's own (a child it has not reaped), whose pid cannot have passed to another.
export function children(pid) {
  return allProcesses().filter((entry) => entry.ppid === pid);
}

// Every process under `proc` (not `proc` itself), each with its name; none once it has gone.
export function descendants(proc) {
  if (checked(proc) === null) return [];
  const { pid, start } = proc;
  const all = allProcesses();
  const root = all.find((entry) => entry.pid === pid);
  if (!root || root.start !== start) return [];
  const out = [];
  const queue = [pid];
  while (queue.length) {
    const parent = queue.shift();
    for (const entry of all) {
      if (entry.ppid === parent) {
        out.push(entry);
        queue.push(entry.pid);
      }
    }
  }
  return out;
}

// Ends `proc` and every process under it, and waits until they have all gone: a browser this
// test did not start (one that another started) is nobody's child here, so nothing else waits.
export async function endTree(proc, { timeout = 10000 } = {}) {
  if (checked(proc) === null) return;
  const tree = [proc, ...descendants(proc)];
  const gone = () => tree.every((each) => !alive(each));
  const settled = async () => {
    const until = performance.now() + timeout;
    while (!gone() && performance.now() < until) await new Promise((resolve) => setTimeout(resolve, 50));
    return gone();
  };
  tree.forEach((each) => signal(each, 'SIGTERM'));
  if (await settled()) return;
  tree.forEach((each) => signal(each, 'SIGKILL'));
  await settled();
}

export function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
  } catch {
    return [];
  }
}

// PSS in KiB, or 0 for a process that has gone.
export function pssKiB(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// The PSS of `proc` and everything under it: the sum in KiB and each process's share.
export function treePss(proc) {
  const members = alive(proc) ? [proc, ...descendants(proc)] : [];
  const parts = members.map((entry) => ({ pid: entry.pid, comm: entry.comm, kib: pssKiB(entry.pid) }));
  return { kib: parts.reduce((sum, part) => sum + part.kib, 0), parts };
}
