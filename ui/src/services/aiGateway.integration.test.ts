// The gateway client against the scripted fake gateway over loopback. Runs when the
// fake is built (ZELT_FAKE_AI_GATEWAY_BIN, or build/bin/zelt-fake-ai-gateway).
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { completeChat, streamChat } from "./aiGateway";

const binary = process.env.ZELT_FAKE_AI_GATEWAY_BIN ?? resolve(__dirname, "../../../build/bin/zelt-fake-ai-gateway");

const event = (content: string) => `data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n\n`;
const arabic = event("سلام عليكم");
const cut = arabic.indexOf("عليكم"); // the line is split inside its content

const replies = [
  { status: 200, content: ["Hel", "lo ", "wörld"], gapMs: 5 },
  {
    status: 200,
    pieces: [arabic.slice(0, cut), arabic.slice(cut), "data: [DONE]\n\n", event("never")],
  },
  { status: 401, pieces: ['{"error":{"message":"No auth"}}'] },
];

describe.skipIf(!existsSync(binary))("against the fake gateway", () => {
  let child: ChildProcess;
  let dir: string;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "zelt-gateway-"));
    const script = join(dir, "script.json");
    writeFileSync(script, JSON.stringify(replies));
    child = spawn(binary, ["--script", script], { stdio: ["ignore", "pipe", "inherit"] });
    const origin = await new Promise<string>((done, fail) => {
      child.once("exit", (code) => fail(new Error(`fake gateway exited with ${code}`)));
      child.stdout!.on("data", (chunk: Buffer) => {
        const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(chunk.toString());
        if (match) done(match[1]);
      });
    });
    window.__ZELT_CONFIG__ = {
      aiGateway: { url: `${origin}/api/v1/chat/completions`, key: "test-key", referer: "zelt://localhost" },
    };
  });

  afterAll(() => {
    child?.kill();
    if (dir) rmSync(dir, { recursive: true, force: true });
    delete window.__ZELT_CONFIG__;
  });

  it("streams the scripted pieces, ends at [DONE], and fails on 401", async () => {
    const pieces: string[] = [];
    for await (const piece of streamChat([{ role: "user", content: "hi" }])) pieces.push(piece);
    expect(pieces).toEqual(["Hel", "lo ", "wörld"]);

    expect(await completeChat([{ role: "user", content: "hi" }], { systemPrompt: "Be brief." })).toBe("سلام عليكم");

    await expect(completeChat([{ role: "user", content: "hi" }])).rejects.toThrow("API error: 401");
  });
});
