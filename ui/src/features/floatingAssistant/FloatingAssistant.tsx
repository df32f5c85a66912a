import { useLayoutEffect, useRef, useState, type CSSProperties, type PointerEvent } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { Bell, BellOff, X } from "lucide-react";
import { cn } from "@/lib/cn";
import { ChatInput } from "@/components/ChatInput";
import { useAuthStore } from "@/stores/authStore";
import { BUTTON_SIZE, DEFAULT_POSITION, dragPosition, keepInside, type Position } from "./dragPosition";
import { TIPS_ENABLED_KEY, TIP_SHOWN_MS, tipsEnabledFrom } from "./tips";
import { readStored, writeStored } from "./storage";
import { useRivoChat } from "./useRivoChat";
import { useLaneRoom, useRoom } from "./useRoom";
import { useTips } from "./useTips";
import "./floatingAssistant.css";

const PICTURE = "/aibox.png";
const PANEL_GAP = 92;
// Kept free at the panel's far end, and the most it grows to.
const PANEL_MARGIN = 10;
const PANEL_MAX_HEIGHT = "30rem";
const TIP_RISE = 100;
// About a tip's height: with less room above the button, the tip shows below it.
const TIP_ROOM = 140;

export interface FloatingAssistantProps {
  defaultPosition?: Position;
  /** The height of what stands at the window's top (the title bar): the button stays below it. */
  topInset?: number;
  /** The strip beside the pages that the button keeps to, so it never stands over a control. */
  lane?: HTMLElement | null;
  /** Where a tip shows in the flow of the frame, beneath the page and beside the lane, covering nothing. */
  tipSlot?: HTMLElement | null;
}

export function FloatingAssistant({ defaultPosition = DEFAULT_POSITION, topInset = 0, lane, tipSlot }: FloatingAssistantProps) {
  const { t, i18n } = useTranslation("aiAgent");
  // Mirrored in Arabic: the corner away from the sidebar, which stands on the right there.
  const rightToLeft = i18n.dir() === "rtl";
  const fromEnd = (distance: number): CSSProperties => (rightToLeft ? { left: distance } : { right: distance });
  const signedIn = useAuthStore((s) => !!s.user);
  const [position, setPosition] = useState(defaultPosition);
  const room = useRoom(topInset);
  const buttonRoom = useLaneRoom(lane, rightToLeft, room);
  // Drawn inside its room as it is now; the chosen place comes back when the room grows again.
  const shown = keepInside(position, buttonRoom);
  const [open, setOpen] = useState(false);
  const [input, setInput] = useState("");
  const [tipsOn, setTipsOn] = useState(() => tipsEnabledFrom(readStored(TIPS_ENABLED_KEY)));
  const { tip, dismiss } = useTips(signedIn && tipsOn);
  const chat = useRivoChat();
  const drag = useRef<{ grabX: number; grabY: number } | null>(null);
  const moved = useRef(false);

  function onPointerDown(event: PointerEvent<HTMLButtonElement>) {
    const box = event.currentTarget.getBoundingClientRect();
    drag.current = { grabX: event.clientX - box.left, grabY: event.clientY - box.top };
    moved.current = false;
    event.currentTarget.setPointerCapture?.(event.pointerId);
  }

  function onPointerMove(event: PointerEvent<HTMLButtonElement>) {
    if (!drag.current) return;
    moved.current = true;
    const now = { width: window.innerWidth, height: window.innerHeight };
    setPosition(
      keepInside(
        dragPosition(now, { x: event.clientX, y: event.clientY }, { x: drag.current.grabX, y: drag.current.grabY }, rightToLeft),
        buttonRoom,
      ),
    );
  }

  function onPointerUp() {
    drag.current = null;
  }

  function onClick() {
    // The click that ends a drag only clears the flag.
    if (moved.current) {
      moved.current = false;
      return;
    }
    setOpen((wasOpen) => !wasOpen);
  }

  const { greet } = chat;
  // In the same commit as the panel, so the opened panel is never drawn or read empty.
  useLayoutEffect(() => {
    if (open) greet();
  }, [open, greet]);

  function toggleTips() {
    setTipsOn((on) => {
      writeStored(TIPS_ENABLED_KEY, on ? "false" : "true");
      return !on;
    });
  }

  function send(question: string): boolean {
    if (!signedIn) return false;
    void chat.send(question);
    return true;
  }

  const panelEnd = Math.min(shown.x, Math.max(8, room.width - 368));
  // Above the button, or below it when the button stands high and there is more room there.
  const roomAbove = room.height - shown.y - PANEL_GAP - PANEL_MARGIN;
  const roomBelow = shown.y - (PANEL_GAP - BUTTON_SIZE) - PANEL_MARGIN;
  const tipPlace: CSSProperties =
    room.height - shown.y - TIP_RISE >= TIP_ROOM
      ? { bottom: shown.y + TIP_RISE }
      : { top: topInset + room.height - shown.y + (PANEL_GAP - BUTTON_SIZE) };
  const panelPlace: CSSProperties =
    roomAbove >= roomBelow
      ? { bottom: shown.y + PANEL_GAP, height: `min(${PANEL_MAX_HEIGHT}, ${roomAbove}px)` }
      : { top: topInset + room.height - shown.y + (PANEL_GAP - BUTTON_SIZE), height: `min(${PANEL_MAX_HEIGHT}, ${roomBelow}px)` };
  const bubble = tip && tipsOn && (
    <div
      role="status"
      data-testid="rivo-tip"
      className={cn(
        "w-[min(20rem,calc(100vw-3rem))] overflow-hidden rounded-xl border border-primary/30 bg-card text-card-foreground shadow-xl",
        tipSlot ? "mb-3 me-4 ms-auto" : "fixed z-30",
      )}
      style={tipSlot ? undefined : { ...fromEnd(24), ...tipPlace }}
    >
      <div className="flex items-start gap-2 p-3">
        <img src={PICTURE} alt="" className="h-8 w-8 shrink-0 rounded-full" />
        <div className="min-w-0 flex-1">
          <p className="font-label text-xs font-semibold uppercase tracking-wider text-sky-700 dark:text-primary">{t("rivoTipLabel")}</p>
          <p dir="ltr" className="mt-0.5 text-left text-sm leading-snug">
            {tip.text}
          </p>
        </div>
        <button
          type="button"
          onClick={dismiss}
          title={t("closeTip")}
          aria-label={t("closeTip")}
          className="rounded-md p-1 text-muted-foreground hover:bg-secondary hover:text-foreground"
        >
          <X className="h-4 w-4" />
        </button>
      </div>
      <div className="h-1 bg-secondary">
        <div key={tip.at} className="rivo-tip-countdown h-full bg-primary" style={{ animationDuration: `${TIP_SHOWN_MS}ms` }} />
      </div>
    </div>
  );
  // In the slot the tip takes room of its own below the page; without one it floats above the button.
  const tipBubble = bubble && tipSlot ? createPortal(bubble, tipSlot) : bubble;
  return (
    <>
      {tipBubble}

      {open && (
        <RivoPanel
          edge={fromEnd(panelEnd)}
          place={panelPlace}
          tipsOn={tipsOn}
          onToggleTips={toggleTips}
          onClose={() => setOpen(false)}
          chat={chat}
          input={input}
          onInput={setInput}
          onSend={send}
        />
      )}

      <button
        type="button"
        data-testid="rivo-button"
        aria-label={t("openAssistant")}
        aria-expanded={open}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onClick={onClick}
        className="fixed z-30 touch-none select-none rounded-full shadow-[0_0_18px_rgba(0,229,255,0.45)] transition-shadow hover:shadow-[0_0_26px_rgba(77,0,255,0.6)] focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-primary"
        style={{ ...fromEnd(shown.x), bottom: shown.y, width: BUTTON_SIZE, height: BUTTON_SIZE }}
      >
        <img src={PICTURE} alt="" draggable={false} className="h-full w-full rounded-full" />
        <span className="absolute bottom-1.5 right-1.5 h-3.5 w-3.5 rounded-full border-2 border-white bg-emerald-500" />
        {tip && tipsOn && (
          <span
            data-testid="rivo-tip-badge"
            className="absolute -right-0.5 -top-0.5 flex h-5 w-5 items-center justify-center rounded-full bg-[#ff0a54] text-[11px] font-bold text-white"
          >
            !
          </span>
        )}
      </button>
    </>
  );
}

interface RivoPanelProps {
  /** its distance from the window's end edge */
  edge: CSSProperties;
  /** its bottom or top, and its height */
  place: CSSProperties;
  tipsOn: boolean;
  onToggleTips: () => void;
  onClose: () => void;
  chat: ReturnType<typeof useRivoChat>;
  input: string;
  onInput: (text: string) => void;
  onSend: (text: string) => boolean;
}

function RivoPanel({ edge, place, tipsOn, onToggleTips, onClose, chat, input, onInput, onSend }: RivoPanelProps) {
  const { t } = useTranslation("aiAgent");
  const area = useRef<HTMLDivElement>(null);
  const shown = useRef(false);

  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return;
    // The first showing lands at the end at once; later changes glide there.
    element.scrollTo?.({ top: element.scrollHeight, behavior: shown.current ? "smooth" : "auto" });
    shown.current = true;
  }, [chat.messages, chat.busy]);

  return (
    <section
      data-testid="rivo-panel"
      aria-label={t("rivoTitle")}
      className="fixed z-30 flex w-[min(22rem,calc(100vw-1rem))] flex-col overflow-hidden rounded-2xl border border-border bg-card text-card-foreground shadow-2xl"
      style={{ ...edge, ...place }}
    >
      <header className="flex items-center gap-3 border-b border-border bg-[linear-gradient(135deg,rgba(77,0,255,0.12),rgba(0,229,255,0.12))] px-4 py-3">
        <img src={PICTURE} alt="" className="h-9 w-9 shrink-0 rounded-full" />
        <div className="min-w-0 flex-1">
          <p className="font-display text-sm font-bold">{t("rivoTitle")}</p>
          <p className="flex items-center gap-1.5 text-xs text-muted-foreground">
            <span className="h-2 w-2 animate-pulse rounded-full bg-emerald-500" />
            <span className="truncate">{t("rivoSubtitle")}</span>
          </p>
        </div>
        <button
          type="button"
          onClick={onToggleTips}
          title={tipsOn ? t("tipsEnabled") : t("tipsDisabled")}
          aria-label={tipsOn ? t("tipsEnabled") : t("tipsDisabled")}
          aria-pressed={tipsOn}
          className={cn("rounded-md p-1.5 hover:bg-secondary", tipsOn ? "text-primary" : "text-muted-foreground")}
        >
          {tipsOn ? <Bell className="h-4 w-4" /> : <BellOff className="h-4 w-4" />}
        </button>
        <button
          type="button"
          onClick={onClose}
          title={t("closeAssistant")}
          aria-label={t("closeAssistant")}
          className="rounded-md p-1.5 text-muted-foreground hover:bg-secondary hover:text-foreground"
        >
          <X className="h-4 w-4" />
        </button>
      </header>

      <div ref={area} data-testid="rivo-messages" className="flex-1 space-y-3 overflow-y-auto px-3 py-3">
        {chat.messages.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 text-center">
            <img src={PICTURE} alt="" className="h-14 w-14 rounded-full" />
            <p className="font-semibold">{t("askMeAnything")}</p>
            <p className="text-xs text-muted-foreground">{t("rivoHelperText")}</p>
          </div>
        ) : (
          chat.messages.map((message, index) =>
            message.role === "user" ? (
              <div
                key={index}
                dir="auto"
                className="ml-auto w-fit max-w-[85%] whitespace-pre-wrap break-words rounded-2xl rounded-br-sm bg-primary px-3 py-2 text-sm text-primary-foreground"
              >
                {message.content}
              </div>
            ) : (
              <div key={index} className="mr-auto flex max-w-[90%] items-end gap-2" dir="ltr">
                <img src={PICTURE} alt="" className="h-6 w-6 shrink-0 rounded-full" />
                <div
                  dir="auto"
                  className="whitespace-pre-wrap break-words rounded-2xl rounded-bl-sm bg-secondary px-3 py-2 text-sm text-secondary-foreground"
                >
                  {message.content}
                </div>
              </div>
            ),
          )
        )}
        {chat.busy && !chat.answerStarted && (
          <div data-testid="rivo-typing" className="mr-auto flex items-center gap-1 rounded-2xl bg-secondary px-3 py-3" dir="ltr">
            {[0, 150, 300].map((delay) => (
              <span
                key={delay}
                className="h-1.5 w-1.5 animate-bounce rounded-full bg-muted-foreground"
                style={{ animationDelay: `${delay}ms` }}
              />
            ))}
          </div>
        )}
      </div>

      <ChatInput
        value={input}
        onChange={onInput}
        onSend={onSend}
        busy={chat.busy}
        placeholder={t("inputPlaceholder")}
        sendLabel={t("send")}
        compact
      />
    </section>
  );
}

export default FloatingAssistant;
