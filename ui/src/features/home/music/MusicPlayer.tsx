import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ChevronDown, Music, Pause, Play, SkipBack, SkipForward, Volume2, VolumeX } from "lucide-react";
import { cn } from "@/lib/cn";
import { MUSIC_TRACKS, mutedToggle } from "./tracks";
import { useMusicPlayer } from "./useMusicPlayer";

const two = (n: number) => String(n).padStart(2, "0");

/** The home page's music widget: a header row, and a panel it opens. */
export function MusicPlayer() {
  const { t } = useTranslation("dashboard");
  const player = useMusicPlayer();
  const [open, setOpen] = useState(false);
  const position = player.currentIndex + 1;
  const total = MUSIC_TRACKS.length;
  const PlayIcon = player.isPlaying ? Pause : Play;
  const playLabel = player.isPlaying ? t("musicPause") : t("musicPlay");

  return (
    <div className="w-full min-w-0 rounded-xl border border-border bg-background/60 p-2" data-testid="music-player">
      <div
        role="button"
        tabIndex={0}
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            setOpen((value) => !value);
          }
        }}
        className="flex cursor-pointer items-center gap-2"
      >
        <span
          className={cn(
            "flex size-8 shrink-0 items-center justify-center rounded-lg bg-primary/15 text-primary",
            player.isPlaying && "animate-pulse",
          )}
        >
          <Music size={16} aria-hidden />
        </span>
        <span className="min-w-0 flex-1" dir="auto" data-content>
          <span className="block truncate text-sm font-semibold text-foreground" data-testid="music-title">
            {player.song.title}
          </span>
          {player.song.artist && <span className="block truncate text-xs text-muted-foreground">{player.song.artist}</span>}
        </span>
        <button
          type="button"
          aria-label={playLabel}
          onClick={(event) => {
            event.stopPropagation();
            player.toggle();
          }}
          className="flex size-8 shrink-0 items-center justify-center rounded-full bg-primary text-primary-foreground"
        >
          <PlayIcon size={14} aria-hidden />
        </button>
        <ChevronDown size={16} aria-hidden className={cn("shrink-0 text-muted-foreground transition-transform", open && "rotate-180")} />
      </div>
      {open && (
        <div className="mt-2 flex flex-col gap-2 border-t border-border pt-2">
          <div className="flex items-center gap-2 text-xs text-muted-foreground" dir="ltr">
            <span>{two(position)}</span>
            <span className="h-1 flex-1 overflow-hidden rounded-full bg-muted">
              <span className="block h-full rounded-full bg-primary" style={{ width: `${(position / total) * 100}%` }} />
            </span>
            <span>{two(total)}</span>
          </div>
          <div className="flex items-center justify-center gap-3" dir="ltr">
            <button type="button" aria-label={t("musicPrevious")} onClick={player.prev} className="text-foreground hover:text-primary">
              <SkipBack size={16} aria-hidden />
            </button>
            <button type="button" aria-label={playLabel} onClick={player.toggle} className="text-foreground hover:text-primary">
              <PlayIcon size={18} aria-hidden />
            </button>
            <button type="button" aria-label={t("musicNext")} onClick={player.next} className="text-foreground hover:text-primary">
              <SkipForward size={16} aria-hidden />
            </button>
          </div>
          <div className="flex items-center gap-2" dir="ltr">
            <button
              type="button"
              aria-label={player.volume === 0 ? t("musicUnmute") : t("musicMute")}
              onClick={() => player.setVolume(mutedToggle(player.volume))}
              className="text-muted-foreground hover:text-foreground"
            >
              {player.volume === 0 ? <VolumeX size={16} aria-hidden /> : <Volume2 size={16} aria-hidden />}
            </button>
            <input
              type="range"
              min={0}
              max={1}
              step={0.01}
              value={player.volume}
              aria-label={t("musicVolume")}
              onChange={(event) => player.setVolume(Number(event.target.value))}
              className="min-w-0 flex-1 accent-[hsl(var(--primary))]"
            />
          </div>
        </div>
      )}
    </div>
  );
}
