// The line icons the screens share, and the logo. Icons are drawn in a 24 x 24 view box, stroked in the
// current text colour, and hidden from assistive technology (the control that holds one names itself).
import type { ReactNode } from "react";

const c = (cx: number, cy: number, r: number) => <circle cx={cx} cy={cy} r={r} />;
const p = (d: string) => <path d={d} />;
const filled = (d: string) => <path d={d} fill="currentColor" stroke="none" />;

const shapes = {
  external: [p("M14 4h6v6"), p("M20 4l-9 9"), p("M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5")],
  grid: [p("M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z")],
  plus: [p("M12 5v14M5 12h14")],
  search: [c(11, 11, 6.5), p("M16 16l4.5 4.5")],
  chat: [p("M4 6a2 2 0 0 1 2-2h12a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H9l-5 4z")],
  image: [p("M4 5h16v14H4z"), c(9, 10, 1.8), p("M4 17l5-5 4 4 3-3 4 4")],
  video: [p("M3 7h12v10H3z"), p("M15 11l6-3v8l-6-3")],
  music: [p("M9 18V6l11-2v12"), c(6.5, 18, 2.5), c(17.5, 16, 2.5)],
  mic: [p("M9 6a3 3 0 0 1 6 0v5a3 3 0 0 1-6 0z"), p("M6 11a6 6 0 0 0 12 0M12 17v4M9 21h6")],
  micAlt: [p("M10 4h4v10h-4z"), p("M7 11v1a5 5 0 0 0 10 0v-1M12 17v3")],
  code: [p("M8 8l-4 4 4 4M16 8l4 4-4 4M14 5l-4 14")],
  settings: [
    c(12, 12, 3),
    p(
      "M12 3v2.5M12 18.5V21M3 12h2.5M18.5 12H21M5.6 5.6l1.8 1.8M16.6 16.6l1.8 1.8M5.6 18.4l1.8-1.8M16.6 7.4l1.8-1.8",
    ),
  ],
  pin: [p("M9 4h6l-1 5 3 3H7l3-3z"), p("M12 12v8")],
  clip: [p("M20 11l-8.5 8.5a5 5 0 0 1-7-7L13 4a3.5 3.5 0 0 1 5 5l-8.5 8.5a2 2 0 0 1-3-3L14 7")],
  arrowUp: [p("M12 19V5M6 11l6-6 6 6")],
  stop: [filled("M7 7h10v10H7z")],
  copy: [p("M9 9h11v11H9z"), p("M5 15H4V4h11v1")],
  check: [p("M5 12.5l4.5 4.5L19 7")],
  chevronDown: [p("M6 9l6 6 6-6")],
  chevronUp: [p("M6 15l6-6 6 6")],
  chevronLeft: [p("M15 6l-6 6 6 6")],
  chevronRight: [p("M9 6l6 6-6 6")],
  close: [p("M6 6l12 12M18 6L6 18")],
  refresh: [p("M20 12a8 8 0 1 1-2.3-5.7"), p("M20 4v5h-5")],
  swap: [p("M7 4L3 8l4 4M3 8h14"), p("M17 12l4 4-4 4M21 16H7")],
  download: [p("M12 4v11M7 10l5 5 5-5M5 20h14")],
  openNew: [p("M10 5H5v14h14v-5"), p("M14 4h6v6M20 4l-8 8")],
  expand: [p("M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5")],
  collapse: [p("M9 4v5H4M15 4v5h5M9 20v-5H4M15 20v-5h5")],
  sidebar: [p("M4 5h16v14H4z"), p("M9 5v14")],
  sparkle: [p("M12 3l2 6 6 2-6 2-2 7-2-7-6-2 6-2z")],
  globe: [
    c(12, 12, 8.5),
    p("M3.5 12h17M12 3.5c2.5 2.5 3.5 5.5 3.5 8.5s-1 6-3.5 8.5c-2.5-2.5-3.5-5.5-3.5-8.5s1-6 3.5-8.5"),
  ],
  trash: [p("M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13"), p("M10 11v6M14 11v6")],
  file: [p("M6 3h8l4 4v14H6z"), p("M14 3v4h4")],
  eye: [p("M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z"), c(12, 12, 3)],
  columns: [p("M4 5h16v14H4zM12 5v14")],
  share: [c(18, 5, 2.5), c(6, 12, 2.5), c(18, 19, 2.5), p("M8.2 10.8l7.6-4.5M8.2 13.2l7.6 4.5")],
  folder: [p("M3 6h6l2 2h10v11H3z")],
  branch: [c(6, 5, 2), c(6, 19, 2), c(18, 7, 2), p("M6 7v10M18 9c0 5-6 4-11.5 8.5")],
  edit: [p("M4 20h4L19 9l-4-4L4 16z"), p("M13.5 6.5l4 4")],
  pencil: [p("M15 4l5 5-11 11H4v-5z")],
  merge: [c(6, 5, 2), c(6, 19, 2), c(18, 12, 2), p("M6 7v10M6 7c0 4 5 5 10 5")],
  compress: [p("M12 3v6M9 6l3 3 3-3M12 21v-6M9 18l3-3 3 3M4 12h16")],
  bookmark: [p("M6 3h12v18l-6-4-6 4z")],
  document: [p("M6 3h8l4 4v14H6z"), p("M9 12h6M9 16h6M9 8h2")],
  squares: [p("M4 4h7v7H4zM13 4h7v7h-7zM4 13h7v7H4zM13 13h7v7h-7z")],
  clock: [c(12, 12, 8.5), p("M12 7v5l3 2")],
  wave: [p("M3 12h2M7 8v8M11 5v14M15 8v8M19 10v4M21 12h0")],
  play: [filled("M8 5l11 7-11 7z")],
  lock: [p("M5 11h14v10H5z"), p("M8 11V8a4 4 0 0 1 8 0v3")],
  sync: [p("M4 12a8 8 0 0 1 14-5.3M20 4v4h-4"), p("M20 12a8 8 0 0 1-14 5.3M4 20v-4h4")],
  terminal: [p("M3 5h18v14H3z"), p("M7 9l3 3-3 3M12 15h5")],
  crop: [p("M6 2v16h16"), p("M2 6h16v16")],
  monitor: [p("M3 4h18v12H3z"), p("M8 20h8M12 16v4")],
  target: [c(12, 12, 8.5), c(12, 12, 5), c(12, 12, 1.5)],
  minus: [p("M5 12h14")],
  square: [p("M5 5h14v14H5z")],
  restore: [p("M8 8h11v11H8z"), p("M5 16V5h11")],
  robot: [
    p("M5 9h14v10H5z"),
    p("M12 5v4"),
    c(12, 4, 1),
    c(9, 13, 1),
    c(15, 13, 1),
    p("M9.5 16.5h5M3 13v2M21 13v2"),
  ],
  user: [c(12, 8, 4), p("M4 21c1-4.5 4.5-7 8-7s7 2.5 8 7")],
  images: [p("M7 7h14v12H7z"), p("M3 15V3h14"), c(11.5, 11, 1.5), p("M7 17l4-3 3 2 3-3 4 4")],
  brain: [
    p("M12 5a3 3 0 0 0-5.8-1A3 3 0 0 0 4 9a3 3 0 0 0 1 5.2A3 3 0 0 0 9 19a3 3 0 0 0 3-1z"),
    p("M12 5a3 3 0 0 1 5.8-1A3 3 0 0 1 20 9a3 3 0 0 1-1 5.2A3 3 0 0 1 15 19a3 3 0 0 1-3-1z"),
    p("M12 5v13"),
  ],
} satisfies Record<string, ReactNode[]>;

export type IconName = keyof typeof shapes;

export const iconNames = Object.keys(shapes) as IconName[];

export function Icon({ name, size = 16, className }: { name: IconName; size?: number; className?: string }) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.7}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {shapes[name].map((shape, i) => (
        <g key={i}>{shape}</g>
      ))}
    </svg>
  );
}

/** The product's mark: a pill in the theme's colour with a lime dot. */
export function Logo({ height = 22 }: { height?: number }) {
  return (
    <svg
      className="logo"
      width={height * 1.7}
      height={height}
      viewBox="0 0 34 20"
      role="img"
      aria-label="Квелт"
    >
      <rect x="0" y="0" width="34" height="20" rx="10" fill="var(--logo-pill)" />
      <circle cx="24" cy="10" r="6.5" fill="var(--brand)" />
    </svg>
  );
}
