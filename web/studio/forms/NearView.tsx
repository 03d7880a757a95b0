// Mounts its content only once it comes near the visible part of the page: a long history of
// results keeps its rows, while the players of rows far out of view cost nothing until scrolled to.
import { useEffect, useRef, useState, type ReactNode } from "react";

const MARGIN = "800px 0px";

let observer: IntersectionObserver | null = null;
const waiting = new Map<Element, () => void>();

function watch(el: Element, onNear: () => void): () => void {
  if (typeof IntersectionObserver === "undefined") {
    onNear();
    return () => {};
  }
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const e of entries) {
        if (!e.isIntersecting) continue;
        const near = waiting.get(e.target);
        waiting.delete(e.target);
        observer?.unobserve(e.target);
        near?.();
      }
    },
    { rootMargin: MARGIN },
  );
  waiting.set(el, onNear);
  observer.observe(el);
  return () => {
    waiting.delete(el);
    observer?.unobserve(el);
  };
}

export function NearView({ children, height = 88 }: { children: ReactNode; height?: number }) {
  const box = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(false);
  useEffect(() => {
    if (near || !box.current) return;
    return watch(box.current, () => setNear(true));
  }, [near]);
  if (near) return <>{children}</>;
  return <div ref={box} className="st-near" style={{ minHeight: height }} aria-hidden="true" />;
}
