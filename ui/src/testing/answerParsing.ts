// The answer view's parse, run in-process for documents without workers: the
// same parse the worker runs, answered at once.
import { parseAnswer, type ParseOutcome } from "@/components/answer/answerParse";
import { OutcomeCache, setAnswerParser, type AnswerParser } from "@/components/answer/answerParser";

class InProcessParser implements AnswerParser {
  private cache = new OutcomeCache();

  peek(text: string): ParseOutcome {
    let outcome = this.cache.get(text);
    if (!outcome) {
      outcome = parseAnswer(text);
      this.cache.set(text, outcome);
    }
    return outcome;
  }

  parse(text: string): Promise<ParseOutcome> {
    return Promise.resolve(this.peek(text));
  }

  cancel(): void {}
}

export function parseAnswersInProcess(): void {
  setAnswerParser(new InProcessParser());
}
