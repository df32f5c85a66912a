// Parses answer blocks away from the window's thread; the page ends this
// worker when a parse passes its deadline.
import { parseAnswer } from "./answerParse";
import type { ParseReply, ParseRequest } from "./answerParser";

const scope = self as unknown as {
  postMessage(reply: ParseReply): void;
  onmessage: ((event: MessageEvent<ParseRequest>) => void) | null;
};

scope.onmessage = ({ data }) => {
  scope.postMessage({ id: data.id, outcome: parseAnswer(String(data.text)) });
};
scope.postMessage({ ready: true });
