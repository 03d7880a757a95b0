// An assistant's avatar: a rounded square of its colour with the letter, the emoji or the image.
import { absoluteUrl } from "../../core/service/origins";
import { AVATAR_COLORS, avatarGlyph, isSafeImageSource, type AssistantAvatar as Avatar } from "./model";

export function AssistantAvatar({ avatar, name, size }: { avatar?: Avatar; name: string; size: number }) {
  const box = {
    width: size,
    height: size,
    borderRadius: Math.round(size * 0.28),
    background: avatar?.color ?? AVATAR_COLORS[0],
  };
  if (avatar?.kind === "image" && isSafeImageSource(avatar.v)) {
    return (
      <span className="as-av" style={box} aria-hidden="true">
        <img src={absoluteUrl(avatar.v)} alt="" draggable={false} />
      </span>
    );
  }
  // An image without a usable address draws the name's letter.
  const shown = avatar?.kind === "image" ? { kind: "letter" as const, v: "", color: box.background } : avatar;
  const emoji = shown?.kind === "emoji";
  return (
    <span
      className="as-av"
      style={{ ...box, fontSize: Math.round(size * (emoji ? 0.52 : 0.44)) }}
      aria-hidden="true"
    >
      {avatarGlyph(shown, name)}
    </span>
  );
}
