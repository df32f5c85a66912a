import { memo, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Loader2, MessageSquarePlus, PanelLeftClose, PanelLeftOpen, Sparkles, Trash2 } from "lucide-react";
import { cn } from "@/lib/cn";
import { isArabicText, textDirection } from "@/lib/arabicText";
import { ChatInput } from "@/components/ChatInput";
import { CopyButton } from "@/components/answer/CopyButton";
import { MarkdownAnswer } from "@/components/answer/MarkdownAnswer";
import type { ChatSession } from "@/services/chatSessions";
import { relativeTime } from "./chatRules";
import { useAssistantChat, type ScreenMessage } from "./useAssistantChat";
import { useDrawnTail } from "./useDrawnTail";

const PICTURE = "/aibox.png";
const RECENT_CARDS = 6;
// Stops at the first letter, where trimming would copy the whole answer.
const HAS_TEXT = /\S/;

export default function AiAgentPage() {
  const { t, i18n } = useTranslation(["aiAgent", "common"]);
  const chat = useAssistantChat();
  const [input, setInput] = useState("");
  const [sidebarOpen, setSidebarOpen] = useState(true);
  const now = Date.now();
  const when = (session: ChatSession) => relativeTime(session.updatedAt, now, t, i18n.language);

  const conversationStarted = !(chat.messages.length === 0 || (chat.messages.length === 1 && chat.messages[0].role === "assistant"));
  return (
    <div className="flex h-full min-h-[34rem] flex-col gap-4 p-4 md:p-6" data-testid="ai-agent-page">
      <header className="flex flex-wrap items-center gap-3">
        <img src={PICTURE} alt="" className="h-12 w-12 shrink-0 rounded-full shadow-[0_0_14px_rgba(0,229,255,0.35)]" />
        <div className="min-w-0 flex-1">
          <h1 className="font-display text-2xl font-bold leading-tight">{t("title")}</h1>
          <p className="text-sm text-muted-foreground">{t("subtitle")}</p>
        </div>
        <span className="inline-flex items-center gap-1.5 rounded-full border border-primary/30 bg-primary/10 px-3 py-1 text-xs font-semibold text-primary">
          <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />
          <span dir="ltr">+5 XP</span>
          <span>{t("common:perMessage")}</span>
        </span>
      </header>

      <section className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-xl border border-border bg-card text-card-foreground shadow-sm">
        <div className="flex items-center gap-3 border-b border-border px-3 py-2.5">
          <button
            type="button"
            onClick={() => setSidebarOpen((open) => !open)}
            title={sidebarOpen ? t("closeSidebar") : t("openSidebar")}
            aria-label={sidebarOpen ? t("closeSidebar") : t("openSidebar")}
            aria-expanded={sidebarOpen}
            className="rounded-md p-1.5 text-muted-foreground hover:bg-secondary hover:text-foreground"
          >
            {sidebarOpen ? <PanelLeftClose className="h-5 w-5 rtl:-scale-x-100" /> : <PanelLeftOpen className="h-5 w-5 rtl:-scale-x-100" />}
          </button>
          <img src={PICTURE} alt="" className="h-8 w-8 shrink-0 rounded-full" />
          <div className="min-w-0 flex-1">
            <p className="truncate text-sm font-semibold">{t("title")}</p>
            <p
              dir={chat.currentTitle ? textDirection(chat.currentTitle) : undefined}
              className="truncate text-start text-xs text-muted-foreground"
              data-testid="chat-title"
            >
              {chat.currentTitle ?? t("cyberExpert")}
            </p>
          </div>
        </div>

        <div className="flex min-h-0 flex-1">
          {sidebarOpen && <SessionSidebar chat={chat} when={when} />}

          <div className="flex min-w-0 flex-1 flex-col">
            <MessageArea chat={chat} />

            {!conversationStarted && !chat.conversationLoading && !chat.listLoading && <RecentConversations chat={chat} when={when} />}

            <ChatInput
              value={input}
              onChange={setInput}
              onSend={(question) => void chat.send(question)}
              busy={chat.busy}
              placeholder={t("placeholder")}
              sendLabel={t("send")}
              testId="chat-input"
            />
          </div>
        </div>
      </section>
    </div>
  );
}

type Chat = ReturnType<typeof useAssistantChat>;

function SessionSidebar({ chat, when }: { chat: Chat; when: (session: ChatSession) => string }) {
  const { t } = useTranslation("aiAgent");
  return (
    <aside className="flex w-44 shrink-0 flex-col border-e border-border bg-secondary/30 sm:w-56" data-testid="chat-sidebar">
      <div className="flex items-center justify-between gap-2 px-3 py-2.5">
        <p className="font-label text-xs font-semibold uppercase tracking-wider text-muted-foreground">{t("chats")}</p>
        <button
          type="button"
          onClick={chat.newChat}
          className="inline-flex items-center gap-1 rounded-md bg-primary/10 px-2 py-1 text-xs font-semibold text-primary hover:bg-primary/20"
        >
          <MessageSquarePlus className="h-3.5 w-3.5" aria-hidden="true" />
          {t("new")}
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-2">
        {chat.listLoading ? (
          <div className="flex justify-center py-6" data-testid="sessions-loading">
            <Loader2 className="h-5 w-5 animate-spin text-muted-foreground" />
          </div>
        ) : chat.sessions.length === 0 ? (
          <div className="px-2 py-6 text-center text-xs text-muted-foreground">
            <p className="font-semibold text-foreground">{t("noChatsYet")}</p>
            <p className="mt-1">{t("startNewChat")}</p>
          </div>
        ) : (
          <ul className="space-y-1">
            {chat.sessions.map((session) => {
              const armed = chat.armedId === session.id;
              return (
                <li key={session.id} className="group relative">
                  <button
                    type="button"
                    onClick={() => chat.chooseSession(session.id)}
                    data-testid="session-entry"
                    aria-current={session.id === chat.currentId ? "true" : undefined}
                    className={cn(
                      "w-full rounded-lg py-2 pe-9 ps-2.5 text-start transition-colors hover:bg-secondary",
                      session.id === chat.currentId && "bg-primary/10 ring-1 ring-primary/30",
                    )}
                  >
                    <span dir={textDirection(session.title)} className="block truncate text-start text-sm font-medium">
                      {session.title}
                    </span>
                    <span className="block text-[11px] text-muted-foreground">{when(session)}</span>
                  </button>
                  <button
                    type="button"
                    onClick={() => void chat.removeSession(session.id)}
                    title={armed ? t("clickAgainConfirm") : t("deleteChat")}
                    aria-label={armed ? t("clickAgainConfirm") : t("deleteChat")}
                    data-testid="session-delete"
                    className={cn(
                      "absolute end-1.5 top-1/2 -translate-y-1/2 rounded-md p-1.5 transition-opacity focus-visible:opacity-100",
                      armed
                        ? "bg-red-500/15 text-red-500 opacity-100"
                        : "text-muted-foreground opacity-0 hover:bg-secondary hover:text-red-500 group-hover:opacity-100",
                    )}
                  >
                    <Trash2 className="h-3.5 w-3.5" />
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </aside>
  );
}

function MessageArea({ chat }: { chat: Chat }) {
  const { t } = useTranslation("aiAgent");
  const area = useRef<HTMLDivElement>(null);
  const shown = useRef(false);
  const { drawnFrom, onScroll } = useDrawnTail(area, chat.messages.length, chat.currentId, chat.conversationLoading);

  const scrollQueued = useRef(0);
  useLayoutEffect(() => {
    if (!area.current) return;
    if (!shown.current) {
      shown.current = true;
      return;
    }
    // One scroll per frame: reading the height forces a layout, and a fast
    // stream changes the messages many times a frame.
    if (scrollQueued.current) return;
    scrollQueued.current = requestAnimationFrame(() => {
      scrollQueued.current = 0;
      const element = area.current;
      element?.scrollTo?.({ top: element.scrollHeight, behavior: "smooth" });
    });
  }, [chat.messages, chat.busy]);
  useLayoutEffect(() => () => cancelAnimationFrame(scrollQueued.current), []);

  if (chat.conversationLoading) {
    return (
      <div className="flex flex-1 items-center justify-center gap-2 text-sm text-muted-foreground">
        <Loader2 className="h-5 w-5 animate-spin" />
        {t("loadingConversation")}
      </div>
    );
  }
  const last = chat.messages.length - 1;
  return (
    <div ref={area} onScroll={onScroll} className="min-h-0 flex-1 space-y-4 overflow-y-auto p-4" data-testid="chat-messages">
      {chat.messages.slice(drawnFrom).map((message, offset) => {
        const index = drawnFrom + offset;
        return (
          <MessageBubble key={index} message={message} streaming={chat.answerStarted && index === last && message.role === "assistant"} />
        );
      })}
      {chat.answeringHere && !chat.answerStarted && (
        <div className="flex items-center gap-1 ps-11" data-testid="typing-dots" dir="ltr">
          {[0, 150, 300].map((delay) => (
            <span key={delay} className="h-2 w-2 animate-bounce rounded-full bg-primary/70" style={{ animationDelay: `${delay}ms` }} />
          ))}
        </div>
      )}
      {chat.answerStarted && (
        <div className="flex items-center gap-2 ps-11 text-xs text-muted-foreground" data-testid="answer-arriving">
          <Loader2 className="h-3.5 w-3.5 animate-spin" />
          {t("thinking")}
        </div>
      )}
    </div>
  );
}

/**
 * Whether a message reads right to left. While it streams, each new text
 * extends the last, so only the added piece is looked at.
 */
function useIsArabic(text: string, streaming: boolean): boolean {
  const seen = useRef<{ text: string; arabic: boolean } | null>(null);
  const last = seen.current;
  if (last?.text === text) return last.arabic;
  const arabic =
    streaming && last && text.length >= last.text.length ? last.arabic || isArabicText(text.slice(last.text.length)) : isArabicText(text);
  seen.current = { text, arabic };
  return arabic;
}

const MessageBubble = memo(function MessageBubble({ message, streaming }: { message: ScreenMessage; streaming: boolean }) {
  const arabic = useIsArabic(message.content, streaming);
  if (message.role === "user") {
    return (
      <div className="flex justify-end" dir="ltr">
        <div
          dir={arabic ? "rtl" : "ltr"}
          data-testid="user-message"
          className="max-w-[85%] whitespace-pre-wrap break-words rounded-2xl rounded-br-sm bg-primary px-4 py-2.5 text-start text-sm text-primary-foreground"
        >
          {message.content}
        </div>
      </div>
    );
  }
  return (
    <div className="flex items-start gap-3" dir="ltr">
      <img src={PICTURE} alt="" className="mt-0.5 h-8 w-8 shrink-0 rounded-full" />
      <div className={cn("flex min-w-0 flex-1 flex-col", arabic ? "items-end" : "items-start")}>
        <div
          dir={arabic ? "rtl" : "ltr"}
          data-testid="assistant-message"
          className="max-w-full rounded-2xl rounded-tl-sm bg-secondary/60 px-4 py-3 text-start text-sm"
        >
          <MarkdownAnswer full content={message.content} isStreaming={streaming} />
        </div>
        {HAS_TEXT.test(message.content) && <CopyButton showText text={message.content} className="mt-1" />}
      </div>
    </div>
  );
});

function RecentConversations({ chat, when }: { chat: Chat; when: (session: ChatSession) => string }) {
  const { t } = useTranslation("aiAgent");
  return (
    <div className="max-h-[45%] shrink-0 overflow-y-auto border-t border-border px-4 py-3" data-testid="recent-conversations">
      <div className="mb-2 flex items-baseline justify-between gap-2">
        <p className="text-sm font-semibold">{t("recentConversations")}</p>
        <p className="text-xs text-muted-foreground">{t("chatsSaved", { count: chat.sessions.length })}</p>
      </div>
      {chat.sessions.length === 0 ? (
        <div className="rounded-lg border border-dashed border-border px-3 py-3 text-center text-xs text-muted-foreground">
          <p className="font-semibold text-foreground">{t("noChatsYetFull")}</p>
          <p className="mt-0.5">{t("startFirstConversation")}</p>
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-2 sm:grid-cols-2 xl:grid-cols-3">
          {chat.sessions.slice(0, RECENT_CARDS).map((session) => (
            <button
              key={session.id}
              type="button"
              onClick={() => chat.chooseSession(session.id)}
              data-testid="recent-card"
              className="rounded-lg border border-border bg-background/60 px-3 py-2 text-start transition-colors hover:border-primary/40 hover:bg-primary/5"
            >
              <span dir={textDirection(session.title)} className="block truncate text-start text-sm font-medium">
                {session.title}
              </span>
              <span className="block text-[11px] text-muted-foreground">{when(session)}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
