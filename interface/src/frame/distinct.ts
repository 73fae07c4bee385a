// Lists read from the profile are keyed by their ids when shown; a damaged or hand-edited file
// may still repeat one, which must cost the user that one row, never the whole list.

/** The list without records whose id an earlier record already has; the first one stays. */
export function distinctById<T extends { id: number }>(list: readonly T[]): T[] {
  const seen = new Set<number>();
  const kept: T[] = [];
  for (const item of list) {
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    kept.push(item);
  }
  return kept;
}
