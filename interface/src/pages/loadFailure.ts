// The load-failure page's texts: one row per reason a failed load carries.
import type { LoadFailure } from '../frame/types';

export interface FailureRow {
  title: string;
  detail: string;
  hint: string | null;
}

const FAILURES: Record<LoadFailure, FailureRow> = {
  offline: {
    title: 'Could not connect',
    detail: 'The site could not be reached.',
    hint: 'Check your connection and try again.',
  },
  notfound: {
    title: 'Site not found',
    detail: 'That address could not be resolved.',
    hint: 'Check the spelling of the address.',
  },
  servererror: {
    title: 'The site did not respond correctly',
    detail: 'The server returned a response the browser could not use.',
    hint: null,
  },
  insecure: {
    title: 'Your connection is not private',
    detail: "The site's certificate could not be verified, so the page was not loaded.",
    hint: 'This can mean someone is interfering with the connection, or the site is misconfigured.',
  },
  crashed: {
    title: 'This page stopped responding',
    detail: 'The process the site was running in stopped, and reloading the page did not bring it back.',
    hint: 'Try again. If it keeps happening, the site itself is what is failing.',
  },
  unknown: {
    title: 'This page could not be loaded',
    detail: 'Something went wrong while loading the page.',
    hint: null,
  },
};

export interface FailureView extends FailureRow {
  variant: 'warning' | 'info';
  alertTitle: string;
  alertText: string;
  /** The address line: the failed address, or "This address" without one. */
  address: string;
  canRetry: boolean;
}

/** What the page shows for a reason (a missing or unknown one reads as `unknown`) and address. */
export function failureView(reason: string | null | undefined, url: string): FailureView {
  const known = reason != null && Object.hasOwn(FAILURES, reason);
  const row = FAILURES[known ? (reason as LoadFailure) : 'unknown'];
  return {
    ...row,
    variant: reason === 'insecure' ? 'warning' : 'info',
    alertTitle: row.hint ? 'What you can try' : 'Details',
    alertText: row.hint ?? row.detail,
    address: url || 'This address',
    canRetry: url !== '',
  };
}
