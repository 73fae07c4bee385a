// Process trees from /proc: the program a driver started, the WebKit processes under it, and
// their proportional memory (PSS).
import { readFileSync, readdirSync } from 'node:fs';

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name sits in parentheses and may itself hold spaces and parentheses.
    const close = text.lastIndexOf(')');
    const fields = text.slice(close + 2).split(' ');
    return { pid, comm: text.slice(text.indexOf('(') + 1, close), state: fields[0], ppid: Number(fields[1]) };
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

export function alive(pid) {
  const entry = stat(pid);
  return entry !== null && entry.state !== 'Z';
}

export function children(pid) {
  return allProcesses().filter((entry) => entry.ppid === pid);
}

// Every process under `pid` (not `pid` itself), each with its name.
export function descendants(pid) {
  const all = allProcesses();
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

// Ends `pid` and every process under it, and waits until they have all gone: a browser this
// test did not start (one that another started) is nobody's child here, so nothing else waits.
export async function endTree(pid, { timeout = 10000 } = {}) {
  const tree = [pid, ...descendants(pid).map((entry) => entry.pid)];
  const signal = (name) => tree.forEach((each) => {
    try {
      process.kill(each, name);
    } catch {}
  });
  const gone = () => tree.every((each) => !alive(each));
  const settled = async () => {
    const until = Date.now() + timeout;
    while (!gone() && Date.now() < until) await new Promise((resolve) => setTimeout(resolve, 50));
    return gone();
  };
  signal('SIGTERM');
  if (await settled()) return;
  signal('SIGKILL');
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

// The PSS of `pid` and everything under it: the sum in KiB and each process's share.
export function treePss(pid) {
  const members = [stat(pid), ...descendants(pid)].filter(Boolean);
  const parts = members.map((entry) => ({ pid: entry.pid, comm: entry.comm, kib: pssKiB(entry.pid) }));
  return { kib: parts.reduce((sum, part) => sum + part.kib, 0), parts };
}
