import type { TrainingTier } from "../../training/tiers";

export interface QuizQuestion {
  id: string;
  question: string;
  options: [string, string, string, string];
  correctIndex: 0 | 1 | 2 | 3;
  explanation: string;
  difficulty: TrainingTier;
}

export const QUIZ_QUESTIONS: readonly QuizQuestion[] = [
  {
    id: "cadet-1",
    question: "What makes a password STRONG?",
    options: [
      "Using your name and birthday",
      "A mix of letters, numbers, and symbols",
      'The word "password" spelled backwards',
      "Just numbers like 123456",
    ],
    correctIndex: 1,
    explanation:
      "Strong passwords mix uppercase letters, lowercase letters, numbers, and special symbols. The more random, the harder to guess!",
    difficulty: "cadet",
  },
  {
    id: "cadet-2",
    question: 'A stranger online asks for your home address to send you a "free gift." What should you do?',
    options: [
      "Give them your address — it's exciting!",
      "Ask your parents first",
      "Never share personal info — say no and tell a trusted adult",
      "Give a fake address",
    ],
    correctIndex: 2,
    explanation:
      "Never share personal information like your address with strangers online. Always tell a trusted adult if someone asks for your info!",
    difficulty: "cadet",
  },
  {
    id: "cadet-3",
    question: 'What is "phishing"?',
    options: [
      "A fishing game you play online",
      "A trick where scammers pretend to be someone you trust to steal your information",
      "A way to make your computer faster",
      "A type of computer virus that only attacks phones",
    ],
    correctIndex: 1,
    explanation:
      "Phishing is when scammers send fake messages or e-mails that look real, hoping you will click a bad link or give away passwords and personal details.",
    difficulty: "cadet",
  },
  {
    id: "cadet-4",
    question: 'You get a message saying "You won $1000! Click here to claim!" What do you do?',
    options: [
      "Click the link quickly before the prize expires",
      "Reply with your name so they can send the money",
      "Don't click — it's a scam. Delete it and tell a trusted adult",
      "Forward it to your friends so they can win too",
    ],
    correctIndex: 2,
    explanation:
      "If you didn't enter a contest, you didn't win one. Prize messages are a classic scam to get you to click a bad link or share your details.",
    difficulty: "cadet",
  },
  {
    id: "cadet-5",
    question: "Which of these is the SAFEST website to visit?",
    options: ["http://free-games-download.biz", "https://www.wikipedia.org", "http://win-prizes-now.xyz", "A site a pop-up ad sent you to"],
    correctIndex: 1,
    explanation:
      "A well-known site whose address starts with https:// is the safest choice. Odd addresses, plain http and pages you reach through pop-ups are warning signs.",
    difficulty: "cadet",
  },
  {
    id: "cadet-6",
    question: 'What should you do if a pop-up says "Your computer has a virus! Call now!"?',
    options: [
      "Call the number right away",
      "Close the page and tell a trusted adult — it's a scam",
      "Type your password into the pop-up to fix it",
      "Download the program it offers",
    ],
    correctIndex: 1,
    explanation:
      "Real security software never asks you to call a number from a pop-up. These scary messages are fake and try to get your money or control of your computer.",
    difficulty: "cadet",
  },
  {
    id: "cadet-7",
    question: "Why shouldn't you use the same password for everything?",
    options: [
      "Because it's hard to type",
      "If one account is hacked, all your accounts can be hacked",
      "Websites don't allow it",
      "It makes your computer slower",
    ],
    correctIndex: 1,
    explanation:
      "When one website leaks your password, attackers try it everywhere else. A different password for each account keeps one leak from opening all your doors.",
    difficulty: "cadet",
  },
  {
    id: "cadet-8",
    question: "What is two-factor authentication (2FA)?",
    options: [
      "Having two passwords that are the same",
      "An extra step, like a code on your phone, that proves it's really you",
      "Logging in from two computers at once",
      "A game with two players",
    ],
    correctIndex: 1,
    explanation:
      "2FA adds a second check, such as a code sent to your phone. Even if someone steals your password, they still can't get in without that second step.",
    difficulty: "cadet",
  },
  {
    id: "cadet-9",
    question: "Someone you don't know sends you a friend request. Should you accept?",
    options: [
      "Yes, more friends is always better",
      "Yes, if their profile picture looks nice",
      "No — only accept requests from people you know in real life",
      "Accept, then ask them who they are",
    ],
    correctIndex: 2,
    explanation:
      "Strangers online are not always who they say they are. Only connect with people you actually know, and tell a trusted adult if someone makes you uncomfortable.",
    difficulty: "cadet",
  },
  {
    id: "cadet-10",
    question: 'What is "cyberbullying"?',
    options: [
      "A video game about robots",
      "Using phones, games, or the internet to hurt, scare, or embarrass someone",
      "Protecting your computer from viruses",
      "Sending birthday messages online",
    ],
    correctIndex: 1,
    explanation:
      "Cyberbullying is bullying that happens online: mean messages, embarrassing posts or leaving someone out on purpose. If it happens, save the messages and tell a trusted adult.",
    difficulty: "cadet",
  },
  {
    id: "cadet-11",
    question: "Your friend asks to borrow your password to check something quick. What do you say?",
    options: [
      "Sure, friends share everything",
      "No — passwords are private, even from friends",
      "Only if they promise not to tell anyone",
      "Give them an old password instead",
    ],
    correctIndex: 1,
    explanation:
      "Your password is like the key to your house. Even good friends can make mistakes or fall out with you, so keep your passwords to yourself (and a parent or guardian).",
    difficulty: "cadet",
  },
  {
    id: "cadet-12",
    question: 'What does it mean to "log out" of an account?',
    options: [
      "Deleting the account forever",
      "Signing out so the next person using the device can't get into your account",
      "Turning off the computer screen",
      "Changing your password",
    ],
    correctIndex: 1,
    explanation:
      "Logging out ends your session. Always log out on shared or school computers so the next person can't read your messages or pretend to be you.",
    difficulty: "cadet",
  },
  {
    id: "cadet-13",
    question: 'A website asks for your phone number to "verify your age." What should you do?',
    options: [
      "Type it in — it's just for checking",
      "Don't give it — ask a trusted adult before sharing personal info",
      "Give a friend's number instead",
      "Enter it and hope for the best",
    ],
    correctIndex: 1,
    explanation:
      "Your phone number is personal information that can be used for spam and scams. Check with a trusted adult before sharing it with any website.",
    difficulty: "cadet",
  },
  {
    id: "cadet-14",
    question: 'What is a "digital footprint"?',
    options: [
      "A footprint you draw in a painting app",
      "The trail of everything you post and do online, which can stay there for a long time",
      "A special kind of shoe for gamers",
      "A password made of footprints",
    ],
    correctIndex: 1,
    explanation: "Everything you post, like or share leaves a trace that others may find years later. Think before you post!",
    difficulty: "cadet",
  },
  {
    id: "cadet-15",
    question: "You see a mean comment about a classmate on social media. What should you do?",
    options: [
      "Like it because everyone else did",
      "Add your own joke to the comment",
      "Don't join in — report it and tell a trusted adult",
      "Share it with your friends",
    ],
    correctIndex: 2,
    explanation:
      "Joining in or sharing makes the bullying worse. Reporting the comment and telling a trusted adult helps protect your classmate.",
    difficulty: "cadet",
  },
  {
    id: "analyst-1",
    question:
      'You get an email from "Netflix" saying your payment failed and asking you to click a link to update your billing. The sender is billing@netflix-help-desk.com. What do you do?',
    options: [
      "Click the link and update your card quickly",
      "Reply and ask if the email is real",
      "It's phishing — Netflix's real domain is netflix.com, not netflix-help-desk.com. Open the app or site yourself instead",
      "Forward it to friends to warn them, then click the link",
    ],
    correctIndex: 2,
    explanation:
      "Scammers register look-alike domains that contain a brand's name. The real service sends mail from its own domain; check your account by opening the app or typing the address yourself.",
    difficulty: "analyst",
  },
  {
    id: "analyst-2",
    question: 'Your gaming buddy sends you a link saying "Check out this FREE skin hack!" What\'s the safest move?',
    options: [
      "Click it — your buddy wouldn't send anything bad",
      "Download it but scan it afterwards",
      "Don't click — ask your buddy in another way if they really sent it, since hacked accounts spread links like this",
      "Enter your game login to get the free skin",
    ],
    correctIndex: 2,
    explanation:
      "Free hacks and skins are popular bait. Your friend's account may have been taken over, and the link can steal your login or install malware.",
    difficulty: "analyst",
  },
  {
    id: "analyst-3",
    question: "A quiz on social media asks \"What's your first pet's name? What school did you go to?\" Why might this be risky?",
    options: [
      "It isn't risky — it's just for fun",
      "These are common security-question answers that attackers can use to reset your passwords",
      "The quiz might be too hard",
      "It uses up your phone's data",
    ],
    correctIndex: 1,
    explanation: "Many accounts use questions like these to recover passwords. Fun quizzes can quietly collect the answers for attackers.",
    difficulty: "analyst",
  },
  {
    id: "analyst-4",
    question:
      "You download a game from a website that isn't the official store. Your antivirus warns you about the file. What should you do?",
    options: [
      "Turn off the antivirus and install it anyway",
      "Delete the file and get the game only from the official store",
      "Rename the file so the antivirus stops complaining",
      "Send it to a friend to test first",
    ],
    correctIndex: 1,
    explanation:
      "Unofficial download sites often bundle malware with games. Trust the warning, delete the file and use the official store.",
    difficulty: "analyst",
  },
  {
    id: "analyst-5",
    question:
      'You receive a DM on Instagram: "Hey! I reported your account by mistake. Click here to appeal or your account will be deleted in 24 hours!" What\'s happening?',
    options: [
      "Someone is being nice and helping you",
      "It's a phishing scam using fear and a deadline to steal your login",
      "Instagram is updating its rules",
      "Your account really will be deleted",
    ],
    correctIndex: 1,
    explanation:
      "This is a known scam: a fake appeal link leads to a page that steals your username and password. Real platforms notify you inside the app, not through random DMs.",
    difficulty: "analyst",
  },
  {
    id: "analyst-6",
    question: 'A website offers a "free iPhone" if you complete a survey and share it with 10 friends. What\'s the catch?',
    options: [
      "There's no catch — companies give away phones all the time",
      "It's a scam to collect your personal data and spread itself through your friends",
      "You have to pay for shipping only",
      "The phone will be a bit older",
    ],
    correctIndex: 1,
    explanation:
      "Survey scams harvest your personal details and use you to reach more victims. No one is giving away phones for sharing a link.",
    difficulty: "analyst",
  },
  {
    id: "analyst-7",
    question:
      "You notice a strange app on your phone that you don't remember installing. It has permission to access your contacts and camera. What should you do?",
    options: [
      "Leave it — it was probably pre-installed",
      "Remove it, check your other apps' permissions, and run a security scan",
      "Open it to see what it does",
      "Give it more permissions so it works better",
    ],
    correctIndex: 1,
    explanation:
      "An unknown app with access to your contacts and camera could be spyware. Uninstall it, review permissions and scan the device.",
    difficulty: "analyst",
  },
  {
    id: "analyst-8",
    question: 'Your teacher asks the class to share passwords for a "class project." What should you do?',
    options: [
      "Share it — teachers can be trusted",
      "Don't share it — check with the school directly, since no real project needs your password",
      "Share a password you no longer use",
      "Post it in the class chat",
    ],
    correctIndex: 1,
    explanation:
      "No legitimate task needs your password. The message might not even come from your teacher; confirm in person or with the school's IT staff.",
    difficulty: "analyst",
  },
  {
    id: "analyst-9",
    question: "You find a USB drive in the school parking lot. What should you do?",
    options: [
      "Plug it into your computer to find the owner",
      "Give it to a teacher or IT staff — never plug in unknown USB drives",
      "Throw it away",
      "Plug it into your phone instead",
    ],
    correctIndex: 1,
    explanation:
      'Unknown USB drives can contain malware that automatically installs when plugged in. This is a real attack method called "USB drop attacks." Hand it to IT staff instead!',
    difficulty: "analyst",
  },
  {
    id: "analyst-10",
    question: "A friend's account sends you a weird message with a link. Their message seems out of character. What likely happened?",
    options: [
      "Your friend is just in a funny mood",
      "Their account was probably hacked and is sending scam links to their contacts",
      "The app has a bug",
      "Your friend changed their name",
    ],
    correctIndex: 1,
    explanation:
      "Hacked accounts are used to send links to everyone in the contact list. Don't click; tell your friend another way so they can secure their account.",
    difficulty: "analyst",
  },
  {
    id: "analyst-11",
    question: 'You want to connect to WiFi at a coffee shop. You see "FreeWiFi" and "FreeWiFi-Official." Which should you choose?',
    options: [
      '"FreeWiFi-Official" — it says official',
      "Neither until you ask the staff for the real network name",
      '"FreeWiFi" — the shorter name is safer',
      "Whichever has the stronger signal",
    ],
    correctIndex: 1,
    explanation:
      "Attackers set up fake hotspots with convincing names to spy on your traffic. Ask the staff which network is theirs, and avoid sensitive accounts on public WiFi.",
    difficulty: "analyst",
  },
  {
    id: "analyst-12",
    question:
      "An app asks for permission to access your location, contacts, and microphone. You only need it for reading news. What should you do?",
    options: [
      "Allow everything so the app works properly",
      "Deny the permissions it doesn't need for reading news",
      "Allow it, then delete your contacts",
      "Uninstall your other apps",
    ],
    correctIndex: 1,
    explanation: "Give apps only the permissions their job needs. A news app has no reason to hear your microphone or read your contacts.",
    difficulty: "analyst",
  },
  {
    id: "analyst-13",
    question: 'You see a post claiming "Scientists discovered that vaccines cause microchips!" with no sources. What should you do?',
    options: [
      "Share it quickly to warn everyone",
      "Check trusted sources before believing or sharing it",
      "Believe it because many people liked it",
      "Comment angrily on the post",
    ],
    correctIndex: 1,
    explanation: "Misinformation spreads fastest when people share without checking. Look for reliable sources and fact-checkers first.",
    difficulty: "analyst",
  },
  {
    id: "analyst-14",
    question:
      "A website says \"Download our browser extension for faster browsing!\" but it's not from a well-known company. What's the risk?",
    options: [
      "No risk — extensions are always checked",
      "It could read your browsing, steal passwords, or inject ads",
      "It will only make your browser a little slower",
      "It might change your wallpaper",
    ],
    correctIndex: 1,
    explanation:
      "Browser extensions can see every page you visit. Unknown ones may track you, steal logins or show malicious ads; install only trusted extensions you need.",
    difficulty: "analyst",
  },
  {
    id: "analyst-15",
    question: 'You get a text: "Your package delivery failed. Reschedule here: bit.ly/3xPkg7" What\'s suspicious?',
    options: [
      "Nothing — delivery companies always text",
      "The shortened URL hides the real destination, and you may not be expecting a package",
      "The message is too short",
      "It doesn't use emojis",
    ],
    correctIndex: 1,
    explanation:
      "Delivery scams are common. A shortened link hides where it really goes; check deliveries on the carrier's official site or app instead.",
    difficulty: "analyst",
  },
  {
    id: "operator-1",
    question:
      "You receive an email that looks exactly like your bank's, with the right logo and layout. The link goes to secure-mybank-login.com instead of mybank.com. What type of attack is this?",
    options: [
      "A normal security update from the bank",
      "A sophisticated phishing attack using a lookalike domain",
      "A denial-of-service attack",
      "A software bug at the bank",
    ],
    correctIndex: 1,
    explanation:
      "Copying a brand's look is easy; the domain is the giveaway. An extra word in a bank's domain means it belongs to someone else.",
    difficulty: "operator",
  },
  {
    id: "operator-2",
    question: 'A website you use regularly announces they were "breached" and your data may be exposed. What should you do FIRST?',
    options: [
      "Wait to see if anything bad happens",
      "Change your password there and anywhere you reused it, and turn on 2FA",
      "Delete your email account",
      "Post about it on social media",
    ],
    correctIndex: 1,
    explanation:
      "Attackers try leaked passwords on other sites quickly. Changing the password everywhere you used it and enabling 2FA shuts that door.",
    difficulty: "operator",
  },
  {
    id: "operator-3",
    question: "You notice a website's SSL certificate has expired (the lock icon shows a warning). What does this mean?",
    options: [
      "The site is definitely a scam",
      "The connection can no longer be trusted to be private or genuine — don't enter sensitive data",
      "Your computer has a virus",
      "The website is faster now",
    ],
    correctIndex: 1,
    explanation:
      "An expired certificate means the browser can't confirm who it is talking to. It may be neglect or an attack; either way, don't type passwords or payment details there.",
    difficulty: "operator",
  },
  {
    id: "operator-4",
    question:
      "Someone creates a social media profile using YOUR name and photos, then messages your friends asking for money. What type of attack is this?",
    options: ["A computer virus", "Impersonation (a cloned profile) — a social engineering attack", "A password leak", "A fan account"],
    correctIndex: 1,
    explanation:
      "Profile cloning uses your identity to trick people who trust you. Report the fake profile and warn your friends through a channel you control.",
    difficulty: "operator",
  },
  {
    id: "operator-5",
    question:
      'A "tech support" caller says they detected viruses on your computer and needs remote access to fix it. They sound professional and know your name. What do you do?',
    options: [
      "Let them in — they know your name, so they're real",
      "Hang up — real companies don't cold-call about viruses; contact support through official channels if worried",
      "Give them your password but not remote access",
      "Pay them to fix it quickly",
    ],
    correctIndex: 1,
    explanation:
      "Tech-support scams use confidence and small personal details to seem legitimate. Remote access lets them steal data or install malware.",
    difficulty: "operator",
  },
  {
    id: "operator-6",
    question: 'You find your email address on a "have I been pwned" breach database. What does this mean?',
    options: [
      "Your computer has been hacked right now",
      "Your address and possibly a password were in a data breach — change affected passwords and enable 2FA",
      "You have to delete your email address",
      "Nothing, those sites are always wrong",
    ],
    correctIndex: 1,
    explanation:
      "Breach databases list accounts exposed in known leaks. Change any password used on those sites (and anywhere you reused it), and watch for targeted phishing.",
    difficulty: "operator",
  },
  {
    id: "operator-7",
    question:
      'A QR code on a parking meter says "Scan to pay." But someone stuck their own QR code sticker over the real one. What type of attack is this?',
    options: [
      "A normal payment update",
      'QR code phishing ("quishing") sending you to a fake payment site',
      "A Bluetooth attack",
      "A broken parking meter",
    ],
    correctIndex: 1,
    explanation:
      "Fake QR stickers send victims to look-alike payment pages that steal card details. Check for stickers and pay through the official app or meter.",
    difficulty: "operator",
  },
  {
    id: "operator-8",
    question:
      'You get an email from your "principal" asking you to buy gift cards urgently for a school event. The address is principal@lincoln-district.org, but your school uses lincolnhigh.edu. What\'s wrong?',
    options: [
      "Nothing, principals often need help",
      "It's CEO fraud — a scammer impersonating authority with a similar domain",
      "The principal changed email providers",
      "It's a school fundraising tradition",
    ],
    correctIndex: 1,
    explanation:
      "Impersonating a boss or principal, urgency and gift cards are the hallmarks of CEO fraud. Verify in person or by a known phone number.",
    difficulty: "operator",
  },
  {
    id: "operator-9",
    question: 'An app you installed asks to be your phone\'s "accessibility service" to "improve your experience." Why is this dangerous?',
    options: [
      "It will use more battery",
      "Accessibility access lets an app read your screen and act for you, which malware abuses to steal data",
      "It changes your font size",
      "It isn't dangerous at all",
    ],
    correctIndex: 1,
    explanation:
      "Accessibility services can see everything on screen and press buttons for you. Banking trojans request it to read codes and passwords; grant it only to apps that truly need it.",
    difficulty: "operator",
  },
  {
    id: "operator-10",
    question:
      'You connect to a "free" public WiFi and visit your bank\'s website. The URL shows "https://" but the certificate is self-signed. What\'s the risk?',
    options: [
      "No risk — https:// always means safe",
      "Someone may be intercepting the connection (a man-in-the-middle attack)",
      "The bank is just updating its site",
      "Your WiFi is too slow",
    ],
    correctIndex: 1,
    explanation:
      "A real bank uses a certificate from a trusted authority. A self-signed one on public WiFi is a classic sign that someone sits between you and the site.",
    difficulty: "operator",
  },
  {
    id: "operator-11",
    question:
      'A friend shows you a website that clones popular login pages to "test your password strength." It asks you to type your real password to "check" it. What\'s happening?',
    options: [
      "It's a helpful security tool",
      "It's a credential-harvesting site collecting real passwords",
      "It's a game",
      "It's the official password checker",
    ],
    correctIndex: 1,
    explanation: "Never type a real password into a site that isn't the account's own. Look-alike login pages exist to collect passwords.",
    difficulty: "operator",
  },
  {
    id: "operator-12",
    question:
      'You get a notification: "New login to your account from Russia. Click here to secure your account." The link goes to the real login page. Is this safe?',
    options: [
      "Yes, the link is real, so it's fine",
      "Be careful — go to the site yourself instead of using the link, since attackers copy real alerts and redirects",
      "Ignore every security alert",
      "Reply to the notification",
    ],
    correctIndex: 1,
    explanation:
      "Even when a link looks right, it can pass through redirects or be a near copy. Open the app or type the address yourself to review account activity.",
    difficulty: "operator",
  },
  {
    id: "operator-13",
    question: 'A game mod website requires you to "disable your antivirus" before installing. What does this tell you?',
    options: [
      "The mod is very powerful",
      "The file is likely malware that would otherwise be caught",
      "Antivirus makes games slower",
      "It's standard for all mods",
    ],
    correctIndex: 1,
    explanation:
      "Asking you to switch off protection is a huge red flag: the installer probably contains something your antivirus would block.",
    difficulty: "operator",
  },
  {
    id: "operator-14",
    question:
      "You notice a smart TV app is requesting access to your home network, microphone, and viewing history. What privacy concern does this raise?",
    options: [
      "None — TVs can't collect data",
      "It could listen in and profile your habits, sharing data with advertisers or attackers",
      "The TV will need more storage",
      "The picture quality will drop",
    ],
    correctIndex: 1,
    explanation:
      "Smart devices can collect a lot about your household. Deny permissions an app doesn't need and review the device's privacy settings.",
    difficulty: "operator",
  },
  {
    id: "operator-15",
    question: 'A website uses "zero-day exploit" to install software on your computer without you clicking anything. How is this possible?',
    options: [
      "It's not possible",
      "It abuses a software flaw the maker doesn't know about yet, so no fix exists",
      "The website guessed your password",
      "Your mouse clicked by itself",
    ],
    correctIndex: 1,
    explanation:
      "A zero-day is an unknown, unpatched vulnerability. Keeping your browser and system updated and avoiding shady sites limits the risk.",
    difficulty: "operator",
  },
];
