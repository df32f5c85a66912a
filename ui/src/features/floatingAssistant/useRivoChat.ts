import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAuthStore } from "@/stores/authStore";
import { FLOATING_FAILURES, streamAssistantAnswer } from "@/services/assistantChat";
import { perFrame } from "@/lib/perFrame";

export interface RivoMessage {
  role: "user" | "assistant";
  content: string;
}

/** The floating panel's conversation: on screen only, gone with the layout. */
export function useRivoChat() {
  const { t } = useTranslation("aiAgent");
  const uid = useAuthStore((s) => s.user?.uid);
  const [messages, setMessages] = useState<RivoMessage[]>([]);
  const [busy, setBusy] = useState(false);
  const [answerStarted, setAnswerStarted] = useState(false);
  // The latest list, for building the history without waiting for a render.
  const latest = useRef(messages);
  latest.current = messages;
  const sending = useRef(false);

  const update = useCallback((next: (list: RivoMessage[]) => RivoMessage[]) => {
    latest.current = next(latest.current);
    setMessages(latest.current);
  }, []);

  const greet = useCallback(() => {
    if (latest.current.length === 0) update(() => [{ role: "assistant", content: t("rivoInitialGreeting") }]);
  }, [t, update]);

  const send = useCallback(
    async (input: string) => {
      const question = input.trim();
      if (!question || sending.current || !uid) return false;
      const history = latest.current;
      sending.current = true;
      update((list) => [...list, { role: "user", content: question }]);
      setBusy(true);
      setAnswerStarted(false);
      let started = false;
      try {
        const request = [
          { role: "system" as const, content: t("rivoSystemPrompt") },
          ...history.map(({ role, content }) => ({ role, content })),
          { role: "user" as const, content: question },
        ];
        for await (const piece of perFrame(streamAssistantAnswer(request, FLOATING_FAILURES))) {
          if (!started) {
            started = true;
            setAnswerStarted(true);
            update((list) => [...list, { role: "assistant", content: piece }]);
          } else {
            update((list) => {
              const last = list[list.length - 1];
              return last?.role === "assistant" ? [...list.slice(0, -1), { ...last, content: last.content + piece }] : list;
            });
          }
        }
      } catch (error) {
        console.error("Rivo AI Error:", error);
        update((list) => [...list, { role: "assistant", content: t("rivoErrorMessage") }]);
      } finally {
        sending.current = false;
        setBusy(false);
        setAnswerStarted(false);
      }
      return true;
    },
    [t, uid, update],
  );

  return { messages, busy, answerStarted, greet, send };
}
