#pragma once
// Number words (Hindi, Hinglish, English) into digits and Devanagari into Latin
// letters: plain text functions that never fail.
#include <QHash>
#include <QString>

namespace quel::assistant {

// Devanagari digits "०".."९" as ASCII digits.
QString toDigits(const QString &text);
// The look-up key of one word: lower case, closing marks and brackets removed.
QString keyOf(const QString &word);
// Spoken numbers replaced by digits, pieces joined by single blanks.
QString numWords(const QString &text);
// numWords for a field that stores one number or date: the groups are combined as
// spoken. Digits before a multiplier word multiply ("5 hazaar" 5000), units after
// tens add ("two hundred thirty four" 234) and "dedh", "dhai", "sava", "saadhe" and
// "paune" scale a multiplier after them ("dedh lakh" 150000); left without one they
// give their decimal ("saadhe paanch" 5.5), so that no other number is read.
QString spokenNumbers(const QString &text);
// The word -> value table (0..99) that numWords reads; built once.
const QHash<QString, int> &nums();
// Latin letters for one Devanagari word.
QString translitWord(const QString &word);
// Every Devanagari run transliterated, dandas made full stops.
QString translit(const QString &text);
// True when the text holds a Devanagari character.
bool hasDevanagari(const QString &text);

} // namespace quel::assistant
