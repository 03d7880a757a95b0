// The site's icon and title as a browser tab shows them: in the builder's preview bar and in the
// icon panel's mock-ups. A picture that failed to load leaves a neutral placeholder.
import { Icon } from "../../core/ui/icons";
import type { ServicePicture } from "../pictures";
import { useSiteIcon } from "./siteIcon";

export function SiteIconImage({ picture, className }: { picture: ServicePicture; className: string }) {
  return picture.url ? (
    // eslint-disable-next-line no-restricted-syntax -- the picture's object URL, read through the service client
    <img className={className} src={picture.url} alt="Иконка сайта" />
  ) : (
    <span className={className + " is-empty"} role="img" aria-label="Иконка сайта">
      {picture.failed && <Icon name="image" size={12} />}
    </span>
  );
}

/** A browser tab: the icon, the title and a close cross. */
export function TabMock({ picture, title }: { picture: ServicePicture; title: string }) {
  return (
    <span className="st-tab">
      <SiteIconImage picture={picture} className="st-tab-icon" />
      <span className="st-tab-title">{title}</span>
      <span className="st-tab-x" aria-hidden="true">
        ×
      </span>
    </span>
  );
}

export function SiteTabPreview({ chatId, title }: { chatId: string; title: string }) {
  const picture = useSiteIcon(chatId);
  return (
    <span className="st-tab-preview" title="Так сайт выглядит во вкладке браузера">
      <TabMock picture={picture} title={title} />
    </span>
  );
}
