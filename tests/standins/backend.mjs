// A loopback stand-in for the hosted backend's REST tables: `profiles`, `organizations`,
// `kofra_vaults`, `kofra_items` and `kofra_devices` under "/rest/v1/". It reads the filters the
// browser sends ("eq." and "is.null"), `select`, `limit` and `order`, takes rows by POST
// ("Prefer: return=minimal" answers 201 without a body), changes the rows its filters select by
// PATCH (answering the changed rows, none when no row matched), and demands the publishable key as
// `apikey` and a live access token of the identity stand-in as the bearer token. Each user sees
// only their own rows, as the real backend's access rules would have it.
//
//   const backend = await BackendStandin.start({ tokens: identity.tokens });
//   backend.insert('profiles', { id: 'user-1', display_name: 'Ada' });
//   backend.rows('kofra_items')      the table as it stands
import { randomBytes } from 'node:crypto';
import { Standin } from './lib/server.mjs';
import { Tokens } from './lib/tokens.mjs';

const TABLES = ['profiles', 'organizations', 'kofra_vaults', 'kofra_items', 'kofra_devices'];

export class BackendStandin extends Standin {
  static async start(options = {}) {
    const backend = new BackendStandin(options);
    await backend.server.start(options);
    return backend;
  }

  constructor({ publishableKey = `pk_test_${randomBytes(32).toString('base64url').slice(0, 38)}`, tokens = new Tokens() } = {}) {
    super();
    this.publishableKey = publishableKey; // 46 characters, like the real one
    this.tokens = tokens;
    this.tables = Object.fromEntries(TABLES.map((name) => [name, []]));
    this.clock = Date.now();
  }

  // Adds a row as the backend would store it: `created_at` set, in insertion order.
  insert(table, row) {
    if (!this.tables[table]) throw new Error(`no table ${table}`);
    const stored = { ...row };
    stored.created_at ??= new Date(++this.clock).toISOString();
    if (table === 'kofra_items') stored.deleted_at ??= null;
    this.tables[table].push(stored);
    return stored;
  }

  rows(table) {
    return this.tables[table];
  }

  // Whether `user` may see or write `row` of `table`.
  owns(table, row, user) {
    switch (table) {
      case 'profiles':
        return row.id === user.id;
      case 'organizations':
        return true;
      case 'kofra_vaults':
        return row.owner_id === user.id;
      case 'kofra_devices':
        return row.user_id === user.id;
      case 'kofra_items':
        return this.tables.kofra_vaults.some((vault) => vault.id === row.vault_id && vault.owner_id === user.id);
      default:
        return false;
    }
  }

  route(request) {
    const match = /^\/rest\/v1\/([a-z_]+)$/.exec(request.path);
    if (!match || !this.tables[match[1]]) return { status: 404, body: { code: 'PGRST205', message: 'table not found' } };
    const table = match[1];
    if (request.headers.apikey !== this.publishableKey) return { status: 401, body: { message: 'Invalid API key' } };
    const bearer = /^Bearer (.+)$/.exec(request.headers.authorization ?? '');
    const user = bearer ? this.tokens.userOf(bearer[1]) : null;
    if (!user) return { status: 401, body: { code: 'PGRST301', message: 'JWT expired' } };
    if (request.method === 'GET') return this.read(table, request, user);
    if (request.method === 'POST') return this.write(table, request, user);
    if (request.method === 'PATCH') return this.update(table, request, user);
    return { status: 405, body: { message: 'method not allowed' } };
  }

  read(table, request, user) {
    let rows = this.tables[table].filter((row) => this.owns(table, row, user));
    let select = null;
    let limit = null;
    let order = null;
    for (const [name, value] of request.query) {
      if (name === 'select') select = value.split(',');
      else if (name === 'limit') limit = Number(value);
      else if (name === 'order') order = value;
      else if (value === 'is.null') rows = rows.filter((row) => row[name] === null || row[name] === undefined);
      else if (value.startsWith('eq.')) rows = rows.filter((row) => row[name] !== undefined && row[name] !== null && String(row[name]) === value.slice(3));
      else return { status: 400, body: { code: 'PGRST100', message: `unsupported filter ${name}=${value}` } };
    }
    if (order) {
      const [column, direction] = order.split('.');
      rows = [...rows].sort((a, b) => (a[column] < b[column] ? -1 : a[column] > b[column] ? 1 : 0) * (direction === 'desc' ? -1 : 1));
    }
    if (limit !== null) rows = rows.slice(0, limit);
    if (select) rows = rows.map((row) => Object.fromEntries(select.map((column) => [column, row[column] ?? null])));
    return { body: rows };
  }

  update(table, request, user) {
    if (!(request.headers['content-type'] ?? '').startsWith('application/json')) return { status: 415, body: { message: 'expected JSON' } };
    let changes;
    try {
      changes = JSON.parse(request.text);
    } catch {
      return { status: 400, body: { code: 'PGRST102', message: 'invalid JSON body' } };
    }
    if (changes === null || typeof changes !== 'object' || Array.isArray(changes)) return { status: 400, body: { code: 'PGRST102', message: 'expected one object' } };
    let rows = this.tables[table].filter((row) => this.owns(table, row, user));
    let select = null;
    for (const [name, value] of request.query) {
      if (name === 'select') select = value.split(',');
      else if (value.startsWith('eq.')) rows = rows.filter((row) => row[name] !== undefined && row[name] !== null && String(row[name]) === value.slice(3));
      else return { status: 400, body: { code: 'PGRST100', message: `unsupported filter ${name}=${value}` } };
    }
    if (rows.some((row) => !this.owns(table, { ...row, ...changes }, user))) {
      return { status: 403, body: { code: '42501', message: `new row violates row-level security policy for table "${table}"` } };
    }
    for (const row of rows) Object.assign(row, changes);
    const minimal = /return=minimal/.test(request.headers.prefer ?? '');
    if (minimal) return { status: 204, body: '' };
    const answered = select ? rows.map((row) => Object.fromEntries(select.map((column) => [column, row[column] ?? null]))) : rows;
    return { status: 200, body: answered };
  }

  write(table, request, user) {
    if (!(request.headers['content-type'] ?? '').startsWith('application/json')) return { status: 415, body: { message: 'expected JSON' } };
    let body;
    try {
      body = JSON.parse(request.text);
    } catch {
      return { status: 400, body: { code: 'PGRST102', message: 'invalid JSON body' } };
    }
    const rows = Array.isArray(body) ? body : [body];
    if (rows.some((row) => row === null || typeof row !== 'object' || !this.owns(table, row, user))) {
      return { status: 403, body: { code: '42501', message: `new row violates row-level security policy for table "${table}"` } };
    }
    const key = table === 'kofra_devices' || table === 'kofra_items' || table === 'kofra_vaults' ? 'id' : null;
    if (key && rows.some((row) => this.tables[table].some((stored) => stored[key] === row[key]))) {
      return { status: 409, body: { code: '23505', message: `duplicate key value violates unique constraint "${table}_pkey"` } };
    }
    // The item table's column default: a posted item starts at revision 1.
    const withDefaults = table === 'kofra_items' ? rows.map((row) => ({ revision: 1, ...row })) : rows;
    const stored = withDefaults.map((row) => this.insert(table, row));
    const minimal = /return=minimal/.test(request.headers.prefer ?? '');
    return { status: 201, body: minimal ? '' : stored };
  }
}
