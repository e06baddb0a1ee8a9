/*
 * Supplies the assistant's wording in English, Hindi and Hinglish, with small formatters for
 * times, amounts, help keys and bubble colours. Two constant arrays of Row are the source; build
 * turns each into a hash from language to key to text when general() or app() is first called, and
 * nothing changes it afterwards. say is the full way in: it searches both hashes, falls back to
 * English and fills placeholders, while appText, generalHas and appHas ask a single hash.
 * helpKeyOf returns keys for say, so its values have to exist in kGeneral.
 */
#include "assistant/texts.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace quel::assistant {
namespace {

// One text in three languages. Rows are filled by position, so the field order has to match the
// tables: swapping two of the texts would still compile and show the wrong language. The pointers
// refer to string literals, which live as long as the program, so a Row owns nothing.
struct Row {
    // Plain ASCII, since it is read as Latin-1. Matching is exact, capitals included. A key may
    // stand in both tables, as done and time do.
    const char *key;
    // Names in braces, such as {l}, are filled in by say and have to be spelled the same in all
    // three languages.
    const char16_t *en;
    const char16_t *hi;
    const char16_t *hinglish;
};

// The conversation's own texts.
const Row kGeneral[] = {
    {"hi", u"Hi! I'm Ilsena 🙂 I'll ask for the details of “{svc}” one at a time — just reply here. If something is not clear, tap ❓ or just ask me.",
     u"नमस्ते! मैं Ilsena हूँ 🙂 “{svc}” के लिए मैं एक-एक करके जानकारी पूछूँगी — बस यहीं जवाब दीजिए। कुछ समझ न आए तो ❓ दबाएँ या मुझसे पूछ लें।",
     u"Namaste! Main Ilsena hoon 🙂 “{svc}” ke liye main ek-ek karke details poochungi — bas yahin jawab dijiye. Kuch samajh na aaye toh ❓ dabayein ya mujhse pooch lein."},
    {"opt", u"(optional)", u"(ज़रूरी नहीं)", u"(zaroori nahi)"},
    {"skip", u"Skip", u"छोड़ें", u"Chhodein"},
    {"choose", u"📎 Choose a file", u"📎 फ़ाइल चुनें", u"📎 File chunein"},
    {"done", u"Done", u"हो गया", u"Ho gaya"},
    {"help", u"❓ What is this?", u"❓ यह क्या है?", u"❓ Ye kya hai?"},
    {"ph", u"Type your answer, or ask me…", u"अपना जवाब लिखिए, या मुझसे पूछिए…", u"Apna jawab likhiye, ya mujhse poochiye…"},
    {"phAsk", u"Ask me anything…", u"मुझसे कुछ भी पूछिए…", u"Mujhse kuch bhi poochiye…"},
    {"phPick", u"Tap one above, or type it…", u"ऊपर से एक चुनिए, या लिख दीजिए…", u"Upar se ek chuniye, ya likh dijiye…"},
    {"bad", u"That doesn't look right.", u"यह सही नहीं लग रहा।", u"Ye sahi nahi lag raha."},
    {"badOpt", u"Please choose one of the options above.", u"ऊपर दिए विकल्पों में से कोई एक चुनिए।", u"Upar diye options me se koi ek chuniye."},
    {"need", u"I need this one to go on.", u"आगे बढ़ने के लिए मुझे यह चाहिए।", u"Aage badhne ke liye mujhe ye chahiye."},
    {"must", u"“{l}” is required — the form cannot be sent without it.", u"“{l}” ज़रूरी है — इसके बिना फ़ॉर्म जमा नहीं होगा।",
     u"“{l}” zaroori hai — iske bina form submit nahi hoga."},
    {"mustTick", u"Please choose “Yes” — the form cannot be sent without it.", u"कृपया “हाँ” चुनें — इसके बिना फ़ॉर्म जमा नहीं होगा।",
     u"“Haan” chunein — iske bina form submit nahi hoga."},
    {"fileBig", u"That file is {mb} MB — the limit is 2 MB. Please choose a smaller one.", u"यह फ़ाइल {mb} MB की है — सीमा 2 MB है। छोटी फ़ाइल चुनें।",
     u"Ye file {mb} MB ki hai — limit 2 MB hai. Chhoti file chunein."},
    {"fileRead", u"That file could not be read. Please try another.", u"यह फ़ाइल खुल नहीं पाई। कृपया कोई दूसरी फ़ाइल चुनिए।",
     u"Ye file khul nahi paayi. Koi doosri file chuniye."},
    {"fileAsk", u"PDF, JPG or PNG · up to 2 MB", u"PDF, JPG या PNG · 2 MB तक", u"PDF, JPG ya PNG · 2 MB tak"},
    {"end", u"Thank you! I have everything. Please check it once, then submit.", u"शुक्रिया! मुझे सारी जानकारी मिल गई। एक बार देख लीजिए, फिर जमा कीजिए।",
     u"Shukriya! Mujhe saari details mil gayi. Ek baar check kar lijiye, phir submit kijiye."},
    {"check", u"Check and submit", u"देखें और जमा करें", u"Check karke submit karein"},
    {"change", u"Change", u"बदलें", u"Badlein"},
    {"yes", u"Yes", u"हाँ", u"Haan"},
    {"no", u"No", u"नहीं", u"Nahi"},
    {"pickMany", u"Tap all that apply, then Done.", u"जो-जो लागू हों चुनें, फिर \"हो गया\" दबाएँ।", u"Jo-jo laagu ho chunein, phir \"Ho gaya\" dabayein."},
    {"again", u"Sure — tell me again:", u"ज़रूर — फिर से बताइए:", u"Zaroor — phir se bataiye:"},
    {"section", u"Next: {t}", u"अब: {t}", u"Ab: {t}"},
    {"skipped", u"Skipped", u"छोड़ दिया", u"Chhod diya"},
    {"resume", u"Now please tell me:", u"अब यह बताइए:", u"Ab ye bataiye:"},
    {"back", u"What would you like to change? Tap “Change” under that answer — or tap “Check and submit” again.",
     u"क्या बदलना चाहेंगे? उस जवाब के नीचे “बदलें” दबाइए — या फिर से “देखें और जमा करें” दबाइए।",
     u"Kya badalna chahenge? Us jawab ke neeche “Badlein” dabaiye — ya phir se “Check karke submit karein” dabaiye."},
    {"fText", u"Write “{l}” here — just as it is written on your documents.", u"यहाँ “{l}” लिखिए — जैसा आपके दस्तावेज़ों में लिखा है, वैसा ही।",
     u"Yahan “{l}” likhiye — jaisa aapke documents me likha hai, waisa hi."},
    {"fArea", u"Write about “{l}” here in your own words.", u"“{l}” के बारे में यहाँ अपने शब्दों में लिखिए।", u"“{l}” ke baare me yahan apne shabdon me likhiye."},
    {"fTel", u"For “{l}” write a 10-digit mobile number, like 98XXXXXXXX.", u"“{l}” के लिए 10 अंकों का मोबाइल नंबर लिखिए, जैसे 98XXXXXXXX।",
     u"“{l}” ke liye 10 digit ka mobile number likhiye, jaise 98XXXXXXXX."},
    {"fEmail", u"For “{l}” write an email address, like tovin.belvan@example.in.", u"“{l}” के लिए ईमेल पता लिखिए, जैसे tovin.belvan@example.in।",
     u"“{l}” ke liye email address likhiye, jaise tovin.belvan@example.in."},
    {"fNum", u"For “{l}” write numbers only (0–9).", u"“{l}” के लिए सिर्फ़ अंक लिखिए (0–9)।", u"“{l}” ke liye sirf number likhiye (0–9)."},
    {"fDate", u"For “{l}” pick the date below.", u"“{l}” के लिए नीचे से तारीख़ चुनिए।", u"“{l}” ke liye neeche se date chuniye."},
    {"fTime", u"For “{l}” pick the time below.", u"“{l}” के लिए नीचे से समय चुनिए।", u"“{l}” ke liye neeche se samay chuniye."},
    {"fOne", u"For “{l}” choose one of these: {o}.", u"“{l}” के लिए इनमें से एक चुनिए: {o}।", u"“{l}” ke liye in me se ek chuniye: {o}."},
    {"fMany", u"For “{l}” choose all that apply: {o}.", u"“{l}” के लिए जो-जो लागू हों, सब चुनिए: {o}।", u"“{l}” ke liye jo-jo laagu ho, sab chuniye: {o}."},
    {"fYes", u"“{l}” — just choose Yes or No.", u"“{l}” — बस हाँ या नहीं चुनिए।", u"“{l}” — bas Haan ya Nahi chuniye."},
    {"fFile", u"For “{l}” take a photo of it, or choose a PDF/JPG file (up to 2 MB).", u"“{l}” के लिए उसकी फ़ोटो लीजिए, या PDF/JPG फ़ाइल चुनिए (2 MB तक)।",
     u"“{l}” ke liye uski photo lijiye, ya PDF/JPG file chuniye (2 MB tak)."},
    {"fHint", u"Please note: {h}.", u"ध्यान दें: {h}।", u"Dhyan dein: {h}."},
    {"fOpt", u"This one is optional — tap “Skip” if you don't have it.", u"यह ज़रूरी नहीं है — आपके पास न हो तो “छोड़ें” दबाइए।",
     u"Ye zaroori nahi hai — aapke paas na ho toh “Chhodein” dabaiye."},
    {"money", u"This service has an advance of {p}, paid online when you submit. Brovenhal keeps it safe until the work is done — if the work is not done, you get it all back. The rest is agreed with the provider in the order's chat.",
     u"इस सर्विस का एडवांस {p} है, जो सबमिट करते समय ऑनलाइन दिया जाता है। काम होने तक यह Brovenhal के पास सुरक्षित रहता है — काम न हो तो पूरा वापस। बाक़ी रकम प्रोवाइडर के साथ ऑर्डर की चैट में तय होती है।",
     u"Is service ka advance {p} hai, jo submit karte waqt online diya jaata hai. Kaam hone tak ye Brovenhal ke paas surakshit rehta hai — kaam na ho toh poora wapas. Baaki amount provider ke saath order ki chat me tay hota hai."},
    {"free", u"There is no advance to pay with this form. The amount for the work is agreed with the provider in the order's chat.",
     u"इस फ़ॉर्म के साथ कोई एडवांस नहीं देना है। काम की रकम प्रोवाइडर के साथ ऑर्डर की चैट में तय होती है।",
     u"Is form ke saath koi advance nahi dena hai. Kaam ka amount provider ke saath order ki chat me tay hota hai."},
    {"time", u"How many days it takes, {by} will tell you when they accept the order — you will see the completion date in Orders, and you can ask in the chat.",
     u"कितने दिन लगेंगे, यह {by} ऑर्डर स्वीकार करते समय बताएँगे — Orders में पूरा होने की तारीख़ दिखेगी, और आप चैट में पूछ सकते हैं।",
     u"Kitne din lagenge, ye {by} order accept karte waqt batayenge — Orders me completion date dikhegi, aur aap chat me pooch sakte hain."},
    {"docs", u"This form asks for these documents: {d}.", u"इस फ़ॉर्म में ये दस्तावेज़ माँगे गए हैं: {d}।", u"Is form me ye documents maange gaye hain: {d}."},
    {"nodocs", u"This form does not ask you to upload any document.", u"इस फ़ॉर्म में कोई दस्तावेज़ अपलोड नहीं करना है।",
     u"Is form me koi document upload nahi karna hai."},
    {"safe", u"The advance you pay online stays with Brovenhal until the work is done. If the work is not done, it is refunded to you in full. The rest is paid only after the work is done.",
     u"आप जो एडवांस ऑनलाइन देते हैं, वह काम पूरा होने तक Brovenhal के पास रहता है। काम न हो तो पूरा पैसा आपको वापस मिलता है। बाक़ी रकम काम पूरा होने के बाद ही दी जाती है।",
     u"Aap jo advance online dete hain, wo kaam poora hone tak Brovenhal ke paas rehta hai. Kaam na ho toh poora paisa aapko wapas milta hai. Baaki amount kaam poora hone ke baad hi diya jaata hai."},
    {"after", u"Your form has been sent! ✅", u"आपका फ़ॉर्म भेज दिया गया है! ✅", u"Aapka form bhej diya gaya hai! ✅"},
    {"afterPaid", u"If the provider declines or does not respond, your advance is refunded automatically.",
     u"अगर प्रोवाइडर मना कर दें या जवाब न दें, तो आपका एडवांस अपने-आप वापस आ जाएगा।",
     u"Agar provider mana kar dein ya jawab na dein, toh aapka advance apne-aap wapas aa jaayega."},
    {"openOrders", u"Open Orders", u"Orders खोलें", u"Orders kholein"},
    {"langSet", u"Okay — let's talk in English 🙂", u"ठीक है — अब हिन्दी में बात करते हैं 🙂", u"Theek hai — ab Hinglish me baat karte hain 🙂"},
    {"typingNow", u"typing…", u"लिख रही हूँ…", u"likh rahi hoon…"},
    {"close", u"Close", u"बंद करें", u"Band karein"},
    {"phFix", u"Want to change something? Type or say it…", u"कुछ बदलना है? लिखिए या बोलिए…", u"Kuch badalna hai? Likhiye ya boliye…"},
    {"fixNone", u"Which answer should I change? Tap it:", u"कौन-सा जवाब बदलूँ? उसे दबाइए:", u"Kaunsa jawab badloon? Use dabaiye:"},
    {"keep", u"No change", u"कोई बदलाव नहीं", u"Koi badlaav nahi"},
    {"fixBad", u"That does not fit “{l}”.", u"यह “{l}” के लिए सही नहीं बैठता।", u"Ye “{l}” ke liye sahi nahi baithta."},
    {"endFix", u"Done! Please check it once more, then submit.", u"हो गया! एक बार और देख लीजिए, फिर जमा कीजिए।",
     u"Ho gaya! Ek baar aur check kar lijiye, phir submit kijiye."},
    {"who", u"This service is given by {by}{loc}.", u"यह सर्विस {by}{loc} देते हैं।", u"Ye service {by}{loc} dete hain."},
    {"why", u"{by} asks for “{l}” in this form to do your work; it goes only to them, with this order.",
     u"“{l}” {by} ने आपका काम करने के लिए इस फ़ॉर्म में माँगा है; यह सिर्फ़ इस ऑर्डर के साथ उन्हीं के पास जाता है।",
     u"“{l}” {by} ne aapka kaam karne ke liye is form me maanga hai; ye sirf is order ke saath unhi ke paas jaata hai."},
    {"more", u"For anything else, you can ask the provider in the order's chat after you submit.",
     u"और कुछ जानना हो तो जमा करने के बाद ऑर्डर की चैट में प्रोवाइडर से पूछ सकते हैं।",
     u"Aur kuch jaanna ho toh submit karne ke baad order ki chat me provider se pooch sakte hain."},
};

// The app's own screens: review, payment hand-over, after page, drafts, pickers.
const Row kApp[] = {
    {"oneGo", u"Tip: you can say or type all the details in one go 🎤 — I will fill them in and ask only what is left.",
     u"सुझाव: आप सारी जानकारी एक साथ बोल या लिख सकते हैं 🎤 — मैं सब भर दूँगी और सिर्फ़ बाक़ी पूछूँगी।",
     u"Tip: aap saari details ek saath bol ya likh sakte hain 🎤 — main sab bhar dungi aur sirf baaki poochungi."},
    {"micNo", u"The microphone could not start. Allow it for Quelmo, or type.", u"माइक शुरू नहीं हो सका। Quelmo को माइक की इजाज़त दें, या लिखें।",
     u"Mic shuru nahi ho saka. Quelmo ko mic ki ijazat dein, ya likhein."},
    {"listening", u"Listening… tap ⏹ when done.", u"सुन रही हूँ… हो जाए तो ⏹ दबाएँ।", u"Sun rahi hoon… ho jaye toh ⏹ dabayein."},
    {"date", u"📅 Pick the date", u"📅 तारीख़ चुनें", u"📅 Date chunein"},
    {"time", u"🕒 Pick the time", u"🕒 समय चुनें", u"🕒 Samay chunein"},
    {"review", u"Please check these details before sending. They cannot be changed afterwards.", u"भेजने से पहले ये जानकारी एक बार देख लें। बाद में बदली नहीं जा सकती।",
     u"Bhejne se pehle ye details ek baar check kar lein. Baad me badli nahi ja sakti."},
    {"edit", u"Back to edit", u"वापस बदलें", u"Wapas badlein"},
    {"send", u"Confirm and send", u"पक्का करें और भेजें", u"Pakka karke bhejein"},
    {"pay", u"Pay on the website", u"वेबसाइट पर पेमेंट करें", u"Website pe payment karein"},
    {"amount", u"Advance to pay", u"देना है (एडवांस)", u"Dena hai (advance)"},
    {"sending", u"Sending…", u"भेज रहे हैं…", u"Bhej rahe hain…"},
    {"payNote", u"The payment is made on Brovenhal's website: it opens with these answers filled in. Pay there and your order is placed.",
     u"पेमेंट Brovenhal की वेबसाइट पर होगा: वह इन्हीं जवाबों के साथ खुलेगी। वहाँ पेमेंट करते ही ऑर्डर हो जाएगा।",
     u"Payment Brovenhal ki website pe hoga: wo inhi jawabon ke saath khulegi. Wahan payment karte hi order ho jaayega."},
    {"payOpened", u"The website has opened with your answers. Please pay there to place the order.", u"वेबसाइट आपके जवाबों के साथ खुल गई है। ऑर्डर के लिए वहाँ पेमेंट कर दें।",
     u"Website aapke jawabon ke saath khul gayi hai. Order ke liye wahan payment kar dein."},
    {"payFail", u"The website could not be opened.", u"वेबसाइट नहीं खुल सकी।", u"Website nahi khul saki."},
    {"afterWhere", u"Now go to Orders → “My orders” to check whether the provider has taken your work. Once they accept, you will see there the date it will be done, and you can chat with them.",
     u"अब Orders → “My orders” में जाकर देखिए कि प्रोवाइडर ने आपका काम लिया है या नहीं। काम लेते ही वहीं पूरा होने की तारीख़ दिखेगी, और आप उनसे चैट कर सकते हैं।",
     u"Ab Orders → “My orders” me jaakar check kariye ki provider ne aapka kaam liya hai ya nahi. Kaam lete hi wahin completion date dikhegi, aur aap unse chat kar sakte hain."},
    {"afterNote", u"As soon as they accept, you will get a notification here in Quelmo.", u"काम स्वीकार होते ही यहीं Quelmo में नोटिफ़िकेशन आएगा।",
     u"Kaam accept hote hi yahin Quelmo me notification aayega."},
    {"loading", u"Opening the form…", u"फ़ॉर्म खुल रहा है…", u"Form khul raha hai…"},
    {"done", u"Done", u"ठीक है", u"Theek hai"},
    {"restored", u"Welcome back! Your answers from before are here — I will go on from where you left.",
     u"फिर से स्वागत है! आपके पहले भरे जवाब यहाँ हैं — जहाँ छोड़ा था वहीं से आगे बढ़ती हूँ।",
     u"Wapas swagat hai! Aapke pehle bhare jawab yahan hain — jahan chhoda tha wahin se aage badhti hoon."},
    {"fresh", u"🗑 Start again", u"🗑 नए सिरे से भरें", u"🗑 Naye sire se bharein"},
    {"freshDone", u"Cleared. Let us start again.", u"मिटा दिया। फिर से शुरू करते हैं।", u"Mita diya. Phir se shuru karte hain."},
    {"sumTitle", u"Something wrong or left out? Tell me", u"कुछ गलत है या छूट गया? मुझे बताइए", u"Kuch galat hai ya chhoot gaya? Mujhe bataiye"},
    {"sumPh", u"Say or type what to change…", u"जो बदलना है बोलिए या लिखिए…", u"Jo badalna hai bolein ya likhein…"},
    {"sumMiss", u"Left empty: {l}. To fill one, just say it — like “{e} is …”.", u"ये खाली हैं: {l}। भरना हो तो बस बोलिए — जैसे “{e} … है”।",
     u"Ye khaali hain: {l}. Bharna ho toh bas bolein — jaise “{e} … hai”."},
    {"sumAll", u"Every question has its answer ✓", u"सारे सवालों के जवाब भरे हैं ✓", u"Saare sawaalon ke jawab bhare hain ✓"},
    {"sumNone", u"I could not find what to change. Say it like “name is Tovin Belvan”.", u"समझ नहीं आया क्या बदलना है। ऐसे बोलिए: “नाम तोविन बेलवन है”।",
     u"Samajh nahi aaya kya badalna hai. Aise bolein: “naam Tovin Belvan hai”."},
    {"sumAsk", u"Tell me the right answer for “{l}”.", u"“{l}” का सही जवाब बताइए।", u"“{l}” ka sahi jawab bataiye."},
    {"sumFail", u"I could not do it now. Please try again, or tap “Back to edit”.", u"अभी नहीं हो पाया। फिर से कोशिश कीजिए, या “वापस बदलें” दबाइए।",
     u"Abhi nahi ho paaya. Phir se koshish karein, ya “Wapas badlein” dabayein."},
    {"sumFile", u"a file is attached with “Back to edit”.", u"फ़ाइल “वापस बदलें” से लगती है।", u"file “Wapas badlein” se lagti hai."},
    {"sumWait", u"Changing it…", u"बदल रही हूँ…", u"Badal rahi hoon…"},
};

using Table = QHash<QString, QHash<QString, QString>>; // lang -> key -> text

// Taking the array by reference lets the compiler work out N, so a new row needs no count changed
// elsewhere. Every row adds to all three inner hashes, so a key found in one language is found in
// the others too.
template <size_t N> Table build(const Row (&rows)[N])
{
    Table t;
    for (const Row &r : rows) {
        const QString k = QString::fromLatin1(r.key);
        // operator[] creates the inner hash of a language at the first row. insert overwrites, so
        // if a key stood twice in one table the later row would win.
        t[QStringLiteral("en")].insert(k, QString::fromUtf16(r.en));
        t[QStringLiteral("hi")].insert(k, QString::fromUtf16(r.hi));
        // A row with its last text left out would hold a null pointer here. The key would still be
        // stored, with an empty text that say takes as found.
        t[QStringLiteral("hinglish")].insert(k, QString::fromUtf16(r.hinglish));
    }
    return t;
}

// Built at the first call, not at program start, and C++ makes sure this happens once even when
// several threads arrive together.
const Table &general()
{
    static const Table t = build(kGeneral);
    return t;
}
// The two hashes cannot be merged, because done and time mean different things in them: here time
// asks for a time to be picked, in general() it explains how many days the work takes.
const Table &app()
{
    static const Table t = build(kApp);
    return t;
}

// The optional tells a missing entry from an empty text, which a plain QString could not; say
// relies on that to decide whether to look further. An unknown language ends the search before the
// key is looked at.
std::optional<QString> lookup(const Table &t, const QString &lang, const QString &key)
{
    const auto l = t.constFind(lang);
    if (l == t.constEnd()) return std::nullopt;
    const auto k = l->constFind(key);
    if (k == l->constEnd()) return std::nullopt;
    return *k;
}

} // namespace

// The codes have to be the ones build writes. A new language needs a field in Row, a text in each
// row, a line in build and an entry here. With the entry alone, isLanguage would accept it, but
// say would answer in English and appText with nothing.
const QList<QPair<QString, QString>> &languages()
{
    static const QList<QPair<QString, QString>> t{{QStringLiteral("en"), QStringLiteral("English")},
                                                  {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
                                                  {QStringLiteral("hinglish"), QStringLiteral("Hinglish")}};
    return t;
}

// An exact comparison: hi is accepted, HI and hi-IN are not.
bool isLanguage(const QString &code)
{
    for (const auto &l : languages())
        if (l.first == code) return true;
    return false;
}

// The wanted language is tried in both tables before English is tried at all, and the general
// table goes first each time. So the key done in Hindi gives the general हो गया and not the app's
// ठीक है, which is reached through appText.
QString say(const QString &lang, const QString &key, const Fill &fill)
{
    const QString en = QStringLiteral("en");
    auto text = lookup(general(), lang, key);
    if (!text) text = lookup(app(), lang, key);
    // Rows carry all three languages, so these two steps help when lang itself is unknown: with
    // fr, the key yes misses twice and then gives the English Yes.
    if (!text) text = lookup(general(), en, key);
    if (!text) text = lookup(app(), en, key);
    // An unknown key gives an empty string and not the key's name, so a misspelt key shows up as a
    // blank.
    if (!text) return {};
    // A copy of its own, so filling it leaves the stored text with its placeholders for the next
    // call.
    QString out = *text;
    // Each pair replaces its name in braces wherever that occurs: fixBad with l set to Name gives
    // That does not fit “Name”. A placeholder without a pair stays in the text, braces included,
    // and a pair the text has no place for changes nothing.
    for (const auto &f : fill) out.replace(QLatin1Char('{') + f.first + QLatin1Char('}'), f.second);
    return out;
}

// Asks the app's table only: no general text, no English in place of a miss and no filling, so
// sumMiss comes back with {l} and {e} still in it. A miss gives an empty string.
QString appText(const QString &lang, const QString &key) { return lookup(app(), lang, key).value_or(QString()); }
// Language and key both have to match, so a known key under an unknown language gives false,
// although say would find its English text.
bool generalHas(const QString &lang, const QString &key) { return lookup(general(), lang, key).has_value(); }
bool appHas(const QString &lang, const QString &key) { return lookup(app(), lang, key).has_value(); }

// Reads the array and not the hash, because QHash keeps no order: the keys come out as the rows
// are written.
QStringList generalKeys()
{
    QStringList out;
    for (const Row &r : kGeneral) out << QString::fromLatin1(r.key);
    return out;
}
// done and time are in this list and in generalKeys, so joining the two gives them twice.
QStringList appKeys()
{
    QStringList out;
    for (const Row &r : kApp) out << QString::fromLatin1(r.key);
    return out;
}

// The hour is not padded: 13:05 gives 1:05 pm. The time has to be valid, as hour() and minute()
// return -1 for an invalid QTime.
QString hhmm(const QTime &t)
{
    const int H = t.hour();
    // The remainder is 0 at midnight and at noon, where the clock shows 12: hour 0 becomes 12 am
    // and hour 12 becomes 12 pm.
    const int h = H % 12 == 0 ? 12 : H % 12;
    // Each arg() fills the lowest marker still open, so the calls have to keep this order.
    return QStringLiteral("%1:%2 %3").arg(h).arg(t.minute(), 2, 10, QLatin1Char('0')).arg(H < 12 ? u"am" : u"pm");
}

// Takes a JSON number or a string that holds one. A bool, null, array or object gives an empty
// string, as does other text, so a missing amount differs from ₹0.
QString rupees(const QJsonValue &value)
{
    double v = 0;
    if (value.isDouble()) {
        v = value.toDouble();
    } else if (value.isString()) {
        static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
        const QString t = value.toString().trimmed();
        if (!number.match(t).hasMatch()) return {};
        bool ok = false;
        v = t.toDouble(&ok);
        // Digits alone do not promise a usable number: a run of several hundred overflows double
        // and clears ok.
        if (!ok) return {};
    } else {
        return {};
    }
    // Needed for the number branch, which has no filter of its own. Infinity equals its own floor
    // and would be printed as a whole amount.
    if (!std::isfinite(v)) return {};
    // 500 gives ₹500 and 99.5 gives ₹99.50, with no thousands separators. The test sees the
    // unrounded value, so 99.999 is not whole and prints as ₹100.00.
    if (v == std::floor(v)) return QStringLiteral("₹") + QString::number(v, 'f', 0);
    return QStringLiteral("₹") + QString::number(v, 'f', 2);
}

// The text behind the returned key needs a value for {l}; fOne and fMany also need one for {o}.
QString helpKeyOf(const QString &type)
{
    // Types answered in the same way share a text, as select and radio do. checkbox and checkboxes
    // look alike but differ: the first is a Yes or No, the second a choice of several. The
    // compiler does not check these keys, and a misspelt one would make say return an empty
    // string.
    static const QHash<QString, QString> t{
        {QStringLiteral("textarea"), QStringLiteral("fArea")}, {QStringLiteral("tel"), QStringLiteral("fTel")},
        {QStringLiteral("email"), QStringLiteral("fEmail")},   {QStringLiteral("number"), QStringLiteral("fNum")},
        {QStringLiteral("date"), QStringLiteral("fDate")},     {QStringLiteral("time"), QStringLiteral("fTime")},
        {QStringLiteral("select"), QStringLiteral("fOne")},    {QStringLiteral("radio"), QStringLiteral("fOne")},
        {QStringLiteral("checkboxes"), QStringLiteral("fMany")}, {QStringLiteral("yesno"), QStringLiteral("fYes")},
        {QStringLiteral("checkbox"), QStringLiteral("fYes")},  {QStringLiteral("file"), QStringLiteral("fFile")},
        {QStringLiteral("image"), QStringLiteral("fFile")}};
    // A type not listed above, or an empty one, gets the plain writing help, so a new type has a
    // usable text before it has its own.
    return t.value(type, QStringLiteral("fText"));
}

// kind is compared exactly, capitals included, and the colour comes back as #RRGGBB.
QString bubbleColour(const QString &kind)
{
    if (kind == QLatin1String("warn")) return QStringLiteral("#FFF1F0");
    if (kind == QLatin1String("help")) return QStringLiteral("#FAF5FF");
    if (kind == QLatin1String("fixed") || kind == QLatin1String("end")) return QStringLiteral("#F0FBF4");
    // White is the default, so an unknown or empty kind still gives a colour that can be drawn.
    return QStringLiteral("#FFFFFF");
}

} // namespace quel::assistant
