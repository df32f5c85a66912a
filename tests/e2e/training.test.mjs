// The four training pages in the real window, against the embedded account
// service and the fake AI gateway: a quiz round awards its XP, a classic round
// at the smallest window and an AI phishing round (one AI answer malformed, one
// legitimate e-mail whose kind comes as the text "false"), a scenario game, the
// posture assessment by keyboard alone to its report, a round in Arabic, and
// each page's layout.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { freePort, repoRoot, startApp } from "./lib/harness.mjs";
import { checkLayout, setLanguage } from "./lib/layout.mjs";
import { TIMEOUT, localCloudEnv, pressInView, register, visit, waitForPath } from "./lib/session.mjs";

const gatewayBinary = process.env.ZELT_FAKE_AI_GATEWAY ?? path.join(repoRoot, "build/bin/zelt-fake-ai-gateway");

const reply = (when, answer) => ({ when, content: [typeof answer === "string" ? answer : JSON.stringify(answer)] });
const fenced = (answer) => "```json\n" + JSON.stringify(answer, null, 2) + "\n```";

const aiEmail = (n) => ({
  sender: `Trainer ${n}`,
  senderEmail: `trainer${n}@mail-check.example`,
  subject: `Scripted subject ${n}`,
  body: "Hello,\nPlease confirm your password at http://login-check.example today.\nThanks",
  isPhishing: true,
  redFlags: [{ label: "Password Request", description: "Asks for a password by e-mail." }, { description: "No label here." }],
  explanation: "A scripted phishing e-mail.",
});

const SCENARIO = {
  scenario: "A stranger at the library asks to borrow your logged-in laptop for a minute.",
  choices: ["Hand it over", "Lock the screen and say no", "Let them use it while you watch"],
  topic: "Physical Security",
};

// Each caller has its own queue (matched on its system prompt), so the home
// page's daily challenges cannot take a reply meant for a training page.
const SCRIPT = [
  reply("phishing emails for educational purposes", fenced(aiEmail(1))),
  reply("phishing emails for educational purposes", "Sorry, I can only write prose today."),
  // Models write the kind as text too: "false" is a legitimate e-mail.
  reply("phishing emails for educational purposes", { ...aiEmail(3), isPhishing: "false", redFlags: [] }),
  reply("phishing emails for educational purposes", aiEmail(4)),
  reply("phishing emails for educational purposes", aiEmail(5)),
  reply("training scenario generator", fenced(SCENARIO)),
  reply("training evaluator", { wasSafe: true, consequence: "You locked the screen; the stranger walks away." }),
  reply("posture analyzer", {
    overallGrade: "B",
    overallScore: 0,
    categories: [
      { name: "Password Hygiene", score: 90, icon: "Lock" },
      { name: "Network Safety", score: 70, icon: "Wifi" },
      { name: "Data Privacy", score: 55, icon: "Eye" },
      { name: "Social Engineering", score: 30, icon: "Compass" },
    ],
    vulnerabilities: ["Scripted weakness"],
    recommendations: ["Scripted action one", "Scripted action two"],
    summary: "A scripted summary.",
  }),
  reply("", "[]"),
];

async function startGateway(script) {
  const dir = await mkdtemp(path.join(tmpdir(), "zelt-gateway-"));
  const file = path.join(dir, "script.json");
  await writeFile(file, JSON.stringify(script));
  const child = spawn(gatewayBinary, ["--script", file], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    let seen = "";
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
      if (match) resolve(`${match[1]}/api/v1/chat/completions`);
    });
    child.once("exit", (code) => reject(new Error(`the fake gateway exited with ${code}`)));
  });
  return {
    url,
    async stop() {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
      await rm(dir, { recursive: true, force: true });
    },
  };
}

const byText = (text) => By.xpath(`//button[normalize-space(.)=${JSON.stringify(text)}]`);

async function press(driver, text) {
  const button = await driver.wait(until.elementLocated(byText(text)), TIMEOUT, `no button "${text}"`);
  await driver.wait(until.elementIsEnabled(button), TIMEOUT, `"${text}" stays disabled`);
  await pressInView(driver, button);
}

async function textOf(driver, css) {
  const element = await driver.wait(until.elementLocated(By.css(css)), TIMEOUT, `nothing matches ${css}`);
  return driver.executeScript((e) => e.textContent, element);
}

/** Waits until the home page ticks off today's quest of that name. */
async function waitForQuestDone(driver, name) {
  await openPage(driver, "/dashboard", "quests");
  const done = By.xpath(
    `//section[@data-testid="quests"]//li/span[contains(@class, "line-through") and normalize-space(.)=${JSON.stringify(name)}]`,
  );
  await driver.wait(until.elementLocated(done), TIMEOUT, `the quest "${name}" is not done`);
}

async function openPage(driver, route, testId) {
  await visit(driver, route);
  await waitForPath(driver, route);
  await driver.wait(until.elementLocated(By.css(`[data-testid="${testId}"]`)), TIMEOUT);
}

/** The header's XP total, once it shows the given value. */
async function waitForHeaderXp(driver, xp) {
  await driver.wait(
    async () => {
      const found = await driver.findElements(By.css('[data-testid="header-xp"]'));
      return found.length > 0 && (await driver.executeScript((e) => e.textContent, found[0])).startsWith(`${xp} `);
    },
    TIMEOUT,
    `the header never showed ${xp} XP`,
  );
}

function roundXp(correct, best, total) {
  const completion = correct === total ? 10 : correct >= 3 ? 5 : 0;
  return 3 * correct + (best > 1 ? best - 1 : 0) + completion;
}

describe("training pages", () => {
  let app;
  let gateway;
  let xpSoFar = 0;

  before(async () => {
    gateway = await startGateway(SCRIPT);
    app = await startApp({
      env: localCloudEnv(await freePort(), {
        ZELT_AI_GATEWAY_URL: gateway.url,
        ZELT_AI_GATEWAY_KEY: "e2e-gateway-key",
        ZELT_AI_GATEWAY_REFERER: "https://zelt.example",
      }),
    });
    await register(app.driver, `training-${Date.now()}@example.com`, "Ada", { noTipDue: true });
  });

  after(async () => {
    await app?.stop();
    await gateway?.stop();
  });

  it("plays a quiz round to the end and awards its XP once", async () => {
    const { driver } = app;
    await openPage(driver, "/dashboard/quiz-arena", "quiz-arena");
    await press(driver, "Start Quiz");
    let correct = 0;
    let streak = 0;
    let best = 0;
    for (let question = 1; question <= 5; question += 1) {
      assert.equal(await textOf(driver, '[data-testid="position"]'), `${question}/5`);
      await (await driver.findElement(By.css('[data-testid="option-B"]'))).click();
      await driver.wait(until.elementLocated(By.css('[data-testid="feedback"]')), TIMEOUT);
      // Pressing another option after answering changes nothing.
      assert.equal(await (await driver.findElement(By.css('[data-testid="option-A"]'))).isEnabled(), false);
      const right = (await (await driver.findElement(By.css('[data-testid="option-B"]'))).getAttribute("data-correct")) === "true";
      correct += right ? 1 : 0;
      streak = right ? streak + 1 : 0;
      best = Math.max(best, streak);
      await press(driver, question < 5 ? "Next Question" : "See Results");
    }
    await driver.wait(until.elementLocated(By.css('[data-testid="result-card"]')), TIMEOUT);
    const shown = roundXp(correct, best, 5);
    assert.match(await textOf(driver, '[data-testid="result-card"]'), new RegExp(`${correct}/5.*\\+${shown}XP Earned`));
    assert.match(await textOf(driver, '[data-testid="result-card"]'), /🎖️ Cadet Mode Complete/);
    xpSoFar += shown + (best >= 3 ? 10 : 0);
    await waitForHeaderXp(driver, xpSoFar);
    assert.deepEqual(await checkLayout(driver, "quiz-arena-results"), []);
    await waitForQuestDone(driver, "Play Quiz Arena");
    const recent = await textOf(driver, '[data-testid="recent-activities"]');
    assert.match(recent, /Completed Quiz Round/);
  });

  it("plays a classic phishing round at 600x700, each e-mail from its top and each next step in view", async () => {
    const { driver } = app;
    await driver.manage().window().setRect({ width: 600, height: 700 });
    try {
      await driver.wait(async () => (await driver.executeScript(() => innerWidth)) <= 602, TIMEOUT);
      await openPage(driver, "/dashboard/phishing-dojo", "phishing-dojo");
      await press(driver, "Enter the Dojo");
      const subjects = new Set();
      for (let email = 1; email <= 5; email += 1) {
        // The counter and the From line show without scrolling.
        await driver.wait(
          () => driver.executeScript(() => document.querySelector('[data-testid="dashboard-content"]').scrollTop === 0),
          TIMEOUT,
          `e-mail ${email} opened scrolled`,
        );
        assert.equal(await textOf(driver, '[data-testid="position"]'), `${email}/5`);
        subjects.add(await textOf(driver, '[data-testid="email-subject"]'));
        await press(driver, "Report as Fake");
        await driver.wait(until.elementLocated(By.css('[data-testid="verdict"]')), TIMEOUT);
        const next = email < 5 ? "Next Email" : "See Results";
        const button = await driver.findElement(byText(next));
        await driver.wait(
          () =>
            driver.executeScript((b) => {
              const r = b.getBoundingClientRect();
              return r.top >= 0 && r.bottom <= innerHeight && document.activeElement === b;
            }, button),
          TIMEOUT,
          `"${next}" stayed out of view after the verdict`,
        );
        await press(driver, next);
      }
      assert.equal(subjects.size, 5, "five different table e-mails");
      assert.match(await textOf(driver, '[data-testid="result-card"]'), /Cadet Mode Complete/);
    } finally {
      await driver.manage().window().setRect({ width: 1200, height: 800 });
    }
    await waitForQuestDone(driver, "Spot a Phish");
  });

  it("plays an AI challenge round, falling back once on a malformed answer", async () => {
    const { driver } = app;
    await openPage(driver, "/dashboard/phishing-dojo", "phishing-dojo");
    await (await driver.wait(until.elementLocated(By.css('[data-testid="mode-ai"]')), TIMEOUT)).click();
    await press(driver, "Enter the Dojo");
    const expected = [
      "Scripted subject 1",
      "Action Required: Verify Your Account",
      "Scripted subject 3",
      "Scripted subject 4",
      "Scripted subject 5",
    ];
    for (let email = 1; email <= 5; email += 1) {
      let shown;
      await driver
        .wait(async () => (shown = await textOf(driver, '[data-testid="email-subject"]')) === expected[email - 1], TIMEOUT)
        .catch((cause) => assert.fail(`e-mail ${email} shows "${shown}", not "${expected[email - 1]}" (${cause.message})`));
      assert.equal(await textOf(driver, '[data-testid="position"]'), `${email}/5`);
      await press(driver, email === 3 ? "Mark as Safe" : "Report as Fake");
      if (email === 3) {
        assert.equal(await (await driver.findElement(By.css('[data-testid="verdict"]'))).getAttribute("data-right"), "true");
        assert.match(await textOf(driver, '[data-testid="verdict"]'), /Correct — this email is legitimate!/);
      }
      if (email === 1) {
        const flags = await textOf(driver, '[data-testid="red-flags"]');
        assert.match(flags, /Password Request/);
        assert.match(flags, /Red Flag/);
      }
      await press(driver, email < 5 ? "Next Email" : "See Results");
    }
    const card = await textOf(driver, '[data-testid="result-card"]');
    assert.match(card, /AI Challenge Complete!/);
    assert.match(card, /5\/5.*\+29XP Earned/);
  });

  it("plays a scenario game to its results", async () => {
    const { driver } = app;
    await openPage(driver, "/dashboard/scenario-simulator", "scenario-simulator");
    await (await driver.findElement(By.css('[data-testid="tier-operator"]'))).click();
    for (let round = 1; round <= 5; round += 1) {
      await driver.wait(until.elementLocated(By.css('[data-testid="choice-1"]')), TIMEOUT);
      assert.equal(await textOf(driver, '[data-testid="scenario-topic"]'), "Physical Security");
      assert.equal(await textOf(driver, '[data-testid="position"]'), `${round}/5`);
      await (await driver.findElement(By.css('[data-testid="choice-1"]'))).click();
      await driver.wait(until.elementLocated(By.css('[data-testid="outcome"]')), TIMEOUT);
      assert.equal(await textOf(driver, '[data-testid="consequence"]'), "You locked the screen; the stranger walks away.");
      assert.match(await textOf(driver, '[data-testid="outcome"]'), /Safe Choice!.*You chose: Lock the screen and say no/);
      assert.equal((await driver.findElements(By.css('[data-testid="choices"]'))).length, 0);
      if (round === 5) assert.deepEqual(await checkLayout(driver, "scenario-simulator-outcome"), []);
      await press(driver, round < 5 ? "Next Scenario" : "See Results");
    }
    const card = await textOf(driver, '[data-testid="result-card"]');
    assert.match(card, /Security Expert/);
    assert.match(card, /5\/5.*\+75XP/);
  });

  it("answers the posture questions by keyboard alone and shows the report", async () => {
    const { driver } = app;
    await openPage(driver, "/dashboard/security-posture", "security-posture");
    const keys = (...pressed) =>
      driver
        .actions()
        .sendKeys(...pressed)
        .perform();
    const focused = () =>
      driver.executeScript(() => document.activeElement?.getAttribute("data-testid") ?? document.activeElement?.textContent?.trim());
    await (await driver.findElement(byText("Start Assessment"))).sendKeys(Key.ENTER);
    for (let question = 1; question <= 15; question += 1) {
      await driver.wait(async () => (await textOf(driver, '[data-testid="position"]')) === `${question}/15`, TIMEOUT);
      assert.equal((await driver.findElements(byText("Analyze My Security Posture"))).length, 0);
      // Each question takes the focus: option C is two Tabs away.
      await driver.wait(async () => (await focused()) === "posture-option-A", TIMEOUT, `question ${question} did not take the focus`);
      if (question === 15) {
        // The layout check presses the title bar's toggles, which take the focus; it comes back with a Tab from the start.
        assert.deepEqual(await checkLayout(driver, "security-posture-question"), []);
        await (await driver.findElement(By.css('[data-testid="posture-option-A"]'))).sendKeys(Key.TAB, Key.TAB);
      } else {
        await keys(Key.TAB, Key.TAB);
      }
      assert.equal(await focused(), "posture-option-C");
      await keys(Key.ENTER);
    }
    await driver.wait(
      async () => (await focused()) === "Analyze My Security Posture",
      TIMEOUT,
      "the analyze button did not take the focus",
    );
    await keys(Key.ENTER);
    await driver.wait(until.elementLocated(By.css('[data-testid="posture-report"]')), TIMEOUT);
    assert.equal(await textOf(driver, '[data-testid="posture-grade"]'), "B");
    // The reply's 0 gives way to the page's own percentage: all C is 31 of 45.
    assert.equal(await textOf(driver, '[data-testid="posture-score"]'), "69");
    assert.equal((await driver.findElements(By.css('[data-testid="posture-category-score"]'))).length, 4);
    assert.deepEqual(await checkLayout(driver, "security-posture-report"), []);
  });

  it("keeps every training page whole at both sizes, in both themes and languages", async () => {
    const { driver } = app;
    const pages = [
      ["/dashboard/quiz-arena", "quiz-arena"],
      ["/dashboard/phishing-dojo", "phishing-dojo"],
      ["/dashboard/scenario-simulator", "scenario-simulator"],
      ["/dashboard/security-posture", "security-posture"],
    ];
    const problems = [];
    for (const [route, testId] of pages) {
      await openPage(driver, route, testId);
      problems.push(...(await checkLayout(driver, `${testId}-welcome`)));
    }
    await openPage(driver, "/dashboard/phishing-dojo", "phishing-dojo");
    await press(driver, "Enter the Dojo");
    await press(driver, "Report as Fake");
    problems.push(...(await checkLayout(driver, "phishing-dojo-reveal")));
    assert.deepEqual(problems, []);
  });

  it("plays a quiz round in Arabic", async () => {
    const { driver } = app;
    await openPage(driver, "/dashboard/quiz-arena", "quiz-arena");
    await setLanguage(driver, "ar");
    await press(driver, "ابدأ المسابقة");
    assert.match(await textOf(driver, '[data-testid="question"]'), /[\u0600-\u06ff]/);
    await (await driver.findElement(By.css('[data-testid="option-B"]'))).click();
    assert.match(await textOf(driver, '[data-testid="feedback"]'), /[\u0600-\u06ff]/);
    assert.deepEqual(await checkLayout(driver, "quiz-arena-question", { languages: ["ar"] }), []);
    await setLanguage(driver, "en");
  });
});
