import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";
import { useTrackActivity } from "@/hooks/useTrackActivity";
import { PAGE_FAILURES, streamAssistantAnswer } from "@/services/assistantChat";
import {
  addChatMessage,
  createChatSession,
  deleteChatSession,
  listChatMessages,
  listChatSessions,
  type ChatSession,
} from "@/services/chatSessions";
import { failureLine, sessionTitle, systemPrompt } from "./chatRules";

export interface ScreenMessage {
  role: "user" | "assistant";
  content: string;
}

const DISARM_MS = 3000;
const isBlank = (text: string) => text.trim() === "";

/** The question being answered: where it was asked, and the answer so far. */
interface InFlight {
  sid: string | null;
  answer: string;
  started: boolean;
}

/**
 * The assistant page's conversation and its sessions. An answer always goes to
 * the session it was asked in; while it arrives the user may open other
 * sessions, and its pieces show only in the conversation that asked.
 */
export function useAssistantChat() {
  const { t } = useTranslation("aiAgent");
  const uid = useAuthStore((s) => s.user?.uid);
  const progress = useProgressStore((s) => s.progress);
  const levelInfo = useProgressStore((s) => s.levelInfo);
  const fetchProgress = useProgressStore((s) => s.fetchProgress);
  const track = useTrackActivity();

  const welcome = useCallback((): ScreenMessage[] => [{ role: "assistant", content: t("welcomeMessage") }], [t]);
  const [sessions, setSessions] = useState<ChatSession[]>([]);
  const [currentId, setCurrentId] = useState<string | null>(null);
  const [listLoading, setListLoading] = useState(true);
  const [messages, setMessages] = useState<ScreenMessage[]>(welcome);
  const [busy, setBusy] = useState(false);
  const [answerStarted, setAnswerStarted] = useState(false);
  const [conversationLoading, setConversationLoading] = useState(false);
  const [armedId, setArmedId] = useState<string | null>(null);

  // What the screen shows, read by the running answer without waiting for a render.
  const view = useRef<{ sid: string | null; messages: ScreenMessage[] }>({ sid: null, messages });
  const inFlight = useRef<InFlight | null>(null);
  const loadToken = useRef(0);
  const disarmTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const show = useCallback((sid: string | null, next: ScreenMessage[]) => {
    view.current = { sid, messages: next };
    setCurrentId(sid);
    setMessages(next);
  }, []);

  /** Changes the shown messages only while the conversation `sid` is on screen. */
  const updateIfShown = useCallback((sid: string | null, change: (list: ScreenMessage[]) => ScreenMessage[]) => {
    if (view.current.sid !== sid) return;
    view.current.messages = change(view.current.messages);
    setMessages(view.current.messages);
  }, []);

  const openSession = useCallback(
    async (sid: string) => {
      if (!uid) return;
      const token = ++loadToken.current;
      show(sid, view.current.sid === sid ? view.current.messages : []);
      setConversationLoading(true);
      let loaded: ScreenMessage[];
      try {
        const stored = await listChatMessages(uid, sid);
        loaded = stored.length > 0 ? stored.map(({ role, content }) => ({ role, content })) : welcome();
      } catch (error) {
        console.error("Failed to load messages:", error);
        loaded = welcome();
      }
      if (token !== loadToken.current) return;
      // An answer still arriving for this session is not stored yet: keep showing it.
      const running = inFlight.current;
      if (running?.sid === sid && running.started) loaded = [...loaded, { role: "assistant", content: running.answer }];
      show(sid, loaded);
      setConversationLoading(false);
    },
    [uid, show, welcome],
  );

  useEffect(() => {
    if (!uid) return;
    void fetchProgress(uid);
    let live = true;
    setListLoading(true);
    listChatSessions(uid)
      .then((list) => {
        if (!live) return;
        setSessions(list);
        if (list.length > 0 && view.current.sid === null && !inFlight.current) void openSession(list[0].id);
      })
      .catch((error: unknown) => console.error("Failed to load chat sessions:", error))
      .finally(() => live && setListLoading(false));
    return () => {
      live = false;
    };
  }, [uid, fetchProgress, openSession]);

  useEffect(() => () => clearTimeout(disarmTimer.current), []);

  const chooseSession = useCallback(
    (sid: string) => {
      if (sid !== view.current.sid) void openSession(sid);
    },
    [openSession],
  );

  const newChat = useCallback(() => {
    ++loadToken.current;
    setConversationLoading(false);
    show(null, welcome());
  }, [show, welcome]);

  const removeSession = useCallback(
    async (sid: string) => {
      if (!uid) return;
      if (armedId !== sid) {
        setArmedId(sid);
        clearTimeout(disarmTimer.current);
        disarmTimer.current = setTimeout(() => setArmedId(null), DISARM_MS);
        return;
      }
      try {
        await deleteChatSession(uid, sid);
        setSessions((list) => list.filter((s) => s.id !== sid));
        if (view.current.sid === sid) newChat();
        setArmedId(null);
      } catch (error) {
        console.error("Failed to delete chat session:", error);
      }
    },
    [uid, armedId, newChat],
  );

  const send = useCallback(
    async (input: string): Promise<boolean> => {
      const question = input.trim();
      if (!question || inFlight.current || !uid) return false;
      const history = [...view.current.messages, { role: "user" as const, content: question }];
      let sid = view.current.sid;
      const running: InFlight = { sid, answer: "", started: false };
      inFlight.current = running;
      updateIfShown(sid, (list) => [...list, { role: "user", content: question }]);
      setBusy(true);
      setAnswerStarted(false);

      const failWith = (error: unknown) => {
        console.error("AI Error:", error);
        const text = failureLine(error);
        updateIfShown(running.sid, (list) => {
          const last = list[list.length - 1];
          return last?.role === "assistant" && isBlank(last.content)
            ? [...list.slice(0, -1), { role: "assistant", content: text }]
            : [...list, { role: "assistant", content: text }];
        });
      };

      try {
        if (sid === null) {
          const title = sessionTitle(question);
          const created = await createChatSession(uid, title);
          const now = Date.now();
          setSessions((list) => [{ id: created, title, createdAt: now, updatedAt: now }, ...list]);
          // The new chat becomes this session, unless the user has moved on meanwhile.
          if (view.current.sid === null) {
            view.current.sid = created;
            setCurrentId(created);
          }
          sid = created;
          running.sid = created;
        }
        const askedIn = sid;
        await addChatMessage(uid, askedIn, "user", question);

        const request = [{ role: "system" as const, content: systemPrompt(progress, progress ? levelInfo : null) }, ...history];
        for await (const piece of streamAssistantAnswer(request, PAGE_FAILURES)) {
          running.answer += piece;
          if (!running.started) {
            running.started = true;
            setAnswerStarted(true);
            updateIfShown(askedIn, (list) => [...list, { role: "assistant", content: piece }]);
          } else {
            updateIfShown(askedIn, (list) => {
              const last = list[list.length - 1];
              return last?.role === "assistant" ? [...list.slice(0, -1), { ...last, content: last.content + piece }] : list;
            });
          }
        }

        if (!isBlank(running.answer)) await addChatMessage(uid, askedIn, "assistant", running.answer);
        setSessions((list) => {
          const index = list.findIndex((s) => s.id === askedIn);
          if (index <= 0) return list;
          return [{ ...list[index], updatedAt: Date.now() }, ...list.slice(0, index), ...list.slice(index + 1)];
        });
        await track("chat_ai", { message: question.slice(0, 50) });
      } catch (error) {
        failWith(error);
      } finally {
        inFlight.current = null;
        setBusy(false);
        setAnswerStarted(false);
      }
      return true;
    },
    [uid, progress, levelInfo, track, updateIfShown],
  );

  const askingHere = inFlight.current !== null && inFlight.current.sid === currentId;
  return {
    sessions,
    currentId,
    currentTitle: sessions.find((s) => s.id === currentId)?.title ?? null,
    listLoading,
    messages,
    busy,
    /** the shown conversation is the one whose answer is arriving */
    answeringHere: busy && askingHere,
    answerStarted: answerStarted && askingHere,
    conversationLoading,
    armedId,
    chooseSession,
    newChat,
    removeSession,
    send,
  };
}
