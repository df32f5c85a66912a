import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { useAuthStore } from "@/stores/authStore";
import { useProgressStore } from "@/stores/progressStore";
import { useTrackActivity } from "@/hooks/useTrackActivity";
import { PAGE_FAILURES, streamAssistantAnswer } from "@/services/assistantChat";
import { perFrame } from "@/lib/perFrame";
import {
  addChatMessage,
  createChatSession,
  deleteChatSession,
  listChatMessages,
  listChatSessions,
  type ChatSession,
} from "@/services/chatSessions";
import { answerInFlight, mountedPage, type ScreenMessage } from "./answerInFlight";
import { failureLine, sessionTitle, systemPrompt } from "./chatRules";

export type { ScreenMessage } from "./answerInFlight";

const DISARM_MS = 3000;
const isBlank = (text: string) => text.trim() === "";

/** Changes the shown messages only while the conversation `sid` of `uid` is on screen, on whichever page is mounted. */
function updateIfShown(uid: string, sid: string | null, change: (list: ScreenMessage[]) => ScreenMessage[]) {
  const page = mountedPage.get();
  if (!page || page.uid !== uid || page.view.current.sid !== sid) return;
  page.view.current.messages = change(page.view.current.messages);
  page.setMessages(page.view.current.messages);
}

/**
 * The assistant page's conversation and its sessions. An answer always goes to
 * the session it was asked in; while it arrives the user may open other
 * sessions, and its pieces show only in the conversation that asked. The
 * answer outlives the page: coming back shows it still arriving, or stored.
 */
export function useAssistantChat() {
  const { t } = useTranslation("aiAgent");
  const uid = useAuthStore((s) => s.user?.uid);
  const progress = useProgressStore((s) => s.progress);
  const levelInfo = useProgressStore((s) => s.levelInfo);
  const fetchProgress = useProgressStore((s) => s.fetchProgress);
  const track = useTrackActivity();

  // Read through a ref, so a change of language neither reloads the sessions (their
  // buttons would be replaced under a click) nor moves away from the conversation shown.
  const welcomeText = t("welcomeMessage");
  const welcomeRef = useRef(welcomeText);
  useLayoutEffect(() => {
    welcomeRef.current = welcomeText;
  }, [welcomeText]);
  const welcome = useCallback((): ScreenMessage[] => [{ role: "assistant", content: welcomeRef.current }], []);
  const [sessions, setSessions] = useState<ChatSession[]>([]);
  const [currentId, setCurrentId] = useState<string | null>(null);
  const [listLoading, setListLoading] = useState(true);
  const [messages, setMessages] = useState<ScreenMessage[]>(welcome);
  const running = useSyncExternalStore(answerInFlight.subscribe, answerInFlight.get);
  const mine = running !== null && running.uid === uid ? running : null;
  const [conversationLoading, setConversationLoading] = useState(false);
  const [armedId, setArmedId] = useState<string | null>(null);

  // What the screen shows, read by the running answer without waiting for a render.
  const view = useRef<{ sid: string | null; messages: ScreenMessage[] }>({ sid: null, messages });
  const resumedFor = useRef<string | null>(null);
  const loadToken = useRef(0);
  const disarmTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const show = useCallback((sid: string | null, next: ScreenMessage[]) => {
    view.current = { sid, messages: next };
    setCurrentId(sid);
    setMessages(next);
  }, []);

  useEffect(() => {
    if (!uid) return;
    return mountedPage.register({ uid, view, setMessages, setCurrentId, setSessions });
  }, [uid]);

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
      const arriving = answerInFlight.get();
      if (arriving?.uid === uid && arriving.sid === sid) {
        if (!arriving.questionStored) loaded = [...loaded, { role: "user", content: arriving.question }];
        if (arriving.started) loaded = [...loaded, { role: "assistant", content: arriving.answer }];
      }
      show(sid, loaded);
      setConversationLoading(false);
    },
    [uid, show, welcome],
  );

  useEffect(() => {
    if (!uid) return;
    void fetchProgress(uid);
    // Back on the page while an answer of this account arrives: show where it is being given.
    const arriving = answerInFlight.get();
    const resuming = arriving?.uid === uid && resumedFor.current !== uid;
    resumedFor.current = uid;
    if (resuming) {
      if (arriving.sid !== null) void openSession(arriving.sid);
      else show(null, [...welcome(), { role: "user", content: arriving.question }]);
    }
    let live = true;
    setListLoading(true);
    listChatSessions(uid)
      .then((list) => {
        if (!live) return;
        setSessions(list);
        if (list.length > 0 && view.current.sid === null && !answerInFlight.get()) void openSession(list[0].id);
      })
      .catch((error: unknown) => console.error("Failed to load chat sessions:", error))
      .finally(() => live && setListLoading(false));
    return () => {
      live = false;
    };
  }, [uid, fetchProgress, openSession, show, welcome]);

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
      if (!question || answerInFlight.get() || !uid) return false;
      const history = [...view.current.messages, { role: "user" as const, content: question }];
      let sid = view.current.sid;
      answerInFlight.set({ uid, sid, question, questionStored: false, answer: "", started: false });
      updateIfShown(uid, sid, (list) => [...list, { role: "user", content: question }]);

      const failWith = (error: unknown) => {
        console.error("AI Error:", error);
        const text = failureLine(error);
        updateIfShown(uid, sid, (list) => {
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
          const page = mountedPage.get()?.uid === uid ? mountedPage.get() : null;
          page?.setSessions((list) => [{ id: created, title, createdAt: now, updatedAt: now }, ...list]);
          // The new chat becomes this session, unless the user has moved on meanwhile.
          if (page && page.view.current.sid === null) {
            page.view.current.sid = created;
            page.setCurrentId(created);
          }
          sid = created;
          answerInFlight.update({ sid: created });
        }
        const askedIn = sid;
        await addChatMessage(uid, askedIn, "user", question);
        answerInFlight.update({ questionStored: true });

        let answer = "";
        const request = [{ role: "system" as const, content: systemPrompt(progress, progress ? levelInfo : null) }, ...history];
        for await (const piece of perFrame(streamAssistantAnswer(request, PAGE_FAILURES))) {
          const first = answer === "";
          answer += piece;
          answerInFlight.update({ answer, started: true });
          if (first) {
            updateIfShown(uid, askedIn, (list) => [...list, { role: "assistant", content: piece }]);
          } else {
            updateIfShown(uid, askedIn, (list) => {
              const last = list[list.length - 1];
              return last?.role === "assistant" ? [...list.slice(0, -1), { ...last, content: last.content + piece }] : list;
            });
          }
        }

        if (!isBlank(answer)) await addChatMessage(uid, askedIn, "assistant", answer);
        const page = mountedPage.get();
        if (page?.uid === uid) {
          page.setSessions((list) => {
            const index = list.findIndex((s) => s.id === askedIn);
            if (index <= 0) return list;
            return [{ ...list[index], updatedAt: Date.now() }, ...list.slice(0, index), ...list.slice(index + 1)];
          });
        }
        await track("chat_ai", { message: question.slice(0, 50) });
      } catch (error) {
        failWith(error);
      } finally {
        answerInFlight.set(null);
      }
      return true;
    },
    [uid, progress, levelInfo, track],
  );

  const busy = mine !== null;
  const askingHere = mine !== null && mine.sid === currentId;
  return {
    sessions,
    currentId,
    currentTitle: sessions.find((s) => s.id === currentId)?.title ?? null,
    listLoading,
    messages,
    busy,
    /** the shown conversation is the one whose answer is arriving */
    answeringHere: busy && askingHere,
    answerStarted: (mine?.started ?? false) && askingHere,
    conversationLoading,
    armedId,
    chooseSession,
    newChat,
    removeSession,
    send,
  };
}
