// Set-up shared by the studio forms' tests.
import type { Attachment } from "../../core/types";

/** A picture already on the service, as a form holds it. */
export const pic = (name: string): Attachment => ({
  url: "/api/media/f/" + name,
  name,
  type: "image/png",
  size: 10,
});
