// How an attachment looks in a chip: a thumbnail for pictures, an icon by kind otherwise.
import { absoluteUrl } from "../core/service/origins";
import { Icon, type IconName } from "../core/ui/icons";
import type { Attachment } from "../core/types";

function kindIcon(type: string): IconName {
  if (type.startsWith("video/")) return "video";
  if (type.startsWith("audio/")) return "music";
  return "file";
}

export function AttachmentThumb({ a }: { a: Attachment }) {
  const type = a.type ?? "";
  return type.startsWith("image/") ? <img src={absoluteUrl(a.url)} alt="" /> : <Icon name={kindIcon(type)} />;
}
