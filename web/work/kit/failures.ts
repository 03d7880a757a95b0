// The signed-out check of the work tools' list loads.
import { ApiError } from "../../core/service/api";
import { userText } from "../../core/text/errors";

/** The service refused the request for want of a signed-in (non-guest) account. */
export const isUnauthorized = (error: unknown): boolean => error instanceof ApiError && error.status === 401;

/** The list load's error text: the signed-out text for a 401, else the failure's own. */
export const loadErrorOf = (error: unknown, signedOut: string): string =>
  isUnauthorized(error) ? signedOut : userText(error);
