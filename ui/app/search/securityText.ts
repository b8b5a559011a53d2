// How a found security is described under its name in search lists.
import type { Security } from '../../data/types';

/** Kind, exchange and pinyin joined by " · ", empty parts left out. */
export const securityDetailLine = (security: Security): string =>
  [security.kind, security.exchange, security.pinyin].filter((part) => part).join(' · ');
