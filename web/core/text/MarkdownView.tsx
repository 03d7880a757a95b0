// Rendered Markdown on screen: the HTML from renderMarkdown in a container whose clicks on a code
// block's "Копировать" copy that code. Every view that shows answers draws them through this, so the
// copy button works the same everywhere; a view's own click handling (links, file chips) gets every
// other click.
import { useLayoutEffect, useRef, type MouseEvent } from "react";
import { copyCodeBlock, keepCopyMark } from "./codeCopy";

export interface MarkdownViewProps {
  /** HTML from renderMarkdown. */
  html: string;
  className?: string;
  /** The view's own handling of a click that was not on a copy button. */
  onClick?: (e: MouseEvent<HTMLDivElement>) => void;
}

export function MarkdownView({ html, className, onClick }: MarkdownViewProps) {
  const el = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => keepCopyMark(el.current), [html]);
  return (
    <div
      ref={el}
      className={className}
      onClick={(e) => {
        if (!copyCodeBlock(e.target as Element, e.currentTarget)) onClick?.(e);
      }}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}
