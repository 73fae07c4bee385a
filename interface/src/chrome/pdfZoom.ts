// The PDF bar's zoom level text.

/** A zoom factor as a whole percentage, halves rounded up: 1.1 reads "110%". */
export function formatZoom(factor: number): string {
  return `${Math.round(factor * 100)}%`;
}
