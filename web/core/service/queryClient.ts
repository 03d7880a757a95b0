// The page's cache of service data (kept apart from query.ts so that the test set-up can empty it
// without loading the service client).
import { QueryClient } from "@tanstack/react-query";

export function makeQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        // The client reports lost connections itself (the offline banner), and a screen decides
        // when to ask again: no silent retries, no refetch on focus, no pause while the browser
        // thinks it is offline.
        retry: false,
        refetchOnWindowFocus: false,
        refetchOnReconnect: false,
        networkMode: "always",
      },
      mutations: { retry: false, networkMode: "always" },
    },
  });
}

/** The page's cache of service data. */
export const serviceQueryClient = makeQueryClient();
