"""Text files as DOS programs wrote them, of a vocabulary of their own (a farm's, a pharmacy's and a
village's: goods, people, places and running notes; no word of it is in dos_corpus.py or
dos_trade_corpus.py, which the script checks), made by Python's own encoders, in which each of the
eight bytes F2-F9 that CP866 and CP1125 read differently stands in every role it can have in its page:

- a letter inside a word of two letters or more: CP1125's Ґ ґ Є є І і Ї ї (F2-F9), CP866's Є є Ї ї
  (F2-F5) of Ukrainian and Ў ў (F6, F7) of Belarusian;
- a letter alone: an initial (CP1125's "Ґ." "Є." "І." "Ї.", CP866's "Є." "Ї."; Belarusian writes no
  "Ў." since no name begins with "Ў"), a one-letter word (CP1125's "є" and "і", CP866's Ukrainian "є"
  and Belarusian "ў" after a vowel);
- CP866's signs "°" (F8) and "∙" (F9) beside a number, a blank, a sign, a Latin letter, a field's end,
  before the Cyrillic letter of a scale ("°С") and between Cyrillic letters of units ("кВт∙год").

Lines are "name;code;place;note". Kinds: ukr1125 (Ukrainian in CP1125), ukr866 (Ukrainian as CP866
programs wrote it: a Latin "i" for "і", "г" for "ґ"), rus866, bel866 (a Latin "i" for "і"), lang866
(Ukrainian lines of CP866 with a Belarusian line among them: each line in its own language) and
lang1125 (Ukrainian lines of CP1125 with Russian ones); and mixed files: lines of one kind with one
line of another kind pasted in.

dos_roles_corpus.py FOLDER [COUNT [tab]]: COUNT files of each clean kind (500 unless given), COUNT/4
of each mixed pairing, and manifest.json: for each file its name, kind, the page Python wrote it in,
the text, the roles its bytes stand in ("F8:sign", "F5:alone", "F2:initial", "F3:word"), for a mixed file the pasted line
(from 1) and its page, whether the file's bytes differ at all ("differ") and whether what tells the
page can tell it ("tells"): a word the pages read differently that Debian's hunspell dictionaries (the
hunspell command) know in one reading alone (but a name that CP1125 reads where a Latin "i" marks the
file as CP866's: that leaves its line in doubt, "doubt", where nothing else of it tells), CP866's sign where CP1125's letter would
stand beside no Cyrillic letter, after a consonant or first right after a digit, an initial CP866 reads
as "Ў", CP866's "ї" or "ў" after a consonant, a Latin "i" among Cyrillic letters. For a mixed file
that is judged on its pasted line alone.
"""
import json
import os
import random
import re
import sys

UKRAINIAN = {
    "forms": "ФГ ПСП АФ ВАТ КСП СТОВ".split(),
    "firms": ["Аґрус", "Дзиґа", "Ґедзь", "Ґирлига", "Заєць", "Маєток", "Краєвид", "Єнот", "Єгер", "Сівалка", "Ріпак",
              "Сінокіс", "Іволга", "Гаївка", "Заїжджий двір", "Їздець", "Хвоїнка", "Мрії степу", "Лелеченьки", "Степова Балка"],
    "last": ["Мазепа", "Лозовий", "Ґудима", "Єлисеєнко", "Іщук", "Їздецький", "Гаєвська", "Скиба", "Чумак",
             "Тимчишин", "Кривоніс", "Стрийчук"],
    "first": ["Єлисей", "Ігнатій", "Євстахій", "Ївдоха", "Мирон", "Ониська", "Ґеник", "Явдоха", "Панас", "Килимина"],
    "places": ["с. Сіножатне", "с. Краєвидне", "с. Ґорбове", "смт Єлисеївка", "с. Дзиґівка", "с. Озерне",
               "с. Гаї", "с. Лозуватка", "с. Верхівня", "с. Підгайці"],
    "notes": ["ліки і бинти", "в наявності є", "є решта сої", "корм для кіз", "сіно і солома", "насіння ріпаку",
              "хвоя для підстилки", "аґрус і смородина", "пігулки від кашлю", "вітаміни для тварин",
              "краєвид з горища", "маєток продано", "щеплення кіз", "мої ліки", "макуха ріпакова", "гній перепрілий",
              "Єгер привіз дичину", "Ґедзь кусається", "шпаківня", "дзиґа для онуків", "заїжджий двір",
              "вівці і кози", "гречка", "коноплі"],
}

RUSSIAN = {
    "forms": "ГУП МУП СПК ОДО".split(),
    "firms": ["Здравница", "Агрохимия", "Суздальские угодья", "Овсяное поле", "Ржаное поле", "Пасека",
              "Молочная ферма", "Птицеферма"],
    "last": ["Пахомов", "Кудрявцев", "Ермолаев", "Гришин", "Лаптев", "Сурков", "Бобров", "Горшков"],
    "first": ["Аким", "Прохор", "Агафья", "Марфа", "Савелий", "Ульяна", "Фрол", "Пелагея"],
    "places": ["Суздаль", "Углич", "Ржев", "Торжок", "Валдай", "Кашин", "Мышкин", "Плёс"],
    "notes": ["лекарства и бинты", "сено и солома", "рапс", "овёс", "ячмень", "комбикорм", "прививка коз",
              "соты гречишные", "парное молоко", "корм для кур"],
}

BELARUSIAN = {
    "forms": "КСУП АСГ СВК".split(),
    "firms": ["Жаўранак", "Каўнер", "Саўгас Ракіта", "Роўнядзь", "Даўжынка", "Ваўчок", "Ўзлессе", "Глыбачка"],
    "last": ["Баўкун", "Ляўчук", "Даўгаль", "Саўчанка", "Гаўрыш", "Быкоўскі", "Цярэшка", "Мацкевіч"],
    "first": ["Зыгмунт", "Ядзя", "Усцін", "Агата", "Раман", "Вінцук", "Зося", "Амэлька"],
    "places": ["в. Ваўкаўшчына", "в. Жаўрукі", "в. Роўнае", "в. Каўпеніца", "г. Лагішын", "в. Азярцы"],
    "notes": ["сена ў сховішчы", "яна ў краме", "поўнач блізка", "роўны радок", "каўнер футравы",
              "жаўранак спявае", "саўгасная тэхніка", "на ўзлеску", "сыроватка", "дровы"],
}

# Ukrainian, Russian and Belarusian of CP866 only: its signs beside a number, a blank, a sign, a
# Latin letter, a field's end, before the letter of a scale, between the letters of units.
SIGNS_UK = ["спирт 96°", "кут 45°", "t° 38,5", "від +2 °C до +8 °C", "нагрівати до 90°", "зберігати при +4°С",
            "за 25 °С", "розмір 2∙3 м", "площа 4 ∙ 6 м", "витрата 5 кВт∙год", "вантаж 12 т∙км", "момент 40 Н∙м",
            "°F", "(°)", "t°=36,6", "2∙3"]
SIGNS_RU = ["спирт 96°", "угол 30°", "t° 38,5", "от +2 °C до +8 °C", "хранить при +4°С", "размер 2∙3 м",
            "расход 5 кВт∙ч", "груз 12 т∙км", "(°)", "t°=36,6"]
SIGNS_BE = ["спірт 96°", "вугал 30°", "t° 38,5", "захоўваць пры +4°С", "памер 2∙3 м", "(°)"]
# A sign at the end of a field: a good's name.
SIGN_NAMES_UK = ["Спирт етиловий 96°", "Вино столове 12°", "Кут 90°"]
SIGN_NAMES_RU = ["Спирт 96°", "Угол наклона 30°"]

CP866_FIT = str.maketrans({"і": "i", "І": "I", "ґ": "г", "Ґ": "Г"})

# Initials after a surname: the letters a page holds alone before a period.
INITIALS_1125 = ["Ґ", "Є", "І", "Ї"]
INITIALS_866 = ["Є", "Ї"]
# No name begins with "Ў": a Belarusian initial is one the pages read alike ("У.").
INITIALS_BE = []


def name_field(rnd, words, initials, sign_names):
    roll = rnd.random()
    if roll < 0.35:
        return "%s %s" % (rnd.choice(words["forms"]), rnd.choice(words["firms"]))
    if roll < 0.6 and initials:
        return "%s %s %s." % (rnd.choice(words["forms"]), rnd.choice(words["last"]), rnd.choice(initials))
    if roll < 0.7 and sign_names:
        return rnd.choice(sign_names)
    return "%s %s %s" % (rnd.choice(words["forms"]), rnd.choice(words["last"]), rnd.choice(words["first"]))


def line_of(rnd, kind, names=None):
    """A line of the kind whose name is none of names (a file names each firm once: an importer finds
    a firm again by its name); names gets it."""
    while True:
        line, encoding = one_line(rnd, kind)
        name = line.split(";")[0]
        if names is None or name not in names:
            if names is not None:
                names.add(name)
            return line, encoding


def one_line(rnd, kind):
    words, initials, signs, sign_names, fit = {
        "ukr1125": (UKRAINIAN, INITIALS_1125, [], [], None),
        "ukr866": (UKRAINIAN, INITIALS_866, SIGNS_UK, SIGN_NAMES_UK, CP866_FIT),
        "rus866": (RUSSIAN, [], SIGNS_RU, SIGN_NAMES_RU, None),
        "bel866": (BELARUSIAN, INITIALS_BE, SIGNS_BE, [], CP866_FIT),
    }[kind]
    name = name_field(rnd, words, initials, sign_names)
    code = str(rnd.randrange(10 ** 5, 10 ** 10))
    place = rnd.choice(words["places"])
    notes = [rnd.choice(words["notes"]) for _ in range(rnd.randrange(0, 3))]
    if signs and rnd.random() < 0.4:
        notes.append(rnd.choice(signs))
    line = ";".join([name, code, place, ", ".join(notes)])
    return (line.translate(fit) if fit else line), ("cp1125" if kind == "ukr1125" else "cp866")


# Each clean kind: the kinds its lines are of, the first the file's own.
CLEAN = {"ukr1125": ["ukr1125"], "ukr866": ["ukr866"], "rus866": ["rus866"], "bel866": ["bel866"],
         "lang866": ["ukr866", "bel866"], "lang1125": ["ukr1125", "rus1125"]}
MIXED = [("ukr866", "ukr1125"), ("ukr1125", "ukr866"), ("rus866", "ukr1125"), ("ukr1125", "rus866"),
         ("bel866", "ukr1125"), ("ukr1125", "bel866")]

DIFFERING = set(range(0xF2, 0xFA))
SIGN_BYTES = {0xF8, 0xF9}
CYRILLIC = re.compile(r"[\u0400-\u04ff]")
VOWELS = set("аеєиіїоуюяёыэАЕЄИІЇОУЮЯЁЫЭiI")


def tokens(text):
    """The words of a text as the judgement cuts them: runs of characters that are not ASCII but
    letters and apostrophes."""
    out, start = [], None
    for i, c in enumerate(text + "\n"):
        word_char = ord(c) >= 0x80 or c.isalpha() or c in "'`"
        if word_char and start is None:
            start = i
        elif not word_char and start is not None:
            out.append((start, i))
            start = None
    return out


def roles_of(line, encoding):
    """The roles of the bytes F2-F9 of a line, as "F8:sign"."""
    raw = line.encode(encoding)
    roles = set()
    for start, end in tokens(line):
        word = line[start:end]
        for k, ch in enumerate(word):
            b = ch.encode(encoding)[0]
            if b not in DIFFERING:
                continue
            if encoding == "cp866" and b in SIGN_BYTES:
                role = "sign"
            elif end - start == 1:
                role = "initial" if end < len(line) and line[end] == "." and ch.isupper() else "alone"
            else:
                role = "word"
            roles.add("%02X:%s" % (b, role))
    return roles


def differing_words(line, encoding):
    """The words of a line the pages read differently: (CP866 reading, CP1125 reading, start, end,
    the line in each reading)."""
    raw = line.encode(encoding)
    oem, ukr = raw.decode("cp866"), raw.decode("cp1125")
    return [(oem[s:e], ukr[s:e], s, e, oem, ukr) for s, e in tokens(oem) if any(b in DIFFERING for b in raw[s:e])]


def latin_i(line):
    return any(("i" in w or "I" in w) and CYRILLIC.search(w) and not re.search(r"[A-HJ-Za-hj-z]", w)
               for w in (line[s:e] for s, e in tokens(line)))


def cyrillic_at(text, i):
    return 0 <= i < len(text) and bool(CYRILLIC.match(text[i]))


def after_consonant(text, i):
    """Whether the letter at i follows a consonant; the soft sign is none ("Ананьїв", "досьє")."""
    return cyrillic_at(text, i - 1) and text[i - 1] not in VOWELS and text[i - 1] not in "ьЬ"


def joins_letters(text, i):
    """A Cyrillic letter, or an apostrophe right after one ("сім'ї")."""
    return cyrillic_at(text, i) or (1 <= i < len(text) and text[i] in "'`\u2019" and cyrillic_at(text, i - 1))


def word_tells(word, dictionaries, marked):
    """Whether a word the pages read differently can tell the page: by the letters alone, or by the
    dictionaries knowing one reading alone. "doubt" where only a name CP1125 reads tells, in a file a
    Latin "i" marks as CP866's."""
    oem, ukr, s, e, oem_line, ukr_line = word
    for k in range(s, e):
        c = oem_line[k]
        if c in "°∙":
            alone = not joins_letters(ukr_line, k - 1) and not cyrillic_at(ukr_line, k + 1)
            if alone or after_consonant(ukr_line, k) or (k == s and k > 0 and oem_line[k - 1].isdigit()):
                return True
        if c in "ЇїЎў" and k > s and after_consonant(oem_line, k):
            return True
    if e - s == 1 and e < len(oem_line) and oem_line[e] == "." and oem.isupper():
        # An initial tells where CP866 reads no name's first letter: "Ў.".
        return oem == "Ў"
    known = [bool(dictionaries.known[oem]) and "°" not in oem and "∙" not in oem, bool(dictionaries.known[ukr])]
    if known[0] == known[1]:
        return False
    if known[1] and marked:
        # A name CP1125 reads is outweighed by a Latin "i" (known only with its capital), but where
        # CP866 reads "ў" first in a word after no vowel, as Belarusian writes it nowhere.
        lower = dictionaries.known.get(ukr.lower(), set())
        before = oem_line[:s].rstrip(" ")
        short_u_first = oem[0] in "Ўў" and not (before and len(before) == len(oem_line[:s].rstrip(" ")) and
                                                before[-1] in VOWELS and len(before) < s)
        if not (dictionaries.known[ukr] & lower) and not short_u_first:
            return "doubt"
    return True


def main(folder, count, separator):
    os.makedirs(folder, exist_ok=True)
    # No word of this vocabulary is one the judgement's earlier tests were made from.
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import dos_corpus
    import dos_trade_corpus
    seen = set()
    for module in (dos_corpus, dos_trade_corpus):
        for words in (module.UKRAINIAN, module.RUSSIAN, module.BELARUSIAN):
            for values in words.values():
                for value in values:
                    seen.update(w.lower() for w in re.findall(r"[^\W\d_]{3,}", value))
    ours = set()
    for words in (UKRAINIAN, RUSSIAN, BELARUSIAN):
        for key, values in words.items():
            if key != "forms":
                for value in values:
                    ours.update(w.lower() for w in re.findall(r"[^\W\d_]{3,}", value))
    shared = sorted(ours & seen - {"для", "від", "при", "вул"})
    if shared:
        sys.exit("words of the other corpora: %s" % ", ".join(shared))

    rnd = random.Random(20261218)
    files = []

    def write(name, kind, page, lines, pasted=0, other_page=None):
        data = b"".join((l.replace(";", separator) + "\r\n").encode(e) for l, e in lines)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        roles = sorted(set(r for l, e in lines for r in roles_of(l, e)))
        files.append({"file": name, "kind": kind, "page": page.upper(), "lines": lines, "pasted": pasted,
                      "otherPage": other_page, "roles": roles, "differ": any(b in DIFFERING for b in data),
                      "text": "".join(l.replace(";", separator) + "\r\n" for l, _ in lines)})

    for kind, of in CLEAN.items():
        for i in range(count):
            lines, names = [], set()
            for n in range(rnd.randrange(1, 9)):
                # The file's own kind first; a line of the other language at times.
                k = of[1] if len(of) > 1 and n > 0 and rnd.random() < 0.3 else of[0]
                if k == "rus1125":
                    line, _ = line_of(rnd, "rus866", names)
                    lines.append((re.sub(r"[°∙]", "", line), "cp1125"))
                else:
                    lines.append(line_of(rnd, k, names))
            write("%s_%04d.txt" % (kind, i), kind, lines[0][1], lines)
    for own, other in MIXED:
        for i in range(max(1, count // 4)):
            # Every line of the file's own kind and the pasted one hold a byte the pages read
            # differently: else they read alike in both.
            differ = lambda l: any(b in DIFFERING for b in l[0].encode(l[1]))
            lines, names = [], set()
            for _ in range(rnd.randrange(2, 8)):
                line = line_of(rnd, own)
                while not differ(line) or line[0].split(";")[0] in names:
                    line = line_of(rnd, own)
                names.add(line[0].split(";")[0])
                lines.append(line)
            pasted = line_of(rnd, other)
            while not differ(pasted) or pasted[0].split(";")[0] in names:
                pasted = line_of(rnd, other)
            at = rnd.randrange(0, len(lines) + 1)
            lines.insert(at, pasted)
            write("mixed_%s_%s_%04d.txt" % (own, other, i), "mixed", lines[0 if at else 1][1], lines, at + 1,
                  pasted[1].upper())

    dictionaries = dos_trade_corpus.Dictionaries()
    asked = []
    for f in files:
        for line, encoding in f["lines"]:
            for oem, ukr, *_ in differing_words(line, encoding):
                asked += [oem, ukr, ukr.lower()]
    dictionaries.ask(asked)
    manifest = []
    for f in files:
        lines = f.pop("lines")
        judged = [lines[f["pasted"] - 1]] if f["pasted"] else lines
        # A Latin "i" of the file's CP866 lines marks it as CP866's.
        marked = any(latin_i(l) for l, e in lines if e == "cp866")
        said = [[word_tells(w, dictionaries, marked) for w in differing_words(l, e)] for l, e in judged]
        own = [latin_i(l) and e == "cp866" for l, e in judged]
        f["tells"] = any(own) or any(t is True for line in said for t in line)
        # A line only a name CP1125 reads tells of, in a file a Latin "i" marks as CP866's.
        f["doubt"] = any("doubt" in line and True not in line and not mark for line, mark in zip(said, own))
        manifest.append(f)
    with open(os.path.join(folder, "manifest.json"), "w", encoding="utf-8") as out:
        json.dump(manifest, out, ensure_ascii=False, indent=0)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 500,
         "\t" if len(sys.argv) > 3 and sys.argv[3] == "tab" else ";")
