export interface PostureQuestion {
  question: string;
  options: [string, string, string, string];
  scores: [number, number, number, number];
  category: string;
}

type Row = [category: string, question: string, options: PostureQuestion["options"], scores?: PostureQuestion["scores"]];

const STEPS: PostureQuestion["scores"] = [0, 1, 2, 3];

function table(rows: readonly Row[]): readonly PostureQuestion[] {
  return rows.map(([category, question, options, scores = STEPS]) => ({ question, options, scores, category }));
}

const PASSWORDS_EN = "Password Hygiene";
const NETWORK_EN = "Network Safety";
const PRIVACY_EN = "Data Privacy";
const SOCIAL_EN = "Social Engineering";

// Question 12 has two best answers: handing the drive in and leaving it alone.
const USB_SCORES: PostureQuestion["scores"] = [0, 1, 3, 3];

export const POSTURE_QUESTIONS_EN: readonly PostureQuestion[] = table([
  [
    PASSWORDS_EN,
    "How do you manage your passwords?",
    [
      "I use the same password for most accounts",
      "I have 2-3 different passwords I rotate",
      "I use unique passwords for important accounts",
      "I use a password manager for all accounts",
    ],
  ],
  [
    PASSWORDS_EN,
    "How often do you change your passwords?",
    [
      "Never, unless forced to",
      "Only when I suspect a breach",
      "Every 6-12 months for important accounts",
      "Regularly, following a security schedule",
    ],
  ],
  [
    PASSWORDS_EN,
    "Do you use two-factor authentication (2FA)?",
    ["What's 2FA?", "No, it's too inconvenient", "Yes, on my email and banking", "Yes, on all accounts that support it"],
  ],
  [
    NETWORK_EN,
    "When you connect to public WiFi, you...",
    ["Connect and browse freely", "Avoid accessing sensitive accounts", "Use a VPN for all activities", "I never use public WiFi"],
  ],
  [
    NETWORK_EN,
    "How do you handle software updates?",
    [
      "I ignore them as long as possible",
      "I update when I remember",
      "I update within a week of notification",
      "I enable automatic updates",
    ],
  ],
  [
    NETWORK_EN,
    "Your home WiFi security is...",
    ["Open/No password or WEP", "WPA with a simple password", "WPA2 with a decent password", "WPA3 with a strong unique password"],
  ],
  [
    PRIVACY_EN,
    "How do you handle your social media privacy?",
    ["Everything is public", "Some posts are private", "Only friends can see my content", "Locked down with limited personal info"],
  ],
  [
    PRIVACY_EN,
    "When an app asks for permissions, you...",
    [
      "Accept all without reading",
      "Glance and usually accept",
      "Read carefully and deny suspicious ones",
      "Review each permission and minimize access",
    ],
  ],
  [
    PRIVACY_EN,
    "How do you dispose of old devices?",
    ["Throw them in the trash", "Donate without wiping", "Factory reset before disposing", "Full wipe + physical destruction of storage"],
  ],
  [
    SOCIAL_EN,
    "How do you handle unexpected emails with links?",
    [
      "Click if it looks interesting",
      "Click if it seems from a known sender",
      "Hover to check the URL first",
      "Verify through a separate channel before clicking",
    ],
  ],
  [
    SOCIAL_EN,
    "When someone calls claiming to be from your bank...",
    [
      "I give them whatever info they need",
      "I answer their questions cautiously",
      "I ask for a callback number to verify",
      "I hang up and call the bank directly",
    ],
  ],
  [
    SOCIAL_EN,
    "You find a USB drive in the parking lot. You...",
    [
      "Plug it in to find the owner",
      "Plug it into a non-work computer",
      "Give it to IT/security department",
      "Leave it or dispose of it safely",
    ],
    USB_SCORES,
  ],
  [
    PRIVACY_EN,
    "How do you share sensitive information with colleagues?",
    [
      "Regular email or messaging apps",
      "Password-protected files via email",
      "Company-approved encrypted channels",
      "End-to-end encrypted tools only",
    ],
  ],
  [
    NETWORK_EN,
    "How do you back up your important data?",
    ["I don't back up", "Occasionally copy to a USB drive", "Regular backups to cloud storage", "Automated 3-2-1 backup strategy"],
  ],
  [
    PRIVACY_EN,
    "How do you verify if a website is secure before entering data?",
    [
      "I don't check, just enter my info",
      "I look for the padlock icon",
      "I check for HTTPS and padlock",
      "I verify the full URL, HTTPS, and certificate",
    ],
  ],
]);

const PASSWORDS_AR = "نظافة كلمات المرور";
const NETWORK_AR = "أمان الشبكة";
const PRIVACY_AR = "خصوصية البيانات";
const SOCIAL_AR = "الهندسة الاجتماعية";

export const POSTURE_QUESTIONS_AR: readonly PostureQuestion[] = table([
  [
    PASSWORDS_AR,
    "كيف تدير كلمات مرورك؟",
    [
      "أستخدم كلمة المرور نفسها لمعظم حساباتي",
      "لديّ كلمتا مرور أو ثلاث أتنقّل بينها",
      "أستخدم كلمات مرور فريدة لحساباتي المهمة",
      "أستخدم مدير كلمات مرور لكل حساباتي",
    ],
  ],
  [
    PASSWORDS_AR,
    "كم مرة تغيّر كلمات مرورك؟",
    ["لا أغيّرها أبدًا ما لم أُجبَر على ذلك", "فقط عندما أشك في حدوث اختراق", "كل ستة أشهر إلى سنة لحساباتي المهمة", "بانتظام، وفق جدول أمني"],
  ],
  [
    PASSWORDS_AR,
    "هل تستخدم المصادقة الثنائية (2FA)؟",
    ["ما هي المصادقة الثنائية؟", "لا، إنها مزعجة جدًا", "نعم، على بريدي الإلكتروني وحسابي المصرفي", "نعم، على كل الحسابات التي تدعمها"],
  ],
  [
    NETWORK_AR,
    "عندما تتصل بشبكة WiFi عامة، فإنك...",
    ["أتصل وأتصفح بحرية", "أتجنّب فتح الحسابات الحساسة", "أستخدم شبكة VPN في كل ما أفعله", "لا أستخدم شبكات WiFi العامة أبدًا"],
  ],
  [
    NETWORK_AR,
    "كيف تتعامل مع تحديثات البرامج؟",
    ["أتجاهلها أطول مدة ممكنة", "أحدّث عندما أتذكر", "أحدّث خلال أسبوع من وصول الإشعار", "أفعّل التحديثات التلقائية"],
  ],
  [
    NETWORK_AR,
    "حماية شبكة WiFi في منزلك...",
    [
      "مفتوحة أو بلا كلمة مرور أو بتشفير WEP",
      "بتشفير WPA وكلمة مرور بسيطة",
      "بتشفير WPA2 وكلمة مرور جيدة",
      "بتشفير WPA3 وكلمة مرور قوية وفريدة",
    ],
  ],
  [
    PRIVACY_AR,
    "كيف تتعامل مع خصوصيتك على وسائل التواصل الاجتماعي؟",
    ["كل شيء عام", "بعض منشوراتي خاصة", "لا يرى محتواي إلا أصدقائي", "حسابي مغلق ومعلوماتي الشخصية فيه قليلة"],
  ],
  [
    PRIVACY_AR,
    "عندما يطلب تطبيق أذونات، فإنك...",
    [
      "أوافق على كل شيء دون قراءة",
      "ألقي نظرة سريعة وأوافق غالبًا",
      "أقرأ بعناية وأرفض المريب منها",
      "أراجع كل إذن وأقلّل الوصول إلى أدنى حد",
    ],
  ],
  [
    PRIVACY_AR,
    "كيف تتخلص من أجهزتك القديمة؟",
    ["أرميها في القمامة", "أتبرع بها دون مسح بياناتها", "أعيدها إلى ضبط المصنع قبل التخلص منها", "أمسحها بالكامل وأتلف وحدة التخزين فعليًا"],
  ],
  [
    SOCIAL_AR,
    "كيف تتعامل مع رسائل البريد غير المتوقعة التي تحوي روابط؟",
    [
      "أضغط الرابط إن بدا مثيرًا للاهتمام",
      "أضغطه إن بدا أنه من مرسل أعرفه",
      "أمرّر المؤشر فوقه لأتحقق من العنوان أولًا",
      "أتحقق عبر وسيلة أخرى قبل الضغط",
    ],
  ],
  [
    SOCIAL_AR,
    "عندما يتصل بك شخص يدّعي أنه من مصرفك...",
    ["أعطيه كل المعلومات التي يحتاجها", "أجيب عن أسئلته بحذر", "أطلب رقمًا لأعاود الاتصال وأتحقق", "أنهي المكالمة وأتصل بالمصرف مباشرة"],
  ],
  [
    SOCIAL_AR,
    "وجدت وحدة تخزين USB في موقف السيارات، فإنك...",
    [
      "أوصلها بالحاسوب لأعرف صاحبها",
      "أوصلها بحاسوب غير حاسوب العمل",
      "أسلّمها لقسم تقنية المعلومات أو الأمن",
      "أتركها أو أتخلص منها بطريقة آمنة",
    ],
    USB_SCORES,
  ],
  [
    PRIVACY_AR,
    "كيف تشارك المعلومات الحساسة مع زملائك؟",
    [
      "عبر البريد الإلكتروني العادي أو تطبيقات المراسلة",
      "ملفات محمية بكلمة مرور عبر البريد الإلكتروني",
      "قنوات مشفّرة تعتمدها الشركة",
      "أدوات مشفّرة من طرف إلى طرف فقط",
    ],
  ],
  [
    NETWORK_AR,
    "كيف تحتفظ بنسخ احتياطية من بياناتك المهمة؟",
    [
      "لا أحتفظ بنسخ احتياطية",
      "أنسخها أحيانًا إلى وحدة USB",
      "نسخ احتياطي منتظم إلى التخزين السحابي",
      "استراتيجية نسخ احتياطي تلقائية (3-2-1)",
    ],
  ],
  [
    PRIVACY_AR,
    "كيف تتحقق من أمان موقع قبل إدخال بياناتك؟",
    ["لا أتحقق، أدخل معلوماتي مباشرة", "أبحث عن رمز القفل", "أتحقق من HTTPS ورمز القفل", "أتحقق من العنوان كاملًا ومن HTTPS والشهادة"],
  ],
]);
